// Allocators: every block of the foundation library comes from a reference-counted allocator,
// and every object an allocator made keeps a reference to it so that the object can give its
// memory back when it ends. GenericOpNewAllocator serves from the process heap;
// GenericAdvancedAllocator adds allocation groups over a parent.
#ifndef PLUGIN_TALM_GENALLOCATOR_H
#define PLUGIN_TALM_GENALLOCATOR_H

#include "talmrefcount.h"

#include <cstdint>
#include <type_traits>

class AllocatorBase : public RefCountBase {
public:
  // How long a block is expected to live: a hint only.
  enum LifeTimeCode : uint32_t { kLifeTimeNormal = 0, kLifeTimeLocal = 1, kLifeTimeScratch = 2 };

  // A block of at least size bytes; never null (failure throws TALMMemoryException).
  virtual void* GeneralAllocateMemory(uint32_t size, LifeTimeCode code) = 0;
  virtual void* GeneralAllocateMemory(uint32_t size) = 0;
  // A block of newSize bytes holding the first newSize bytes of block, which is given back.
  // On failure the old block stays valid and the caller's.
  virtual void* ShrinkBlock(void* block, uint32_t newSize) = 0;
  // A block of newSize bytes whose first oldSize bytes are those of block (given back).
  virtual void* GrowBlock(void* block, uint32_t oldSize, uint32_t newSize) = 0;
  // Null is accepted and ignored.
  virtual void GeneralDeAllocateMemory(void* block) = 0;
};

// Handle of an allocation group.
class AllocatorID {
public:
  virtual ~AllocatorID() = default;
};

class GenericAdvancedAllocatorID : public AllocatorID {
public:
  explicit GenericAdvancedAllocatorID(uint32_t blockSize) : m_blockSize(blockSize) {}
  uint32_t BlockSize() const { return m_blockSize; }

private:
  uint32_t m_blockSize;
};

class AdvancedAllocatorBase : public virtual AllocatorBase {
public:
  virtual AllocatorID* RegisterAllocationGroup(uint32_t blockSize, uint32_t count) = 0;
  virtual void UnRegisterAllocationGroup(AllocatorID* id) = 0;
  virtual void* GroupAllocateMemory(AllocatorID* id, LifeTimeCode code) = 0;
  virtual void* GroupAllocateMemory(AllocatorID* id) = 0;
  virtual void GroupDeAllocateMemory(void* block, AllocatorID* id) = 0;
};

// The general-purpose allocator over the process heap.
class GenericOpNewAllocator final : public AllocatorBase, private UnSynchronizedRefCountObjectBase {
  TALM_UNSYNCHRONIZED_REFCOUNT(GenericOpNewAllocator)

public:
  static TALMRefcountPointer<GenericOpNewAllocator> Construct();

  using AllocatorBase::GeneralAllocateMemory;
  void* GeneralAllocateMemory(uint32_t size, LifeTimeCode code) override;
  void* GeneralAllocateMemory(uint32_t size) override;
  void* ShrinkBlock(void* block, uint32_t newSize) override;
  void* GrowBlock(void* block, uint32_t oldSize, uint32_t newSize) override;
  void GeneralDeAllocateMemory(void* block) override;

private:
  GenericOpNewAllocator() = default;
  void Suicide() override;
};

// Allocation groups over a parent allocator; the groups only remember their block size.
class GenericAdvancedAllocator final
    : public TALMConstructedObject<GenericAdvancedAllocator,
                                   TALMRefcountPointer<GenericAdvancedAllocator>>,
      public AdvancedAllocatorBase,
      private UnSynchronizedRefCountObjectBase {
  TALM_UNSYNCHRONIZED_REFCOUNT(GenericAdvancedAllocator)

public:
  static TALMRefcountPointer<GenericAdvancedAllocator>
  Construct(const TALMRefcountPointer<AllocatorBase>& parent);

  void* GeneralAllocateMemory(uint32_t size, LifeTimeCode code) override;
  void* GeneralAllocateMemory(uint32_t size) override;
  void* ShrinkBlock(void* block, uint32_t newSize) override;
  void* GrowBlock(void* block, uint32_t oldSize, uint32_t newSize) override;
  void GeneralDeAllocateMemory(void* block) override;

  AllocatorID* RegisterAllocationGroup(uint32_t blockSize, uint32_t count) override;
  void UnRegisterAllocationGroup(AllocatorID* id) override;
  void* GroupAllocateMemory(AllocatorID* id, LifeTimeCode code) override;
  void* GroupAllocateMemory(AllocatorID* id) override;
  void GroupDeAllocateMemory(void* block, AllocatorID* id) override;

  explicit GenericAdvancedAllocator(const TALMRefcountPointer<AllocatorBase>& parent)
      : m_parent(parent) {}

private:
  void Suicide() override;
  TALMRefcountPointer<AllocatorBase> m_parent;
};

// Mixin of objects that must know the allocator they came from: one reference held from
// construction to destruction.
template <class A> class AllocatorContainerTemplate {
public:
  explicit AllocatorContainerTemplate(A* allocator) : m_pAllocator(allocator) {
    m_pAllocator->AddReference();
  }
  virtual ~AllocatorContainerTemplate() { m_pAllocator->ReleaseReference(); }
  A* GetContainedAllocator() const { return m_pAllocator; }

  AllocatorContainerTemplate(const AllocatorContainerTemplate&) = delete;
  AllocatorContainerTemplate& operator=(const AllocatorContainerTemplate&) = delete;

private:
  A* m_pAllocator;
};

template <class T, class... Args> T* TALMNewInAllocator(AllocatorBase& allocator, Args&&... args) {
  static_assert(sizeof(T) <= UINT32_MAX, "object too large for an allocator");
  void* memory = allocator.GeneralAllocateMemory(static_cast<uint32_t>(sizeof(T)));
  try {
    return new (memory) T(std::forward<Args>(args)...);
  } catch (...) {
    allocator.GeneralDeAllocateMemory(memory);
    throw;
  }
}

template <class T> void TALMDeleteInAllocator(T* object, AllocatorBase& allocator) {
  TALMRefcountPointer<AllocatorBase> keep(&allocator);
  void* memory;
  if constexpr (std::is_polymorphic<T>::value)
    memory = dynamic_cast<void*>(object);
  else
    memory = object;
  object->~T();
  keep->GeneralDeAllocateMemory(memory);
}

#endif
