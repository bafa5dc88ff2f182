// Reference counting of the foundation library: the counting bases, the mutex hooks (which
// do nothing: everything runs on the host's thread), the smart pointers that hold references,
// and the construct/suicide pattern of objects that live in an allocator's memory.
#ifndef PLUGIN_TALM_TALMREFCOUNT_H
#define PLUGIN_TALM_TALMREFCOUNT_H

#include <cstdint>
#include <new>
#include <utility>

// Interface of counted objects. AddReference and ReleaseReference answer the new count.
class RefCountBase {
public:
  virtual uint32_t AddReference() const = 0;
  virtual uint32_t ReleaseReference() const = 0;
  virtual ~RefCountBase() = default;
};

// The mutex type constructors name. No value of it is ever made; constructors get null.
class RefCountedMutexBase;

class SynchronizedObjectBase {
public:
  explicit SynchronizedObjectBase(RefCountedMutexBase*) {}
  explicit SynchronizedObjectBase(bool) {}
  virtual ~SynchronizedObjectBase() = default;
  void AcquireMutex() const {}
  void ReleaseMutex() const {}
  RefCountedMutexBase* GetMutex() const { return m_pMutex; }

private:
  RefCountedMutexBase* m_pMutex = nullptr;
};

// Counted base whose last release swallows whatever Suicide throws.
class SynchronizedRefCountObjectBase : public SynchronizedObjectBase {
public:
  explicit SynchronizedRefCountObjectBase(RefCountedMutexBase* mutex = nullptr)
      : SynchronizedObjectBase(mutex) {}
  ~SynchronizedRefCountObjectBase() override = default;
  virtual uint32_t AddReference() const { return ++m_refCount; }
  virtual uint32_t ReleaseReference() const;
  virtual void Suicide() = 0;

  SynchronizedRefCountObjectBase(const SynchronizedRefCountObjectBase&) = delete;
  SynchronizedRefCountObjectBase& operator=(const SynchronizedRefCountObjectBase&) = delete;

protected:
  uint32_t RefCount() const { return m_refCount; }

private:
  mutable uint32_t m_refCount = 0;
};

// Mixin for RefCountBase classes that keep their own count; their last release lets what
// Suicide throws pass (TALM_UNSYNCHRONIZED_REFCOUNT gives the two operations).
class UnSynchronizedRefCountObjectBase {
public:
  virtual void Suicide() = 0;
  virtual ~UnSynchronizedRefCountObjectBase() = default;
};

#define TALM_UNSYNCHRONIZED_REFCOUNT(Class)                                                        \
public:                                                                                            \
  uint32_t AddReference() const override {                                                         \
    return ++m_refCount;                                                                           \
  }                                                                                                \
  uint32_t ReleaseReference() const override {                                                     \
    if (--m_refCount != 0) return m_refCount;                                                      \
    const_cast<Class*>(this)->Suicide();                                                           \
    return 0;                                                                                      \
  }                                                                                                \
                                                                                                   \
private:                                                                                           \
  mutable uint32_t m_refCount = 0;

namespace TALMSmartPointer {

// Both null policies accept null: a null handed to the fast form is a caller error, but it
// costs one test to keep it from becoming a crash.
struct NullPolicy_Fast {};
struct NullPolicy_Safe {};
template <class T> struct PointerPolicy_Raw { typedef T* StoredType; };

// Holds one reference of the object while the pointer is not null.
template <class T, class NullPolicy> class OwnershipPolicy_TALMRefcount {
public:
  OwnershipPolicy_TALMRefcount() = default;
  OwnershipPolicy_TALMRefcount(T* p) : m_p(p) { take(m_p); }
  OwnershipPolicy_TALMRefcount(const OwnershipPolicy_TALMRefcount& o) : m_p(o.m_p) { take(m_p); }
  template <class U, class N>
  OwnershipPolicy_TALMRefcount(const OwnershipPolicy_TALMRefcount<U, N>& o) : m_p(o.get()) {
    take(m_p);
  }
  ~OwnershipPolicy_TALMRefcount() { drop(m_p); }

  // The new object gets its reference before the old one is released, so assigning from a
  // pointer that the old object owns stays safe.
  OwnershipPolicy_TALMRefcount& operator=(T* p) {
    if (p == m_p) return *this;
    take(p);
    T* old = m_p;
    m_p = p;
    drop(old);
    return *this;
  }
  OwnershipPolicy_TALMRefcount& operator=(const OwnershipPolicy_TALMRefcount& o) {
    return *this = o.get();
  }
  template <class U, class N>
  OwnershipPolicy_TALMRefcount& operator=(const OwnershipPolicy_TALMRefcount<U, N>& o) {
    return *this = static_cast<T*>(o.get());
  }

  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  bool operator!() const { return m_p == nullptr; }
  template <class U, class N> bool operator==(const OwnershipPolicy_TALMRefcount<U, N>& o) const {
    return m_p == o.get();
  }
  template <class U, class N> bool operator!=(const OwnershipPolicy_TALMRefcount<U, N>& o) const {
    return m_p != o.get();
  }

private:
  static void take(T* p) {
    if (p) p->AddReference();
  }
  static void drop(T* p) {
    if (p) p->ReleaseReference();
  }
  typename PointerPolicy_Raw<T>::StoredType m_p = nullptr;
};

} // namespace TALMSmartPointer

template <class T>
using TALMRefcountPointer =
    TALMSmartPointer::OwnershipPolicy_TALMRefcount<T, TALMSmartPointer::NullPolicy_Fast>;
template <class T>
using TALMSafeRefcountPointer =
    TALMSmartPointer::OwnershipPolicy_TALMRefcount<T, TALMSmartPointer::NullPolicy_Safe>;

// Empty base of classes made only through a static Construct from an allocator.
template <class T, class Ptr> class TALMConstructedObject {};

class AllocatorBase;

// Makes a T in memory of the allocator; a throwing constructor gives the memory back.
// Answers the raw object with no reference taken yet.
template <class T, class... Args> T* TALMNewInAllocator(AllocatorBase& allocator, Args&&... args);

// Ends an object made by TALMNewInAllocator: the allocator is kept alive while the object
// ends, then gets the memory back.
template <class T> void TALMDeleteInAllocator(T* object, AllocatorBase& allocator);

#endif
