// The foundation library's exceptions. They are thrown by value and caught by reference; a
// handler that must keep one past its end clones it into an allocator's memory (an owned
// copy), and whoever ends up with the pointer ends it with KillMe or throws it again with
// ThrowMe. An exception may own one chained exception, its cause. Out-of-memory is a static
// singleton, so reporting a lack of memory never needs memory.
#ifndef PLUGIN_TALM_TALMEXCEPTION_H
#define PLUGIN_TALM_TALMEXCEPTION_H

#include "genallocator.h"

#include <cstdint>

class TALMExceptionBase {
public:
  [[noreturn]] virtual void ThrowMe() = 0;
  virtual void KillMe() = 0;
  virtual TALMExceptionBase*
  Clone(const TALMSafeRefcountPointer<AllocatorBase>& allocator) const = 0;
  virtual TALMExceptionBase* GetChainedException() const = 0;
  virtual TALMExceptionBase* TakeOverChainException() = 0;
  virtual ~TALMExceptionBase() = 0;

  // Clone, or the memory singleton when cloning runs out of memory.
  TALMExceptionBase* SafeClone(const TALMSafeRefcountPointer<AllocatorBase>& allocator) const;

protected:
  constexpr TALMExceptionBase() = default;
  TALMExceptionBase(const TALMExceptionBase&) = default;
  TALMExceptionBase& operator=(const TALMExceptionBase&) = delete;
};

class TALMConcreteExceptionBase : public TALMExceptionBase {
public:
  TALMConcreteExceptionBase(const TALMSafeRefcountPointer<AllocatorBase>& allocator, bool owned,
                            TALMExceptionBase* chain)
      : m_pChain(chain), m_allocator(allocator), m_owned(owned) {}
  // Takes nothing from other: the payload is the derived class's business.
  TALMConcreteExceptionBase(const TALMConcreteExceptionBase&,
                            const TALMSafeRefcountPointer<AllocatorBase>& allocator, bool owned,
                            TALMExceptionBase* chain)
      : TALMConcreteExceptionBase(allocator, owned, chain) {}
  // The moving copy: shares the allocator, copies the owned flag and takes over the chain, so
  // a thrown copy carries the chain and only one object ever owns it.
  TALMConcreteExceptionBase(TALMConcreteExceptionBase& other)
      : m_pChain(other.TakeOverChainException()), m_allocator(other.m_allocator),
        m_owned(other.m_owned) {}
  TALMConcreteExceptionBase(TALMConcreteExceptionBase&& other)
      : TALMConcreteExceptionBase(static_cast<TALMConcreteExceptionBase&>(other)) {}
  ~TALMConcreteExceptionBase() override;

  void KillMe() override;
  TALMExceptionBase* Clone(const TALMSafeRefcountPointer<AllocatorBase>& allocator) const override;
  TALMExceptionBase* GetChainedException() const override { return m_pChain; }
  TALMExceptionBase* TakeOverChainException() override;

  virtual uint32_t GetObjectSize() const = 0;
  virtual TALMExceptionBase*
  CopyToPassedMem(void* memory, const TALMSafeRefcountPointer<AllocatorBase>& allocator,
                  TALMExceptionBase* chain) const = 0;

  bool IsOwned() const { return m_owned; }

  static TALMExceptionBase*
  CloneExceptionForChain(const TALMSafeRefcountPointer<AllocatorBase>& allocator,
                         const TALMExceptionBase& exception);
  // Clones chain (when given) into *chainClone and allocates size bytes into *memory; when the
  // memory cannot be had, the chain clone is ended and the exception passes.
  static void CloneAndAllocate(const TALMSafeRefcountPointer<AllocatorBase>& allocator,
                               const TALMExceptionBase* chain, TALMExceptionBase** chainClone,
                               uint32_t size, void** memory);

private:
  TALMExceptionBase* m_pChain;
  TALMSafeRefcountPointer<AllocatorBase> m_allocator;
  bool m_owned;
};

// The per-class operations of a concrete exception D. D has the constructor
// D(allocator, owned, chain, const D& payloadSource).
template <class D> class TALMConcreteException : public TALMConcreteExceptionBase {
public:
  using TALMConcreteExceptionBase::TALMConcreteExceptionBase;

  [[noreturn]] void ThrowMe() override {
    TALMExceptionBase* chain = TakeOverChainException();
    D local(TALMSafeRefcountPointer<AllocatorBase>(), false, chain, static_cast<const D&>(*this));
    KillMe();
    throw local;
  }
  uint32_t GetObjectSize() const override { return sizeof(D); }
  TALMExceptionBase* CopyToPassedMem(void* memory,
                                     const TALMSafeRefcountPointer<AllocatorBase>& allocator,
                                     TALMExceptionBase* chain) const override {
    if (!memory) return nullptr;
    return new (memory) D(allocator, true, chain, static_cast<const D&>(*this));
  }
};

