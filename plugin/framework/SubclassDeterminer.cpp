/*
 * Refines an object's type to a subtype by scoring how many of the key and value pairs described
 * for each candidate the object holds. Descriptions are grouped by superclass in a hash table; a
 * call collects the object's keys in a list, then bestOf picks the candidate with the highest
 * share of matches. The table and the key list are static, built on the first deduction that needs
 * them, and freed when the last SubclassDeterminer goes. DeduceSubtype looks at one type,
 * DeduceSubtypeInChain also at its superclasses.
 */
#include "SubclassDeterminer.h"

#include "plugin/framework/docparsetable.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miStrings.h"

#include <new>

SubclassDescHashTable* SubclassDeterminer::m_pSubclassDetTable = nullptr;
int32_t SubclassDeterminer::m_RefCount = 0;

namespace {

// Keys are type numbers stored as pointers, so the hash is the low 16 bits and nothing is
// dereferenced.
unsigned short idHash(const void* key) {
  return static_cast<unsigned short>(reinterpret_cast<uintptr_t>(key) & 0xFFFFu);
}

short idCompare(const void* a, const void* b) {
  int32_t x = static_cast<int32_t>(reinterpret_cast<uintptr_t>(a));
  int32_t y = static_cast<int32_t>(reinterpret_cast<uintptr_t>(b));
  return x < y ? -1 : x > y ? 1 : 0;
}

void deleteList(const void*, const void* value) {
  delete static_cast<const GenericList*>(value);
}

void* idKey(tagPDFObjType t) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(t));
}

// The key list of the object being refined; kept with the table, so a raise during the
// enumeration leaks nothing.
GenericList* gDeduceKeys = nullptr;

// Both objects exist before either global is set. Running out of memory thus leaves both null, and
// the next deduction tries again; code that finds the table set can rely on the key list too.
void buildTable() {
  SubclassDescHashTable* table =
      new SubclassDescHashTable(iNumSubClassDescriptions, pSubclassDescriptions);
  GenericList* keys = table->IsComplete() ? new GenericList(512) : nullptr;
  if (!keys) {
    delete table;
    Core_Raise(LSErrNoMemory);
  }
  SubclassDeterminer::m_pSubclassDetTable = table;
  gDeduceKeys = keys;
}

bool valueMatches(KelObj value, const char* want) {
  switch (Kel_GetType(value)) {
  case KelInteger: {
    int32_t v = Kel_IntegerValue(value);
    // Zero is handled apart because a zero from miAtoi below is taken as no number. So "0" matches
    // the integer 0 and "2" matches 2, while text that converts to zero without starting with '0'
    // matches nothing.
    if (want[0] == '0') return v == 0;
    int32_t w = miAtoi(want);
    return w != 0 && w == v;
  }
  case KelName:
    return CompareStrings(Core_AtomText(Kel_NameValue(value)), want) != 0;
  default:
    return false;
  }
}

// The descriptions of type, or null when it has none. A superclass entry without its list
// is a broken table.
GenericList* descriptionsOf(tagPDFObjType type) {
  void* list = nullptr;
  if (!SubclassDeterminer::m_pSubclassDetTable->Lookup(idKey(type), &list)) return nullptr;
  if (!list) Core_Raise(LSErrGeneral);
  return static_cast<GenericList*>(list);
}

// The score is the share of a description's pairs that match, so long and short descriptions
// compare fairly: 2 of 3 beats 1 of 2. Only a strictly higher share replaces the best, so on a
// tie, such as 1 of 2 and then 2 of 4, the earlier one stays. If nothing matches, the answer is
// kPDFTypeNone.
tagPDFObjType bestOf(GenericList* descriptions, KelObj obj, KelType kind, KeyMatchCache* matches) {
  float best = 0.0f;
  tagPDFObjType result = kPDFTypeNone;
  for (uint32_t i = 0; i < descriptions->GetCount(); ++i) {
    const _t_SubclassDescription* d =
        static_cast<const _t_SubclassDescription*>(descriptions->GetItemByIndex(i));
    if (!d) Core_Raise(LSErrNoMemory);
    if (d->count == 0) continue; // no pair can match
    float score = 0.0f;
    for (uint32_t p = 0; p < d->count; ++p) {
      const tagKeyValuePair& pair = d->pairs[p];
      KelObj value;
      // Values are compared only in a dictionary and only when the pair names one; otherwise
      // finding the key is enough to score. The value is set only when it was asked for, hence the
      // order of the test below.
      bool wantValue = kind == KelDict && pair.value;
      if (!FindKeyMatchCached(matches, obj, gDeduceKeys, pair.key, wantValue ? &value : nullptr))
        continue;
      if (!wantValue || valueMatches(value, pair.value)) score += 1.0f;
    }
    float fraction = score / static_cast<float>(d->count);
    if (fraction > best) {
      best = fraction;
      result = d->subtype;
    }
  }
  return result;
}

} // namespace

