#include "AccPageChecks.h"
#include "AccComments.h"

#include "plugin/shell/PIMain.h"
#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"

namespace {

// A field hierarchy deeper than this is taken as one without a description.
const int kMaxFieldDepth = 256;

bool IsNull(KelObj o) {
  return Kel_Equal(o, Kel_GetNull()) != 0;
}

bool InList(const int32_t* list, int32_t type) {
  for (; *list != kEndOfElementTypes; ++list)
    if (*list == type) return true;
  return false;
}

template <class T> void Append(DynamicArray<T>* list, const T& item) {
  AccRaiseLibraryErrors([&] { list->Append(item); });
}

// The string's length in bytes, -1 for an object that is not a string.
int32_t StringLength(KelObj o) {
  if (Kel_GetType(o) != KelString) return -1;
  int32_t n = 0;
  Kel_StringValue(o, &n);
  return n;
}

bool HasDict(PDEElement container, KelObj* dict) {
  return PDFEditRead_ContainerGetDict(container, dict, nullptr) != 0;
}

// The structure element owning the container's marked content into *owner; null for none
// or on a host error.
void OwnerOf(KelObj pageObject, PDEElement container, KelObj* owner) {
  *owner = Kel_GetNull();
  MI_DURING
  *owner = PDSRead_MarkedContentGetStructElement(pageObject, container);
  MI_HANDLER
  MI_END_HANDLER
}

// The walk's enclosing containers, nearest first: levels of kind 2 on the stack.
struct Containers {
  const ContentStack* stack;
  uint32_t at;
  explicit Containers(const ContentStack* s) : stack(s), at(ContentStackCount(s)) {}
  PDEElement Next() {
    while (at > 0) {
      const tagContentState* level = ContentStackLevel(stack, --at);
      if (level->element && level->kind == kContentContainer) return level->element;
    }
    return nullptr;
  }
};

// From the owning element upward: 1 when an element has a language, 0 when none has one.
// A host error (a parent chain the host finds looping) counts as none.
uint16_t OwnerChainHasLang(KelObj start) {
  volatile uint16_t found = 0;
  MI_DURING
  KelObj e = start;
  while (!IsNull(e)) {
    if (PDSRead_StructElementHasLang(e)) {
      found = 1;
      break;
    }
    KelObj parent = Kel_GetNull();
    LSBool isRoot = 1;
    PDSRead_StructElementGetParent(e, &parent, &isRoot);
    if (isRoot) break;
    e = parent;
  }
  MI_HANDLER
  MI_END_HANDLER
  return found;
}

// From the owning element upward: 1 has alternate text, 2 needs none (inside a Table or TR),
// 0 undecided; *figure takes the nearest Figure when it is still null. A host error counts
// as undecided.
int OwnerChainAlt(KelObj start, KelObj* figure) {
  volatile int answer = 0;
  MI_DURING
  KelObj e = start;
  while (!IsNull(e)) {
    if (HasValidAlt(e)) {
      answer = 1;
      break;
    }
    if (ChildrenDontNeedAlt(e)) {
      answer = 2;
      break;
    }
    if (IsNull(*figure) && GetBaseType(e) == Figure_K) *figure = e;
    KelObj parent = Kel_GetNull();
    LSBool isRoot = 1;
    PDSRead_StructElementGetParent(e, &parent, &isRoot);
    if (isRoot) break;
    e = parent;
  }
  MI_HANDLER
  MI_END_HANDLER
  return answer;
}

// Whether the widget, or a field above it, has a /TU string. A /Parent chain that comes back
// to a field already seen, or that is absurdly deep, has none.
bool FieldHasDescription(KelObj widget) {
  KelObj seen[kMaxFieldDepth];
  int depth = 0;
  KelObj o = widget;
  for (;;) {
    if (Kel_GetType(o) != KelDict) return false;
    for (int i = 0; i < depth; ++i)
      if (Kel_Equal(seen[i], o)) return false;
    if (depth == kMaxFieldDepth) return false;
    seen[depth++] = o;
    if (Kel_GetType(Kel_DictGet(o, TU_K)) == KelString) return true;
    o = Kel_DictGet(o, Parent_K);
  }
}

// Whether an earlier annotation of the page is this one: a page that lists an annotation
// twice has it checked once.
// Whether an earlier page of the run checked the annotation (several pages may list one); the
// first time, it is recorded.
bool CheckedOnAnEarlierPage(DynamicArray<KelObj>* run, KelObj annot) {
  if (!run) return false;
  for (uint32_t i = 0; i < run->GetCount(); ++i) {
    const KelObj& k = (*run)[i];
    if (k.a == annot.a && k.b == annot.b) return true;
  }
  Append(run, annot);
  return false;
}

bool ListedBefore(PDPage page, int32_t index, KelObj annot) {
  for (int32_t j = 0; j < index; ++j)
    if (Kel_Equal(PDModel_AnnotGetKelObj(PDModel_PageGetAnnot(page, j)), annot)) return true;
  return false;
}

} // namespace

