// Streams: sequential, seekable access to bytes with completion callbacks. Asynchronous
// operations complete before they return; their callbacks run inside the call. The storage
// streams work over any TALMStorageBase, keep their own position and an error state: after
// the first storage failure, and after a close, every operation throws stream error 4. Every
// stream carries an observer list that hears of every write, read and close.
#ifndef PLUGIN_TALM_STREAMBASE_H
#define PLUGIN_TALM_STREAMBASE_H

#include "genallocator.h"
#include "talmdynarray.h"
#include "talmexception.h"
#include "talmstorage.h"

#include <cstdint>

// error is null on success, else an owned exception the callback keeps or ends with KillMe.
typedef void (*TALMWriteCompletionProc)(uint32_t count, TALMExceptionBase* error, void* clientData);
// The buffer is the one the caller passed to the read, and the first count bytes of it are valid.
// The rule for error is the same as for writes.
typedef void (*TALMReadCompletionProc)(unsigned char* buffer, uint32_t count,
                                       TALMExceptionBase* error, void* clientData);

// Declared ahead because observers take stream pointers while StreamBase itself contains an
// observer list.
class StreamBase;

// Receives notice of stream activity. The storage streams call it synchronously, inside the
// operation and before the completion callback, so slow work here delays the caller.
class StreamObserver : public RefCountBase {
public:
  // position is where the n bytes begin and lastPosition is the index of the last byte of all the
  // data, not of this write. Overwriting 5 bytes at 20 in 110 bytes gives position 20 and
  // lastPosition 109.
  virtual void StreamWritten(const StreamBase* stream, uint32_t position, uint32_t n,
                             const unsigned char* data, uint32_t lastPosition) = 0;
  // data points into the reader's own buffer, so an observer that needs the bytes later must copy
  // them.
  virtual void StreamRead(const StreamBase* stream, uint32_t position, uint32_t n,
                          const unsigned char* data) = 0;
  // The last notice from a storage stream, which drops its storage right after it.
  virtual void StreamClose(const StreamBase* stream) = 0;
};

// Observers are called in the order they registered; one may unregister itself or others
// while it is called.
class StreamObserverList : public StreamObserver, private UnSynchronizedRefCountObjectBase {
  // The count is not synchronized, so references to one list must not be taken or dropped from
  // several threads at once.
  TALM_UNSYNCHRONIZED_REFCOUNT(StreamObserverList)

public:
  // The list is itself an observer, so one list can be registered in another and pass its notices
  // on.
  explicit StreamObserverList(const TALMRefcountPointer<AllocatorBase>& allocator)
      : m_registry(allocator, 4, 4) {}
  virtual void RegisterStreamObserver(const TALMRefcountPointer<StreamObserver>& observer);
  virtual void UnRegisterStreamObserver(const TALMRefcountPointer<StreamObserver>& observer);

  void StreamWritten(const StreamBase* stream, uint32_t position, uint32_t n,
                     const unsigned char* data, uint32_t lastPosition) override;
  void StreamRead(const StreamBase* stream, uint32_t position, uint32_t n,
                  const unsigned char* data) override;
  void StreamClose(const StreamBase* stream) override;

  uint32_t ObserverCount() const { return m_registry.LiveCount(); }

protected:
  // Declared pure again, which keeps this class abstract: each concrete list must decide how its
  // own lifetime ends.
  void Suicide() override = 0;

private:
  // Holds counted pointers, so a registered observer stays alive at least until it is unregistered
  // or the list goes.
  EnumerablePointerRegistry<TALMSafeRefcountPointer<StreamObserver>> m_registry;
};

// The list inside every stream: it ends with its stream, not by its count.
class EmbeddableStreamObserverList final : public StreamObserverList {
public:
  using StreamObserverList::StreamObserverList;

private:
  // The list is a data member of StreamBase, so freeing it separately would destroy part of a
  // living stream.
  void Suicide() override {}
};

// Common base of both directions: it ties together a mutex, an allocator and the observer list.
// The methods here take no lock themselves.
class StreamBase : public SynchronizedObjectBase, public AllocatorContainerTemplate<AllocatorBase> {
public:
  StreamBase(const TALMRefcountPointer<AllocatorBase>& allocator, RefCountedMutexBase* mutex)
      : SynchronizedObjectBase(mutex), AllocatorContainerTemplate<AllocatorBase>(allocator.get()),
        m_observers(allocator) {}
  ~StreamBase() override = default;
  // Ends the stream. The storage streams live in allocator memory, so they must be ended through
  // this and not with delete.
  virtual void KillMe() = 0;

  void RegisterStreamObserver(const TALMRefcountPointer<StreamObserver>& observer) {
    m_observers.RegisterStreamObserver(observer);
  }
  void UnRegisterStreamObserver(const TALMRefcountPointer<StreamObserver>& observer) {
    m_observers.UnRegisterStreamObserver(observer);
  }

protected:
  // Gives derived streams the list to send notices through; outside callers can only register and
  // unregister.
  EmbeddableStreamObserverList& Observers() { return m_observers; }

private:
  EmbeddableStreamObserverList m_observers;
};

