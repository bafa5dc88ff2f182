/*
 * Allocates, copies and frees through the host's allocator, so each block made here must go back
 * through LudoSupport_Free or LSIfNotNullFree. The Sure functions turn a null result into a raise
 * of LSErrNoMemorySure; LScalloc, miCopyMem and miCopyStrImpl hand the null to their caller.
 * CmiAlloc's operators run on the same calls.
 */
#include "plugin/util/miMemory.h"

#include "plugin/shell/miHFT.h"
#include "plugin/util/miStrings.h"

#include <cstring>

void* LScalloc(uint32_t count, uint32_t size) {
  // The product must fit the host's 32-bit size, or the caller would get a short block.
  uint64_t bytes = static_cast<uint64_t>(count) * size;
  if (bytes > UINT32_MAX) return nullptr;
  void* p = LudoSupport_Malloc(static_cast<uint32_t>(bytes));
  if (p) std::memset(p, 0, static_cast<std::size_t>(bytes));
  return p;
}

void* LSSureMalloc(uint32_t size) {
  void* p = LudoSupport_Malloc(size);
  if (!p) Core_Raise(LSErrNoMemorySure);
  return p;
}

void* LSSureCalloc(uint32_t count, uint32_t size) {
  void* p = LScalloc(count, size);
  if (!p) Core_Raise(LSErrNoMemorySure);
  return p;
}

void* LSSureRealloc(void* block, uint32_t size) {
  // A null block becomes a new zero-filled one; bytes gained by growing an existing block are not
  // cleared here.
  if (!block) return LSSureCalloc(1, size);
  void* p = LudoSupport_Realloc(block, size);
  if (!p) Core_Raise(LSErrNoMemorySure);
  return p;
}

void LSIfNotNullFree(void* block) {
  if (block) LudoSupport_Free(block);
}

void* miCopyMem(const void* source, uint32_t size) {
  void* p = LudoSupport_Malloc(size);
  if (p && size) std::memcpy(p, source, size);
  return p;
}

char* miCopyStrImpl(const char* s) {
  if (!s) return nullptr;
  // Room for the two-byte terminator of a marked string. For "abc" n is 5 and miStrcpySAFE fills
  // 4.
  uint32_t n = miStrlen(s) + 2;
  char* p = static_cast<char*>(LudoSupport_Malloc(n));
  if (p) miStrcpySAFE(p, s);
  return p;
}

void* CmiAlloc::operator new(std::size_t size) {
  if (size > UINT32_MAX) Core_Raise(LSErrNoMemorySure);
  return LSSureCalloc(static_cast<uint32_t>(size), 1);
}
void* CmiAlloc::operator new[](std::size_t size) {
  return CmiAlloc::operator new(size);
}
void CmiAlloc::operator delete(void* p) noexcept {
  LSIfNotNullFree(p);
}
void CmiAlloc::operator delete[](void* p) noexcept {
  LSIfNotNullFree(p);
}
