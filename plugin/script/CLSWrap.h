// The wrapper library's seam with the host: one-call wrappers that run one host call inside a
// host frame of their own and turn a raise into the exception of a policy, use-counted handles
// over cabinets and texts, and the cabinet handle with its entry proxy.
//
// A raise is caught by the wrapper's own frame, which is popped before anything is thrown, so
// C++ exceptions carry failures from there on and no long jump crosses a C++ frame.
#ifndef PLUGIN_SCRIPT_CLSWRAP_H
#define PLUGIN_SCRIPT_CLSWRAP_H

#include "hostapi/lsextra.h"
#include "hostapi/mvhft.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

// The empty root of the wrapper classes.
class CLSDummyBaseClass {};

namespace CLS {
class Cab;
[[noreturn]] void throwInternalException();
[[noreturn]] void throwException(Cab const& c);
} // namespace CLS

namespace CMV {
class Val;
[[noreturn]] void throwInternalException();
} // namespace CMV

namespace COP {
// The policy of a wrapper: which internal exception a host raise becomes.
template <class P> struct ExceptionOp;
template <> struct ExceptionOp<CLS::Cab> {
  [[noreturn]] static void raise() { CLS::throwInternalException(); }
};
template <> struct ExceptionOp<CMV::Val> {
  [[noreturn]] static void raise() { CMV::throwInternalException(); }
};
} // namespace COP

using CabOp = COP::ExceptionOp<CLS::Cab>;
using ValOp = COP::ExceptionOp<CMV::Val>;

namespace CLSWrapDetail {

// The raised flag of a code: its low 16 bits, or 1 when those are 0.
inline uint16_t raisedFlag(LSErrorCode code) {
  return LSErrorLow(code) ? static_cast<uint16_t>(LSErrorLow(code)) : 1;
}

template <class R> struct Slot { R value{}; };
template <> struct Slot<void> {};

// One host call in a frame of its own. Only trivially destructible values live here.
template <class P, class C, class... A> auto hostCall(C call, A... a) -> decltype(call(a...)) {
  using R = decltype(call(a...));
  volatile uint16_t raised = 0;
  Slot<R> slot;
  Slot<R>* volatile out = &slot;
  MI_DURING
  if constexpr (std::is_void<R>::value)
    call(a...);
  else
    out->value = call(a...);
  MI_HANDLER
  raised = raisedFlag(MI_ERRORCODE);
  MI_END_HANDLER
  if (raised) P::raise();
  if constexpr (!std::is_void<R>::value) return out->value;
}

} // namespace CLSWrapDetail

// The one-call wrappers: tName<Policy>(arguments) calls the host selector of that name.
#define CLS_WRAPPER(name, call)                                                                    \
  template <class P, class... A> inline auto name(A... a) {                                        \
    return CLSWrapDetail::hostCall<P>(call, a...);                                                 \
  }

