#include "talmludoerrors.h"

#include "plugin/shell/miFrame.h"

using StreamTypes::StreamErrorCode;
using StreamTypes::TALMStreamErrorException;

namespace {

// File code numbers (the low 16 bits of a file error, system 10) and the stream errors they
// become. A stream error goes back to the file code of its row marked `back`. Codes without a
// name are host file errors that only pass through the library.
struct FileStreamPair {
  uint32_t file;
  StreamErrorCode stream;
  bool back;
};
constexpr FileStreamPair kFileStreamPairs[] = {
    {0, StreamTypes::kStreamNoError, true},
    {LSErrorLow(LSErrFileOpen), StreamTypes::kStreamOpenFailed, true},
    {4, StreamTypes::kStreamOpenFailed, false},
    {LSErrorLow(LSErrFileNotFound), StreamTypes::kStreamNotFound, false},
    {17, StreamTypes::kStreamNotFound, true},
    {7, StreamTypes::kStreamReadFailed, true},
    {22, StreamTypes::kStreamReadFailed, false},
    {LSErrorLow(LSErrFileWrite), StreamTypes::kStreamWriteFailed, true},
    // Code 11, which this host raises for a failed read, has always been a failed write here.
    {LSErrorLow(LSErrFileRead), StreamTypes::kStreamWriteFailed, false},
    {13, StreamErrorCode(2005), true},
    {14, StreamErrorCode(2006), true},
    {15, StreamErrorCode(2001), false},
    {16, StreamErrorCode(2001), true},
    {18, StreamErrorCode(2003), true},
    {21, StreamErrorCode(2), true},
};
// Every other file code, and the way back of every other stream error.
constexpr StreamErrorCode kOtherStream = StreamTypes::kStreamLengthFailed;
constexpr uint32_t kOtherFile = LSErrorLow(LSErrFileTempPath);

} // namespace

StreamErrorCode LSFileErrCodeToTALMStreamExceptionErrCode(uint32_t code) {
  // Only the code number counts; the error system is not looked at.
  for (const FileStreamPair& p : kFileStreamPairs)
    if (p.file == LSErrorLow(code)) return p.stream;
  return kOtherStream;
}

uint32_t TALMStreamExceptionErrCodeToLSFileErrCode(StreamErrorCode code) {
  for (const FileStreamPair& p : kFileStreamPairs)
    if (p.back && p.stream == code) return LSErrFileSystem | p.file;
  return LSErrFileSystem | kOtherFile;
}

void ThrowTALMExceptionForLudovaneErrorCode(uint32_t code) {
  if (LSErrorSystem(code) == LSErrorSystem(LSErrFileSystem))
    throw TALMStreamErrorException(LSFileErrCodeToTALMStreamExceptionErrCode(code));
  // Both 2 and LSErrNoMemory: system 0, code number 2 (the top bits are not looked at).
  if (LSErrorSystem(code) == LSErrorSystem(LSErrNoMemory) &&
      LSErrorLow(code) == LSErrorLow(LSErrNoMemory))
    throw TALMMemoryException();
  throw TALMLudoException(code);
}

uint32_t TALMExceptionCodeOf(const TALMExceptionBase& e) {
  if (auto* s = dynamic_cast<const TALMStreamErrorException*>(&e))
    return TALMStreamExceptionErrCodeToLSFileErrCode(s->GetErrorCode());
  if (auto* l = dynamic_cast<const TALMLudoException*>(&e)) return l->GetErrorCode();
  if (dynamic_cast<const TALMMemoryException*>(&e)) return LSErrNoMemory;
  return LSErrGeneral;
}

uint32_t TALMExceptionToLudoError(TALMExceptionBase* e) noexcept {
  if (!e) return LSErrGeneral;
  uint32_t code = TALMExceptionCodeOf(*e);
  e->KillMe();
  return code;
}

uint32_t NonDestructiveTALMExceptionToLudoError(const TALMExceptionBase& e,
                                                const TALMRefcountPointer<AllocatorBase>&) {
  return TALMExceptionCodeOf(e);
}

TALMExceptionBase* TALMKeepException(const TALMExceptionBase& e) noexcept {
  try {
    static TALMRefcountPointer<GenericOpNewAllocator> heap = GenericOpNewAllocator::Construct();
    return e.SafeClone(TALMSafeRefcountPointer<AllocatorBase>(heap));
  } catch (...) {
    return &TALMMemoryException::ms_TheInstance;
  }
}

bool TALMCallInHostFrame(void (*fn)(void*), void* ctx, uint32_t* code) {
  volatile bool raised = false;
  MI_DURING
  fn(ctx);
  MI_HANDLER
  raised = true;
  *code = MI_ERRORCODE;
  MI_END_HANDLER
  return raised;
}
