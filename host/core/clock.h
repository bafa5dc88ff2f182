// The host's clock: the real time, or an instant a test fixes. CoreTool 327 reads it.
#ifndef HOST_CORE_CLOCK_H
#define HOST_CORE_CLOCK_H

#include <ctime>

namespace host {
namespace clock {

std::time_t now();
// Fixes the clock at t until release() (tests).
void fix(std::time_t t);
void release();

} // namespace clock

// Forgets the time objects the host made (the host stops).
void stopTimes();
} // namespace host

#endif