CLS_WRAPPER(tLSTextNew, LSExtra_TextNew)
CLS_WRAPPER(tLSTextDestroy, LSExtra_TextDestroy)
CLS_WRAPPER(tLSTextGetUnicode, LSExtra_TextUnicode)
CLS_WRAPPER(tLSTextCat, LSExtra_TextAppend)
CLS_WRAPPER(tLSTextDup, LSExtra_TextDup)
CLS_WRAPPER(tLSCabNew, LSExtra_CabNew)
CLS_WRAPPER(tLSCabDestroy, LSExtra_CabDestroy)
CLS_WRAPPER(tLSCabKnown, LSExtra_CabKnown)
CLS_WRAPPER(tLSCabGetType, LSExtra_CabGetType)
CLS_WRAPPER(tLSCabRemove, LSExtra_CabRemove)
CLS_WRAPPER(tLSCabGetBool, LSExtra_CabGetBool)
CLS_WRAPPER(tLSCabPutBool, LSExtra_CabPutBool)
CLS_WRAPPER(tLSCabGetInt, LSExtra_CabGetInt)
CLS_WRAPPER(tLSCabPutInt, LSExtra_CabPutInt)
CLS_WRAPPER(tLSCabGetAtom, LSExtra_CabGetAtom)
CLS_WRAPPER(tLSCabPutAtom, LSExtra_CabPutAtom)
CLS_WRAPPER(tLSCabGetDouble, LSExtra_CabGetDouble)
CLS_WRAPPER(tLSCabPutDouble, LSExtra_CabPutDouble)
CLS_WRAPPER(tLSCabGetPointerRaw, LSExtra_CabGetPointer)
CLS_WRAPPER(tLSCabPutPointerRaw, LSExtra_CabPutPointer)
CLS_WRAPPER(tLSCabPutCab, LSExtra_CabPutCab)
CLS_WRAPPER(tLSCabGetCab, LSExtra_CabGetCab)
CLS_WRAPPER(tLSCabGetString, LSExtra_CabGetString)
CLS_WRAPPER(tLSCabPutString, LSExtra_CabPutString)
CLS_WRAPPER(tLSCabGetText, LSExtra_CabGetText)
CLS_WRAPPER(tLSCabPutText, LSExtra_CabPutText)
CLS_WRAPPER(tLSCabGetBinary, LSExtra_CabGetBinary)
CLS_WRAPPER(tLSCabPutBinary, LSExtra_CabPutBinary)
CLS_WRAPPER(tLSCabPutNull, LSExtra_CabPutNull)
CLS_WRAPPER(tLSCabDup, LSExtra_CabDup)
CLS_WRAPPER(tLSCabEqual, LSExtra_CabEqual)
CLS_WRAPPER(tLSTextCompareCase, LSExtra_TextCompareCase)
CLS_WRAPPER(tLSMalloc, LudoSupport_Malloc)
CLS_WRAPPER(tMVContextGetPrimary, MV_ContextGetPrimary)
CLS_WRAPPER(tMVContextGetGlobalObject, MV_ContextGetGlobalObject)
CLS_WRAPPER(tMVContextInsertErrorReporter, MV_ContextInsertErrorReporter)
CLS_WRAPPER(tMVContextEraseErrorReporter, MV_ContextEraseErrorReporter)
CLS_WRAPPER(tMVContextAlloc, MV_ContextAlloc)
CLS_WRAPPER(tMVValCreate, MV_ValCreate)
CLS_WRAPPER(tMVValCreateInt32, MV_ValCreateInt32)
CLS_WRAPPER(tMVValCreateUns32, MV_ValCreateUns32)
CLS_WRAPPER(tMVValCreateBoolean, MV_ValCreateBoolean)
CLS_WRAPPER(tMVValCreateDouble, MV_ValCreateDouble)
CLS_WRAPPER(tMVValCreateString, MV_ValCreateString)
CLS_WRAPPER(tMVValCreateObject, MV_ValCreateObject)
CLS_WRAPPER(tMVValCreateVal, MV_ValCreateVal)
CLS_WRAPPER(tMVValDestroy, MV_ValDestroy)
CLS_WRAPPER(tMVValGetType, MV_ValGetType)
CLS_WRAPPER(tMVValGetInt32, MV_ValGetInt32)
CLS_WRAPPER(tMVValGetUns32, MV_ValGetUns32)
CLS_WRAPPER(tMVValGetBool, MV_ValGetBool)
CLS_WRAPPER(tMVValGetDouble, MV_ValGetDouble)
CLS_WRAPPER(tMVValGetString, MV_ValGetString)
CLS_WRAPPER(tMVValGetUCString, MV_ValGetUCString)
CLS_WRAPPER(tMVValGetObject, MV_ValGetObject)
CLS_WRAPPER(tMVValSetInt32, MV_ValSetInt32)
CLS_WRAPPER(tMVValSetUns32, MV_ValSetUns32)
CLS_WRAPPER(tMVValSetBoolean, MV_ValSetBoolean)
CLS_WRAPPER(tMVValSetDouble, MV_ValSetDouble)
CLS_WRAPPER(tMVValSetString, MV_ValSetString)
CLS_WRAPPER(tMVValSetObject, MV_ValSetObject)
CLS_WRAPPER(tMVValSetUndefined, MV_ValSetUndefined)
CLS_WRAPPER(tMVValSetNull, MV_ValSetNull)
CLS_WRAPPER(tMVValGetContext, MV_ValGetContext)
CLS_WRAPPER(tMVObjectCreate, MV_ObjectCreate)
CLS_WRAPPER(tMVObjectCreateWithProto, MV_ObjectCreateWithProto)
CLS_WRAPPER(tMVObjectDestroy, MV_ObjectDestroy)
CLS_WRAPPER(tMVObjectSetGetProc, MV_ObjectSetGetProc)
CLS_WRAPPER(tMVObjectSetSetProc, MV_ObjectSetSetProc)
CLS_WRAPPER(tMVObjectSetPreciseGetProc, MV_ObjectSetPreciseGetProc)
CLS_WRAPPER(tMVObjectSetPreciseSetProc, MV_ObjectSetPreciseSetProc)
CLS_WRAPPER(tMVObjectSetPreciseCallProc, MV_ObjectSetPreciseCallProc)
CLS_WRAPPER(tMVObjectDeleteProp, MV_ObjectDeleteProp)
CLS_WRAPPER(tMVObjectSetDestructProc, MV_ObjectSetDestructProc)
CLS_WRAPPER(tMVObjectSetPrivateData, MV_ObjectSetPrivateData)
CLS_WRAPPER(tMVObjectGetPrivateData, MV_ObjectGetPrivateData)
CLS_WRAPPER(tMVObjectEnum, MV_ObjectEnum)
CLS_WRAPPER(tMVObjectGet, MV_ObjectGet)
CLS_WRAPPER(tMVObjectSet, MV_ObjectSet)
CLS_WRAPPER(tMVObjectGetLen, MV_ObjectGetLen)
CLS_WRAPPER(tMVObjectCreateArrayFromMVVals, MV_ObjectCreateArrayFromMVVals)
CLS_WRAPPER(tMVObjectGetContext, MV_ObjectGetContext)
CLS_WRAPPER(tMVExecCreate, MV_ExecCreate)
CLS_WRAPPER(tMVExecDestroy, MV_ExecDestroy)
CLS_WRAPPER(tMVExecScript, MV_ExecScript)
CLS_WRAPPER(tMVScriptCreate, MV_ScriptCreate)
CLS_WRAPPER(tMVScriptDestroy, MV_ScriptDestroy)
CLS_WRAPPER(tMVObjectIsArrayObject, MV_ObjectIsArrayObject)
CLS_WRAPPER(tMVObjectGetClassName, MV_ObjectGetClassName)
CLS_WRAPPER(tMVDocObjFromPDDoc, MV_DocObjFromPDDoc)
CLS_WRAPPER(tMVValSetText, MV_ValSetText)
CLS_WRAPPER(tMVValCreateText, MV_ValCreateText)
CLS_WRAPPER(tMVValGetText, MV_ValGetText)
CLS_WRAPPER(tMVObjectSetPropertyReadOnly, MV_ObjectSetPropertyReadOnly)
CLS_WRAPPER(tMVObjectGetPropertyReadOnly, MV_ObjectGetPropertyReadOnly)
CLS_WRAPPER(tMVObjectSetPropertyPermanent, MV_ObjectSetPropertyPermanent)
CLS_WRAPPER(tMVObjectSetPropertyEnumerable, MV_ObjectSetPropertyEnumerable)
CLS_WRAPPER(tMVScriptCreateFromPlatformUCSString, MV_ScriptCreateFromPlatformUCSString)
CLS_WRAPPER(tMVGetPendingException, MV_GetPendingException)
CLS_WRAPPER(tMVNewException, MV_NewException)
CLS_WRAPPER(tMVObjectAcquire, MV_ObjectAcquire)
CLS_WRAPPER(tMVObjectGetDestructProc, MV_ObjectGetDestructProc)
CLS_WRAPPER(tMVObjectGetSetProc, MV_ObjectGetSetProc)

