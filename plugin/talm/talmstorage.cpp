/*
 * Serves random reads and writes over a TALMMemStorage through one cached cursor, which MoveCursor
 * creates on first use and afterwards shifts by the distance to the wanted offset. Read and Write
 * check the offset against the length, then move that cursor; Write replaces it with the iterator
 * the storage hands back. Truncation and a failed write mark it invalid, so the next access
 * positions it afresh. The other functions supply the default policy, build storages in an
 * allocator's memory and hand out streams over them.
 */
#include "talmstorage.h"

#include "streambase.h"
#include "talmexception.h"

#include <cstring>

StorageSeekableReadStream* TALMStorageBase::GetReadStream() {
  TALMRefcountPointer<TALMStorageBase> self(this);
  return StorageSeekableReadStream::Construct(self, GetAllocator(), GetMutex());
}

StorageSeekableWriteStream* TALMStorageBase::GetWriteStream() {
  TALMRefcountPointer<TALMStorageBase> self(this);
  return StorageSeekableWriteStream::Construct(self, GetAllocator(), GetMutex());
}

TALMMemStorageStorageQuestionAnswerer& DefaultCMSSAnswerer() {
  static TALMMemStorageStorageQuestionAnswerer answerer;
  return answerer;
}

void TALMMemStorageStorageSetDefaultAllocator(const TALMRefcountPointer<AllocatorBase>& allocator) {
  DefaultCMSSAnswerer().SetAllocator(allocator);
}

TALMRefcountPointer<TALMMemStorageStorage>
TALMMemStorageStorage::Construct(const TALMRefcountPointer<AllocatorBase>& allocator,
                                 RefCountedMutexBase* mutex) {
  return Construct(allocator, mutex,
                   TALMRefcountPointer<TALMMemStorageQuestionAnswerer>(&DefaultCMSSAnswerer()));
}

TALMRefcountPointer<TALMMemStorageStorage> TALMMemStorageStorage::Construct(
    const TALMRefcountPointer<AllocatorBase>& allocator, RefCountedMutexBase* mutex,
    const TALMRefcountPointer<TALMMemStorageQuestionAnswerer>& policy) {
  return Construct(allocator, mutex, TALMMemStorage(policy));
}

TALMRefcountPointer<TALMMemStorageStorage>
TALMMemStorageStorage::Construct(const TALMRefcountPointer<AllocatorBase>& allocator,
                                 RefCountedMutexBase*, const TALMMemStorage& storage) {
  if (!allocator) throw TALMMemoryException();
  // TALMNewInAllocator answers an object with no reference yet; the pointer made here takes the
  // first one.
  return TALMRefcountPointer<TALMMemStorageStorage>(
      TALMNewInAllocator<TALMMemStorageStorage>(*allocator, allocator, storage));
}

void TALMMemStorageStorage::MoveCursor(uint32_t offset) {
  if (!m_cursorValid) {
    m_storage.PrepareForWrite(0);
    m_cursor = m_storage.begin();
    m_cursorValid = true;
  }
  uint32_t at = m_cursor.Offset();
  if (offset > at)
    m_cursor.Increment(offset - at);
  else if (offset < at)
    m_cursor.Decrement(at - offset);
}

uint32_t TALMMemStorageStorage::Read(unsigned char* buffer, uint32_t n, uint32_t offset) {
  uint32_t length = GetStorageLength();
  if (offset > length) throw TALMRuntimeException();
  if (n == 0 || offset == length) return 0;
  // Comparing n with length - offset avoids forming offset + n, which could wrap. With length 10,
  // offset 8 and n 5, count is 2.
  uint32_t count = n < length - offset ? n : length - offset;
  MoveCursor(offset);
  TALMMemStorage::const_iterator it = m_cursor;
  for (uint32_t left = count; left;) {
    uint32_t k = it.RunLength() < left ? it.RunLength() : left;
    std::memcpy(buffer, it.RunPointer(), k);
    buffer += k;
    left -= k;
    it.Increment(k);
  }
  return count;
}

void TALMMemStorageStorage::Write(const unsigned char* data, uint32_t n, uint32_t offset) {
  if (offset > GetStorageLength()) throw TALMRuntimeException();
  if (n == 0) return;
  MoveCursor(offset);
  try {
    m_cursor = m_storage.OverWriteDataWithAppend(m_cursor, data, n);
  } catch (...) {
    // Bytes may have been appended before the failure: find the position afresh next time.
    m_cursorValid = false;
    throw;
  }
}

void TALMMemStorageStorage::TruncateStorage(uint32_t length) {
  // Dropped before the cut, since the cursor may stand beyond the new end.
  m_cursorValid = false;
  m_storage.Truncate(length);
}

void TALMMemStorageStorage::WillNeverAccess(uint32_t offset, uint32_t n) {
  uint32_t length = GetStorageLength();
  // With 100 bytes stored, the run of 40 at 60 cuts the data to 60; the run of 40 at 50 changes
  // nothing, because bytes 90 to 99 are still wanted.
  if (IsTailRun(length, offset, n)) TruncateStorage(offset);
}

void TALMMemStorageStorage::HintRequiredSize(uint32_t size) {
  if (size < GetStorageLength()) {
    m_cursorValid = false;
    m_storage.ReserveSpace(size);
  }
}

void TALMMemStorageStorage::Suicide() {
  // A local reference, because m_allocator ends with the object while the memory still has to be
  // given back.
  TALMRefcountPointer<AllocatorBase> allocator = m_allocator;
  TALMDeleteInAllocator(this, *allocator);
}
