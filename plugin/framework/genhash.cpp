/*
 * Maps keys to values in chained buckets, with hashing, comparing and deleting done by functions
 * the caller gives. Adding, removing and finding all pick a chain through BucketOf and walk it in
 * ascending order, stopping once they pass the place where the key would be. Nodes come either one
 * by one from the host, with an optional spare list, or, after UseInlineKeys, from blocks that
 * also hold the keys. When the bucket array could not be allocated fBuckets stays null, and the
 * methods test it before they touch a chain.
 */
#include "genhash.h"

#include <cstring>

namespace {
// Nodes per block of an inline-key table.
const uint32_t kNodesPerBlock = 256;
} // namespace

GenericHashTable::GenericHashTable(unsigned short bucketCount, GenHashProc hash,
                                   GenCompareProc compare, GenDeleteProc del)
    : fBuckets(nullptr), fBucketCount(0), fItemCount(0), fHash(nullptr), fWideHash(nullptr),
      fCompare(nullptr), fDelete(nullptr) {
  // At least one bucket, because BucketOf takes the hash modulo fBucketCount. The functions are
  // stored only once the array exists; without it fBucketCount stays 0.
  unsigned short n = bucketCount ? bucketCount : 1;
  void* block = LScalloc(n, sizeof(_HashBucket*));
  if (!block) return;
  fBuckets = static_cast<_HashBucket**>(block);
  fBucketCount = n;
  fHash = hash;
  fCompare = compare;
  fDelete = del;
}

GenericHashTable::GenericHashTable(uint32_t bucketCount, GenWideHashProc hash,
                                   GenCompareProc compare, GenDeleteProc del)
    : fBuckets(nullptr), fBucketCount(0), fItemCount(0), fHash(nullptr), fWideHash(nullptr),
      fCompare(nullptr), fDelete(nullptr) {
  uint32_t n = bucketCount ? bucketCount : 1;
  void* block = LScalloc(n, sizeof(_HashBucket*));
  if (!block) return;
  fBuckets = static_cast<_HashBucket**>(block);
  fBucketCount = n;
  fWideHash = hash;
  fCompare = compare;
  fDelete = del;
}

GenericHashTable::~GenericHashTable() {
  ClearTable(true);
  LSIfNotNullFree(fBuckets);
}

unsigned short GenericHashTable::BucketCountFor(int64_t n) {
  if (n < 1) return 1;
  if (n > 0xFFFF) return 0xFFFF;
  return static_cast<unsigned short>(n);
}

uint32_t GenericHashTable::WideBucketCountFor(int64_t n) {
  if (n < 1) return 1;
  if (n > int64_t(kMaxWideBuckets)) return kMaxWideBuckets;
  return static_cast<uint32_t>(n);
}

_HashBucket** GenericHashTable::BucketOf(const void* key) const {
  // A non-null fWideHash tells which constructor ran. The caller must have tested fBuckets, since
  // without an array the modulo would divide by zero.
  if (fWideHash) return &fBuckets[fWideHash(key) % fBucketCount];
  return &fBuckets[(fHash(key) & 0xFFFFu) % fBucketCount];
}

void GenericHashTable::ClearTable(LSBool callDelete) {
  if (!fBuckets) return;
  for (unsigned i = 0; i < fBucketCount; ++i) {
    _HashBucket* node = fBuckets[i];
    // The chain is detached from its bucket first, and each next pointer is read before the delete
    // function runs and the node is freed.
    fBuckets[i] = nullptr;
    while (node) {
      _HashBucket* next = node->next;
      if (callDelete && fDelete) fDelete(node->key, node->value);
      if (!fKeySize) LSIfNotNullFree(node); // inline-key nodes go with their blocks
      node = next;
    }
  }
  fItemCount = 0;
  // The chains are all empty by now, so no bucket still points into the blocks.
  FreePool();
  while (fSpare) {
    _HashBucket* next = fSpare->next;
    LSIfNotNullFree(fSpare);
    fSpare = next;
  }
  fSpareCount = 0;
}

void GenericHashTable::ReleaseNode(_HashBucket* node) {
  if (fKeySize) {
    node->next = fFreeNodes;
    fFreeNodes = node;
    return;
  }
  if (fSpareCount < fSpareMax) {
    node->next = fSpare;
    fSpare = node;
    ++fSpareCount;
    return;
  }
  LSIfNotNullFree(node);
}

_HashBucket* GenericHashTable::MakeBucket(void* key, void* value, _HashBucket* next) {
  void* block = fSpare;
  if (block) {
    // A spare node still holds its old key and value; all three fields are overwritten below.
    fSpare = fSpare->next;
    --fSpareCount;
  } else {
    block = LScalloc(1, sizeof(_HashBucket));
  }
  if (!block) return nullptr;
  _HashBucket* node = static_cast<_HashBucket*>(block);
  node->key = key;
  node->value = value;
  node->next = next;
  return node;
}

