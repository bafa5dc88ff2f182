/*
 * Storage-backed streams check their state in Guard, then pass every transfer to one routine,
 * InternalWrite or InternalRead, which calls the storage, tells the observers of a non-empty
 * transfer and last runs the completion callback. The public methods around it choose the offset
 * and decide whether the stream position moves by the returned count. A storage exception sets
 * m_failed and a close clears m_storage; Guard refuses further work after either. Closing notifies
 * the observers while the stream still holds its storage.
 */
#include "streambase.h"

using StreamTypes::StreamErrorCode;
using StreamTypes::TALMStreamErrorException;

namespace {

// The element type of the list's registry, so the lambdas below fit what EnumPointers hands them.
typedef TALMSafeRefcountPointer<StreamObserver> ObserverPtr;

// A stream error in memory of the stream's allocator, owned by whoever receives it.
TALMExceptionBase* makeOwnedStreamError(const TALMRefcountPointer<AllocatorBase>& allocator,
                                        StreamErrorCode code) {
  TALMSafeRefcountPointer<AllocatorBase> a(allocator);
  TALMExceptionBase* chain = nullptr;
  void* memory = nullptr;
  // The call fills chain and memory. The size must match the type that placement new builds below,
  // so change both together.
  TALMConcreteExceptionBase::CloneAndAllocate(a, nullptr, &chain, sizeof(TALMStreamErrorException),
                                              &memory);
  return new (memory) TALMStreamErrorException(code, a, true, chain);
}

} // namespace

// ---- observer list ----

void StreamObserverList::RegisterStreamObserver(const TALMRefcountPointer<StreamObserver>& o) {
  m_registry.Register(ObserverPtr(o));
}

void StreamObserverList::UnRegisterStreamObserver(const TALMRefcountPointer<StreamObserver>& o) {
  m_registry.UnRegister(ObserverPtr(o));
}

void StreamObserverList::StreamWritten(const StreamBase* stream, uint32_t position, uint32_t n,
                                       const unsigned char* data, uint32_t lastPosition) {
  // The lambda captures nothing and gets one void pointer, so the arguments travel in this struct.
  // It lives on the stack, which suffices because the enumeration ends before the function
  // returns.
  struct Args {
    const StreamBase* stream;
    uint32_t position, n;
    const unsigned char* data;
    uint32_t last;
  } args{stream, position, n, data, lastPosition};
  m_registry.EnumPointers(
      [](const ObserverPtr& o, void* c) {
        Args* a = static_cast<Args*>(c);
        o->StreamWritten(a->stream, a->position, a->n, a->data, a->last);
        return true;
      },
      &args);
}

void StreamObserverList::StreamRead(const StreamBase* stream, uint32_t position, uint32_t n,
                                    const unsigned char* data) {
  struct Args {
    const StreamBase* stream;
    uint32_t position, n;
    const unsigned char* data;
  } args{stream, position, n, data};
  m_registry.EnumPointers(
      [](const ObserverPtr& o, void* c) {
        Args* a = static_cast<Args*>(c);
        o->StreamRead(a->stream, a->position, a->n, a->data);
        return true;
      },
      &args);
}

void StreamObserverList::StreamClose(const StreamBase* stream) {
  // The stream itself is the context, so no struct is needed. Its const is cast away to fit void*
  // and restored inside the lambda.
  m_registry.EnumPointers(
      [](const ObserverPtr& o, void* c) {
        o->StreamClose(static_cast<const StreamBase*>(c));
        return true;
      },
      const_cast<StreamBase*>(stream));
}

// ---- write stream ----

StorageSeekableWriteStream*
StorageSeekableWriteStream::Construct(const TALMRefcountPointer<TALMStorageBase>& storage,
                                      const TALMRefcountPointer<AllocatorBase>& allocator,
                                      RefCountedMutexBase* mutex) {
  // The stream's own memory comes from this allocator, so it is checked first. Without a storage
  // no call could pass Guard.
  if (!allocator) throw TALMMemoryException();
  if (!storage) throw TALMRuntimeException();
  return TALMNewInAllocator<StorageSeekableWriteStream>(*allocator, storage, allocator, mutex);
}