// A sink with one implied position. Data can be written with or without a callback, and the
// callback decides how a failure arrives.
class WriteStream : public StreamBase {
public:
  using StreamBase::StreamBase;
  virtual bool GetWriteBytesPossible(uint32_t* n) = 0;
  virtual void Write(const unsigned char* data, uint32_t n, uint32_t* written,
                     TALMWriteCompletionProc callback, void* clientData) = 0;
  // There is no output count as in Write; the callback is the way to learn how many bytes went
  // through.
  virtual void WriteAsync(const unsigned char* data, uint32_t n, TALMWriteCompletionProc callback,
                          void* clientData) = 0;
  // Together with IsAsyncWritePending this serves streams whose operations can outlast the call;
  // the storage streams answer true here and false there.
  virtual bool CancelAsyncWrite() = 0;
  virtual bool IsAsyncWritePending() const = 0;
  virtual void CloseWrite() = 0;
};

// Adds writes at a chosen offset beside the sequential ones. In the storage stream these leave the
// position alone, so both kinds can be mixed.
class SeekableWriteStream : public WriteStream {
public:
  using WriteStream::WriteStream;
  virtual void WriteToOffset(const unsigned char* data, uint32_t n, uint32_t offset,
                             uint32_t* written, TALMWriteCompletionProc callback,
                             void* clientData) = 0;
  virtual void WriteAsyncToOffset(const unsigned char* data, uint32_t n, uint32_t offset,
                                  TALMWriteCompletionProc callback, void* clientData) = 0;
  virtual uint32_t GetWritePos() = 0;
  // 0 done, 1 beyond the end of the data (nothing changed).
  virtual int SetWritePos(uint32_t position) = 0;
  // One past the last byte, which equals the length: 110 for 110 bytes.
  virtual uint32_t GetEndOfDataPos() = 0;
};

// The reading counterpart of WriteStream, with a position of its own.
class ReadStream : public StreamBase {
public:
  using StreamBase::StreamBase;
  // The result says whether a figure is available; the figure itself goes to n.
  virtual bool GetReadBytesAvailable(uint32_t* n) = 0;
  virtual bool GetReadBytesExpected(uint32_t* n) = 0;
  virtual uint32_t GetReadPos() = 0;
  virtual void Read(unsigned char* buffer, uint32_t n, uint32_t* read,
                    TALMReadCompletionProc callback, void* clientData) = 0;
  virtual void ReadAsync(unsigned char* buffer, uint32_t n, TALMReadCompletionProc callback,
                         void* clientData) = 0;
  virtual bool CancelAsyncRead() = 0;
  virtual bool IsAsyncReadPending() const = 0;
  virtual void CloseRead() = 0;
};

// Adds reads at a chosen offset, which leave the sequential position of the storage stream as it
// was.
class SeekableReadStream : public ReadStream {
public:
  using ReadStream::ReadStream;
  virtual void ReadFromOffset(unsigned char* buffer, uint32_t n, uint32_t offset, uint32_t* read,
                              TALMReadCompletionProc callback, void* clientData) = 0;
  virtual void ReadAsyncFromOffset(unsigned char* buffer, uint32_t n, uint32_t offset,
                                   TALMReadCompletionProc callback, void* clientData) = 0;
  // Same results as SetWritePos: 0 when moved, 1 when the position lies beyond the end and nothing
  // changed.
  virtual int SetReadPos(uint32_t position) = 0;
  virtual uint32_t GetEndOfDataPos() = 0;
  virtual void WillNeverRead(uint32_t offset, uint32_t n) = 0;
};

// A storage failure during a write reaches the completion callback as an owned stream error
// 3000 and makes the stream failed. With no callback to hand it to, the write throws it.
class StorageSeekableWriteStream final : public SeekableWriteStream {
public:
  // Throws TALMMemoryException without an allocator and TALMRuntimeException without a storage.
  // The caller owns the result and ends it with KillMe.
  static StorageSeekableWriteStream* Construct(const TALMRefcountPointer<TALMStorageBase>& storage,
                                               const TALMRefcountPointer<AllocatorBase>& allocator,
                                               RefCountedMutexBase* mutex);
  StorageSeekableWriteStream(const TALMRefcountPointer<TALMStorageBase>& storage,
                             const TALMRefcountPointer<AllocatorBase>& allocator,
                             RefCountedMutexBase* mutex);
  ~StorageSeekableWriteStream() override;
  void KillMe() override;

