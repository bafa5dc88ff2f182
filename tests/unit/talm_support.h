// For tests of the foundation library: an allocator that counts and checks its blocks and
// can be told to fail, and a fixture that fixes the memory page size.
#ifndef TESTS_UNIT_TALM_SUPPORT_H
#define TESTS_UNIT_TALM_SUPPORT_H

#include "plugin/talm/genallocator.h"
#include "plugin/talm/talmexception.h"
#include "plugin/talm/talmmemstoragepolicy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace talmtest {

// Lives with its test; its counting never frees it. Allocation number failAt (1-based) and,
// with failFrom, every one after it throws TALMMemoryException.
class CountingAllocator final : public AllocatorBase {
public:
  ~CountingAllocator() override {
    for (auto& b : m_live)
      std::free(b.first);
  }
  uint32_t AddReference() const override { return ++refs; }
  uint32_t ReleaseReference() const override { return --refs; }

  void* GeneralAllocateMemory(uint32_t size, LifeTimeCode code) override {
    ++calls;
    if ((failAt && calls == failAt) || (failFrom && calls >= failFrom)) throw TALMMemoryException();
    void* p = std::malloc(size ? size : 1);
    m_live[p] = size;
    sizes.push_back(size);
    codes.push_back(code);
    return p;
  }
  void* GeneralAllocateMemory(uint32_t size) override {
    return GeneralAllocateMemory(size, kLifeTimeNormal);
  }
  void* ShrinkBlock(void* block, uint32_t newSize) override {
    void* fresh = GeneralAllocateMemory(newSize);
    if (newSize) std::memcpy(fresh, block, newSize);
    GeneralDeAllocateMemory(block);
    return fresh;
  }
  void* GrowBlock(void* block, uint32_t oldSize, uint32_t newSize) override {
    void* fresh = GeneralAllocateMemory(newSize);
    if (block && oldSize) std::memcpy(fresh, block, oldSize);
    GeneralDeAllocateMemory(block);
    return fresh;
  }
  void GeneralDeAllocateMemory(void* block) override {
    if (!block) return;
    auto it = m_live.find(block);
    ASSERT_NE(it, m_live.end()) << "a block this allocator did not give out";
    m_live.erase(it);
    std::free(block);
  }

  std::size_t liveBlocks() const { return m_live.size(); }
  uint32_t blockSize(const void* p) const {
    auto it = m_live.find(const_cast<void*>(p));
    return it == m_live.end() ? 0 : it->second;
  }

  mutable uint32_t refs = 0;
  uint32_t calls = 0;
  uint32_t failAt = 0;
  uint32_t failFrom = 0;
  std::vector<uint32_t> sizes;
  std::vector<LifeTimeCode> codes;

private:
  std::map<void*, uint32_t> m_live;
};

// Fixes the page size at 4096 (or another) for the test and restores the OS query after.
class PageSizeTest : public ::testing::Test {
protected:
  void SetUp() override { TALMSetPageSizeForTesting(4096); }
  void TearDown() override { TALMSetPageSizeForTesting(0); }
};

} // namespace talmtest

#endif
