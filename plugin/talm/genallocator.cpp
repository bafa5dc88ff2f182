/*
 * Serves memory through two allocators with one interface: the first uses malloc and free, the
 * second passes its requests to a parent and adds groups whose block size is fixed at
 * registration. The second allocator and its group handles themselves live in the parent's memory,
 * so it holds a reference to the parent. A group is registered, allocated from by its handle, then
 * unregistered.
 */
#include "genallocator.h"

#include "talmexception.h"

#include <cstdlib>
#include <cstring>

TALMRefcountPointer<GenericOpNewAllocator> GenericOpNewAllocator::Construct() {
  GenericOpNewAllocator* a = new (std::nothrow) GenericOpNewAllocator();
  if (!a) throw TALMMemoryException();
  return TALMRefcountPointer<GenericOpNewAllocator>(a);
}

void* GenericOpNewAllocator::GeneralAllocateMemory(uint32_t size, LifeTimeCode) {
  // malloc(0) may return null, which would look like a failure, so a size of 0 takes one byte.
  void* block = std::malloc(size ? size : 1);
  if (!block) throw TALMMemoryException();
  return block;
}

void* GenericOpNewAllocator::GeneralAllocateMemory(uint32_t size) {
  return GeneralAllocateMemory(size, kLifeTimeNormal);
}

void* GenericOpNewAllocator::ShrinkBlock(void* block, uint32_t newSize) {
  // The new block is obtained first, so if that throws, block is untouched. newSize must not
  // exceed the old size, since that many bytes are read.
  void* fresh = GeneralAllocateMemory(newSize);
  if (block && newSize) std::memcpy(fresh, block, newSize);
  GeneralDeAllocateMemory(block);
  return fresh;
}

void* GenericOpNewAllocator::GrowBlock(void* block, uint32_t oldSize, uint32_t newSize) {
  void* fresh = GeneralAllocateMemory(newSize);
  // Copies the smaller size: 8 bytes when going from 16 to 8, and also from 8 to 16, where the
  // rest stays unset.
  if (block && oldSize) std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
  GeneralDeAllocateMemory(block);
  return fresh;
}

void GenericOpNewAllocator::GeneralDeAllocateMemory(void* block) {
  std::free(block);
}

void GenericOpNewAllocator::Suicide() {
  delete this;
}

TALMRefcountPointer<GenericAdvancedAllocator>
GenericAdvancedAllocator::Construct(const TALMRefcountPointer<AllocatorBase>& parent) {
  if (!parent) throw TALMMemoryException();
  return TALMRefcountPointer<GenericAdvancedAllocator>(
      TALMNewInAllocator<GenericAdvancedAllocator>(*parent, parent));
}

void* GenericAdvancedAllocator::GeneralAllocateMemory(uint32_t size, LifeTimeCode code) {
  return m_parent->GeneralAllocateMemory(size, code);
}

void* GenericAdvancedAllocator::GeneralAllocateMemory(uint32_t size) {
  return GeneralAllocateMemory(size, kLifeTimeNormal);
}

void* GenericAdvancedAllocator::ShrinkBlock(void* block, uint32_t newSize) {
  return m_parent->ShrinkBlock(block, newSize);
}

void* GenericAdvancedAllocator::GrowBlock(void* block, uint32_t oldSize, uint32_t newSize) {
  return m_parent->GrowBlock(block, oldSize, newSize);
}

void GenericAdvancedAllocator::GeneralDeAllocateMemory(void* block) {
  if (block) m_parent->GeneralDeAllocateMemory(block);
}

AllocatorID* GenericAdvancedAllocator::RegisterAllocationGroup(uint32_t blockSize, uint32_t) {
  void* memory = m_parent->GeneralAllocateMemory(sizeof(GenericAdvancedAllocatorID));
  if (!memory) return nullptr;
  return new (memory) GenericAdvancedAllocatorID(blockSize);
}

void GenericAdvancedAllocator::UnRegisterAllocationGroup(AllocatorID* id) {
  if (!id) return;
  // The cast yields the start of the whole object, the address the parent handed out, and must be
  // made before the destructor runs.
  void* memory = dynamic_cast<void*>(id);
  id->~AllocatorID();
  m_parent->GeneralDeAllocateMemory(memory);
}

void* GenericAdvancedAllocator::GroupAllocateMemory(AllocatorID* id, LifeTimeCode code) {
  // A null id or another kind of AllocatorID gives null here and ends in the exception.
  auto* group = dynamic_cast<GenericAdvancedAllocatorID*>(id);
  if (!group) throw TALMRuntimeException();
  return GeneralAllocateMemory(group->BlockSize(), code);
}

void* GenericAdvancedAllocator::GroupAllocateMemory(AllocatorID* id) {
  return GroupAllocateMemory(id, kLifeTimeNormal);
}

void GenericAdvancedAllocator::GroupDeAllocateMemory(void* block, AllocatorID*) {
  GeneralDeAllocateMemory(block);
}

void GenericAdvancedAllocator::Suicide() {
  // Held separately because m_parent is destroyed with this object, and the memory goes back to
  // the parent only after that.
  TALMRefcountPointer<AllocatorBase> parent = m_parent;
  TALMDeleteInAllocator(this, *parent);
}