LSBool GenericHashTable::Add(void* key, void* value) {
  if (!fBuckets || fKeySize) return false; // inline-key tables take AddCopy
  _HashBucket** link = BucketOf(key);
  while (*link) {
    // link is the address of the pointer to patch, so inserting at the head and in the middle are
    // one case. Adding 5 to the chain 3, 7: 5 against 3 is positive and moves on, 5 against 7 is
    // negative and breaks, and the new node goes between them.
    short c = fCompare(key, (*link)->key);
    if (c == 0) return false;
    if (c < 0) break;
    link = &(*link)->next;
  }
  _HashBucket* node = MakeBucket(key, value, *link);
  if (!node) return false;
  *link = node;
  ++fItemCount;
  return true;
}

void GenericHashTable::Remove(void* key, LSBool callDelete) {
  if (!fBuckets) return;
  _HashBucket** link = BucketOf(key);
  while (*link) {
    short c = fCompare(key, (*link)->key);
    if (c < 0) return;
    if (c == 0) {
      _HashBucket* node = *link;
      *link = node->next;
      --fItemCount;
      // The entry is out of the chain before the delete function sees it. With callDelete false
      // the stored key and value are not freed, so someone else must still hold them.
      if (callDelete && fDelete) fDelete(node->key, node->value);
      ReleaseNode(node);
      return;
    }
    link = &(*link)->next;
  }
}

LSBool GenericHashTable::Take(const void* key, void** keyOut, void** valueOut) {
  if (!fBuckets) return false;
  _HashBucket** link = BucketOf(key);
  while (*link) {
    short c = fCompare(key, (*link)->key);
    if (c < 0) return false;
    if (c == 0) {
      _HashBucket* node = *link;
      *link = node->next;
      --fItemCount;
      if (keyOut) *keyOut = node->key;
      if (valueOut) *valueOut = node->value;
      ReleaseNode(node);
      return true;
    }
    link = &(*link)->next;
  }
  return false;
}

LSBool GenericHashTable::Lookup(const void* key, void** valueOut) const {
  if (!fBuckets) return false;
  for (_HashBucket* node = *BucketOf(key); node; node = node->next) {
    // The stored key comes first, the other way round from Add, so here a positive result means
    // the key's place has been passed.
    short c = fCompare(node->key, key);
    if (c > 0) return false;
    if (c == 0) {
      if (valueOut) *valueOut = node->value;
      return true;
    }
  }
  return false;
}

void GenericHashTable::EnumerateTable(GenEnumProc proc, void* userData) const {
  if (!fBuckets) return;
  for (unsigned i = 0; i < fBucketCount; ++i)
    for (_HashBucket* node = fBuckets[i]; node; node = node->next)
      proc(node->key, node->value, userData);
}

void GenericHashTable::UseInlineKeys(uint32_t keySize) {
  if (fItemCount || !keySize) return;
  FreePool();
  fKeySize = keySize;
  uint32_t size = uint32_t(sizeof(_HashBucket)) + keySize;
  // Rounds up to a multiple of 8 so that nodes in a block stay aligned: a 24-byte bucket with a
  // 12-byte key is 36 bytes and takes 40.
  fNodeSize = (size + 7u) & ~7u;
}

void* GenericHashTable::TakePooledNode() {
  if (fFreeNodes) {
    _HashBucket* node = fFreeNodes;
    fFreeNodes = node->next;
    return node;
  }
  // The two are also equal, both null, before the first block. At 40 bytes a node, a block is 8 +
  // 256 * 40 = 10248 bytes.
  if (fBlockNext == fBlockEnd) {
    const uint32_t header = 8; // the link to the previous block, keeping nodes 8-aligned
    void* block = LScalloc(1, header + kNodesPerBlock * fNodeSize);
    if (!block) return nullptr;
    *static_cast<void**>(block) = fBlocks;
    fBlocks = block;
    fBlockNext = static_cast<char*>(block) + header;
    fBlockEnd = fBlockNext + kNodesPerBlock * fNodeSize;
  }
  void* node = fBlockNext;
  fBlockNext += fNodeSize;
  return node;
}

// Frees the memory of all inline-key nodes at once, so it may run only when no chain holds one.
void GenericHashTable::FreePool() {
  while (fBlocks) {
    void* next = *static_cast<void**>(fBlocks);
    LSIfNotNullFree(fBlocks);
    fBlocks = next;
  }
  fFreeNodes = nullptr;
  fBlockNext = fBlockEnd = nullptr;
}

LSBool GenericHashTable::AddCopy(const void* key, void* value) {
  if (!fBuckets || !fKeySize) return false;
  _HashBucket** link = BucketOf(key);
  while (*link) {
    short c = fCompare(key, (*link)->key);
    if (c == 0) return false;
    if (c < 0) break;
    link = &(*link)->next;
  }
  void* block = TakePooledNode();
  if (!block) return false;
  _HashBucket* node = static_cast<_HashBucket*>(block);
  // The key's bytes start right behind the bucket structure, in the room UseInlineKeys added to
  // the node size.
  node->key = node + 1;
  std::memcpy(node->key, key, fKeySize);
  node->value = value;
  node->next = *link;
  *link = node;
  ++fItemCount;
  return true;
}
