// For tests: a raise injected into the n-th host call from now. Every table slot filled with
// HOST_FILL counts (the frame calls do not); the call that raises does nothing else.
#ifndef HOST_CORE_FAULTS_H
#define HOST_CORE_FAULTS_H

#include "hostapi/hft.h"
#include "hostapi/types.h"

#include <cstdint>

namespace host {
namespace faults {

// The call `calls` from now (1: the next one) raises `code`. 0 stops counting.
void raiseAtCall(int64_t calls, LSErrorCode code);
// The call `calls` from now of one table slot (its entry, as the table holds it) raises `code`;
// calls of other slots do not count.
void raiseAtCallOf(HFTEntry slot, int64_t calls, LSErrorCode code);
// The slot entry (the value in its table) of the call that raised last, or null.
HFTEntry raisedIn();
// True once the injected raise has happened.
bool raised();

namespace detail {
extern int64_t gCountdown;
bool hit(HFTEntry slot); // true when this call raises
LSErrorCode code();
} // namespace detail

} // namespace faults
} // namespace host

#endif
