// DynamicArray: a growable array whose buffer comes from an allocator and grows by a step
// its owner chooses; around it the enumeration interface, the stack view and a registry of
// smart pointers that may be unregistered while it is being walked.
#ifndef PLUGIN_TALM_TALMDYNARRAY_H
#define PLUGIN_TALM_TALMDYNARRAY_H

#include "genallocator.h"
#include "talmexception.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

template <class T> class TALMEnumerableObjectItemHandler {
public:
  virtual ~TALMEnumerableObjectItemHandler() = default;
  // Answering false stops the enumeration.
  virtual bool HandleItem(T* item) = 0;
  virtual bool HandleConstItem(const T* item) = 0;
};

template <class T> class TALMEnumerableObject {
public:
  virtual ~TALMEnumerableObject() = default;
  virtual bool EnumerateItems(TALMEnumerableObjectItemHandler<T>* handler) = 0;
  virtual bool ConstEnumerateItems(TALMEnumerableObjectItemHandler<T>* handler) const = 0;
};

template <class T> struct TALMObjectArrayUtils {
  static void DestroyArrayObjects(T* items, uint32_t n) {
    if constexpr (!std::is_trivially_destructible<T>::value)
      for (uint32_t i = 0; i < n; ++i)
        items[i].~T();
  }
};

template <class T> struct TALMObjectArrayUtilsImpl {
  // Builds n elements in the uninitialised block to from the n at from, one by one (for types
  // that do not move by their bytes): moved where that cannot fail, else copied. A copy that
  // fails destroys those made so far; the originals stay as they were.
  static void CopyToUninitializedArray_NOTBitWise(T* to, T* from, uint32_t n) {
    uint32_t made = 0;
    try {
      for (; made < n; ++made)
        new (&to[made]) T(std::move_if_noexcept(from[made]));
    } catch (...) {
      TALMObjectArrayUtils<T>::DestroyArrayObjects(to, made);
      throw;
    }
  }
};

// Elements of trivially copyable types move by their bytes (GrowBlock and ShrinkBlock copy
// them); others are moved one by one into a new buffer.
template <class T>
class DynamicArray : public AllocatorContainerTemplate<AllocatorBase>,
                     public TALMEnumerableObject<T> {
public:
  DynamicArray(const TALMRefcountPointer<AllocatorBase>& allocator, uint32_t initialCapacity,
               uint32_t growthStep)
      : AllocatorContainerTemplate<AllocatorBase>(allocator.get()),
        m_initialCapacity(initialCapacity), m_growthStep(growthStep ? growthStep : 1) {}
  ~DynamicArray() override {
    if (!m_data) return;
    TALMObjectArrayUtils<T>::DestroyArrayObjects(m_data, m_count);
    GetContainedAllocator()->GeneralDeAllocateMemory(m_data);
  }
  DynamicArray(const DynamicArray&) = delete;
  DynamicArray& operator=(const DynamicArray&) = delete;

  uint32_t GetCount() const { return m_count; }
  uint32_t GetCapacity() const { return m_capacity; }
  uint32_t GetInitialCapacity() const { return m_initialCapacity; }
  uint32_t GetGrowthStep() const { return m_growthStep; }
  T* GetData() { return m_data; }
  const T* GetData() const { return m_data; }
  T& operator[](uint32_t i) { return m_data[i]; }
  const T& operator[](uint32_t i) const { return m_data[i]; }

  // After it, capacity - count >= n. A failed allocation leaves the array as it was.
  void EnsureSpaceForAdditionalItems(uint32_t n) {
    uint32_t newCapacity;
    if (!m_data) {
      newCapacity = n > m_initialCapacity ? checkedAdd(n, m_growthStep) : m_initialCapacity;
      if (newCapacity == 0) return;
      m_data =
          static_cast<T*>(GetContainedAllocator()->GeneralAllocateMemory(bytesFor(newCapacity)));
      m_capacity = newCapacity;
      return;
    }
    uint32_t free = m_capacity - m_count;
    if (free >= n) return;
    newCapacity = checkedAdd(m_capacity, m_growthStep);
    if (n - free >= m_growthStep) newCapacity = checkedAdd(newCapacity, n - free);
    relocate(newCapacity);
  }

  // Adds one element at the end; the item may be one of the array's own.
  T& Append(const T& item) {
    T copy(item);
    EnsureSpaceForAdditionalItems(1);
    T* slot = new (&m_data[m_count]) T(std::move(copy));
    ++m_count;
    return *slot;
  }

  // Keeps the first n elements. A count above the present one is refused (answers false):
  // it would expose slots that hold no element.
  bool Truncate(uint32_t n, bool shrink) {
    if (!m_data) return n == 0;
    if (n > m_count) return false;
    TALMObjectArrayUtils<T>::DestroyArrayObjects(m_data + n, m_count - n);
    m_count = n;
    if (shrink && uint64_t(m_capacity) >= uint64_t(n) + 2 * uint64_t(m_growthStep)) {
      uint32_t newCapacity = n + m_growthStep;
      if (newCapacity < m_initialCapacity) newCapacity = m_initialCapacity;
      try {
        relocate(newCapacity);
      } catch (const TALMExceptionBase&) {
        // A failed shrink leaves the larger buffer, which is still valid.
      }
    }
    return true;
  }

  bool EnumerateItems(TALMEnumerableObjectItemHandler<T>* handler) override {
    bool r = true;
    for (uint32_t i = 0; i < m_count; ++i)
      if (!(r = handler->HandleItem(&m_data[i]))) break;
    return r;
  }
  bool ConstEnumerateItems(TALMEnumerableObjectItemHandler<T>* handler) const override {
    bool r = true;
    for (uint32_t i = 0; i < m_count; ++i)
      if (!(r = handler->HandleConstItem(&m_data[i]))) break;
    return r;
  }

private:
  static uint32_t checkedAdd(uint32_t a, uint32_t b) {
    if (a > UINT32_MAX - b) throw TALMMemoryException();
    return a + b;
  }
  static uint32_t bytesFor(uint32_t n) {
    uint64_t bytes = uint64_t(n) * sizeof(T);
    if (bytes > UINT32_MAX) throw TALMMemoryException();
    return static_cast<uint32_t>(bytes);
  }
  void relocate(uint32_t newCapacity) {
    AllocatorBase* a = GetContainedAllocator();
    uint32_t newBytes = bytesFor(newCapacity);
    if constexpr (std::is_trivially_copyable<T>::value) {
      if (newCapacity > m_capacity)
        m_data = static_cast<T*>(a->GrowBlock(m_data, bytesFor(m_count), newBytes));
      else
        m_data = static_cast<T*>(a->ShrinkBlock(m_data, newBytes));
    } else {
      T* fresh = static_cast<T*>(a->GeneralAllocateMemory(newBytes));
      try {
        TALMObjectArrayUtilsImpl<T>::CopyToUninitializedArray_NOTBitWise(fresh, m_data, m_count);
      } catch (...) {
        a->GeneralDeAllocateMemory(fresh);
        throw;
      }
      TALMObjectArrayUtils<T>::DestroyArrayObjects(m_data, m_count);
      a->GeneralDeAllocateMemory(m_data);
      m_data = fresh;
    }
    m_capacity = newCapacity;
  }

  uint32_t m_initialCapacity;
  uint32_t m_growthStep;
  uint32_t m_capacity = 0;
  uint32_t m_count = 0;
  T* m_data = nullptr;
};