const int32_t ElementsNeedingLangSpec[] = {PDEText, kEndOfElementTypes};
const int32_t ElementsNeedingAltText[] = {PDEPath, PDEImage, PDEXObject, kEndOfElementTypes};
const int32_t ElementsNeedingStruct[] = {PDEText, PDEImage, kEndOfElementTypes};

bool AccessibilityCheckOnePage(AccCheckData* data) {
  volatile bool ok = false;
  volatile uint32_t code = 0;
  MI_DURING
  ok = CheckAnnotations(data) != 0;
  if (ok) ok = CheckCharMaps(data) != 0;
  if (ok) ok = CheckTabOrder(data) != 0;
  if (ok) ok = PDPageTraverseContent(data->pPage, &ContentCheck, data, gExtensionID) != 0;
  MI_HANDLER
  code = MI_ERRORCODE;
  MI_END_HANDLER
  if (code) {
    if (LSErrorLow(code) == LSErrLowNoModify) return false;
    Core_Raise(code);
  }
  return ok;
}

uint16_t CheckAnnotations(AccCheckData* data) {
  PDPage page = data->pPage;
  int32_t n = PDModel_PageGetNumAnnots(page);
  bool structure = data->bCheckStruct && data->bHasValidStructure;
  if (n <= 0 || !(structure || data->bCheckFieldNames)) return 1;
  for (int32_t i = 0; i < n; ++i) {
    PDAnnot annot = PDModel_PageGetAnnot(page, i);
    KelObj object = PDModel_AnnotGetKelObj(annot);
    // Set once the annotation is settled for the structure list, so that an error later in
    // its checks does not list it a second time.
    volatile bool structSettled = false;
    volatile bool failed = false;
    MI_DURING
    if (AccIsOwnComment(object)) {
      // A comment an earlier run attached for a finding is no finding itself.
      structSettled = true;
    } else if (ListedBefore(page, i, object)) {
      structSettled = true;
    } else if (Kel_IsIndirect(object) && CheckedOnAnEarlierPage(data->pRunAnnots, object)) {
      structSettled = true;
    } else {
      LSAtom subtype = PDModel_AnnotGetSubtype(annot);
      if (data->bCheckStruct && subtype != Popup_K) {
        if (!IsNull(PDSRead_AnnotGetStructElement(object)))
          data->bNothingInStruct = 0;
        else
          Append(data->pStructAnnots, object);
      }
      structSettled = true;
      if (data->bCheckFieldNames && subtype == Widget_K) {
        if (FieldHasDescription(object))
          data->bNoFieldHasDesc = 0;
        else
          Append(data->pFieldAnnots, object);
      }
    }
    MI_HANDLER
    failed = !structSettled;
    MI_END_HANDLER
    if (failed && data->pStructAnnots) Append(data->pStructAnnots, object);
  }
  return 1;
}

uint16_t CheckCharMaps(AccCheckData* data) {
  if (!data->bCheckCharEnc) return 1;
  if (!PDModel_PageGetDoc(data->pPage) || !data->pWordFinder) return 0;
  int32_t number = PDModel_PageGetNumber(data->pPage);
  LSCallback proc = Core_CallbackCreate(
      gExtensionID, reinterpret_cast<LSProc>(static_cast<PDWordProc>(&CheckPage)));
  uint32_t code = 0;
  MI_DURING
  PDModel_WordFinderEnumWords(data->pWordFinder, number, proc, data);
  MI_HANDLER
  code = MI_ERRORCODE;
  MI_END_HANDLER
  Core_CallbackDestroy(proc);
  if (code) Core_Raise(code);
  return 1;
}

LSBool CheckPage(PDWordFinder, PDWord word, int32_t, void* client) {
  auto* data = static_cast<AccCheckData*>(client);
  if (CoreTool_WordGetCharTypes(word) & PDWordUnmappedChar) {
    int16_t n = PDModel_WordGetNumQuads(word);
    for (int16_t i = 0; i < n; ++i) {
      LSFixedQuad quad{};
      PDModel_WordGetQuad(word, i, &quad);
      Append(data->pCharMapQuads, quad);
    }
  } else {
    data->bNoTextMapped = 0;
  }
  return 1;
}

uint16_t CheckTabOrder(AccCheckData* data) {
  if (!data->bCheckTabOrder || !data->bHasValidStructure ||
      PDModel_PageGetNumAnnots(data->pPage) <= 0) {
    data->bTabOrderBad = 0;
    return 1;
  }
  KelObj page = PDModel_PageGetKelObj(data->pPage);
  if (Kel_GetType(page) != KelDict) return 1;
  KelObj tabs = Kel_DictGet(page, Tabs_K);
  if (Kel_GetType(tabs) == KelName && Kel_NameValue(tabs) == S_K) data->bTabOrderBad = 0;
  return 1;
}