// The storage must be set before the body runs, because GetEndOfDataPos goes through Guard. Over
// 100 stored bytes the stream starts at position 100. If the length cannot be read, the
// constructor throws and no stream exists.
StorageSeekableWriteStream::StorageSeekableWriteStream(
    const TALMRefcountPointer<TALMStorageBase>& storage,
    const TALMRefcountPointer<AllocatorBase>& allocator, RefCountedMutexBase* mutex)
    : SeekableWriteStream(allocator, mutex), m_storage(storage), m_allocator(allocator) {
  // A new write stream appends.
  m_writePos = GetEndOfDataPos();
}

// A stream that still holds its storage is closed here. If it has failed, CloseWrite throws at its
// Guard, so there is neither truncation nor a StreamClose call. Exceptions stop here because one
// leaving a destructor would end the program.
StorageSeekableWriteStream::~StorageSeekableWriteStream() {
  if (m_storage) {
    try {
      CloseWrite();
    } catch (...) {
    }
  }
}

void StorageSeekableWriteStream::KillMe() {
  // The local copy keeps the allocator referenced while the stream, including its own m_allocator,
  // is destroyed and its block given back.
  TALMRefcountPointer<AllocatorBase> allocator = m_allocator;
  TALMDeleteInAllocator(this, *allocator);
}

void StorageSeekableWriteStream::Guard() const {
  // Failed, or closed: the stream holds no usable storage.
  if (m_failed || !m_storage) throw TALMStreamErrorException(StreamTypes::kStreamUnusable);
}

// Returns n when the storage took the bytes and 0 when it threw; moving m_writePos is left to the
// callers.
uint32_t StorageSeekableWriteStream::InternalWrite(const unsigned char* data, uint32_t n,
                                                   uint32_t offset,
                                                   TALMWriteCompletionProc callback,
                                                   void* clientData, bool asynchronous) {
  TALMExceptionBase* error = nullptr;
  uint32_t count = 0;
  try {
    m_storage->Write(data, n, offset);
    count = n;
  } catch (...) {
    // Set before the error object is built, so the stream counts as failed even if building it
    // throws.
    m_failed = true;
    error = makeOwnedStreamError(m_allocator, StreamTypes::kStreamWriteFailed);
  }
  // Writing 10 bytes at offset 100 of a 100-byte storage makes the length 110, so lastPosition is
  // 109.
  if (count > 0) Observers().StreamWritten(this, offset, count, data, GetEndOfDataPos() - 1);
  if (!callback) {
    // The state is settled before ThrowMe, since nothing after the throw runs.
    m_failed = error != nullptr;
    if (error) error->ThrowMe();
    return count;
  }
  m_inCallback = true;
  try {
    // Ownership of error passes to the callback, so it is not freed here. The position has not
    // moved yet: during a successful Write at 100, GetWritePos called from the callback still
    // gives 100.
    callback(count, error, clientData);
  } catch (...) {
    m_inCallback = false;
    m_failed = error != nullptr;
    // A synchronous caller receives the callback's exception, and Write then leaves position and
    // written unchanged. An asynchronous call swallows it and returns the count as usual.
    if (!asynchronous) throw;
  }
  m_inCallback = false;
  m_failed = error != nullptr;
  return count;
}

// No figure is available: the answer is false and the argument stays untouched.
bool StorageSeekableWriteStream::GetWriteBytesPossible(uint32_t*) {
  Guard();
  return false;
}

void StorageSeekableWriteStream::Write(const unsigned char* data, uint32_t n, uint32_t* written,
                                       TALMWriteCompletionProc callback, void* clientData) {
  Guard();
  uint32_t count = InternalWrite(data, n, m_writePos, callback, clientData, false);
  // A write of 10 bytes at 100 moves the position to 110. A failure reported to the callback
  // returns 0, so the position stays and written becomes 0.
  m_writePos += count;
  if (written) *written = count;
}

void StorageSeekableWriteStream::WriteAsync(const unsigned char* data, uint32_t n,
                                            TALMWriteCompletionProc callback, void* clientData) {
  Guard();
  m_writePos += InternalWrite(data, n, m_writePos, callback, clientData, true);
}