// True when the object carries private data under "Dead" (set by the engine, never here).
template <class P> inline LSBool tMVObjectIsDead(MVObject obj) {
  return CLSWrapDetail::hostCall<P>(MV_ObjectGetPrivateData, obj, "Dead") != nullptr;
}

namespace CLS {

// The host operations of a handle type.
template <class H> struct HandleOps;
template <> struct HandleOps<LSCab> {
  template <class P> static LSCab make() { return tLSCabNew<P>(); }
  template <class P> static LSCab dup(LSCab h) { return tLSCabDup<P>(h); }
  template <class P> static void destroy(LSCab h) { tLSCabDestroy<P>(h); }
};
template <> struct HandleOps<LSText> {
  template <class P> static LSText dup(LSText h) { return tLSTextDup<P>(h); }
  template <class P> static void destroy(LSText h) { tLSTextDestroy<P>(h); }
};

// A shared handle. The use counts live in one map per instantiation, so holders made
// independently for the same handle share one count.
template <class H, class Policy> class SmartPtr : public CLSDummyBaseClass {
public:
  SmartPtr() : m_Owner(true), m_Handle(HandleOps<H>::template make<Policy>()) { take(m_Handle); }
  SmartPtr(H handle, bool adopt, bool owner) : m_Owner(owner), m_Handle(nullptr) {
    if (!handle) return;
    ensureMap();
    if (m_PtrMap->count(handle)) {
      m_Handle = handle;
      ++(*m_PtrMap)[handle];
      return;
    }
    H held = adopt ? handle : HandleOps<H>::template dup<Policy>(handle);
    m_Handle = held;
    take(held);
  }
  // A copy shares the handle and owns it as the original does: a handle no holder took over
  // is never destroyed by a copy.
  SmartPtr(const SmartPtr& o) : m_Owner(o.m_Owner), m_Handle(o.m_Handle) { IncRefCount(); }
  SmartPtr& operator=(const SmartPtr& o) {
    if (o.m_Handle != m_Handle) {
      DecRefCount();
      m_Handle = o.m_Handle;
      IncRefCount();
    }
    return *this;
  }
  ~SmartPtr() {
    try {
      DecRefCount();
    } catch (...) {
      // A failed destroy is dropped: a destructor must not end the process.
    }
  }

  H get() const { return m_Handle; }
  bool owner() const { return m_Owner; }

  void IncRefCount() {
    if (!m_Handle) return;
    ensureMap();
    ++(*m_PtrMap)[m_Handle];
  }
  void DecRefCount() {
    if (!m_Handle) return;
    auto it = m_PtrMap ? m_PtrMap->find(m_Handle) : decltype(m_PtrMap->end()){};
    if (!m_PtrMap || it == m_PtrMap->end()) { // cannot happen while every holder is counted
      m_Handle = nullptr;
      return;
    }
    if (--it->second > 0) return;
    m_PtrMap->erase(it);
    H h = m_Handle;
    m_Handle = nullptr;
    if (m_PtrMap->empty()) {
      delete m_PtrMap;
      m_PtrMap = nullptr;
    }
    if (m_Owner) HandleOps<H>::template destroy<Policy>(h);
  }

  // Cabinets: true when the host finds the two unequal.
  bool operator!=(const H& other) const { return !tLSCabEqual<Policy>(m_Handle, other); }
  // Texts: true when the host's case-sensitive comparison finds them equal.
  bool operator==(const H& other) const { return tLSTextCompareCase<Policy>(m_Handle, other) == 0; }

  static std::size_t countOf(H h) { // tests
    return m_PtrMap && m_PtrMap->count(h) ? (*m_PtrMap)[h] : 0;
  }
  static bool hasMap() { return m_PtrMap != nullptr; }

private:
  static void ensureMap() {
    if (!m_PtrMap) m_PtrMap = new std::map<H, uint32_t>();
  }
  void take(H h) {
    ensureMap();
    (*m_PtrMap)[h] = 1;
  }

  bool m_Owner;
  H m_Handle;
  static std::map<H, uint32_t>* m_PtrMap;
};

template <class H, class Policy> std::map<H, uint32_t>* SmartPtr<H, Policy>::m_PtrMap = nullptr;

using CabText = SmartPtr<LSText, CabOp>;

class CabProxy;

// A shared cabinet.
class Cab : public SmartPtr<LSCab, CabOp> {
public:
  Cab() = default;
  Cab(LSCab handle, bool adopt, bool owner) : SmartPtr(handle, adopt, owner) {}
  CabProxy operator[](char const* key) const;