uint16_t ContentCheck(const tagContentState* current, const ContentStack* stack, void* client) {
  if (!current->element) return 1;
  auto* data = static_cast<AccCheckData*>(client);
  PDEElement e = current->element;
  bool applied = false;
  KelObj pageObject = PDModel_PageGetKelObj(data->pPage);
  if (data->bCheckAltText && NeedsAltText(e)) {
    applied = true;
    uint16_t needed = 1;
    KelObj figure = Kel_GetNull();
    if (CheckForAltTag(stack, pageObject, data->bHasValidStructure, e, &figure, &needed))
      data->bNoImageHasAlt = 0;
    else if (IsNull(figure) && needed)
      Append(data->pAltTextElements, e);
  }
  if (data->bCheckLang && NeedsLangSpec(e)) {
    applied = true;
    uint16_t needed = 1;
    if (CheckForLangSpec(stack, pageObject, data->bHasValidStructure, &needed))
      data->bAllTextLacksLang = 0;
    else if (needed)
      Append(data->pLangElements, e);
  }
  if (data->bCheckStruct && NeedsStructure(e)) {
    applied = true;
    if (CheckForStructure(stack))
      data->bNothingInStruct = 0;
    else
      Append(data->pStructElements, e);
  }
  return applied ? 0 : 1;
}

uint16_t NeedsLangSpec(PDEElement element) {
  return InList(ElementsNeedingLangSpec, PDFEditRead_ElementGetType(element));
}

uint16_t NeedsAltText(PDEElement element) {
  return InList(ElementsNeedingAltText, PDFEditRead_ElementGetType(element));
}

uint16_t NeedsStructure(PDEElement element) {
  return InList(ElementsNeedingStruct, PDFEditRead_ElementGetType(element));
}

uint16_t CheckForLangSpec(const ContentStack* stack, KelObj pageObject, uint16_t hasValidStructure,
                          uint16_t* needed) {
  *needed = 1;
  Containers containers(stack);
  while (PDEElement c = containers.Next()) {
    LSAtom tag = PDFEditRead_ContainerGetTag(c);
    if (tag == Artifact_K) {
      *needed = 0;
      return 0;
    }
    KelObj dict = Kel_GetNull();
    if (tag == Span_K && HasDict(c, &dict) && Kel_GetType(Kel_DictGet(dict, Lang_K)) == KelString)
      return 1;
    if (hasValidStructure) {
      KelObj owner;
      OwnerOf(pageObject, c, &owner);
      if (OwnerChainHasLang(owner)) return 1;
    }
  }
  return 0;
}

uint16_t CheckForAltTag(const ContentStack* stack, KelObj pageObject, uint16_t hasValidStructure,
                        PDEElement element, KelObj* figure, uint16_t* needed) {
  *figure = Kel_GetNull();
  *needed = 1;
  Containers containers(stack);
  while (PDEElement c = containers.Next()) {
    if (PDFEditRead_ContainerGetTag(c) == Artifact_K) {
      *needed = 0;
      return 0;
    }
    KelObj dict = Kel_GetNull();
    if (HasDict(c, &dict) && (StringLength(Kel_DictGet(dict, Alt_K)) > 0 ||
                              StringLength(Kel_DictGet(dict, ActualText_K)) > 0))
      return 1;
    if (hasValidStructure) {
      KelObj owner;
      OwnerOf(pageObject, c, &owner);
      int alt = OwnerChainAlt(owner, figure);
      if (alt == 1) return 1;
      if (alt == 2) {
        *needed = 0;
        return 0;
      }
    }
  }
  if (PDFEditRead_ElementGetType(element) != PDEImage) *needed = IsNull(*figure) ? 0 : 1;
  return 0;
}

uint16_t CheckForStructure(const ContentStack* stack) {
  Containers containers(stack);
  while (PDEElement c = containers.Next())
    if (PDEContainerHasMCID(c) || PDFEditRead_ContainerGetTag(c) == Artifact_K) return 1;
  return 0;
}

uint16_t PDEContainerHasMCID(PDEElement container) {
  KelObj dict = Kel_GetNull();
  return HasDict(container, &dict) && Kel_GetType(Kel_DictGet(dict, MCID_K)) == KelInteger;
}

uint32_t PDDocGetAccSecurity(PDDoc doc) {
  uint32_t word = 0;
  if (PDModel_DocPermRequest(doc, PDPermAnnots, PDPermCreate, PDPermNoDetail) != PDPermGranted)
    word |= kAccSecurityNoComments;
  word |= PDModel_DocPermRequest(doc, PDPermDocument, PDPermAccessibility, PDPermNoDetail) !=
                  PDPermGranted
              ? kAccSecurityRefused
              : kAccSecurityGranted;
  return word;
}

LSBool CheckFont(PDFont, PDFontFlags*, void* client) {
  *static_cast<uint16_t*>(client) = 1;
  return 0;
}

bool PDDocHasFonts(PDDoc doc) {
  uint16_t found = 0;
  int32_t pages = PDModel_DocGetNumPages(doc);
  // A document without pages has no fonts to look for (and no last page to name).
  if (pages > 0) PDModel_DocEnumFonts(doc, 0, pages - 1, &CheckFont, &found, nullptr, nullptr);
  return found != 0;
}