SubclassDescHashTable::SubclassDescHashTable(uint32_t count,
                                             const _t_SubclassDescription* descriptions)
    : GenericHashTable(5, idHash, idCompare, deleteList), fComplete(HasBuckets()) {
  for (uint32_t i = 0; fComplete && i < count; ++i) {
    void* desc = const_cast<_t_SubclassDescription*>(&descriptions[i]);
    void* key = idKey(descriptions[i].superclass);
    void* list = nullptr;
    // The first description of a superclass creates its list and later ones join it. A failed add
    // clears fComplete, which ends the loop and makes buildTable discard the table.
    if (Lookup(key, &list)) {
      fComplete = static_cast<GenericList*>(list)->AddItemToList(desc);
      continue;
    }
    void* block = LScalloc(1, sizeof(GenericList));
    GenericList* fresh = block ? ::new (block) GenericList(20) : nullptr;
    // The list goes into the table only once it holds its first description. If any step fails,
    // the table does not own the list, so it is freed here.
    if (!fresh || !fresh->AddItemToList(desc) || !Add(key, fresh)) {
      delete fresh;
      fComplete = false;
    }
  }
}

LSBool DeduceSubtypeCallback(KelObj key, KelObj, void* list) {
  if (!list) return false;
  if (Kel_GetType(key) == KelName) {
    // Atoms are stored in the pointer slots as plain 16-bit numbers, so the list's items are not
    // memory to free.
    uintptr_t atom = Kel_NameValue(key) & 0xFFFFu;
    if (!static_cast<GenericList*>(list)->AddItemToList(reinterpret_cast<void*>(atom)))
      Core_Raise(LSErrNoMemory);
  }
  return true;
}

// Only counts the user; the table waits for the first deduction that gets as far as a dictionary
// or array.
SubclassDeterminer::SubclassDeterminer() {
  ++m_RefCount;
}

SubclassDeterminer::~SubclassDeterminer() {
  if (m_RefCount > 0) --m_RefCount;
  if (m_RefCount == 0 && m_pSubclassDetTable) {
    delete m_pSubclassDetTable;
    m_pSubclassDetTable = nullptr;
    delete gDeduceKeys;
    gDeduceKeys = nullptr;
  }
}

// Judges a stream by its dictionary. Anything but a dictionary or array, and a type without
// descriptions, gives kPDFTypeNone, while an invalid type raises.
tagPDFObjType SubclassDeterminer::DeduceSubtype(tagPDFObjType type, KelObj obj) {
  if (!IsValidPDFObjType(type)) Core_Raise(LSErrBadParameter);
  KelType kind = Kel_GetType(obj);
  if (kind == KelStream) {
    obj = Kel_StreamDict(obj);
    kind = Kel_GetType(obj);
  }
  if (kind != KelDict && kind != KelArray) return kPDFTypeNone;
  if (!m_pSubclassDetTable) buildTable();
  GenericList* descriptions = descriptionsOf(type);
  if (!descriptions) return kPDFTypeNone;
  // The list outlives the call and still holds the previous object's keys, so it is emptied before
  // each enumeration. The match cache is likewise valid for one object only and starts cleared.
  gDeduceKeys->ClearList(false);
  Kel_Enum(obj, DeduceSubtypeCallback, gDeduceKeys);
  KeyMatchCache matches;
  ClearKeyMatchCache(&matches);
  return bestOf(descriptions, obj, kind, &matches);
}

// Climbs from the type through its superclasses and returns the first subtype found. A nearer
// level wins even if a description further up would match a larger share of its pairs.
tagPDFObjType SubclassDeterminer::DeduceSubtypeInChain(tagPDFObjType type, KelObj obj) {
  if (!IsValidPDFObjType(type)) Core_Raise(LSErrBadParameter);
  KelType kind = Kel_GetType(obj);
  if (kind == KelStream) {
    obj = Kel_StreamDict(obj);
    kind = Kel_GetType(obj);
  }
  if (kind != KelDict && kind != KelArray) return kPDFTypeNone;
  if (!m_pSubclassDetTable) buildTable();
  bool enumerated = false;
  KeyMatchCache matches; // of obj against gDeduceKeys, once enumerated
  ClearKeyMatchCache(&matches);
  // Superclass chains come from constant data and are short; the bound only guards the loop.
  for (uint32_t depth = 0; type != kPDFTypeNone && depth < iNumPDFTypeTransitions; ++depth) {
    GenericList* descriptions = descriptionsOf(type);
    if (descriptions) {
      // Keys are gathered at the first level that has descriptions, and not at all if none has.
      // The object stays the same while climbing, so later levels reuse both the list and the
      // cached matches.
      if (!enumerated) {
        gDeduceKeys->ClearList(false);
        Kel_Enum(obj, DeduceSubtypeCallback, gDeduceKeys);
        enumerated = true;
      }
      tagPDFObjType found = bestOf(descriptions, obj, kind, &matches);
      if (found != kPDFTypeNone) return found;
    }
    type = GetSuperclass(type);
  }
  return kPDFTypeNone;
}
