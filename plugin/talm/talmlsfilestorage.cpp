/*
 * Keeps a storage's bytes in an open host file and manages the host path names that go with it.
 * The Construct overloads that open a file end in the one that takes an LSFile, which builds the
 * storage inside the allocator. Read and Write check the offset against the length the host
 * reports, then set the position and transfer in a single guarded call. The I/O methods get their
 * file through File(), so they fail with a stream error once TakeOverLSFile has emptied the
 * storage. SmartLSPathName pairs a path with the file system needed to copy or release it.
 */
#include "talmlsfilestorage.h"

#include "talmludoerrors.h"

#include "plugin/shell/miHFT.h"
#include "hostapi/errors.h"

#include <cstdint>
#include <utility>

namespace {

// Runs while another failure is already on its way out, so an error from closing is dropped.
void closeFileNoThrow(LSFile file) {
  TALMHostCallNoThrow([&] { LudoSupport_FileClose(file); });
}

// Host file positions and sizes are signed 32-bit values.
void checkSpan(uint32_t offset, uint32_t length) {
  // The first test keeps the subtraction from wrapping. With offset 2,000,000,000 only 147,483,647
  // bytes remain below the limit, so a length of 200,000,000 throws.
  if (offset > uint32_t(INT32_MAX) || length > uint32_t(INT32_MAX) - offset)
    ThrowTALMExceptionForLudovaneErrorCode(LSErrFileWrite);
}

} // namespace

TALMRefcountPointer<TALMLSFileStorage>
TALMLSFileStorage::Construct(const TALMRefcountPointer<AllocatorBase>& allocator,
                             RefCountedMutexBase* mutex, LSFileSys fs, LSPathName path,
                             uint16_t mode, _CSLSFileCloseFlags closeFlags) {
  LSFile file = nullptr;
  // A host raise leaves here as an exception; only a returned code reaches the test below.
  uint32_t code = TALMGuardedHostCall([&] { return LudoSupport_FileOpen(fs, path, mode, &file); });
  if (code != 0) {
    // If the host hands out a file along with an error code, nothing else will own it.
    if (file) closeFileNoThrow(file);
    ThrowTALMExceptionForLudovaneErrorCode(code);
  }
  // The file is open but belongs to no storage yet, so a throw in this block has to close it.
  try {
    // The host answers nothing the storage needs; the call is guarded like every other.
    if (mode & LSFileModeCreate)
      TALMGuardedHostCall([&] { LudoSupport_FileNoteOpened(fs, path, 0, 0); });
    return Construct(allocator, mutex, file, closeFlags);
  } catch (...) {
    closeFileNoThrow(file);
    throw;
  }
}

TALMRefcountPointer<TALMLSFileStorage>
TALMLSFileStorage::Construct(const TALMRefcountPointer<AllocatorBase>& allocator,
                             RefCountedMutexBase* mutex, _CSLSFileCloseFlags closeFlags) {
  LSPathName path = nullptr;
  uint32_t code = 0;
  try {
    path = TALMGuardedHostCall([&] { return LudoSupport_TempPath(nullptr, nullptr); });
  } catch (const TALMExceptionBase& e) {
    // Turned into a code so that a raise and a missing path share the single throw at the end.
    code = TALMExceptionCodeOf(e);
  }
  if (!code && !path) code = LSErrFileTempPath;
  TALMRefcountPointer<TALMLSFileStorage> storage;
  if (!code) {
    try {
      storage = Construct(allocator, mutex, nullptr, path,
                          LSFileModeRead | LSFileModeWrite | LSFileModeCreate, closeFlags);
    } catch (...) {
      // This function owns the path, and the rethrow skips the release below.
      SmartLSPathName::ReleaseLSPathNameNoThrow(nullptr, path);
      throw;
    }
  }
  // The storage does not keep the path: its destructor asks the host for it again. A null path is
  // passed over.
  SmartLSPathName::ReleaseLSPathNameNoThrow(nullptr, path);
  if (code) ThrowTALMExceptionForLudovaneErrorCode(code);
  return storage;
}

TALMRefcountPointer<TALMLSFileStorage>
TALMLSFileStorage::Construct(const TALMRefcountPointer<AllocatorBase>& allocator,
                             RefCountedMutexBase* mutex, LSFile file,
                             _CSLSFileCloseFlags closeFlags) {
  if (!allocator) throw TALMMemoryException();
  if (!file) throw TALMRuntimeException();
  // The allocator goes in twice: as the place to build the object and as the reference the object
  // keeps for Suicide.
  return TALMRefcountPointer<TALMLSFileStorage>(
      TALMNewInAllocator<TALMLSFileStorage>(*allocator, allocator, mutex, file, closeFlags));
}

TALMLSFileStorage::~TALMLSFileStorage() {
  // A file that was taken over, or flagged kLeaveFileOpen, is left untouched.
  if (!m_file || (m_closeFlags != kCloseFile && m_closeFlags != kCloseAndDelete)) return;
  LSFile file = m_file;
  bool deleteIt = m_closeFlags == kCloseAndDelete;
  LSFileSys fs = nullptr;
  LSPathName path = nullptr;
  TALMHostCallNoThrow([&] {
    // File system and path must be fetched before the close, which ends the file they are read
    // from.
    fs = LudoSupport_FileGetFileSys(file);
    path = LudoSupport_FileGetPath(file);
    int32_t closed = LudoSupport_FileClose(file);
    // The file is deleted only after a close that answered 0.
    if (closed == 0 && deleteIt) LudoSupport_FileDelete(fs, path);
  });
  // A separate call, so the path is released even when the close or the delete raised.
  if (path) TALMHostCallNoThrow([&] { LudoSupport_PathRelease(fs, path); });
}

