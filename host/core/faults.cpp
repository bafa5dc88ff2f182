#include "faults.h"

namespace host {
namespace faults {
namespace detail {
int64_t gCountdown = 0;
} // namespace detail

namespace {
LSErrorCode gCode = 0;
HFTEntry gRaisedIn = nullptr;
bool gRaised = false;
} // namespace

void raiseAtCall(int64_t calls, LSErrorCode code) {
  detail::gCountdown = calls > 0 ? calls : 0;
  gCode = code;
  gRaisedIn = nullptr;
  gRaised = false;
}

HFTEntry raisedIn() {
  return gRaisedIn;
}

bool raised() {
  return gRaised;
}

bool detail::hit(HFTEntry slot) {
  if (--gCountdown > 0) return false;
  gCountdown = 0;
  gRaisedIn = slot;
  gRaised = true;
  return true;
}

LSErrorCode detail::code() {
  return gCode;
}

} // namespace faults
} // namespace host
