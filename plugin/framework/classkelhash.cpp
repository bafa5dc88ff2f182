/*
 * Gives the table its hash, comparison and key release procedures for (object, type) records: the
 * hash reads the object alone, and the comparison, handed to the sorting function, orders the
 * records that share a bucket.
 */
#include "classkelhash.h"

#include "plugin/shell/miHFT.h"

ClassifiedKelObjHashTable::ClassifiedKelObjHashTable(uint32_t bucketCount, GenDeleteProc del)
    : GenericHashTable(bucketCount, ClassifiedKelObjWideHashFunction,
                       ClassifiedKelObjCompareFunction, del) {}

uint32_t ClassifiedKelObjHashTable::ClassifiedKelObjWideHashFunction(const void* key) {
  return Kel_Hash(static_cast<const tagClassifiedKelObj*>(key)->obj);
}

// Keeps the low half of the same hash: 0x12345678 becomes 0x5678.
unsigned short ClassifiedKelObjHashTable::ClassifiedKelObjHashFunction(const void* key) {
  const tagClassifiedKelObj* rec = static_cast<const tagClassifiedKelObj*>(key);
  return static_cast<unsigned short>(Kel_Hash(rec->obj) & 0xFFFFu);
}

short ClassifiedKelObjHashTable::ClassifiedKelObjCompareFunction(const void* a, const void* b) {
  return static_cast<short>(ClassifiedKelObjSortingCompareFunction(
      static_cast<const tagClassifiedKelObj*>(a), static_cast<const tagClassifiedKelObj*>(b)));
}

void ClassifiedKelObjHashDelProc(const void* key, const void*) {
  LSIfNotNullFree(const_cast<void*>(key));
}
