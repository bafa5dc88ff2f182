/*
 * Gives GenericHashTable its functions for keys that point to a KelObj: the host's hash picks the
 * bucket, KelObjSortingCompareFunction orders the chain, and two delete functions free the key
 * alone or key and value together.
 */
#include "kelhash.h"

#include "plugin/shell/miHFT.h"

KelObjHashTable::KelObjHashTable(uint32_t bucketCount, GenDeleteProc del)
    : GenericHashTable(bucketCount, KelObjWideHashFunction, KelObjCompareFunction, del) {}

uint32_t KelObjHashTable::KelObjWideHashFunction(const void* key) {
  return Kel_Hash(*static_cast<const KelObj*>(key));
}

unsigned short KelObjHashTable::KelObjHashFunction(const void* key) {
  return static_cast<unsigned short>(Kel_Hash(*static_cast<const KelObj*>(key)) & 0xFFFFu);
}

// The result is -1, 0 or 1, so narrowing it to short keeps the sign the chain order rests on.
short KelObjHashTable::KelObjCompareFunction(const void* a, const void* b) {
  return static_cast<short>(
      KelObjSortingCompareFunction(static_cast<const KelObj*>(a), static_cast<const KelObj*>(b)));
}

void KelObjHashTable::KelObjDeleteFunction(const void* key, const void*) {
  LSIfNotNullFree(const_cast<void*>(key));
}

void KelObjHashDelProc(const void* key, const void* value) {
  LSIfNotNullFree(const_cast<void*>(key));
  LSIfNotNullFree(const_cast<void*>(value));
}
