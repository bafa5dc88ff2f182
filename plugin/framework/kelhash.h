// A hash table keyed by PDF objects: keys point to host-memory copies of a KelObj.
#ifndef PLUGIN_FRAMEWORK_KELHASH_H
#define PLUGIN_FRAMEWORK_KELHASH_H

#include "genhash.h"
#include "kelhelper.h"

class KelObjHashTable : public GenericHashTable {
public:
  KelObjHashTable(uint32_t bucketCount, GenDeleteProc del);

  // The object's host hash (Kel 50), low 16 bits.
  static unsigned short KelObjHashFunction(const void* key);
  // All 32 bits of it: what the table hashes with.
  static uint32_t KelObjWideHashFunction(const void* key);
  static short KelObjCompareFunction(const void* a, const void* b);
  // Frees the key when not null; the value is left alone.
  static void KelObjDeleteFunction(const void* key, const void* value);
};

// Frees the key and, when not null, the value.
void KelObjHashDelProc(const void* key, const void* value);

#endif
