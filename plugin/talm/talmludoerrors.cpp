#include "talmludoerrors.h"

#include "plugin/shell/miFrame.h"

using StreamTypes::StreamErrorCode;
using StreamTypes::TALMStreamErrorException;

StreamErrorCode LSFileErrCodeToTALMStreamExceptionErrCode(uint32_t code) {
  // Only the code number counts; the error system is not looked at.
  switch (code & 0xFFFFu) {
  case 0:
    return StreamErrorCode(0);
  case 3:
  case 4:
    return StreamErrorCode(3001);
  case 5:
  case 17:
    return StreamErrorCode(2000);
  case 7:
  case 22:
    return StreamErrorCode(4000);
  case 8:
  case 11:
    return StreamErrorCode(3000);
  case 13:
    return StreamErrorCode(2005);
  case 14:
    return StreamErrorCode(2006);
  case 15:
  case 16:
    return StreamErrorCode(2001);
  case 18:
    return StreamErrorCode(2003);
  case 21:
    return StreamErrorCode(2);
  default:
    return StreamErrorCode(1);
  }
}

uint32_t TALMStreamExceptionErrCodeToLSFileErrCode(StreamErrorCode code) {
  switch (static_cast<uint32_t>(code)) {
  case 0:
    return 0x400a0000u;
  case 2:
    return 0x400a0015u;
  case 2000:
    return 0x400a0011u;
  case 2001:
    return 0x400a0010u;
  case 2003:
    return 0x400a0012u;
  case 2005:
    return 0x400a000du;
  case 2006:
    return 0x400a000eu;
  case 3000:
    return 0x400a0008u;
  case 3001:
    return 0x400a0003u;
  case 4000:
    return 0x400a0007u;
  default:
    return 0x400a0001u;
  }
}

void ThrowTALMExceptionForLudovaneErrorCode(uint32_t code) {
  uint32_t system = (code >> 16) & 0xFFu;
  if (system == 10) throw TALMStreamErrorException(LSFileErrCodeToTALMStreamExceptionErrCode(code));
  if (system == 0 && (code & 0xFFFFu) == 2) throw TALMMemoryException();
  throw TALMLudoException(code);
}

uint32_t TALMExceptionCodeOf(const TALMExceptionBase& e) {
  if (auto* s = dynamic_cast<const TALMStreamErrorException*>(&e))
    return TALMStreamExceptionErrCodeToLSFileErrCode(s->GetErrorCode());
  if (auto* l = dynamic_cast<const TALMLudoException*>(&e)) return l->GetErrorCode();
  if (dynamic_cast<const TALMMemoryException*>(&e)) return 0x40000002u;
  return 0x40000001u;
}

uint32_t TALMExceptionToLudoError(TALMExceptionBase* e) noexcept {
  if (!e) return 0x40000001u;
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