bool StorageSeekableWriteStream::CancelAsyncWrite() {
  Guard();
  return true;
}

// The position is neither used nor moved: with it at 110, writing 5 bytes at offset 20 leaves it
// at 110.
void StorageSeekableWriteStream::WriteToOffset(const unsigned char* data, uint32_t n,
                                               uint32_t offset, uint32_t* written,
                                               TALMWriteCompletionProc callback, void* clientData) {
  Guard();
  uint32_t count = InternalWrite(data, n, offset, callback, clientData, false);
  if (written) *written = count;
}

void StorageSeekableWriteStream::WriteAsyncToOffset(const unsigned char* data, uint32_t n,
                                                    uint32_t offset,
                                                    TALMWriteCompletionProc callback,
                                                    void* clientData) {
  Guard();
  InternalWrite(data, n, offset, callback, clientData, true);
}

uint32_t StorageSeekableWriteStream::GetWritePos() {
  Guard();
  return m_writePos;
}

int StorageSeekableWriteStream::SetWritePos(uint32_t position) {
  Guard();
  // The end itself is a valid position, needed for appending: with length 110, 110 is accepted and
  // 111 gives 1.
  if (position > GetEndOfDataPos()) return 1;
  m_writePos = position;
  return 0;
}

uint32_t StorageSeekableWriteStream::GetEndOfDataPos() {
  Guard();
  try {
    return m_storage->GetStorageLength();
  } catch (...) {
    // A failed length query disables the stream just as a failed write does. The throw stands
    // after the handler, so the storage's exception is finished with before the stream error
    // begins.
    m_failed = true;
  }
  throw TALMStreamErrorException(StreamTypes::kStreamLengthFailed);
}

void StorageSeekableWriteStream::CloseWrite() {
  Guard();
  if (m_truncateOnClose) {
    try {
      // Cuts at the write position, not at the highest byte written: after SetWritePos(4) on 110
      // bytes, 4 remain. This needs m_storage, so it comes before the release; a failure is
      // ignored and the close goes on.
      m_storage->TruncateStorage(m_writePos);
    } catch (...) {
    }
  }
  try {
    Observers().StreamClose(this);
  } catch (...) {
    // An observer's exception still reaches the caller, but only after the stream has reached the
    // same closed state as on the normal path.
    m_storage = nullptr;
    m_closed = true;
    throw;
  }
  m_storage = nullptr;
  m_closed = true;
}

// ---- read stream ----

StorageSeekableReadStream*
StorageSeekableReadStream::Construct(const TALMRefcountPointer<TALMStorageBase>& storage,
                                     const TALMRefcountPointer<AllocatorBase>& allocator,
                                     RefCountedMutexBase* mutex) {
  if (!allocator) throw TALMMemoryException();
  if (!storage) throw TALMRuntimeException();
  return TALMNewInAllocator<StorageSeekableReadStream>(*allocator, storage, allocator, mutex);
}

// Reading starts at 0 and the storage is not asked for its length, so a failing length query
// cannot stop construction.
StorageSeekableReadStream::StorageSeekableReadStream(
    const TALMRefcountPointer<TALMStorageBase>& storage,
    const TALMRefcountPointer<AllocatorBase>& allocator, RefCountedMutexBase* mutex)
    : SeekableReadStream(allocator, mutex), m_storage(storage), m_allocator(allocator) {}

StorageSeekableReadStream::~StorageSeekableReadStream() {
  if (m_storage) {
    try {
      CloseRead();
    } catch (...) {
    }
  }
}

void StorageSeekableReadStream::KillMe() {
  TALMRefcountPointer<AllocatorBase> allocator = m_allocator;
  TALMDeleteInAllocator(this, *allocator);
}

void StorageSeekableReadStream::Guard() const {
  if (m_failed || !m_storage) throw TALMStreamErrorException(StreamTypes::kStreamUnusable);
}

