/*
 * Holds the option tables and turns a choice of options into the object types a run looks for.
 * CabOptionsGet reads the option numbers out of a settings cabinet, and VirusCheckGetObjectTypes
 * looks each one up in OptionElements and collects its types. The dialog's check boxes are tied to
 * the same numbers by two tables that are inverses of each other.
 */
#include "VirusCheckOptions.h"

#include "plugin/framework/listobj.h"
#include "plugin/shell/miHFT.h"

#include <cstdint>

namespace {

const uint32_t ObjTypesJavaScript[] = {58, kVCTypeListEnd};
const uint32_t ObjTypesAlternateImages[] = {56, kVCTypeListEnd};
const uint32_t ObjTypesAllAnnotations[] = {13, 195, kVCTypeListEnd};
const uint32_t ObjTypesFileEmbed[] = {200, 195, 369, kVCTypeListEnd};
const uint32_t ObjTypesWebLinks[] = {293, kVCTypeListEnd};
const uint32_t ObjTypesDocLinks[] = {214, kVCTypeListEnd};
const uint32_t ObjTypesLaunch[] = {229, kVCTypeListEnd};
const uint32_t ObjTypesMovie[] = {236, kVCTypeListEnd};
const uint32_t ObjTypesSound[] = {265, kVCTypeListEnd};
const uint32_t ObjTypesSubmit[] = {209, kVCTypeListEnd};
const uint32_t ObjTypesImport[] = {206, kVCTypeListEnd};
const uint32_t ObjTypesReset[] = {208, kVCTypeListEnd};

// The list stores pointers, so the number itself travels as the pointer value and must not be
// dereferenced.
void* asItem(uint32_t type) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(type));
}

struct EnumState {
  tagVCOption* out;
  uint32_t capacity;
  uint32_t count;
};

LSBool GetOptionsEnumProc(LSCab cab, const char* key, int16_t, void* state) {
  auto* s = static_cast<EnumState*>(state);
  int32_t option = LSExtra_CabGetInt(cab, key, static_cast<int32_t>(kVCOptionNone));
  // Entries beyond the capacity are counted but not written, so the caller learns the full number.
  if (s->count < s->capacity)
    s->out[s->count] = option < 0 ? kVCOptionNone : static_cast<tagVCOption>(option);
  ++s->count;
  return 1;
}

} // namespace

// The row index must equal the option number, and a category's children must follow it directly:
// row 4 has 2 children, which are rows 5 and 6.
const tagOptionElement OptionElements[kVCNumOptions] = {
    {0, 1, nullptr},           {1, 0, ObjTypesJavaScript},
    {2, 1, nullptr},           {3, 0, ObjTypesAlternateImages},
    {4, 2, nullptr},           {5, 0, ObjTypesAllAnnotations},
    {6, 0, ObjTypesFileEmbed}, {7, 3, nullptr},
    {8, 0, ObjTypesWebLinks},  {9, 0, ObjTypesDocLinks},
    {10, 0, ObjTypesLaunch},   {11, 2, nullptr},
    {12, 0, ObjTypesMovie},    {13, 0, ObjTypesSound},
    {14, 3, nullptr},          {15, 0, ObjTypesSubmit},
    {16, 0, ObjTypesImport},   {17, 0, ObjTypesReset},
};

const char* const ConfigNames[kVCNumControls] = {
    "idcJavaScript",   "idcAltImage",   "idcFileEmbed", "idcAllAnnots",
    "idcExternalRefs", "idcMultiMedia", "idcForm",
};

// Must stay the inverse of OptionToUIControl: box 2 stands for option 6, and entry 6 there is 2.
// Options without a box hold 8.
const uint32_t UIControlToOption[kVCNumControls + 1] = {1, 3, 6, 5, 7, 11, 14, kVCOptionNone};

const uint32_t OptionToUIControl[kVCNumOptions + 1] = {8, 0, 8, 1, 8, 3, 2, 4, 8, 8,
                                                       8, 5, 8, 8, 6, 8, 8, 8, 8};

uint16_t VirusCheckGetObjectTypes(const tagVCOption* options, unsigned long count,
                                  GenericList* types) {
  if (!types) return 0;
  for (unsigned long i = 0; options && i < count; ++i) {
    tagVCOption option = options[i];
    if (option >= kVCNumOptions) continue;
    const tagOptionElement& row = OptionElements[option];
    if (row.children > 0) {
      // Children can share a type, hence the test before adding. Category 4 gives 13 and 195 from
      // row 5, then 200 and 369 from row 6, whose 195 is already in the list.
      for (uint32_t c = 1; c <= row.children && option + c < kVCNumOptions; ++c) {
        const uint32_t* list = OptionElements[option + c].types;
        for (; list && *list != kVCTypeListEnd; ++list)
          if (!types->IsItemInList(asItem(*list), nullptr) && !types->AddItemToList(asItem(*list)))
            return 0;
      }
    } else {
      for (const uint32_t* list = row.types; list && *list != kVCTypeListEnd; ++list)
        if (!types->AddItemToList(asItem(*list))) return 0;
    }
  }
  return types->GetCount() > 0 ? 1 : 0;
}

long CabOptionsGetCount(LSCab settings) {
  if (!settings || !LSExtra_CabKnown(settings, kVCKeyNumOptions)) return 0;
  return LSExtra_CabGetInt(settings, kVCKeyNumOptions, 0);
}

uint32_t CabOptionsGet(LSCab settings, tagVCOption* out, uint32_t capacity) {
  if (!settings || !LSExtra_CabKnown(settings, kVCKeySelectedOptions)) return 0;
  LSCab selected = LSExtra_CabGetCab(settings, kVCKeySelectedOptions);
  if (!selected) return 0;
  // Without an output array the capacity is 0, and the call only counts.
  EnumState state{out, out ? capacity : 0, 0};
  LSExtra_CabEnum(selected, &GetOptionsEnumProc, &state);
  return state.count;
}
