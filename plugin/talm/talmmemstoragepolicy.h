// Allocation policies of memory storages ("question answerers"): a memory storage asks its
// policy for every block, for the largest block it may use, and for scratch space. The one
// implementation answers from an allocator and caps every block at the OS memory page.
#ifndef PLUGIN_TALM_TALMMEMSTORAGEPOLICY_H
#define PLUGIN_TALM_TALMMEMSTORAGEPOLICY_H

#include "genallocator.h"
#include "talmrefcount.h"

#include <cstdint>

// The operating system's memory page size, asked at each call, unless a test has set one.
uint32_t TALMOSPageSize();
// 0 goes back to asking the operating system.
void TALMSetPageSizeForTesting(uint32_t size);

class TALMMemStorageQuestionAnswerer : public SynchronizedRefCountObjectBase {
public:
  explicit TALMMemStorageQuestionAnswerer(RefCountedMutexBase* mutex = nullptr)
      : SynchronizedRefCountObjectBase(mutex) {}
  // A new block of at least minimum bytes, wanted if the policy allows; size is its usable
  // byte count.
  virtual void GetNewNode(uint32_t minimum, uint32_t wanted, void*& block, uint32_t& size) = 0;
  virtual void ReleaseNode(void* block) = 0;
  virtual bool CanAllocInSingleBlock(uint32_t bytes) = 0;
  virtual void GetTempSpace(uint32_t bytes, void*& block, uint32_t& size) = 0;
  virtual void ReleaseTempSpace(void* block) = 0;
  virtual uint32_t GetMaxNodeSize() const = 0;
};

class TALMMemStorageAllocatorQuestionAnswerer
    : public TALMConstructedObject<TALMMemStorageAllocatorQuestionAnswerer,
                                   TALMRefcountPointer<TALMMemStorageAllocatorQuestionAnswerer>>,
      public TALMMemStorageQuestionAnswerer {
public:
  // A policy in memory of allocator that also serves its blocks from it.
  static TALMRefcountPointer<TALMMemStorageAllocatorQuestionAnswerer>
  Construct(const TALMRefcountPointer<AllocatorBase>& allocator,
            RefCountedMutexBase* mutex = nullptr);

  TALMMemStorageAllocatorQuestionAnswerer(const TALMSafeRefcountPointer<AllocatorBase>& allocator,
                                          RefCountedMutexBase* mutex)
      : TALMMemStorageQuestionAnswerer(mutex), m_allocator(allocator) {}

  // A block of min(wanted, page) bytes. minimum is met as long as it fits one page; a larger
  // minimum is a lack of memory, never a block too small for what the storage puts in it.
  void GetNewNode(uint32_t minimum, uint32_t wanted, void*& block, uint32_t& size) override;
  void ReleaseNode(void* block) override;
  bool CanAllocInSingleBlock(uint32_t bytes) override { return bytes <= GetMaxNodeSize(); }
  // The smallest multiple of 64 above bytes, with the short-lived life-time code.
  void GetTempSpace(uint32_t bytes, void*& block, uint32_t& size) override;
  void ReleaseTempSpace(void* block) override;
  uint32_t GetMaxNodeSize() const override { return TALMOSPageSize(); }

  void SetAllocator(const TALMRefcountPointer<AllocatorBase>& allocator) {
    m_allocator = allocator;
  }
  const TALMSafeRefcountPointer<AllocatorBase>& GetAllocator() const { return m_allocator; }

protected:
  void Suicide() override;

private:
  AllocatorBase& allocator() const;
  TALMSafeRefcountPointer<AllocatorBase> m_allocator;
  // The allocator whose memory holds this object (null for a policy not made by Construct).
  TALMSafeRefcountPointer<AllocatorBase> m_home;
};

// Policy of a static object: no count ever frees it.
template <class Base> class TALMStaticCounting : public Base {
public:
  using Base::Base;
  uint32_t AddReference() const override { return 2; }
  uint32_t ReleaseReference() const override { return 1; }
  void Suicide() override {}
};

#endif
