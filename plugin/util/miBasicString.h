// miBasicString: the library's 8-bit string over host memory.
//
// Its allocator (also for the library's other containers in host memory) takes zero-filled blocks
// of host memory and throws std::bad_alloc when the host has none: a string grows inside C++ frames
// of its own, which a host raise must never cross. Code that calls the host around strings turns
// std::bad_alloc into host error 2 at its edge.
#ifndef PLUGIN_UTIL_MIBASICSTRING_H
#define PLUGIN_UTIL_MIBASICSTRING_H

#include "plugin/util/miMemory.h"

#include <cstdint>
#include <new>
#include <string>

template <class T> class CmiCppAllocator {
public:
  using value_type = T;
  CmiCppAllocator() noexcept = default;
  template <class U> CmiCppAllocator(const CmiCppAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > UINT32_MAX / sizeof(T)) throw std::bad_alloc();
    void* p = LScalloc(static_cast<uint32_t>(n), static_cast<uint32_t>(sizeof(T)));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { LSIfNotNullFree(p); }
  template <class U> bool operator==(const CmiCppAllocator<U>&) const noexcept { return true; }
  template <class U> bool operator!=(const CmiCppAllocator<U>&) const noexcept { return false; }
};

typedef std::basic_string<char, std::char_traits<char>, CmiCppAllocator<char>> miBasicString;

#endif
