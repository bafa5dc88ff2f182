// A hash table keyed by (object, type) records in host memory; every type of one object
// falls in the object's bucket.
#ifndef PLUGIN_FRAMEWORK_CLASSKELHASH_H
#define PLUGIN_FRAMEWORK_CLASSKELHASH_H

#include "genhash.h"
#include "kelhelper.h"

class ClassifiedKelObjHashTable : public GenericHashTable {
public:
  ClassifiedKelObjHashTable(uint32_t bucketCount, GenDeleteProc del);

  static unsigned short ClassifiedKelObjHashFunction(const void* key);
  // All 32 bits of the object's hash: what the table hashes with.
  static uint32_t ClassifiedKelObjWideHashFunction(const void* key);
  static short ClassifiedKelObjCompareFunction(const void* a, const void* b);
};

// Frees the key only.
void ClassifiedKelObjHashDelProc(const void* key, const void* value);

#endif
