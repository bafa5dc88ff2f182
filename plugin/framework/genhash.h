// A chained hash table in host memory with caller-given hash, compare and delete functions.
// The bucket count is fixed for the table's life (a table keyed by objects is sized from the
// document's object count, with a 32-bit hash, so its chains stay short at any size); each chain is
// kept ascending by the compare function and no two keys compare equal. The table never raises: a
// key it cannot store answers false, and a table whose bucket array could not be had stores
// nothing.
#ifndef PLUGIN_FRAMEWORK_GENHASH_H
#define PLUGIN_FRAMEWORK_GENHASH_H

#include "listobj.h"

typedef unsigned short (*GenHashProc)(const void* key);
typedef uint32_t (*GenWideHashProc)(const void* key);
typedef void (*GenDeleteProc)(const void* key, const void* value);
typedef void (*GenEnumProc)(const void* key, const void* value, void* userData);

struct _HashBucket {
  void* key;
  void* value;
  _HashBucket* next;
};

class GenericHashTable : public CmiAlloc {
public:
  // A bucket count of 0 is taken as 1. del may be null.
  GenericHashTable(unsigned short bucketCount, GenHashProc hash, GenCompareProc compare,
                   GenDeleteProc del);
  // A table of any bucket count (0 is taken as 1) over a 32-bit hash.
  GenericHashTable(uint32_t bucketCount, GenWideHashProc hash, GenCompareProc compare,
                   GenDeleteProc del);
  virtual ~GenericHashTable();

  // The bucket count for a table that will hold about n keys: n clamped to 1..65535, so a
  // count that is 0 or a multiple of 65536 never leaves a table without buckets, and one
  // just above such a multiple never puts every key in one chain.
  static unsigned short BucketCountFor(int64_t n);
  // The same for a table over a 32-bit hash: n clamped to 1..kMaxWideBuckets, one bucket per
  // key (a table of that many keys spends 8 bytes a key on its buckets).
  static uint32_t WideBucketCountFor(int64_t n);
  static constexpr uint32_t kMaxWideBuckets = 1u << 24;

  void ClearTable(LSBool callDelete);
  // Keeps up to max nodes of removed keys for the next adds (a table whose keys come and go,
  // like a walk's path); they are freed with the table or by ClearTable. Off (0) by default.
  void KeepSpareNodes(uint32_t max) { fSpareMax = max; }
  // Keys of keySize bytes live inside their nodes, and nodes come from blocks of the table's
  // own, freed with it (a table that only grows, like a walk's visited set). Set on an empty
  // table; keys then go in through AddCopy and the delete function must not free them.
  void UseInlineKeys(uint32_t keySize);
  // Adds a copy of the keySize bytes at key; false when an equal key is present or no memory.
  LSBool AddCopy(const void* key, void* value);
  // Unlinks key's entry without the delete function and hands back the stored key and value;
  // false when the key is not present.
  LSBool Take(const void* key, void** keyOut, void** valueOut);
  _HashBucket* MakeBucket(void* key, void* value, _HashBucket* next);
  // False when an equal key is present (the caller keeps its key and value) or no memory, and
  // on an inline-key table.
  LSBool Add(void* key, void* value);
  void Remove(void* key, LSBool callDelete);
  LSBool Lookup(const void* key, void** valueOut) const;
  // Buckets in index order, each chain ascending. proc must not add or remove entries.
  void EnumerateTable(GenEnumProc proc, void* userData) const;

  bool HasBuckets() const { return fBuckets != nullptr; }
  uint32_t GetBucketCount() const { return fBucketCount; }
  uint32_t GetItemCount() const { return fItemCount; }

  GenericHashTable(const GenericHashTable&) = delete;
  GenericHashTable& operator=(const GenericHashTable&) = delete;

protected:
  _HashBucket** BucketOf(const void* key) const;

  _HashBucket** fBuckets;
  uint32_t fBucketCount;
  uint32_t fItemCount;
  GenHashProc fHash;
  GenWideHashProc fWideHash;
  GenCompareProc fCompare;
  GenDeleteProc fDelete;
  _HashBucket* fSpare = nullptr;
  uint32_t fSpareCount = 0;
  uint32_t fSpareMax = 0;

private:
  void ReleaseNode(_HashBucket* node);
  void* TakePooledNode();
  void FreePool();

  // Inline-key nodes: blocks chained through their first word, a free list of nodes given
  // back, and the unused tail of the newest block.
  uint32_t fKeySize = 0;
  uint32_t fNodeSize = 0;
  void* fBlocks = nullptr;
  _HashBucket* fFreeNodes = nullptr;
  char* fBlockNext = nullptr;
  char* fBlockEnd = nullptr;
};

#endif
