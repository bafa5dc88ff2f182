/*
 * Works out the type of an object from its holder's type, the key it hangs under, its kind and its
 * own contents. LookupPDFObjType reads the table blocks of the holder's type, climbs to
 * superclasses while nothing matches, and keeps one running score that passes from kind default to
 * key match to scored rows. The rows are tested against the object's key atoms, collected into the
 * shared list gpListObjKeys and answered through a cache that belongs to one lookup. The
 * superclass relation is a reference-counted hash table, backed by a scan of the same pairs while
 * no table stands.
 */
#include "docparsetable.h"

#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"

#include <cctype>
#include <cstring>

GenericList* gpListObjKeys = nullptr;
SubclassHashTable* gpPDFObjTypeSubclasses = nullptr;
int32_t iSubClassTableRefCount = 0;

namespace {

// tolower of a negative char is undefined: bytes go in as unsigned char values.
inline int lowerByte(char c) {
  return std::tolower(static_cast<unsigned char>(c));
}

// The length and a case-folded hash of each atom's text, by atom, made on first sight: an
// atom's text never changes, and FindKeyMatch holds every key of the type tables against the
// same few atoms, so most atoms are ruled out without asking the host for their text.
struct AtomFold {
  uint32_t hash;
  uint32_t length;
  bool known;
};
AtomFold gAtomFolds[0x10000];

// lowerByte of every byte, taken once: the hash runs over every key of every lookup.
struct LowerBytes {
  unsigned char of[256];
  LowerBytes() {
    for (int c = 0; c < 256; ++c)
      of[c] = static_cast<unsigned char>(lowerByte(static_cast<char>(c)));
  }
};
const LowerBytes gLower;

// A step of 32-bit FNV-1a on the lowered byte; unsigned wraparound is part of it. foldOf and
// FindKeyMatch must start from the same value, or equal texts would be ruled out.
uint32_t foldStep(uint32_t h, char c) {
  return (h ^ gLower.of[static_cast<unsigned char>(c)]) * 16777619u;
}

// Null when the host gives no text. Nothing is stored then, so the next call asks again, and
// FindKeyMatch goes on to the full comparison.
const AtomFold* foldOf(LSAtom atom) {
  AtomFold& f = gAtomFolds[atom];
  if (f.known) return &f;
  const char* text = Core_AtomText(atom);
  if (!text) return nullptr;
  uint32_t h = 2166136261u, n = 0;
  for (; text[n]; ++n)
    h = foldStep(h, text[n]);
  f.hash = h;
  f.length = n;
  f.known = true;
  return &f;
}

unsigned short typeHash(const void* key) {
  return static_cast<unsigned short>(*static_cast<const uint32_t*>(key) & 0xFFFFu);
}

// Ordered by comparison, as a 32-bit difference could change sign when narrowed to short.
short typeCompare(const void* a, const void* b) {
  int32_t x = static_cast<int32_t>(*static_cast<const uint32_t*>(a));
  int32_t y = static_cast<int32_t>(*static_cast<const uint32_t*>(b));
  return x < y ? -1 : x > y ? 1 : 0;
}

// Collects the atoms of the name keys (for an array: of the name elements) into the list.
LSBool KeyValueLookupCallback(KelObj key, KelObj, void* list) {
  if (Kel_GetType(key) == KelName) {
    uintptr_t atom = Kel_NameValue(key) & 0xFFFFu;
    if (!static_cast<GenericList*>(list)->AddItemToList(reinterpret_cast<void*>(atom)))
      Core_Raise(LSErrNoMemory);
  }
  return true;
}

// A row with neither pair list ends a block, and so does type kPDFTypeNone, whatever lists it
// carries.
bool isEndRow(const tagFinalTypeLookup* row) {
  return (!row->bonus && !row->defining) || row->type == kPDFTypeNone;
}

bool nameValueIs(KelObj value, const char* want) {
  return Kel_GetType(value) == KelName && CompareStrings(Core_AtomText(Kel_NameValue(value)), want);
}

void take(tagLookupScore* score, int32_t level, float fraction, const tagFinalTypeLookup* row) {
  score->level = level;
  score->fraction = fraction;
  score->type = row->type;
  score->refine = row->refine;
}

// The object being scored: a stream is scored by its dictionary. Its keys are enumerated on
// first need and kept for every candidate block of one lookup.
struct KeyScan {
  KelObj obj;
  KelType kind;
  bool filled;
  KeyMatchCache matches; // of obj against gpListObjKeys, once it is filled
};

// False when the object is of a kind the candidates cannot score.
bool prepareScan(KeyScan* scan, KelObj obj) {
  scan->obj = obj;
  scan->filled = false;
  ClearKeyMatchCache(&scan->matches);
  scan->kind = Kel_GetType(obj);
  // Only the scan switches to the dictionary: LookupPDFObjType keeps the stream's own kind for
  // choosing table blocks.
  if (scan->kind == KelStream) {
    scan->obj = Kel_StreamDict(obj);
    scan->kind = Kel_GetType(scan->obj);
  }
  return scan->kind == KelDict || scan->kind == KelArray;
}

void scoreRows(const tagFinalTypeLookup* rows, KeyScan* scan, tagLookupScore* score) {
  if (!rows || isEndRow(rows)) return;
  if (!gpListObjKeys) DocParseTableInit();
  if (!scan->filled) {
    // List and cache describe one object, so both are emptied before the new keys come in;
    // otherwise an earlier object's names would match.
    gpListObjKeys->ClearList(false);
    ClearKeyMatchCache(&scan->matches);
    Kel_Enum(scan->obj, KeyValueLookupCallback, gpListObjKeys);
    scan->filled = true;
  }
  const bool isDict = scan->kind == KelDict;
  for (const tagFinalTypeLookup* row = rows; !isEndRow(row); ++row) {
    float share = 0.0f;
    uint32_t n = 0;
    // n also counts the pairs that miss, since continue still runs the loop's increments: two hits
    // out of four give a share of 0.5. A pair that wants a value earns nothing in an array, which
    // has no values to compare.
    for (const tagKeyValuePair* p = row->bonus; p && p->key; ++p, ++n) {
      KelObj value;
      bool wantValue = p->value && isDict;
      if (!FindKeyMatchCached(&scan->matches, scan->obj, gpListObjKeys, p->key,
                              wantValue ? &value : nullptr))
        continue;
      if (!p->value)
        share += 1.0f;
      else if (wantValue && nameValueIs(value, p->value))
        share += 1.0f;
    }
    if (n > 0) share = share / static_cast<float>(n);
    // A share win needs mode 1 and at least one hit. It beats a kind default or key match
    // outright, and an earlier share win only with an equal or higher share, so the later of two
    // equal rows wins.
    if (n > 0 && row->mode == 1 && share > 0.0f &&
        (score->level <= 2 || (score->level == 3 && share >= score->fraction)))
      take(score, 3, share, row);
    // Every defining pair must be found; the share then only ranks complete rows among themselves.
    // A complete row with share 0 thus replaces a level 3 score of 1.0. In an array, a pair passes
    // on its name alone.
    if (row->defining) {
      bool all = true;
      for (const tagKeyValuePair* p = row->defining; all && p->key; ++p) {
        KelObj value;
        bool wantValue = p->value && isDict;
        if (!FindKeyMatchCached(&scan->matches, scan->obj, gpListObjKeys, p->key,
                                wantValue ? &value : nullptr))
          all = false;
        else if (wantValue && !nameValueIs(value, p->value))
          all = false;
      }
      if (all && (score->level <= 3 || (score->level == 4 && share >= score->fraction)))
        take(score, 4, share, row);
    }
  }
}

} // namespace

