#include "frames.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace host {
namespace {

struct Frame {
  void* frame;
  LSRestoreProc restore;
};

// A fixed stack: a raise must not allocate, and nesting this deep means a runaway recursion.
constexpr std::size_t kMaxFrames = 4096;
Frame gFrames[kMaxFrames];
std::size_t gDepth = 0;
LSErrorCode gCurrent = 0;

[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "ludo: fatal: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

struct GuardFrame {
  std::jmp_buf jb;
};

void guardRestore(void* frame) {
  std::longjmp(static_cast<GuardFrame*>(frame)->jb, 1);
}

} // namespace

void raise(LSErrorCode code) {
  gCurrent = code;
  if (gDepth == 0) fatal("an error was raised with no exception frame to catch it");
  Frame f = gFrames[gDepth - 1];
  f.restore(f.frame);
  fatal("an exception frame's restore procedure returned");
}

void pushFrame(void* frame, LSRestoreProc restore) {
  if (gDepth == kMaxFrames) fatal("too many nested exception frames");
  if (!restore) fatal("an exception frame without a restore procedure");
  gFrames[gDepth++] = Frame{frame, restore};
}

void popFrame() {
  if (gDepth == 0) fatal("an exception frame was popped that was never pushed");
  --gDepth;
}

LSErrorCode currentErrorCode() {
  return gCurrent;
}

std::size_t frameDepth() {
  return gDepth;
}

bool callGuarded(void (*fn)(void*), void* ctx, LSErrorCode* code) {
  GuardFrame guard;
  const std::size_t depth = gDepth;
  pushFrame(&guard, guardRestore);
  if (setjmp(guard.jb) == 0) {
    fn(ctx);
    // The callee must leave the stack as it found it; a frame left behind would catch a later
    // raise with a dead jump buffer.
    if (gDepth != depth + 1) {
      std::fprintf(stderr,
                   "ludo: warning: a callback returned with %zu exception frame(s) "
                   "unbalanced; they are dropped\n",
                   gDepth > depth + 1 ? gDepth - depth - 1 : depth + 1 - gDepth);
    }
    gDepth = depth;
    return false;
  }
  // Frames pushed after ours belong to scopes the long jump has left.
  gDepth = depth;
  *code = gCurrent;
  return true;
}

} // namespace host