// Returns the count the storage reports, which callers must use instead of n, since it may be
// smaller.
uint32_t StorageSeekableReadStream::InternalRead(unsigned char* buffer, uint32_t n, uint32_t offset,
                                                 TALMReadCompletionProc callback, void* clientData,
                                                 bool asynchronous) {
  TALMExceptionBase* error = nullptr;
  uint32_t count = 0;
  try {
    count = m_storage->Read(buffer, n, offset);
  } catch (...) {
    m_failed = true;
    // After an exception no bytes count as read, whatever the buffer may hold by then.
    count = 0;
    error = makeOwnedStreamError(m_allocator, StreamTypes::kStreamReadFailed);
  }
  // Observers see the bytes before the callback, which is free to change the buffer.
  if (count > 0) Observers().StreamRead(this, offset, count, buffer);
  if (!callback) {
    m_failed = error != nullptr;
    if (error) error->ThrowMe();
    return count;
  }
  m_inCallback = true;
  try {
    callback(buffer, count, error, clientData);
  } catch (...) {
    m_inCallback = false;
    m_failed = error != nullptr;
    // When this rethrows, Read leaves its position where it was, so the same bytes can be read
    // again.
    if (!asynchronous) throw;
  }
  m_inCallback = false;
  m_failed = error != nullptr;
  return count;
}

bool StorageSeekableReadStream::GetReadBytesAvailable(uint32_t* n) {
  uint32_t end = GetEndOfDataPos();
  // The comparison prevents unsigned wraparound: end 110 and position 100 give 10, while a
  // position beyond the end of a storage that has shrunk gives 0.
  if (n) *n = end > m_readPos ? end - m_readPos : 0;
  return true;
}

bool StorageSeekableReadStream::GetReadBytesExpected(uint32_t*) {
  Guard();
  return true;
}

uint32_t StorageSeekableReadStream::GetReadPos() {
  Guard();
  return m_readPos;
}

void StorageSeekableReadStream::Read(unsigned char* buffer, uint32_t n, uint32_t* read,
                                     TALMReadCompletionProc callback, void* clientData) {
  Guard();
  uint32_t count = InternalRead(buffer, n, m_readPos, callback, clientData, false);
  m_readPos += count;
  if (read) *read = count;
}

void StorageSeekableReadStream::ReadAsync(unsigned char* buffer, uint32_t n,
                                          TALMReadCompletionProc callback, void* clientData) {
  Guard();
  m_readPos += InternalRead(buffer, n, m_readPos, callback, clientData, true);
}

bool StorageSeekableReadStream::CancelAsyncRead() {
  Guard();
  return true;
}

void StorageSeekableReadStream::ReadFromOffset(unsigned char* buffer, uint32_t n, uint32_t offset,
                                               uint32_t* read, TALMReadCompletionProc callback,
                                               void* clientData) {
  Guard();
  // Only the caller's count is set; a following Read continues from the old m_readPos.
  uint32_t count = InternalRead(buffer, n, offset, callback, clientData, false);
  if (read) *read = count;
}

void StorageSeekableReadStream::ReadAsyncFromOffset(unsigned char* buffer, uint32_t n,
                                                    uint32_t offset,
                                                    TALMReadCompletionProc callback,
                                                    void* clientData) {
  Guard();
  InternalRead(buffer, n, offset, callback, clientData, true);
}

int StorageSeekableReadStream::SetReadPos(uint32_t position) {
  Guard();
  if (position > GetEndOfDataPos()) return 1;
  m_readPos = position;
  return 0;
}

uint32_t StorageSeekableReadStream::GetEndOfDataPos() {
  Guard();
  try {
    return m_storage->GetStorageLength();
  } catch (...) {
    m_failed = true;
  }
  throw TALMStreamErrorException(StreamTypes::kStreamLengthFailed);
}

// A hint that has no effect here beyond the check that the stream is usable.
void StorageSeekableReadStream::WillNeverRead(uint32_t, uint32_t) {
  Guard();
}

void StorageSeekableReadStream::CloseRead() {
  Guard();
  try {
    Observers().StreamClose(this);
  } catch (...) {
    m_storage = nullptr;
    m_closed = true;
    throw;
  }
  // From here on Guard throws, so a second CloseRead fails and the destructor skips its own close.
  m_storage = nullptr;
  m_closed = true;
}
