// Host memory (LudoSupport 1-3), with a switch that makes an allocation fail for tests.
#ifndef HOST_CORE_MEMORY_H
#define HOST_CORE_MEMORY_H

#include <cstddef>
#include <cstdint>

namespace host {

void* memAlloc(uint32_t size);
void* memRealloc(void* block, uint32_t size);
void memFree(void* block);

// The n-th allocation from now (1 = the next one) answers null; 0 turns the switch off.
void failAllocation(unsigned n);
// Every allocation from the n-th on fails, until the switch is turned off.
void failAllocationsFrom(unsigned n);
std::size_t liveBlocks();

} // namespace host

#endif
