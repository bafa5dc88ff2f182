// The library's types against the host's objects: strings and host texts, PDF objects tested,
// copied and searched, a document's base URL and paths, release functions that never throw, a
// scope that keeps a document's modified flag, a buffer on the stack up to 300 bytes, and the
// 16.16 fixed-point rounding helpers.
#ifndef PLUGIN_TALM_TALMHOSTADAPTERS_H
#define PLUGIN_TALM_TALMHOSTADAPTERS_H

#include "genallocator.h"
#include "talmlsfilestorage.h"
#include "talmstring.h"
#include "talmurl.h"

#include "hostapi/types.h"

#include <cstdint>

namespace LocalOrHeapBuffer_Private {

struct NoReAllocPolicy {};

// Up to Capacity bytes on the stack, more from the allocator; sized once.
template <uint32_t Capacity, class Policy> class LocalOrHeapBufferCommon {
public:
  static constexpr uint32_t kLocalCapacity = Capacity;
  explicit LocalOrHeapBufferCommon(const TALMRefcountPointer<AllocatorBase>& allocator)
      : m_allocator(allocator) {}
  ~LocalOrHeapBufferCommon() {
    if (m_buffer != m_local) m_allocator->GeneralDeAllocateMemory(m_buffer);
  }
  // True when the bytes live on the heap.
  bool SetRequiredBufferSize(uint32_t n) {
    if (n > Capacity) {
      if (!m_allocator) throw TALMMemoryException();
      m_buffer = static_cast<unsigned char*>(
          m_allocator->GeneralAllocateMemory(n, AllocatorBase::kLifeTimeLocal));
    }
    m_size = n;
    return m_buffer != m_local;
  }
  unsigned char* GetBuffer() { return m_buffer; }
  uint32_t GetSize() const { return m_size; }
  LocalOrHeapBufferCommon(const LocalOrHeapBufferCommon&) = delete;
  LocalOrHeapBufferCommon& operator=(const LocalOrHeapBufferCommon&) = delete;

private:
  unsigned char m_local[Capacity];
  unsigned char* m_buffer = m_local;
  uint32_t m_size = 0;
  TALMRefcountPointer<AllocatorBase> m_allocator;
};

} // namespace LocalOrHeapBuffer_Private

typedef LocalOrHeapBuffer_Private::LocalOrHeapBufferCommon<
    300u, LocalOrHeapBuffer_Private::NoReAllocPolicy>
    LocalOrHeapBuffer;

// Fills a host text (a new one for null) from UTF-16 in this machine's byte order.
class UTF16StringBufferToLSTextHelper {
public:
  explicit UTF16StringBufferToLSTextHelper(LSText text);
  // Answers the text; the helper forgets it.
  LSText ConvertUnicodeBuffer(const unsigned char* bytes, uint32_t byteCount);
  LSText GetText() const { return m_text; }

private:
  LSText m_text;
};

void LSTextSetFromTALMString(LSText text, const TALMString& s,
                             const TALMRefcountPointer<AllocatorBase>& allocator);
// A new host text the caller destroys.
LSText LSTextNewFromTALMString(const TALMString& s,
                               const TALMRefcountPointer<AllocatorBase>& allocator);
// The allocator is not used: the string is made on the default string answerer.
TALMString TALMStringFromLSText(LSText text, const TALMRefcountPointer<AllocatorBase>& allocator);
TALMString TALMStringFromZString(uint16_t messageID,
                                 const TALMRefcountPointer<AllocatorBase>& allocator);
void FlipUTF16Endian(unsigned char* bytes, uint32_t length);
void LSFreeWrapper_unix(void* pointer);

// The next two make their host calls without a frame of their own: run them inside one.
bool KelObjIsValid(KelObj object, int32_t kind);
int32_t KelArrayFind(KelObj array, KelObj object);
// Copies up to room bytes of a PDF string into to (guarded); answers how many it copied.
uint32_t TALMCopyKelStringBytes(KelObj object, unsigned char* to, uint32_t room);
// The string's bytes in a block of the allocator, not zero-ended; the caller frees it there.
unsigned char* GetCopyOfKelStringValue(KelObj object, uint32_t* length,
                                       const TALMRefcountPointer<AllocatorBase>& allocator);

// A PDF string's bytes as a URL, up to the first zero byte.
TALMURL TALMURLFromKelString(KelObj* object, const TALMRefcountPointer<AllocatorBase>& allocator);

bool GetPDDocBaseURL(PDDoc doc, TALMURL& url, const TALMRefcountPointer<AllocatorBase>& allocator);
SmartLSPathName GetLSPathForPDDoc(PDDoc doc);
SmartLSPathName GetSmartLSPathnameForTempFile(LSFileSys fs);
bool PDFileSpecIsEmbeddedFile(PDFileSpec spec);
// FS is the name URI or URL.
bool PDFileSpecIsURL(PDFileSpec spec);
// A new specification of the URL (FS URL, F the URL's text, Type Filespec).
PDFileSpec PDFileSpecFromTALMURL(const TALMURL& url, KelDoc doc,
                                 const TALMRefcountPointer<AllocatorBase>& allocator);
// The specification's path, taken from the document's folder when both share a file system.
bool AcquireLSPathForPDFileSpecUsingDocAsBase(PDDoc doc, PDFileSpec spec, SmartLSPathName& path);
// A temporary name on the default file system; with an extension, ".extension" is appended.
SmartLSPathName GetSmartLSPathnameForLocalTempFile(const char* extension);

void TALMRelease_NoThrow_PDPage(PDPage page) noexcept;
void TALMRelease_NoThrow_PDDoc(PDDoc doc) noexcept;
void TALMRelease_NoThrow_LSCab(LSCab cab) noexcept;
void TALMRelease_NoThrow_LSText(LSText text) noexcept;
void TALMRelease_NoThrow_LSFile(LSFile file) noexcept;
void TALMRelease_NoThrow_LSStm(LSStm stream) noexcept;
void TALMRelease_NoThrow_LSDate(LSTime date) noexcept;

// Keeps a document's modified mark as it was when the scope began.
class DocDirtynessPushPopObj {
public:
  explicit DocDirtynessPushPopObj(PDDoc doc);
  ~DocDirtynessPushPopObj();
  DocDirtynessPushPopObj(const DocDirtynessPushPopObj&) = delete;
  DocDirtynessPushPopObj& operator=(const DocDirtynessPushPopObj&) = delete;

private:
  bool m_wasDirty;
  PDDoc m_doc;
};

// Halves away from zero; values from 0x7FFF8000 up give 32768.
int32_t LSFixedRoundToInt32_NegativeOK(int32_t value);
int32_t LSFixedDistanceFromNearestInteger(int32_t value);

#endif
