// Guarded blocks: the host reports failure by raising, which long-jumps to the innermost
// frame. A guarded block pushes a jump buffer as a frame, runs its body, and pops the frame on
// both paths, exactly once.
//
//   MI_DURING
//     ... body: only trivially destructible locals, or raise-aware holders ...
//     MI_RETURN(value);        // leaves the body: pops first
//   MI_HANDLER
//     LSErrorCode code = MI_ERRORCODE;   // still valid after the pop
//   MI_END_HANDLER
//
// Locals written in the body and read in the handler must be volatile.
#ifndef PLUGIN_SHELL_MIFRAME_H
#define PLUGIN_SHELL_MIFRAME_H

#include "miHFT.h"

#include <setjmp.h>

extern "C" void RestorePlugInFrame(void* frame);

#define MI_DURING                                                                                  \
  {                                                                                                \
    jmp_buf miFrameBuf_;                                                                           \
    Core_PushFrame(&miFrameBuf_, RestorePlugInFrame);                                              \
    if (setjmp(miFrameBuf_) == 0) {

#define MI_HANDLER                                                                                 \
  Core_PopFrame();                                                                                 \
  }                                                                                                \
  else {                                                                                           \
    Core_PopFrame();

#define MI_END_HANDLER                                                                             \
  }                                                                                                \
  }

#define MI_RETURN(x)                                                                               \
  do {                                                                                             \
    Core_PopFrame();                                                                               \
    return x;                                                                                      \
  } while (0)

#define MI_RETURN_VOID                                                                             \
  do {                                                                                             \
    Core_PopFrame();                                                                               \
    return;                                                                                        \
  } while (0)

#define MI_ERRORCODE (Core_ErrorCode())
#define MI_RERAISE() Core_Raise(Core_ErrorCode())

#endif