#define TALM_EXCEPTION_BOILERPLATE(D)                                                              \
  D(const TALMSafeRefcountPointer<AllocatorBase>& allocator, bool owned, TALMExceptionBase* chain, \
    const D& source)                                                                               \
      : TALMConcreteException<D>(source, allocator, owned, chain)

// A host error code, kept whole.
class TALMLudoException : public TALMConcreteException<TALMLudoException> {
public:
  explicit TALMLudoException(uint32_t code,
                             const TALMSafeRefcountPointer<AllocatorBase>& allocator = {},
                             bool owned = false, TALMExceptionBase* chain = nullptr)
      : TALMConcreteException(allocator, owned, chain), m_code(code) {}
  TALM_EXCEPTION_BOILERPLATE(TALMLudoException), m_code(source.m_code) {}
  uint32_t GetErrorCode() const { return m_code; }

private:
  uint32_t m_code;
};

namespace StreamTypes {

enum StreamErrorCode : uint32_t {
  kStreamNoError = 0,
  kStreamLengthFailed = 1,
  kStreamUnusable = 4,
  kStreamNotFound = 2000, // what the host's file-not-found becomes
  kStreamWriteFailed = 3000,
  kStreamOpenFailed = 3001, // what the host's open failure becomes
  kStreamReadFailed = 4000,
};

class TALMStreamErrorException : public TALMConcreteException<TALMStreamErrorException> {
public:
  explicit TALMStreamErrorException(StreamErrorCode code,
                                    const TALMSafeRefcountPointer<AllocatorBase>& allocator = {},
                                    bool owned = false, TALMExceptionBase* chain = nullptr)
      : TALMConcreteException(allocator, owned, chain), m_code(code) {}
  TALM_EXCEPTION_BOILERPLATE(TALMStreamErrorException), m_code(source.m_code) {}
  StreamErrorCode GetErrorCode() const { return m_code; }

private:
  StreamErrorCode m_code;
};

} // namespace StreamTypes

#define TALM_PLAIN_EXCEPTION(D)                                                                    \
  class D : public TALMConcreteException<D> {                                                      \
  public:                                                                                          \
    explicit D(const TALMSafeRefcountPointer<AllocatorBase>& allocator = {}, bool owned = false,   \
               TALMExceptionBase* chain = nullptr)                                                 \
        : TALMConcreteException(allocator, owned, chain) {}                                        \
    TALM_EXCEPTION_BOILERPLATE(D) {}                                                               \
  };

TALM_PLAIN_EXCEPTION(TALMRuntimeException)
TALM_PLAIN_EXCEPTION(TALMInvalidURLException)
TALM_PLAIN_EXCEPTION(TALMUnicodeEncoderException)

#undef TALM_PLAIN_EXCEPTION

// Exhausted memory. The one instance is constant-initialised, so it exists before any code of
// the library runs and is never given back; KillMe does nothing, Clone answers the instance.
class TALMMemoryException : public TALMExceptionBase {
public:
  constexpr TALMMemoryException() = default;
  TALMMemoryException(const TALMMemoryException&) = default;
  [[noreturn]] void ThrowMe() override;
  void KillMe() override {}
  TALMExceptionBase* Clone(const TALMSafeRefcountPointer<AllocatorBase>&) const override;
  TALMExceptionBase* GetChainedException() const override { return nullptr; }
  TALMExceptionBase* TakeOverChainException() override { return nullptr; }

  static TALMMemoryException ms_TheInstance;
};

// Unrecoverable errors; a singleton like the memory exception.
class TALMReallyBadErrorException : public TALMExceptionBase {
public:
  constexpr TALMReallyBadErrorException() = default;
  TALMReallyBadErrorException(const TALMReallyBadErrorException&) = default;
  [[noreturn]] void ThrowMe() override;
  void KillMe() override {}
  TALMExceptionBase* Clone(const TALMSafeRefcountPointer<AllocatorBase>&) const override;
  TALMExceptionBase* GetChainedException() const override { return nullptr; }
  TALMExceptionBase* TakeOverChainException() override { return nullptr; }

  static TALMReallyBadErrorException ms_TheInstance;
};

#endif