  bool GetWriteBytesPossible(uint32_t* n) override;
  void Write(const unsigned char* data, uint32_t n, uint32_t* written,
             TALMWriteCompletionProc callback, void* clientData) override;
  void WriteAsync(const unsigned char* data, uint32_t n, TALMWriteCompletionProc callback,
                  void* clientData) override;
  bool CancelAsyncWrite() override;
  // A constant, because even the asynchronous writes have finished by the time their call returns.
  bool IsAsyncWritePending() const override { return false; }
  void CloseWrite() override;
  void WriteToOffset(const unsigned char* data, uint32_t n, uint32_t offset, uint32_t* written,
                     TALMWriteCompletionProc callback, void* clientData) override;
  void WriteAsyncToOffset(const unsigned char* data, uint32_t n, uint32_t offset,
                          TALMWriteCompletionProc callback, void* clientData) override;
  uint32_t GetWritePos() override;
  int SetWritePos(uint32_t position) override;
  uint32_t GetEndOfDataPos() override;

  // Takes effect in CloseWrite, including the close done by the destructor, so it can be set at
  // any time before that. It is off by default, and the storage then keeps its full length.
  void SetTruncateOnClose(bool truncate) { m_truncateOnClose = truncate; }
  // Unlike the stream operations, these two queries do not go through Guard and can be asked of a
  // failed or closed stream.
  bool IsFailed() const { return m_failed; }
  bool IsClosed() const { return m_closed; }

private:
  // Must come first in each public operation, before m_storage is used, because a closed stream
  // holds a null pointer there.
  void Guard() const;
  // asynchronous changes one thing: whether an exception from the callback is swallowed or passed
  // on.
  uint32_t InternalWrite(const unsigned char* data, uint32_t n, uint32_t offset,
                         TALMWriteCompletionProc callback, void* clientData, bool asynchronous);

  // Null once the stream is closed; this, and not m_closed, is what Guard tests.
  TALMSafeRefcountPointer<TALMStorageBase> m_storage;
  // Where the next sequential write goes; the constructor replaces the 0 with the end of the data.
  uint32_t m_writePos = 0;
  bool m_failed = false;
  bool m_closed = false;
  // True just while a completion callback runs, and reset on both its normal and its throwing
  // exit.
  bool m_inCallback = false;
  bool m_truncateOnClose = false;
  // Used for error objects handed to callbacks and for giving back the stream's own memory in
  // KillMe.
  TALMRefcountPointer<AllocatorBase> m_allocator;
};

// Follows the same failure rules as the write stream, with its own error code for reads. Both can
// work over one storage, each with a separate position.
class StorageSeekableReadStream final : public SeekableReadStream {
public:
  static StorageSeekableReadStream* Construct(const TALMRefcountPointer<TALMStorageBase>& storage,
                                              const TALMRefcountPointer<AllocatorBase>& allocator,
                                              RefCountedMutexBase* mutex);
  StorageSeekableReadStream(const TALMRefcountPointer<TALMStorageBase>& storage,
                            const TALMRefcountPointer<AllocatorBase>& allocator,
                            RefCountedMutexBase* mutex);
  // Closes the stream if that has not happened yet, so observers of a usable stream still hear
  // StreamClose.
  ~StorageSeekableReadStream() override;
  void KillMe() override;

  bool GetReadBytesAvailable(uint32_t* n) override;
  bool GetReadBytesExpected(uint32_t* n) override;
  uint32_t GetReadPos() override;
  void Read(unsigned char* buffer, uint32_t n, uint32_t* read, TALMReadCompletionProc callback,
            void* clientData) override;
  void ReadAsync(unsigned char* buffer, uint32_t n, TALMReadCompletionProc callback,
                 void* clientData) override;
  bool CancelAsyncRead() override;
  bool IsAsyncReadPending() const override { return false; }
  void CloseRead() override;
  void ReadFromOffset(unsigned char* buffer, uint32_t n, uint32_t offset, uint32_t* read,
                      TALMReadCompletionProc callback, void* clientData) override;
  void ReadAsyncFromOffset(unsigned char* buffer, uint32_t n, uint32_t offset,
                           TALMReadCompletionProc callback, void* clientData) override;
  int SetReadPos(uint32_t position) override;
  uint32_t GetEndOfDataPos() override;
  void WillNeverRead(uint32_t offset, uint32_t n) override;

  bool IsFailed() const { return m_failed; }
  bool IsClosed() const { return m_closed; }

private:
  void Guard() const;
  // Shared by all four read methods, which differ in offset, in moving m_readPos and in the
  // asynchronous flag.
  uint32_t InternalRead(unsigned char* buffer, uint32_t n, uint32_t offset,
                        TALMReadCompletionProc callback, void* clientData, bool asynchronous);

  TALMSafeRefcountPointer<TALMStorageBase> m_storage;
  // Moves by the bytes actually read: asking for 20 at 100 and getting 10 leaves it at 110.
  uint32_t m_readPos = 0;
  bool m_failed = false;
  bool m_closed = false;
  bool m_inCallback = false;
  TALMRefcountPointer<AllocatorBase> m_allocator;
};

#endif
