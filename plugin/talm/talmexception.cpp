/*
 * Clones, ends and rethrows exceptions that must outlive their handler. An owned copy lives in a
 * block from an allocator and carries its own clone of the chained cause, so ending the copy ends
 * the cause too. The two singleton classes stay outside this scheme: their Clone answers a static
 * instance.
 */
#include "talmexception.h"

TALMExceptionBase::~TALMExceptionBase() = default;

TALMExceptionBase*
TALMExceptionBase::SafeClone(const TALMSafeRefcountPointer<AllocatorBase>& allocator) const {
  try {
    return Clone(allocator);
  } catch (const TALMMemoryException&) {
    return &TALMMemoryException::ms_TheInstance;
  }
}

TALMConcreteExceptionBase::~TALMConcreteExceptionBase() {
  // A chain moved away by TakeOverChainException is null here, so it is ended once, by its new
  // holder.
  if (m_pChain) m_pChain->KillMe();
}

void TALMConcreteExceptionBase::KillMe() {
  if (!m_owned) return;
  // The destructor below destroys m_allocator, so this local reference keeps the allocator alive
  // to take the memory back.
  TALMSafeRefcountPointer<AllocatorBase> keep = m_allocator;
  // This finds the start of the complete object, the address that was allocated, and must run
  // before the destructor.
  void* memory = dynamic_cast<void*>(this);
  this->~TALMConcreteExceptionBase();
  keep->GeneralDeAllocateMemory(memory);
}

TALMExceptionBase*
TALMConcreteExceptionBase::Clone(const TALMSafeRefcountPointer<AllocatorBase>& allocator) const {
  TALMExceptionBase* chain = nullptr;
  void* memory = nullptr;
  CloneAndAllocate(allocator, m_pChain, &chain, GetObjectSize(), &memory);
  return CopyToPassedMem(memory, allocator, chain);
}

TALMExceptionBase* TALMConcreteExceptionBase::TakeOverChainException() {
  TALMExceptionBase* chain = m_pChain;
  m_pChain = nullptr;
  return chain;
}

TALMExceptionBase* TALMConcreteExceptionBase::CloneExceptionForChain(
    const TALMSafeRefcountPointer<AllocatorBase>& allocator, const TALMExceptionBase& exception) {
  return exception.Clone(allocator);
}

void TALMConcreteExceptionBase::CloneAndAllocate(
    const TALMSafeRefcountPointer<AllocatorBase>& allocator, const TALMExceptionBase* chain,
    TALMExceptionBase** chainClone, uint32_t size, void** memory) {
  // Without an allocator there is nowhere to put a copy: that is a lack of memory too.
  if (!allocator) throw TALMMemoryException();
  TALMExceptionBase* clone = chain ? chain->Clone(allocator) : nullptr;
  void* block = nullptr;
  try {
    block = allocator->GeneralAllocateMemory(size);
    if (!block) throw TALMMemoryException();
  } catch (...) {
    // The chain was cloned first, so a failed allocation has to end that clone before passing on.
    if (clone) clone->KillMe();
    throw;
  }
  *chainClone = clone;
  *memory = block;
}

TALMMemoryException TALMMemoryException::ms_TheInstance;
TALMReallyBadErrorException TALMReallyBadErrorException::ms_TheInstance;

void TALMMemoryException::ThrowMe() {
  throw TALMMemoryException();
}

TALMExceptionBase* TALMMemoryException::Clone(const TALMSafeRefcountPointer<AllocatorBase>&) const {
  return &ms_TheInstance;
}

void TALMReallyBadErrorException::ThrowMe() {
  throw TALMReallyBadErrorException();
}

TALMExceptionBase*
TALMReallyBadErrorException::Clone(const TALMSafeRefcountPointer<AllocatorBase>&) const {
  return &ms_TheInstance;
}