LSFile TALMLSFileStorage::TakeOverLSFile() {
  LSFile file = m_file;
  m_file = nullptr;
  return file;
}

LSFile TALMLSFileStorage::File() const {
  // A storage whose file was taken over has nothing to work on.
  if (!m_file) throw StreamTypes::TALMStreamErrorException(StreamTypes::kStreamUnusable);
  return m_file;
}

uint32_t TALMLSFileStorage::Read(unsigned char* buffer, uint32_t length, uint32_t offset) {
  uint32_t size = GetStorageLength();
  // Reading exactly at the end answers 0 bytes; starting beyond it is an error.
  if (offset > size) throw TALMRuntimeException();
  if (length == 0 || offset == size) return 0;
  // In a file of 100 bytes, asking for 20 at offset 90 gives 10.
  if (length > size - offset) length = size - offset;
  LSFile file = File();
  int32_t got = TALMGuardedHostCall([&] {
    LudoSupport_FileSetPos(file, static_cast<int32_t>(offset));
    return LudoSupport_FileRead(file, reinterpret_cast<char*>(buffer),
                                static_cast<int32_t>(length));
  });
  return got > 0 ? static_cast<uint32_t>(got) : 0;
}

void TALMLSFileStorage::Write(const unsigned char* buffer, uint32_t length, uint32_t offset) {
  // An offset equal to the length appends; a larger one would leave a gap and is refused.
  if (offset > GetStorageLength()) throw TALMRuntimeException();
  if (length == 0) return;
  checkSpan(offset, length);
  LSFile file = File();
  int32_t written = TALMGuardedHostCall([&] {
    LudoSupport_FileSetPos(file, static_cast<int32_t>(offset));
    return LudoSupport_FileWrite(file, reinterpret_cast<const char*>(buffer),
                                 static_cast<int32_t>(length));
  });
  // The sign is tested first because a negative count cast to unsigned would look like a huge
  // success.
  if (written < 0 || static_cast<uint32_t>(written) < length)
    ThrowTALMExceptionForLudovaneErrorCode(LSErrFileWrite);
}

uint32_t TALMLSFileStorage::GetStorageLength() {
  LSFile file = File();
  int32_t end = TALMGuardedHostCall([&] { return LudoSupport_FileGetEOF(file); });
  return end > 0 ? static_cast<uint32_t>(end) : 0;
}

void TALMLSFileStorage::TruncateStorage(uint32_t length) {
  checkSpan(0, length);
  LSFile file = File();
  TALMGuardedHostCall([&] { LudoSupport_FileSetEOF(file, static_cast<int32_t>(length)); });
}

void TALMLSFileStorage::WillNeverAccess(uint32_t offset, uint32_t length) {
  // Space comes back only by cutting the file's end, so a run that IsTailRun turns down is
  // ignored.
  if (IsTailRun(GetStorageLength(), offset, length)) TruncateStorage(offset);
}

void TALMLSFileStorage::Suicide() {
  // The local reference keeps the allocator alive while the object holding m_allocator is
  // destroyed in it.
  TALMRefcountPointer<AllocatorBase> allocator = m_allocator;
  TALMDeleteInAllocator(this, *allocator);
}

// ---- SmartLSPathName ----

SmartLSPathName::SmartLSPathName(LSFileSys fs, LSPathName path) : m_path(path) {
  if (!fs) {
    try {
      fs = GetDefaultLSFileSys();
    } catch (...) {
      // The path was taken over on entry, and no destructor runs for an object whose constructor
      // throws.
      ReleaseLSPathNameNoThrow(nullptr, path);
      m_path = nullptr;
      throw;
    }
  }
  m_fs = fs;
}

SmartLSPathName::SmartLSPathName(const SmartLSPathName& other)
    : m_fs(other.m_fs), m_path(other.m_path ? CopyLSPathName(other.m_fs, other.m_path) : nullptr) {}

SmartLSPathName::~SmartLSPathName() {
  if (m_path) ReleaseLSPathNameNoThrow(m_fs, m_path);
}

SmartLSPathName& SmartLSPathName::operator=(const SmartLSPathName& other) {
  if (this == &other) return *this;
  // The copy is made first, so a failure leaves this object as it was; the old path goes with the
  // temporary after the swap.
  SmartLSPathName copy(other);
  Swap(copy);
  return *this;
}

void SmartLSPathName::Assign(LSFileSys fs, LSPathName path) {
  // If the constructor throws, it has released the new path and this object still holds its old
  // one.
  SmartLSPathName fresh(fs, path);
  Swap(fresh);
}

void SmartLSPathName::ReleaseOwnership() {
  m_fs = nullptr;
  m_path = nullptr;
}

void SmartLSPathName::Swap(SmartLSPathName& other) {
  std::swap(m_fs, other.m_fs);
  std::swap(m_path, other.m_path);
}

LSFileSys SmartLSPathName::GetDefaultLSFileSys() {
  return TALMGuardedHostCall([] { return LudoSupport_DefaultFileSys(); });
}

LSPathName SmartLSPathName::CopyLSPathName(LSFileSys fs, LSPathName path) {
  LSPathName copy = TALMGuardedHostCall([&] { return LudoSupport_PathCopy(fs, path); });
  if (!copy) throw TALMMemoryException();
  return copy;
}

void SmartLSPathName::ReleaseLSPathNameNoThrow(LSFileSys fs, LSPathName path) noexcept {
  if (path) TALMHostCallNoThrow([&] { LudoSupport_PathRelease(fs, path); });
}
