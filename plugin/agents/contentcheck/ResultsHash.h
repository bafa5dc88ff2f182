// The per-type results of a content detector run: found and removed counts keyed by the
// object type id itself.
#ifndef PLUGIN_AGENTS_CONTENTCHECK_RESULTSHASH_H
#define PLUGIN_AGENTS_CONTENTCHECK_RESULTSHASH_H

#include "plugin/framework/genhash.h"

#include <cstdint>

struct tagResultsData {
  uint32_t found;
  uint32_t removed;
};

unsigned short PDFObjTypeHashFunction(const void* key);
short PDFObjTypeCompareFunction(const void* a, const void* b);
// Frees the results block (the key is a type id, not a pointer).
void ResultsDeleteFunction(const void* key, const void* value);

// 20 buckets: enumeration runs by (type mod 20), then by type.
class ResultsHashTable : public GenericHashTable {
public:
  ResultsHashTable();
  ~ResultsHashTable() override;

  static void* Key(uint32_t type) { return reinterpret_cast<void*>(static_cast<uintptr_t>(type)); }
  static uint32_t TypeOf(const void* key) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
  }
  // The results of a type, or null when it has none yet.
  tagResultsData* Find(uint32_t type) const;
};

#endif