// ---------------------------------------------------------------- superclass table

SubclassHashTable::SubclassHashTable(uint32_t count, const uint32_t* data)
    : GenericHashTable(20, typeHash, typeCompare, nullptr), fComplete(HasBuckets()) {
  // Keys and values point into data, which must outlive the table. The i + 1 test leaves out an
  // unpaired last word.
  for (uint32_t i = 0; fComplete && i + 1 < count; i += 2) {
    void* key = const_cast<uint32_t*>(&data[i]);
    // A refused add of a type already present is no loss; any other refusal is memory.
    if (!Add(key, const_cast<uint32_t*>(&data[i + 1])) && !Lookup(key, nullptr)) fComplete = false;
  }
}

void InitSubclassHashTable() {
  if (!gpPDFObjTypeSubclasses) {
    // Built in a local first: on a raise the global pointer and the count stay as they were, so a
    // failed call needs no matching FinishSubclassHashTable.
    SubclassHashTable* table = new SubclassHashTable(iNumSubclassDataEntries, SubclassData);
    if (!table->IsComplete()) {
      delete table;
      Core_Raise(LSErrNoMemory);
    }
    gpPDFObjTypeSubclasses = table;
  }
  ++iSubClassTableRefCount;
}

void FinishSubclassHashTable() {
  if (iSubClassTableRefCount > 0) --iSubClassTableRefCount;
  if (iSubClassTableRefCount == 0 && gpPDFObjTypeSubclasses) {
    delete gpPDFObjTypeSubclasses;
    gpPDFObjTypeSubclasses = nullptr;
  }
}