// A stack kept in a DynamicArray; the top is the last element.
template <class T> class TALMStackOverlay {
public:
  TALMStackOverlay(const TALMRefcountPointer<AllocatorBase>& allocator, uint32_t initialCapacity,
                   uint32_t growthStep)
      : m_array(allocator, initialCapacity, growthStep) {}
  virtual ~TALMStackOverlay() = default;

  void push(const T& item) { m_array.Append(item); }
  // The top element; only while the stack is not empty.
  T& top() { return m_array[m_array.GetCount() - 1]; }
  const T& top() const { return m_array[m_array.GetCount() - 1]; }
  // Answers false, changing nothing, on an empty stack.
  bool pop() { return !empty() && m_array.Truncate(m_array.GetCount() - 1, false); }
  bool empty() const { return m_array.GetCount() == 0; }
  uint32_t size() const { return m_array.GetCount(); }
  DynamicArray<T>& array() { return m_array; }

private:
  DynamicArray<T> m_array;
};

// Smart pointers that can be unregistered while the registry is walked: an unregistered
// entry becomes null and the array is compacted when the outermost walk ends.
template <class P> class EnumerablePointerRegistry {
public:
  EnumerablePointerRegistry(const TALMRefcountPointer<AllocatorBase>& allocator,
                            uint32_t initialCapacity, uint32_t growthStep)
      : m_entries(allocator, initialCapacity, growthStep) {}

  void Register(const P& p) {
    m_entries.Append(p);
    ++m_liveCount;
  }
  // The first entry equal to p becomes null; nothing when there is none.
  void UnRegister(const P& p) {
    for (uint32_t i = 0; i < m_entries.GetCount(); ++i) {
      if (m_entries[i] == p && m_entries[i]) {
        m_entries[i] = nullptr;
        m_compactionNeeded = true;
        --m_liveCount;
        if (m_depth == 0) CompactPointerArray();
        return;
      }
    }
  }

  bool EnumPointers(bool (*callback)(const P&, void*), void* clientData) {
    ++m_depth;
    uint32_t n = m_entries.GetCount();
    bool r = true;
    try {
      for (uint32_t i = 0; i < n && i < m_entries.GetCount(); ++i) {
        P local = m_entries[i];
        if (!local) continue;
        if (!(r = callback(local, clientData))) break;
      }
    } catch (...) {
      endWalk();
      throw;
    }
    endWalk();
    return r;
  }

  void CompactPointerArray() {
    if (!m_compactionNeeded) return;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_entries.GetCount(); ++i) {
      if (!m_entries[i]) continue;
      if (kept != i) m_entries[kept] = m_entries[i];
      ++kept;
    }
    m_entries.Truncate(kept, false);
    m_compactionNeeded = false;
  }

  uint32_t LiveCount() const { return m_liveCount; }
  uint32_t EntryCount() const { return m_entries.GetCount(); }

private:
  void endWalk() {
    if (--m_depth == 0) CompactPointerArray();
  }

  uint32_t m_depth = 0;
  bool m_compactionNeeded = false;
  DynamicArray<P> m_entries;
  uint32_t m_liveCount = 0;
};

#endif
