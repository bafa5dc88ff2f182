// TALMMemStorage: the library's copy-on-write byte buffer, one tagged word per handle. Small
// contents live in one block; contents that do not fit in one block (one memory page) live in
// a doubly linked chain of nodes. Every block comes from, and goes back to, the storage's
// allocation policy. Copies share bytes until one of them writes.
//
// Header sizes are those of this build (24, 24 and 48 bytes on a 64-bit machine); the block
// requests are derived from them: a single block asks for its header plus its data, a chain
// head for its 48-byte header plus data, every later node for its header plus data, and the
// smallest requests are each header plus 4 bytes.
#ifndef PLUGIN_TALM_TALMMEMSTORAGE_H
#define PLUGIN_TALM_TALMMEMSTORAGE_H

#include "talmmemstoragepolicy.h"

#include <cstddef>
#include <cstdint>

class TALMMemStorage {
public:
  typedef uintptr_t StorageType;
  typedef uintptr_t ConstStorageType;
  enum : uintptr_t { kTagSingle = 1, kTagChain = 2, kTagEmpty = 3, kTagMask = 3 };

  struct SingleBlockStorage {
    uint32_t capacity; // data bytes the block holds
    uint32_t length;   // bytes in use
    uint32_t refCount; // handles sharing the block
    TALMMemStorageQuestionAnswerer* policy;
    uint8_t* GetPtrToData() {
      return reinterpret_cast<uint8_t*>(this) + sizeof(SingleBlockStorage);
    }
    // Where the next appended byte goes.
    uint8_t* GetWritePtr() { return GetPtrToData() + length; }
    uint32_t GetSizeOfUnusedSpace() const { return capacity - length; }
    // Whether this handle alone holds the block.
    bool AmOwner() const { return refCount == 1; }
    uint8_t GetByte(uint32_t offset) { return GetPtrToData()[offset]; }
    // Drops one handle's reference; the last one gives the block back to the policy.
    static void RemoveRef(SingleBlockStorage* block);
  };
  struct NormalNodeHeader {
    NormalNodeHeader* prev;
    NormalNodeHeader* next;
    uint32_t capacity;
    uint32_t used;
    uint8_t* data() { return reinterpret_cast<uint8_t*>(this) + sizeof(NormalNodeHeader); }
  };
  struct FirstNodeHeader {
    NormalNodeHeader* last;
    TALMMemStorageQuestionAnswerer* policy;
    uint32_t refCount;
    uint32_t total;
    NormalNodeHeader first;

    // The node, walking from the first, that holds the byte at value; value becomes the offset
    // within that node. An offset at a node's end stays in that node.
    NormalNodeHeader* GetNodeForOffset(uint32_t& value);
    // Moves a chain position by k bytes; it never rests at the end of a node but the last.
    static void IncrementIterator(uint32_t k, uint32_t& offsetInNode, NormalNodeHeader*& node,
                                  uint32_t& listOffset);
    static void DecrementIterator(uint32_t k, uint32_t& offsetInNode, NormalNodeHeader*& node,
                                  uint32_t& listOffset);
    // Drops one handle's reference; the last one gives every node back to the policy.
    static void RemoveRef(FirstNodeHeader* head);
  };

  static constexpr uint32_t kSingleHeaderSize = sizeof(SingleBlockStorage);
  static constexpr uint32_t kNodeHeaderSize = sizeof(NormalNodeHeader);
  static constexpr uint32_t kFirstHeaderSize = sizeof(FirstNodeHeader);
  static constexpr uint32_t kSingleMinimum = kSingleHeaderSize + 4;
  static constexpr uint32_t kNodeMinimum = kNodeHeaderSize + 4;
  static constexpr uint32_t kFirstMinimum = kFirstHeaderSize + 4;

  class const_iterator {
  public:
    struct IterDataType {
      NormalNodeHeader* node = nullptr; // the node of a chain position
      uint32_t offset = 0;              // byte offset from the start of the data
      uint32_t inNode = 0;              // byte offset within the node
    };
    const_iterator() = default;
    void Set(StorageType storage, const IterDataType& data) {
      m_storage = storage;
      m_data = data;
    }
    StorageType GetStorage() const { return m_storage; }
    const IterDataType& GetIterData() const { return m_data; }
    uint32_t GetArrayOffset() const;
    uint32_t GetListOffset() const;
    // Byte offset from the start of the data, whatever the form.
    uint32_t Offset() const { return m_data.offset; }

