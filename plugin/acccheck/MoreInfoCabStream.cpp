/*
 * Splits a byte stream at a separator and stores each finished piece as UTF-8 text in a cabinet
 * under consecutive decimal keys. Write gathers bytes in m_piece and at a separator calls
 * WriteToCabinet, which runs Store inside a host frame and turns a raise into a C++ exception.
 * Write keeps the first failure until it has walked the buffer. Bytes after the last separator
 * stay in m_piece for the next Write.
 */
#include "MoreInfoCabStream.h"

#include "plugin/shell/miHFT.h"
#include "plugin/talm/talmexception.h"
#include "plugin/talm/talmludoerrors.h"
#include "hostapi/errors.h"

#include <cstdio>
#include <new>

MoreInfoCabSeekableWriteStream* MoreInfoCabSeekableWriteStream::Construct(
    LSCab cab, uint32_t firstKey, unsigned char separator, uint32_t skip,
    const TALMRefcountPointer<AllocatorBase>& allocator, RefCountedMutexBase* mutex) {
  if (!allocator) return nullptr;
  void* memory = allocator->GeneralAllocateMemory(sizeof(MoreInfoCabSeekableWriteStream));
  if (!memory) return nullptr;
  try {
    return new (memory)
        MoreInfoCabSeekableWriteStream(cab, firstKey, separator, skip, allocator, mutex);
  } catch (...) {
    // No object exists when the constructor throws, so KillMe cannot give this memory back.
    allocator->GeneralDeAllocateMemory(memory);
    throw;
  }
}

MoreInfoCabSeekableWriteStream::MoreInfoCabSeekableWriteStream(
    LSCab cab, uint32_t firstKey, unsigned char separator, uint32_t skip,
    const TALMRefcountPointer<AllocatorBase>& allocator, RefCountedMutexBase* mutex)
    : SeekableWriteStream(allocator, mutex), m_separator(separator), m_piece(allocator, 256, 256),
      m_allocator(allocator), m_nextKey(firstKey), m_skip(skip), m_cab(cab) {}

MoreInfoCabSeekableWriteStream::~MoreInfoCabSeekableWriteStream() = default;

void MoreInfoCabSeekableWriteStream::KillMe() {
  // The copy keeps the allocator alive past the destructor, which releases m_allocator, so it can
  // still free this object's memory.
  TALMRefcountPointer<AllocatorBase> allocator = m_allocator;
  this->~MoreInfoCabSeekableWriteStream();
  allocator->GeneralDeAllocateMemory(this);
}

namespace {

struct StoreArgs {
  LSCab cab;
  const unsigned char* bytes;
  uint32_t n;
  uint32_t key;
  LSText text;
};

// Runs inside a host frame: nothing here has a destructor.
void Store(void* p) {
  StoreArgs& a = *static_cast<StoreArgs*>(p);
  if (!a.cab) Core_Raise(LSErrBadParameter);
  char* buffer = static_cast<char*>(LudoSupport_Malloc(a.n + 1));
  if (!buffer) Core_Raise(LSErrNoMemory);
  for (uint32_t i = 0; i < a.n; ++i)
    buffer[i] = static_cast<char>(a.bytes[i]);
  buffer[a.n] = 0;
  // Held in the args before it is filled: if the next call raises, WriteToCabinet finds the text
  // there and destroys it.
  a.text = LSExtra_TextNew();
  LSExtra_TextSetUnicode(a.text, buffer, LSUnicodeUTF8);
  LudoSupport_Free(buffer);
  char key[24];
  std::snprintf(key, sizeof(key), "%u", a.key);
  LSText text = a.text;
  a.text = nullptr; // the cabinet takes it, also when it raises
  LSExtra_CabPutText(a.cab, key, text);
}

} // namespace

void MoreInfoCabSeekableWriteStream::WriteToCabinet() {
  StoreArgs args{m_cab, m_piece.GetData(), m_piece.GetCount(), m_nextKey, nullptr};
  uint32_t code = 0;
  if (TALMCallInHostFrame(&Store, &args, &code)) {
    if (args.text) TALMHostCallNoThrow([&] { LSExtra_TextDestroy(args.text); });
    throw StreamTypes::TALMStreamErrorException(StreamTypes::kStreamLengthFailed);
  }
  // Reached only after a successful store, so a failed one uses up no key.
  ++m_nextKey;
}

void MoreInfoCabSeekableWriteStream::Write(const unsigned char* data, uint32_t n, uint32_t* written,
                                           TALMWriteCompletionProc callback, void* clientData) {
  if (written) *written = 0;
  TALMExceptionBase* kept = nullptr;
  uint32_t i = 0;
  while (i < n) {
    try {
      if (data[i] == m_separator) {
        WriteToCabinet();
        m_piece.Truncate(0, false);
        // Passes over m_skip bytes after the separator; the ++i below accounts for the separator
        // itself. With a separator at i = 2 and m_skip = 1, next is 3 and reading resumes at 4.
        // The 64-bit sum cannot wrap, and a skip beyond the buffer is cut to n.
        uint64_t next = uint64_t(i) + m_skip;
        i = next > n ? n : static_cast<uint32_t>(next);
      } else {
        m_piece.Append(data[i]);
      }
      ++m_position;
    } catch (const TALMExceptionBase& e) {
      // The byte is given up; the first failure goes to the callback.
      if (!kept) kept = e.SafeClone(m_allocator);
    }
    ++i;
  }
  // One failure makes the whole call report 0 bytes, even if other pieces of this buffer were
  // stored.
  uint32_t count = kept ? 0 : n;
  if (!kept && n > 0 && m_position >= n)
    Observers().StreamWritten(this, m_position - n, n, data, m_position - 1);
  if (written) *written = count;
  // As the storage streams do: with no callback to hand it to, the failure is thrown.
  if (!callback) {
    if (kept) kept->ThrowMe();
    return;
  }
  callback(count, kept, clientData);
}
