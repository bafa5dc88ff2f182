/*
 * Answers a memory storage's requests for node blocks and scratch space out of one allocator. Node
 * blocks are capped at the page size, scratch blocks are not. SetAllocator can replace
 * m_allocator, which serves the blocks, while m_home stays with the allocator whose memory holds
 * the object, so that Suicide returns it there.
 */
#include "talmmemstoragepolicy.h"

#include "talmexception.h"

#include <unistd.h>

namespace {
uint32_t sPageSizeForTesting = 0;
} // namespace

uint32_t TALMOSPageSize() {
  if (sPageSizeForTesting) return sPageSizeForTesting;
  long page = ::sysconf(_SC_PAGESIZE);
  // A failed query (-1) or a size above 1 GiB falls back to 4096, so the cast loses nothing.
  return page > 0 && page <= 0x40000000L ? static_cast<uint32_t>(page) : 4096u;
}

void TALMSetPageSizeForTesting(uint32_t size) {
  sPageSizeForTesting = size;
}

TALMRefcountPointer<TALMMemStorageAllocatorQuestionAnswerer>
TALMMemStorageAllocatorQuestionAnswerer::Construct(
    const TALMRefcountPointer<AllocatorBase>& allocator, RefCountedMutexBase* mutex) {
  if (!allocator) throw TALMMemoryException();
  auto* p = TALMNewInAllocator<TALMMemStorageAllocatorQuestionAnswerer>(
      *allocator, TALMSafeRefcountPointer<AllocatorBase>(allocator), mutex);
  p->m_home = allocator;
  return TALMRefcountPointer<TALMMemStorageAllocatorQuestionAnswerer>(p);
}

AllocatorBase& TALMMemStorageAllocatorQuestionAnswerer::allocator() const {
  // A policy whose allocator is not set yet has nothing to give.
  if (!m_allocator) throw TALMMemoryException();
  return *m_allocator;
}

void TALMMemStorageAllocatorQuestionAnswerer::GetNewNode(uint32_t minimum, uint32_t wanted,
                                                         void*& block, uint32_t& size) {
  uint32_t max = GetMaxNodeSize();
  uint32_t n = wanted > max ? max : wanted;
  // With a 4096-byte page, a wanted of 10000 is cut to 4096, which meets a minimum of 100 but not
  // one of 5000.
  if (n < minimum) throw TALMMemoryException();
  block = allocator().GeneralAllocateMemory(n);
  size = n;
}

void TALMMemStorageAllocatorQuestionAnswerer::ReleaseNode(void* block) {
  if (block) allocator().GeneralDeAllocateMemory(block);
}

void TALMMemStorageAllocatorQuestionAnswerer::GetTempSpace(uint32_t bytes, void*& block,
                                                           uint32_t& size) {
  // The limit keeps the sum below from wrapping round to a tiny block. 0 and 63 give 64, and 64
  // gives 128.
  if (bytes > UINT32_MAX - 64) throw TALMMemoryException();
  uint32_t n = (bytes + 64) & ~63u;
  block = allocator().GeneralAllocateMemory(n, AllocatorBase::kLifeTimeScratch);
  size = n;
}

void TALMMemStorageAllocatorQuestionAnswerer::ReleaseTempSpace(void* block) {
  if (block) allocator().GeneralDeAllocateMemory(block);
}

void TALMMemStorageAllocatorQuestionAnswerer::Suicide() {
  // Deletion destroys m_home as well, so this local reference keeps the allocator alive until it
  // has taken the memory back.
  TALMSafeRefcountPointer<AllocatorBase> home = m_home;
  if (home) TALMDeleteInAllocator(this, *home);
}