tagPDFObjType GetSuperclass(tagPDFObjType t) {
  if (!IsValidPDFObjType(t)) Core_Raise(LSErrBadParameter);
  if (gpPDFObjTypeSubclasses) {
    void* value = nullptr;
    if (gpPDFObjTypeSubclasses->Lookup(&t, &value)) return *static_cast<const uint32_t*>(value);
    return kPDFTypeNone;
  }
  // Before the framework's init step: the same answer from the pairs themselves.
  for (uint32_t i = 0; i + 1 < iNumSubclassDataEntries; i += 2)
    if (SubclassData[i] == t) return SubclassData[i + 1];
  return kPDFTypeNone;
}

const char* PDFObjTypeName(tagPDFObjType t) {
  return IsValidPDFObjType(t) ? kPDFObjTypeNames[t] : nullptr;
}

// ---------------------------------------------------------------- key list

void DocParseTableInit() {
  if (!gpListObjKeys) gpListObjKeys = new GenericList(512);
}

void DocParseTableTerm() {
  delete gpListObjKeys;
  // Cleared so that the next lookup makes a new list instead of using the freed one.
  gpListObjKeys = nullptr;
}

// ---------------------------------------------------------------- matching

uint16_t CompareStrings(const char* a, const char* b) {
  if (!a || !b) return a == b;
  std::size_t n = std::strlen(a);
  if (n != std::strlen(b)) return 0;
  for (std::size_t i = 0; i < n; ++i)
    if (lowerByte(a[i]) != lowerByte(b[i])) return 0;
  return 1;
}

uint16_t FindKeyMatch(KelObj obj, GenericList* keyAtoms, const char* key, KelObj* outValue) {
  uint32_t count = keyAtoms ? keyAtoms->GetCount() : 0;
  uint32_t keyHash = 2166136261u, keyLength = 0;
  if (key)
    for (; key[keyLength]; ++keyLength)
      keyHash = foldStep(keyHash, key[keyLength]);
  for (uint32_t i = 0; i < count; ++i) {
    LSAtom atom = static_cast<LSAtom>(reinterpret_cast<uintptr_t>(keyAtoms->GetItemByIndex(i)));
    // Texts of another length or fold cannot be equal; the rest are compared in full.
    const AtomFold* f = key ? foldOf(atom) : nullptr;
    if (f && (f->length != keyLength || f->hash != keyHash)) continue;
    if (!CompareStrings(Core_AtomText(atom), key)) continue;
    // The value is fetched by the atom found, not by key, so the object's own spelling is used:
    // key Type can answer for an entry written /type.
    if (outValue) *outValue = Kel_GetType(obj) == KelDict ? Kel_DictGet(obj, atom) : Kel_GetNull();
    return 1;
  }
  return 0;
}

uint16_t FindKeyMatchCached(KeyMatchCache* cache, KelObj obj, GenericList* keyAtoms,
                            const char* key, KelObj* outValue) {
  KeyMatchCache::Entry* e = nullptr;
  for (uint32_t i = 0; i < cache->count; ++i)
    if (cache->entries[i].key == key) {
      e = &cache->entries[i];
      break;
    }
  if (!e) {
    if (cache->count == KeyMatchCache::kSize) return FindKeyMatch(obj, keyAtoms, key, outValue);
    KelObj value;
    uint16_t found = FindKeyMatch(obj, keyAtoms, key, outValue ? &value : nullptr);
    e = &cache->entries[cache->count++];
    e->key = key;
    e->found = found;
    e->hasValue = found && outValue;
    if (e->hasValue) e->value = value;
  } else if (e->found && outValue && !e->hasValue) {
    // An earlier caller asked only whether the key exists; the value is fetched on the first
    // request for it.
    FindKeyMatch(obj, keyAtoms, key, &e->value);
    e->hasValue = true;
  }
  if (e->found && outValue) *outValue = e->value;
  return e->found;
}

// ---------------------------------------------------------------- lookup

void ParseTableKeyValueLookup(const tagFinalTypeLookup* rows, KelObj obj, tagLookupScore* score) {
  KeyScan scan;
  if (prepareScan(&scan, obj)) scoreRows(rows, &scan, score);
}