    void Increment(uint32_t k);
    void Decrement(uint32_t k);
    const_iterator& operator+=(int k) {
      if (k >= 0)
        Increment(static_cast<uint32_t>(k));
      else
        Decrement(static_cast<uint32_t>(-int64_t(k)));
      return *this;
    }
    // 0 when both denote the same place of the same storage (an equality test).
    int Compare(const const_iterator& other) const {
      return m_storage == other.m_storage && m_data.offset == other.m_data.offset ? 0 : 1;
    }
    bool operator==(const const_iterator& o) const { return Compare(o) == 0; }
    bool operator!=(const const_iterator& o) const { return Compare(o) != 0; }

    // The byte here; only before the end.
    uint8_t operator*() const;
    // The contiguous bytes from here to the end of this block or node.
    const uint8_t* RunPointer() const;
    uint32_t RunLength() const;

  protected:
    friend class TALMMemStorage;
    StorageType m_storage = 0;
    IterDataType m_data;
  };

  class iterator : public const_iterator {
  public:
    // Writable only once the storage is this handle's own (PrepareForWrite, or the iterator
    // of a writing operation).
    uint8_t* WritePointer() const { return const_cast<uint8_t*>(RunPointer()); }
    iterator& operator+=(int k) {
      const_iterator::operator+=(k);
      return *this;
    }
  };

  explicit TALMMemStorage(const TALMRefcountPointer<TALMMemStorageQuestionAnswerer>& policy);
  TALMMemStorage(const TALMMemStorage& other);
  TALMMemStorage& operator=(const TALMMemStorage& other);
  ~TALMMemStorage();

  StorageType GetStorageWord() const { return m_storage; }
  TALMMemStorageQuestionAnswerer* GetAnswerer() const;
  bool IsEmpty() const { return (m_storage & kTagMask) == kTagEmpty; }
  bool IsSingleBlock() const { return (m_storage & kTagMask) == kTagSingle; }
  bool IsChain() const { return (m_storage & kTagMask) == kTagChain; }
  // Handles sharing the bytes (0 for an empty storage).
  uint32_t GetRefCount() const;
  // Data bytes the single block holds, or the first node's capacity of a chain.
  uint32_t GetCapacity() const;
  uint32_t GetNodeCount() const;

  uint32_t GetSize() const;
  // Copies n bytes from offset; offset + n beyond the size throws TALMRuntimeException.
  void GetData(uint32_t offset, void* buffer, uint32_t n) const;

  void CreateStorage(uint32_t n);
  void ReserveSpace(uint32_t n);
  void PrepareForWrite(uint32_t n);
  void PrepareForWrite(iterator& it, uint32_t n);
  void PrepareForWrite(iterator& it1, iterator& it2, uint32_t n);

  // Added bytes are not set.
  void SetLength(uint32_t n);
  void Truncate(uint32_t n);

  void AppendData(const void* data, uint32_t n);
  void AppendData(const_iterator first, const_iterator last);
  void AppendByte(uint8_t b) { AppendData(&b, 1); }
  // The result denotes the first inserted byte.
  iterator InsertData(iterator pos, const void* data, uint32_t n);
  iterator InsertData(iterator pos, const_iterator first, const_iterator last);
  // The result denotes the byte after the last one written.
  iterator OverWriteData(iterator pos, const_iterator first, const_iterator last);
  iterator OverWriteDataWithAppend(iterator pos, const void* data, uint32_t n);
  iterator OverWriteDataWithAppend(iterator pos, const_iterator first, const_iterator last);
  // Writes b over the byte at pos, which must be before the end; the result denotes the byte
  // after it.
  iterator OverWriteByte(iterator pos, uint8_t b);
  // Removes the bytes between the two positions.
  iterator RemoveData(iterator first, iterator last);

  // Only the sign of a non-zero answer means anything.
  int CompareData(const_iterator at, const void* data, uint32_t n) const;
  int CompareData(const_iterator at, const_iterator first, const_iterator last) const;
  int ComparePartOfData(const_iterator at, const void* data, uint32_t n) const;

  typedef uint32_t (*HashFunc)(const void* bytes, uint32_t count, bool last, void* clientData);
  uint32_t HashData(HashFunc hash, void* clientData) const;

  iterator begin();
  iterator end();
  const_iterator begin() const;
  const_iterator end() const;
  // The position at a byte offset (up to the size).
  iterator IteratorAt(uint32_t offset);
  const_iterator IteratorAt(uint32_t offset) const;

  // Checks the chain's links and counts; answers false when they disagree.
  bool VerifyList() const;

private:
  void ReleaseStorage();
  void ReplaceWith(StorageType fresh);
  const_iterator MakeIterator(uint32_t offset) const;
  void SingleAppend(const uint8_t* data, uint32_t n);
  // Copies a source range into scratch space when it lies in this storage's own bytes.
  template <class F> void WithRange(const_iterator first, const_iterator last, F&& f);

  StorageType m_storage;
};

#endif
