// Storages: reference-counted, randomly addressable runs of bytes that streams read and
// write. TALMStorageBase is the interface; TALMMemStorageStorage keeps its bytes in a
// TALMMemStorage. Offsets and lengths are 32-bit byte counts.
#ifndef PLUGIN_TALM_TALMSTORAGE_H
#define PLUGIN_TALM_TALMSTORAGE_H

#include "talmmemstorage.h"
#include "talmrefcount.h"

#include <cstdint>

class StorageSeekableReadStream;
class StorageSeekableWriteStream;

class TALMStorageBase : public SynchronizedRefCountObjectBase {
public:
  explicit TALMStorageBase(RefCountedMutexBase* mutex = nullptr)
      : SynchronizedRefCountObjectBase(mutex) {}
  // Bytes copied: fewer than n at the end of the data. An offset beyond the data throws
  // TALMRuntimeException.
  virtual uint32_t Read(unsigned char* buffer, uint32_t n, uint32_t offset) = 0;
  // Writes all n bytes (over the data, then appending) or throws. Writing at the length
  // appends; an offset beyond it throws TALMRuntimeException.
  virtual void Write(const unsigned char* data, uint32_t n, uint32_t offset) = 0;
  virtual uint32_t GetStorageLength() = 0;
  virtual void TruncateStorage(uint32_t length) = 0;
  // The caller will never touch [offset, offset + n) again: when that run is the end of the
  // data, the data is cut there.
  virtual void WillNeverAccess(uint32_t offset, uint32_t n) = 0;
  virtual void WillNeverRead(uint32_t offset, uint32_t n) = 0;
  virtual void SetMinimumOffset(uint32_t offset) = 0;
  virtual void HintRequiredSize(uint32_t size) = 0;
  virtual const TALMRefcountPointer<AllocatorBase>& GetAllocator() = 0;

  // New streams over this storage, made from its allocator: reading from 0, writing at the
  // end of the data. The caller ends them with KillMe.
  StorageSeekableReadStream* GetReadStream();
  StorageSeekableWriteStream* GetWriteStream();

protected:
  // The rule both storages share for WillNeverAccess.
  static bool IsTailRun(uint32_t length, uint32_t offset, uint32_t n) {
    return length != 0 && n != 0 && offset <= length && n == length - offset;
  }
};

// The policy of memory storages made without one: a static object, given its allocator by
// TALMMemStorageStorageSetDefaultAllocator.
class TALMMemStorageStorageQuestionAnswerer
    : public TALMStaticCounting<TALMMemStorageAllocatorQuestionAnswerer> {
public:
  TALMMemStorageStorageQuestionAnswerer()
      : TALMStaticCounting(TALMSafeRefcountPointer<AllocatorBase>(), nullptr) {}
};

// Made at first use, with no allocator.
TALMMemStorageStorageQuestionAnswerer& DefaultCMSSAnswerer();
void TALMMemStorageStorageSetDefaultAllocator(const TALMRefcountPointer<AllocatorBase>& allocator);

class TALMMemStorageStorage final : public TALMStorageBase {
public:
  // Over DefaultCMSSAnswerer.
  static TALMRefcountPointer<TALMMemStorageStorage>
  Construct(const TALMRefcountPointer<AllocatorBase>& allocator, RefCountedMutexBase* mutex);
  static TALMRefcountPointer<TALMMemStorageStorage>
  Construct(const TALMRefcountPointer<AllocatorBase>& allocator, RefCountedMutexBase* mutex,
            const TALMRefcountPointer<TALMMemStorageQuestionAnswerer>& policy);
  // Over the given bytes, shared with the caller's handle until one of them writes.
  static TALMRefcountPointer<TALMMemStorageStorage>
  Construct(const TALMRefcountPointer<AllocatorBase>& allocator, RefCountedMutexBase* mutex,
            const TALMMemStorage& storage);

  TALMMemStorageStorage(const TALMRefcountPointer<AllocatorBase>& allocator,
                        const TALMMemStorage& storage)
      : m_allocator(allocator), m_storage(storage) {}

  uint32_t Read(unsigned char* buffer, uint32_t n, uint32_t offset) override;
  void Write(const unsigned char* data, uint32_t n, uint32_t offset) override;
  uint32_t GetStorageLength() override { return m_storage.GetSize(); }
  void TruncateStorage(uint32_t length) override;
  void WillNeverAccess(uint32_t offset, uint32_t n) override;
  void WillNeverRead(uint32_t, uint32_t) override {}
  void SetMinimumOffset(uint32_t offset) override { WillNeverAccess(0, offset); }
  void HintRequiredSize(uint32_t size) override;
  const TALMRefcountPointer<AllocatorBase>& GetAllocator() override { return m_allocator; }

  // The bytes, shared with the caller.
  const TALMMemStorage& GetMemStorage() const { return m_storage; }

private:
  void Suicide() override;
  void MoveCursor(uint32_t offset);

  TALMRefcountPointer<AllocatorBase> m_allocator;
  TALMMemStorage m_storage;
  bool m_cursorValid = false;
  TALMMemStorage::iterator m_cursor;
};

#endif
