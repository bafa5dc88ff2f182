/*
 * Supplies the hashing, ordering and freeing that a table of per-type counts needs. Keys are
 * numbers carried in pointers, while values are blocks the table frees.
 */
#include "ResultsHash.h"

#include "plugin/shell/miHFT.h"

unsigned short PDFObjTypeHashFunction(const void* key) {
  return static_cast<unsigned short>(ResultsHashTable::TypeOf(key) & 0xFFFFu);
}

short PDFObjTypeCompareFunction(const void* a, const void* b) {
  // Compared rather than subtracted, since a large unsigned difference would not fit in a short.
  uint32_t x = ResultsHashTable::TypeOf(a), y = ResultsHashTable::TypeOf(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

void ResultsDeleteFunction(const void*, const void* value) {
  // Values must therefore come from the matching host allocator.
  if (value) LudoSupport_Free(const_cast<void*>(value));
}

ResultsHashTable::ResultsHashTable()
    : GenericHashTable(20, &PDFObjTypeHashFunction, &PDFObjTypeCompareFunction,
                       &ResultsDeleteFunction) {}

ResultsHashTable::~ResultsHashTable() = default;

tagResultsData* ResultsHashTable::Find(uint32_t type) const {
  void* value = nullptr;
  if (!Lookup(Key(type), &value)) return nullptr;
  return static_cast<tagResultsData*>(value);
}
