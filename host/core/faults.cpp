/*
 * Makes a chosen host call fail: arming sets a countdown and a code, and hit counts calls down,
 * then disarms itself and records the slot.
 */
#include "faults.h"

namespace host {
namespace faults {
namespace detail {
int64_t gCountdown = 0;
} // namespace detail

namespace {
LSErrorCode gCode = 0;
HFTEntry gSlot = nullptr; // the one slot that counts, or null for every slot
HFTEntry gRaisedIn = nullptr;
bool gRaised = false;
} // namespace

void raiseAtCall(int64_t calls, LSErrorCode code) {
  detail::gCountdown = calls > 0 ? calls : 0;
  gCode = code;
  gSlot = nullptr;
  gRaisedIn = nullptr;
  gRaised = false;
}

void raiseAtCallOf(HFTEntry slot, int64_t calls, LSErrorCode code) {
  raiseAtCall(calls, code);
  // Set last, because raiseAtCall clears it.
  gSlot = slot;
}

HFTEntry raisedIn() {
  return gRaisedIn;
}

bool raised() {
  return gRaised;
}

bool detail::hit(HFTEntry slot) {
  if (gSlot && slot != gSlot) return false;
  // Call this only while the countdown is above 0. Armed with 3, the third counted call hits.
  if (--gCountdown > 0) return false;
  gSlot = nullptr;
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