uint16_t LookupPDFObjType(KelObj obj, tagPDFObjType parentType, const char* key,
                          tagPDFObjType* outType) {
  if (!outType || !IsValidPDFObjType(parentType)) Core_Raise(LSErrBadParameter);
  KelType kind = Kel_GetType(obj);
  *outType = kPDFTypeNotIdentified;
  // Tested before the null check, so a null object under an unidentified holder stays
  // kPDFTypeNotIdentified.
  if (parentType == kPDFTypeNotIdentified) return 0;
  if (kind == KelNull) {
    *outType = kPDFTypeNone;
    return 0;
  }
  // The level never falls during a lookup. For example, a kind default sets level 1, a matching
  // key replaces it at level 2, a mode 1 row with share 0.5 takes level 3, and a row with all its
  // defining pairs takes level 4 whatever its share.
  tagLookupScore score = {0, kPDFTypeNotIdentified, 0.0f, 0};
  KeyScan scan;
  const bool scorable = prepareScan(&scan, obj);
  tagPDFObjType parent = parentType;
  for (;;) {
    // Types without a table of their own use that of the nearest superclass that has one; running
    // out of superclasses leaves the object unidentified.
    while (parent != kPDFTypeNone && !PrevPDFObjTypeLookup[parent])
      parent = GetSuperclass(parent);
    if (parent == kPDFTypeNone) return 0;
    for (const tagThisKelTypeLookup* k = PrevPDFObjTypeLookup[parent]; k->keys; ++k) {
      if (k->kind != static_cast<uint32_t>(kind)) continue;
      if (k->defaultType != kPDFTypeNone && score.level == 0) {
        score.level = 1;
        score.type = k->defaultType;
        score.fraction = 0.0f;
        score.refine = k->refine;
      }
      // An entry without a key offers its candidates whatever key the object hangs under; one with
      // a key offers them only when it matches. The first matching typed key holds level 2, as
      // later ones need level 1 or less.
      for (const tagSrcKeyLookup* s = k->keys; s->key || s->candidates; ++s) {
        if (s->key) {
          if (!CompareStrings(key, s->key)) continue;
          if (s->type != kPDFTypeNone && score.level <= 1) {
            score.level = 2;
            score.type = s->type;
            score.fraction = 0.0f;
            score.refine = s->refine;
          }
        }
        if (scorable) scoreRows(s->candidates, &scan, &score);
      }
    }
    // Any result ends the climb, even a mere kind default, so a nearer type's weak answer goes
    // before a superclass's strong one.
    if (score.type != kPDFTypeNotIdentified) {
      *outType = score.type;
      return score.refine;
    }
    parent = GetSuperclass(parent);
    if (parent == kPDFTypeNone) return 0;
  }
}

namespace {

// The stricter scorer's rows: defining pairs first, the share only for rows that pass.
void inspectRows(const tagFinalTypeLookup* rows, KelObj obj, GenericList* keys,
                 tagLookupScore* score) {
  for (const tagFinalTypeLookup* row = rows; !isEndRow(row); ++row) {
    bool passed = true;
    for (const tagKeyValuePair* p = row->defining; passed && p && p->key; ++p) {
      KelObj value;
      if (!FindKeyMatch(obj, keys, p->key, p->value ? &value : nullptr))
        passed = false;
      else if (p->value && !nameValueIs(value, p->value))
        passed = false;
    }
    if (!passed) continue;
    float share = 0.0f;
    uint32_t n = 0;
    for (const tagKeyValuePair* p = row->bonus; p && p->key; ++p, ++n) {
      KelObj value;
      if (FindKeyMatch(obj, keys, p->key, p->value ? &value : nullptr) &&
          (!p->value || nameValueIs(value, p->value)))
        share += 1.0f;
    }
    if (n > 0) share = share / static_cast<float>(n);
    int32_t rowLevel = row->defining ? 4 : 3;
    // The share must hold up even when the level rises: a level 3 score of 0.75 is not replaced by
    // a level 4 row with 0.5, which scoreRows would take. The row's mode is not consulted.
    if (share >= score->fraction && score->level <= rowLevel) {
      score->level = rowLevel;
      score->fraction = share;
      score->type = row->type;
    }
  }
}

} // namespace

void ObjInspectKeyValuePairs(const tagFinalTypeLookup* rows, KelObj obj, tagLookupScore* score) {
  if (!rows || Kel_GetType(obj) != KelDict) return;
  // A list of its own leaves gpListObjKeys alone. The pointer is volatile so that the handler
  // reads it from memory after a raise has left the body.
  GenericList* volatile keys = new GenericList(512);
  MI_DURING
  Kel_Enum(obj, KeyValueLookupCallback, keys);
  inspectRows(rows, obj, keys, score);
  MI_HANDLER
  delete keys;
  MI_RERAISE();
  MI_END_HANDLER
  delete keys;
}