  struct Empty {};
  // The exception of last resort: no cabinet (when even a new one could not be made).
  explicit Cab(Empty) : SmartPtr(nullptr, true, true) {}
};

// One entry of a cabinet. A proxy of a sub-cabinet's entry names the path from the outer
// cabinet, so its writes land in the sub-cabinet stored there.
class CabProxy {
public:
  CabProxy(Cab const& cab, char const* key);
  CabProxy(SmartPtr<LSCab, CabOp> const& cab, char const* key);
  CabProxy(CabProxy const&) = default;

  operator short() const;
  operator bool() const;
  operator long() const;
  operator unsigned short() const;
  operator double() const;
  operator std::string() const;
  operator CabText() const;
  operator Cab() const;
  void const* getBinary(long* length) const;
  void* getPointer(char const* type) const;

  CabProxy& operator=(bool v);
  CabProxy& operator=(long v);
  CabProxy& operator=(int v) { return *this = static_cast<long>(v); }
  CabProxy& operator=(unsigned short v);
  CabProxy& operator=(double v);
  CabProxy& operator=(char const* s);
  CabProxy& operator=(std::string const& s);
  CabProxy& operator=(LSText t);
  CabProxy& operator=(LSCab c);
  CabProxy& operator=(CabProxy const& other);
  void setBinary(void const* data, long n);
  void setPointer(char const* type, void* p, LSCabDestroyProc destroy);
  void setNull();

  CabProxy operator[](char const* key) const;

private:
  LSCab cabinet() const; // the cabinet the entry lives in, found through the path
  LSCab clearForWrite() const;
  void putString(LSCab c, char* block) const;

  std::string m_Key;
  SmartPtr<LSCab, CabOp> m_Cab;
  std::vector<std::string> m_Path;
};

} // namespace CLS

#endif
