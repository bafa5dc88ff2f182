// Object type identification from the parse tables, and the superclass relation.
//
// LookupPDFObjType types an object from the type of the object that holds it, the key it is
// held under, its kind and its own keys and values; GetSuperclass answers a type's
// superclass. Lookups share one key list, so they must not nest.
#ifndef PLUGIN_FRAMEWORK_DOCPARSETABLE_H
#define PLUGIN_FRAMEWORK_DOCPARSETABLE_H

#include "plugin/framework/genhash.h"
#include "plugin/framework/objtypetables.h"

// The running result of one lookup. level: 0 nothing yet, 1 kind default, 2 key match,
// 3 won by bonus share, 4 all defining pairs found.
struct tagLookupScore {
  int32_t level;
  tagPDFObjType type;
  float fraction;
  uint16_t refine;
};

// Type -> superclass, over SubclassData: keys point to the type words, values to the
// superclass words.
class SubclassHashTable : public GenericHashTable {
public:
  // count: words of data (two per pair).
  SubclassHashTable(uint32_t count, const uint32_t* data);
  // False when the host gave too little memory to hold every pair.
  bool IsComplete() const { return fComplete; }

private:
  bool fComplete;
};

extern GenericList* gpListObjKeys;
extern SubclassHashTable* gpPDFObjTypeSubclasses;
extern int32_t iSubClassTableRefCount;

// The shared key list (made on first need if this was not called).
void DocParseTableInit();
void DocParseTableTerm();
// Reference-counted superclass table; out of memory raises after freeing what was built.
void InitSubclassHashTable();
void FinishSubclassHashTable();

// The superclass of t, or kPDFTypeNone. A t out of range raises LSErrBadParameter.
tagPDFObjType GetSuperclass(tagPDFObjType t);

// Types obj, held by an object of type parentType (0..514, or 316 for an unidentified one)
// under key (null for an array element or when there is none). Writes the type (316 when not
// identified, 315 for a null object) and answers 1 when the type should be refined into a
// subtype (SubclassDeterminer). A parentType out of range raises LSErrBadParameter. Each
// lookup enumerates obj at most once, and only when a candidate row needs its keys.
uint16_t LookupPDFObjType(KelObj obj, tagPDFObjType parentType, const char* key,
                          tagPDFObjType* outType);

// Scores one block of candidate rows against obj's keys and updates score.
void ParseTableKeyValueLookup(const tagFinalTypeLookup* rows, KelObj obj, tagLookupScore* score);
// The same contract with a stricter rule (defining pairs first); kept for agents that want it.
void ObjInspectKeyValuePairs(const tagFinalTypeLookup* rows, KelObj obj, tagLookupScore* score);

// The first atom of keyAtoms whose text equals key (case ignored): 1, and, when outValue is
// not null, the dictionary's value under it (the null object when obj is no dictionary).
uint16_t FindKeyMatch(KelObj obj, GenericList* keyAtoms, const char* key, KelObj* outValue);

// FindKeyMatch's answers for one object and its key list, kept while neither changes: the
// type tables ask about the same few keys (/Type, /Subtype, /S) row after row. Trivially
// destructible, so it may live in a frame a raise passes.
struct KeyMatchCache {
  static const uint32_t kSize = 32;
  struct Entry {
    const char* key;
    uint16_t found;
    bool hasValue;
    KelObj value;
  };
  Entry entries[kSize];
  uint32_t count;
};
inline void ClearKeyMatchCache(KeyMatchCache* cache) {
  cache->count = 0;
}
// FindKeyMatch through the cache (keys are told apart by their address; the tables' keys are
// constant strings).
uint16_t FindKeyMatchCached(KeyMatchCache* cache, KelObj obj, GenericList* keyAtoms,
                            const char* key, KelObj* outValue);
// Case-insensitive equality: 1 when both are null or both hold the same letters.
uint16_t CompareStrings(const char* a, const char* b);

#endif
