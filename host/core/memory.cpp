/*
 * Wraps malloc, realloc and free with a count of live blocks and a switch that makes chosen
 * allocations fail. Allocating and resizing share one countdown.
 */
#include "memory.h"

#include <cstdlib>

namespace host {
namespace {
unsigned gCountdown = 0;
bool gSticky = false;
bool gFailing = false;
std::size_t gLive = 0;

bool shouldFail() {
  if (gFailing) return true;
  if (gCountdown == 0) return false;
  // After failAllocation(2) the first request takes the count to 1 and succeeds; the second takes
  // it to 0 and fails. A sticky switch then keeps failing.
  if (--gCountdown == 0) {
    gFailing = gSticky;
    return true;
  }
  return false;
}
} // namespace

void* memAlloc(uint32_t size) {
  if (shouldFail()) return nullptr;
  void* p = std::malloc(size ? size : 1);
  if (p) ++gLive;
  return p;
}

void* memRealloc(void* block, uint32_t size) {
  if (shouldFail()) return nullptr;
  if (!block) {
    void* p = std::malloc(size ? size : 1);
    if (p) ++gLive;
    return p;
  }
  return std::realloc(block, size ? size : 1);
}

void memFree(void* block) {
  if (!block) return;
  --gLive;
  std::free(block);
}

void failAllocation(unsigned n) {
  gCountdown = n;
  gSticky = false;
  gFailing = false;
}

void failAllocationsFrom(unsigned n) {
  gCountdown = n;
  gSticky = true;
  gFailing = false;
}

std::size_t liveBlocks() {
  return gLive;
}

} // namespace host
