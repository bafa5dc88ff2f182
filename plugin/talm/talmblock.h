// A block of an allocator, given back when its holder goes unless it was released.
#ifndef PLUGIN_TALM_TALMBLOCK_H
#define PLUGIN_TALM_TALMBLOCK_H

#include "genallocator.h"
#include "talmexception.h"

#include <cstdint>

class TALMAllocatedBlock {
public:
  // A new block of size bytes (one byte when size is 0).
  TALMAllocatedBlock(const TALMRefcountPointer<AllocatorBase>& allocator, uint32_t size)
      : m_allocator(allocator) {
    if (!m_allocator) throw TALMMemoryException();
    m_block = static_cast<unsigned char*>(m_allocator->GeneralAllocateMemory(size ? size : 1));
  }
  // Takes over a block of the allocator.
  TALMAllocatedBlock(const TALMRefcountPointer<AllocatorBase>& allocator, unsigned char* block)
      : m_allocator(allocator), m_block(block) {}
  ~TALMAllocatedBlock() {
    if (m_block) m_allocator->GeneralDeAllocateMemory(m_block);
  }
  unsigned char* get() const { return m_block; }
  unsigned char* release() {
    unsigned char* b = m_block;
    m_block = nullptr;
    return b;
  }
  TALMAllocatedBlock(const TALMAllocatedBlock&) = delete;
  TALMAllocatedBlock& operator=(const TALMAllocatedBlock&) = delete;

private:
  TALMRefcountPointer<AllocatorBase> m_allocator;
  unsigned char* m_block = nullptr;
};

#endif
