// Host memory: blocks that raise when the host has none, and objects and standard containers
// that live in host memory.
#ifndef PLUGIN_UTIL_MIMEMORY_H
#define PLUGIN_UTIL_MIMEMORY_H

#include "hostapi/types.h"

#include <cstddef>
#include <cstdint>
#include <new>

void* LScalloc(uint32_t count, uint32_t size);
void* LSSureMalloc(uint32_t size);
void* LSSureCalloc(uint32_t count, uint32_t size);
void* LSSureRealloc(void* block, uint32_t size);
void LSIfNotNullFree(void* block);
void* miCopyMem(const void* source, uint32_t size);
char* miCopyStrImpl(const char* s);

// Objects that live in host memory, zero-filled; out of memory raises error 2.
class CmiAlloc {
public:
  static void* operator new(std::size_t size);
  static void* operator new[](std::size_t size);
  static void operator delete(void* p) noexcept;
  static void operator delete[](void* p) noexcept;
};

// The same policy as a standard allocator, for the library's maps and strings.
template <class T> class CmiAllocator {
public:
  using value_type = T;
  CmiAllocator() noexcept = default;
  template <class U> CmiAllocator(const CmiAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > UINT32_MAX / sizeof(T)) LSSureCalloc(UINT32_MAX, UINT32_MAX); // raises error 2
    return static_cast<T*>(
        LSSureCalloc(static_cast<uint32_t>(n), static_cast<uint32_t>(sizeof(T))));
  }
  void deallocate(T* p, std::size_t) noexcept { LSIfNotNullFree(p); }
  template <class U> bool operator==(const CmiAllocator<U>&) const noexcept { return true; }
  template <class U> bool operator!=(const CmiAllocator<U>&) const noexcept { return false; }
};

#endif
