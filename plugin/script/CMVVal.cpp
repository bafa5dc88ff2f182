/*
 * Wraps the script engine's contexts, scripts, values, objects and properties in C++ classes that
 * manage the raw handles and turn engine failures into thrown Val exceptions. Contexts on the same
 * engine context share one ExceptionHandler through a global map; the engine reports script errors
 * to its errorHandler, which stores them as pending. A Proxy pairs an object with a key and
 * touches the engine only when it is read, assigned or called. Those three operations, like
 * execute_thowable, first drop a stale pending exception and afterwards throw a new one.
 * Destructors release through the quiet helpers, because they may run while another exception is
 * already unwinding.
 */
#include "plugin/script/CMVVal.h"

#include "plugin/util/miStrings.h"

#include <climits>

namespace CMV {
namespace {

// Releases and destroys that must not fail the caller: each in a frame of its own, a raise
// dropped.
void quietValDestroy(MVVal v) noexcept {
  MI_DURING
  MV_ValDestroy(v);
  MI_HANDLER
  MI_END_HANDLER
}

void quietObjectDestroy(MVObject o) noexcept {
  MI_DURING
  MV_ObjectDestroy(o);
  MI_HANDLER
  MI_END_HANDLER
}

void quietExecDestroy(MVExec e) noexcept {
  MI_DURING
  MV_ExecDestroy(e);
  MI_HANDLER
  MI_END_HANDLER
}

void quietScriptDestroy(MVScript s) noexcept {
  MI_DURING
  MV_ScriptDestroy(s);
  MI_HANDLER
  MI_END_HANDLER
}

// Hands the block back by asking the engine to resize it to zero bytes. False means a raise
// interrupted this, and the caller still has the block to dispose of.
bool quietFree(MVContext c, char* block) noexcept {
  MI_DURING
  MV_ContextAlloc(c, block, 0);
  MI_HANDLER
  return false;
  MI_END_HANDLER
  return true;
}

// One object reference, released when the holder goes.
struct ObjHold {
  MVObject o;
  ~ObjHold() {
    if (o) quietObjectDestroy(o);
  }
};

// Checks a freshly created handle inside a constructor's initialiser list, so a null one throws
// before the Val exists and its destructor has nothing to release.
MVVal must(MVVal v) {
  if (!v) throwInternalException();
  return v;
}

} // namespace

// ---- exceptions ----

void throwInternalException() {
  // Building the exception makes host calls through the same wrappers; one that fails in
  // turn, or a missing primary context, ends in the exception of last resort.
  static int building = 0;
  if (building) throw Val(Val::Empty{});
  // Counts nesting and restores the count during unwinding too. With no primary context, the first
  // call sets building to 1, Context fails in init and calls back here, the nested call throws an
  // empty Val, and the guard brings building back to 0 for the next failure.
  struct Guard {
    Guard() { ++building; }
    ~Guard() { --building; }
  } guard;
  Context c;
  ObjHold obj{tMVObjectCreate<ValOp>(c.get(), LSBool(1), "???", static_cast<MVObject>(nullptr))};
  // Thrown directly instead of by another call to this function, which would only end in the same
  // empty Val.
  if (!obj.o) throw Val(Val::Empty{});
  Val v = errorObject(obj.o, "???", "InternalError", "C++ wrappers failure.");
  throw v;
}

// The exception value is created in the object's own context, then filled in place by the engine
// from obj and the three strings. obj stays the caller's to release.
Val errorObject(MVObject obj, char const* a, char const* b, char const* c) {
  Val v(tMVObjectGetContext<ValOp>(obj));
  tMVNewException<ValOp>(obj, a, b, c, v.get());
  return v;
}

void throwException(Val const& v) {
  throw Val(v);
}

// The error code is stored in the private data slot as the bits of a pointer, not as a pointer to
// a number: a slot holding 5 yields 5. An empty slot yields 1, so a zero code cannot be told from
// a missing one. A value without an object throws.
uint32_t GetLudovaneErrorCodeFromVal(Val const& v) {
  ObjHold o{iGetMVObjectFromVal(v)};
  // In a frame of its own: a raise here must not jump over this function's holder.
  void* p = tMVObjectGetPrivateData<ValOp>(o.o, "LSRaiseERRORCODE");
  return p ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)) : 1u;
}

// Makes a second engine value in the same context as v, so the two handles are destroyed
// independently. The caller owns the result.
MVVal iDuplicateMVVal(MVVal v) {
  Context c(v);
  return must(tMVValCreateVal<ValOp>(c.get(), LSBool(0), v));
}

// The caller owns the returned reference and must release it, usually by putting it in an ObjHold
// or a Proxy. The result is never null: a value that yields no object throws.
MVObject iGetMVObjectFromVal(Val const& v) {
  MVObject o = tMVValGetObject<ValOp>(v.get(), LSBool(0));
  if (!o) throwInternalException();
  return o;
}

// When a prototype is given, other is ignored; it is used only on the path without a prototype.
// The caller owns the returned object.
MVObject iNewMVObject(char const* className, MVObject prototype, MVObject other, MVContext c,
                      unsigned short flag) {
  MVObject o = prototype ? tMVObjectCreateWithProto<ValOp>(c, LSBool(flag), className, prototype)
                         : tMVObjectCreate<ValOp>(c, LSBool(flag), className, other);
  if (!o) throwInternalException();
  return o;
}

// Returns the same pointer with one more reference, not a copy of the object. Null passes through,
// so wrappers without an object can be copied.
MVObject iDuplicateMVObject(MVObject o) {
  if (o) tMVObjectAcquire<ValOp>(o);
  return o;
}

// ---- contexts ----

std::map<MVContext, ExceptionHandler*>& GetMVMap() {
  // Built on first use, so a Context made during static initialisation elsewhere still finds a
  // usable map.
  static std::map<MVContext, ExceptionHandler*> map;
  return map;
}

// Gives the caller one counted use of the context's handler, to be returned through ReleaseRef.
// Two Context objects on the same engine context get the same handler, so its error reporter is
// registered once rather than once per wrapper.
ExceptionHandler* initErrorHandler(MVContext c) {
  auto& map = GetMVMap();
  auto it = map.find(c);
  if (it != map.end()) {
    it->second->AddRef();
    return it->second;
  }
  ExceptionHandler* h = new ExceptionHandler(c);
  map[c] = h;
  return h;
}

// The handler's own address is registered as the reporter's data. Erasing the reporter later must
// pass the same context, function and address.
ExceptionHandler::ExceptionHandler(MVContext c) : m_Context(c), m_Pending(c) {
  tMVContextInsertErrorReporter<ValOp>(c, &ExceptionHandler::errorHandler, LSBool(0),
                                       static_cast<void*>(this));
}

ExceptionHandler::~ExceptionHandler() {
  // An exception leaving a destructor would end the process, so a failed removal is dropped;
  // errorHandler copes with a reporter that stays behind.
  try {
    tMVContextEraseErrorReporter<ValOp>(m_Context, &ExceptionHandler::errorHandler,
                                        static_cast<void*>(this));
  } catch (...) {
  }
}

void ExceptionHandler::ReleaseRef() {
  if (--m_UseCount > 0) return;
  // The map entry goes before the object does, so a report arriving during deletion no longer
  // finds the handler live, and a later Context for this engine context builds a new one.
  GetMVMap().erase(m_Context);
  delete this;
}

// Clears only the flag. The stored value stays in m_Pending until the next report replaces it, and
// the caller receives a copy.
Val ExceptionHandler::pop() {
  m_HasPending = false;
  return m_Pending;
}

LSBool ExceptionHandler::errorHandler(MVContext c, int32_t, int32_t, char*, void* data) {
  // Called by the engine: nothing may escape.
  try {
    auto* h = static_cast<ExceptionHandler*>(data);
    // A reporter whose removal failed may outlive its handler: only live handlers listen.
    bool live = false;
    // The address is only compared with the map's entries, not dereferenced, so a dangling data
    // pointer does no harm before this check has passed.
    for (auto& entry : GetMVMap())
      live = live || entry.second == h;
    if (!live) return 1;
    // The exception is fetched into a local first. If that or the copy fails, the flag is not
    // raised and a half-filled value is not reported as pending.
    Val v(c);
    tMVGetPendingException<ValOp>(c, v.get());
    h->m_Pending = v;
    h->m_HasPending = true;
  } catch (...) {
  }
  return 1;
}

Context::Context() : m_Context(tMVContextGetPrimary<ValOp>()) {
  init();
}
Context::Context(MVContext c) : m_Context(c) {
  init();
}
Context::Context(MVObject o) : m_Context(tMVObjectGetContext<ValOp>(o)) {
  init();
}
Context::Context(MVVal v) : m_Context(tMVValGetContext<ValOp>(v)) {
  init();
}
// Copies share the handler and with it the pending exception: one popped through one copy is gone
// for the others.
Context::Context(Context const& o) : m_Context(o.m_Context), m_Handler(o.m_Handler) {
  if (m_Handler) m_Handler->AddRef();
}
Context::~Context() {
  try {
    if (m_Handler) m_Handler->ReleaseRef();
  } catch (...) {
  }
  m_Handler = nullptr;
  m_Context = nullptr;
}

void Context::init() {
  // A null context is refused before a handler is looked up, so a finished Context has both a
  // context and a handler until it is destroyed.
  if (!m_Context) throwInternalException();
  m_Handler = initErrorHandler(m_Context);
}

Val Context::globalObject() const {
  return Val(tMVContextGetGlobalObject<ValOp>(m_Context));
}

bool Context::hasException() const {
  return m_Handler && m_Handler->hasPending();
}

// Call it only after hasException has returned true; otherwise it hands back whatever value was
// stored last.
Val Context::popException() const {
  return m_Handler->pop();
}

Context::Buffer::~Buffer() {
  if (!m_Data) return;
  // Engine blocks are host memory: when the engine will not take the block back, the host's
  // own free does.
  if (!quietFree(m_Context, m_Data)) {
    char* block = m_Data;
    MI_DURING
    LudoSupport_Free(block);
    MI_HANDLER
    MI_END_HANDLER
  }
}

// ---- scripts ----

Script::Script(MVContext c, char const* source, char const* s2, long n)
    : m_Script(tMVScriptCreate<ValOp>(c, LSBool(0), source, s2, static_cast<int32_t>(n))) {
  if (!m_Script) throwInternalException();
}

Script::Script(MVContext c, LSText source, char const* s2, long n) {
  // The units are used only for the creation call below and are not freed here.
  const uint16_t* units = tLSTextGetUnicode<ValOp>(source);
  m_Script =
      tMVScriptCreateFromPlatformUCSString<ValOp>(c, LSBool(0), units, s2, static_cast<int32_t>(n));
  if (!m_Script) throwInternalException();
}

Script::~Script() {
  if (m_Script) quietScriptDestroy(m_Script);
}

// Reports every kind of failure as false: a failed exec creation, a raise while running, a failed
// cleanup or an engine result other than 1. Script errors reach the context's handler separately,
// which is where execute_thowable looks for them.
bool Script::execute(Val& result, Context&, Object thisObject, unsigned short flag) noexcept {
  try {
    MVExec exec = tMVExecCreate<ValOp>(thisObject.get(), LSBool(0));
    LSBool r = 0;
    try {
      r = tMVExecScript<ValOp>(exec, m_Script, result.get(), LSBool(flag));
    } catch (...) {
      // Released quietly, since the run has already failed and a second failure would add nothing
      // for the caller.
      quietExecDestroy(exec);
      return false;
    }
    tMVExecDestroy<ValOp>(exec);
    return r == 1;
  } catch (...) {
    return false;
  }
}

// Returns true or throws; it does not return false. An exception reported by the script is thrown
// even when execute succeeded, and a failure without a reported exception becomes the internal
// one.
bool Script::execute_thowable(Val& result, Context& context, Object thisObject,
                              unsigned short flag) {
  if (context.hasException()) context.popException();
  const bool ok = execute(result, context, Object(thisObject), flag);
  if (context.hasException()) throwException(context.popException());
  if (ok) return true;
  throwInternalException();
}

// ---- values ----

Val::Val(MVContext c) : m_Value(must(tMVValCreate<ValOp>(c, LSBool(0)))) {
  // The destructor does not run for an object whose constructor throws, so the value just created
  // has to be destroyed here.
  try {
    tMVValSetUndefined<ValOp>(m_Value);
  } catch (...) {
    quietValDestroy(m_Value);
    throw;
  }
}
// Takes a copy; the caller keeps its own handle and must still dispose of it.
Val::Val(MVVal v) : m_Value(iDuplicateMVVal(v)) {}
// An empty Val has no engine value to duplicate, so its copy is empty as well. The exception of
// last resort is such a Val.
Val::Val(Val const& v) : m_Value(v.m_Value ? iDuplicateMVVal(v.m_Value) : nullptr) {}
// The property is read once, now. Later changes to the property do not show in this Val.
Val::Val(Proxy const& p) : m_Value(nullptr) {
  Val read = p.read();
  Swap(read);
}
Val::Val(unsigned short b, Context const& c)
    : m_Value(must(tMVValCreateBoolean<ValOp>(c.get(), LSBool(0), LSBool(b)))) {}
Val::Val(bool b, Context const& c)
    : m_Value(must(tMVValCreateBoolean<ValOp>(c.get(), LSBool(0), LSBool(b ? 1 : 0)))) {}
// 64-bit: a long beyond 32 bits keeps its value as a double instead of being cut.
Val::Val(long n, Context const& c)
    : m_Value(must(n >= INT32_MIN && n <= INT32_MAX
                       ? tMVValCreateInt32<ValOp>(c.get(), LSBool(0), static_cast<int32_t>(n))
                       : tMVValCreateDouble<ValOp>(c.get(), LSBool(0), static_cast<double>(n)))) {}
Val::Val(int n, Context const& c)
    : m_Value(must(tMVValCreateInt32<ValOp>(c.get(), LSBool(0), static_cast<int32_t>(n)))) {}
// 4294967295 is still stored as an unsigned 32-bit number; 4294967296 becomes a double. Beyond
// 2^53 a double may no longer hold each whole number exactly.
Val::Val(unsigned long n, Context const& c)
    : m_Value(must(n <= UINT32_MAX
                       ? tMVValCreateUns32<ValOp>(c.get(), LSBool(0), static_cast<uint32_t>(n))
                       : tMVValCreateDouble<ValOp>(c.get(), LSBool(0), static_cast<double>(n)))) {}
Val::Val(double d, Context const& c)
    : m_Value(must(tMVValCreateDouble<ValOp>(c.get(), LSBool(0), d))) {}
// A null pointer gives an empty string value rather than reaching the engine.
Val::Val(char const* s, Context const& c)
    : m_Value(must(tMVValCreateString<ValOp>(c.get(), LSBool(0), s ? s : ""))) {}
// No length is passed on, so the text ends at the first zero byte in s.
Val::Val(std::string const& s, Context const& c)
    : m_Value(must(tMVValCreateString<ValOp>(c.get(), LSBool(0), s.c_str()))) {}
Val::Val(LSText t, Context const& c)
    : m_Value(must(tMVValCreateText<ValOp>(c.get(), LSBool(0), t))) {}
// The value must belong to the object's own context, which is looked up here because the caller
// supplies none.
Val::Val(MVObject o) : m_Value(nullptr) {
  Context c(o);
  m_Value = must(tMVValCreateObject<ValOp>(c.get(), LSBool(0), o));
}
Val::Val(Object const& o)
    : m_Value(must(tMVValCreateObject<ValOp>(o.context().get(), LSBool(0), o.get()))) {}

Val::~Val() {
  if (m_Value) quietValDestroy(m_Value);
  m_Value = nullptr;
}

Val::operator MVValType() const {
  return tMVValGetType<ValOp>(m_Value);
}
Val::operator unsigned short() const {
  return tMVValGetBool<ValOp>(m_Value);
}
Val::operator bool() const {
  return tMVValGetBool<ValOp>(m_Value) != 0;
}
Val::operator long() const {
  return tMVValGetInt32<ValOp>(m_Value);
}
Val::operator unsigned long() const {
  return tMVValGetUns32<ValOp>(m_Value);
}
Val::operator double() const {
  return tMVValGetDouble<ValOp>(m_Value);
}
// The engine returns a block that has to be given back. The Buffer does this on leaving, after the
// characters are copied, and also if the copy throws. A null block gives an empty string.
Val::operator std::string() const {
  Context c(m_Value);
  Context::Buffer b = c.newBuffer(tMVValGetString<ValOp>(m_Value, LSBool(0)));
  return b.data() ? std::string(b.data()) : std::string();
}
Val::operator CLS::SmartPtr<LSText, ValOp>() const {
  return CLS::SmartPtr<LSText, ValOp>(tMVValGetText<ValOp>(m_Value), true, true);
}
// Ownership of the engine block moves to the returned Buffer, so the data is valid only as long as
// that Buffer lives.
Context::Buffer Val::getUCBuffer() const {
  Context c(m_Value);
  return c.newBuffer(tMVValGetUCString<ValOp>(m_Value, LSBool(0)));
}

// This and the following simple assignments overwrite the engine value that m_Value already refers
// to, so code holding the same handle sees the change. Assigning another Val, an MVVal or a Proxy
// puts a different handle in place instead.
Val& Val::operator=(unsigned short b) {
  tMVValSetBoolean<ValOp>(m_Value, LSBool(b));
  return *this;
}
Val& Val::operator=(bool b) {
  tMVValSetBoolean<ValOp>(m_Value, LSBool(b ? 1 : 0));
  return *this;
}
Val& Val::operator=(long n) {
  // 2147483647 stays a 32-bit integer, while 2147483648 would not fit and is stored as a double.
  if (n >= INT32_MIN && n <= INT32_MAX)
    tMVValSetInt32<ValOp>(m_Value, static_cast<int32_t>(n));
  else
    tMVValSetDouble<ValOp>(m_Value, static_cast<double>(n));
  return *this;
}
Val& Val::operator=(unsigned long n) {
  if (n <= UINT32_MAX)
    tMVValSetUns32<ValOp>(m_Value, static_cast<uint32_t>(n));
  else
    tMVValSetDouble<ValOp>(m_Value, static_cast<double>(n));
  return *this;
}
Val& Val::operator=(double d) {
  tMVValSetDouble<ValOp>(m_Value, d);
  return *this;
}
Val& Val::operator=(char const* s) {
  tMVValSetString<ValOp>(m_Value, s ? s : "");
  return *this;
}
Val& Val::operator=(std::string const& s) {
  tMVValSetString<ValOp>(m_Value, s.c_str());
  return *this;
}
Val& Val::operator=(LSText t) {
  tMVValSetText<ValOp>(m_Value, t);
  return *this;
}
Val& Val::operator=(MVObject o) {
  tMVValSetObject<ValOp>(m_Value, o);
  return *this;
}
// A failure is dropped, so the caller is not told when the value could not be set.
void Val::setUndefined() noexcept {
  try {
    tMVValSetUndefined<ValOp>(m_Value);
  } catch (...) {
  }
}
void Val::setNull() noexcept {
  try {
    tMVValSetNull<ValOp>(m_Value);
  } catch (...) {
  }
}

Val& Val::operator=(MVVal v) {
  // The same handle needs no copy. Otherwise the copy is made before the swap, so a failure leaves
  // this Val as it was; the old handle is destroyed along with the local.
  if (v == m_Value) return *this;
  Val copy(v);
  Swap(copy);
  return *this;
}
Val& Val::operator=(Val const& o) {
  return *this = o.m_Value;
}
Val& Val::operator=(Proxy const& p) {
  // Reading comes first because it can throw; the old value is then still in place.
  Val read = p.read();
  Swap(read);
  return *this;
}

namespace {
// Shared by the subscript operators of Val. The value must hold an object. The reference obtained
// from it passes to the Proxy, which releases it in its destructor, so the Proxy can outlive the
// Val it came from.
template <class K> Proxy proxyOf(Val const& v, K key) {
  MVObject o = iGetMVObjectFromVal(v);
  try {
    Context c(o);
    return Proxy(o, key, c);
  } catch (...) {
    quietObjectDestroy(o);
    throw;
  }
}
} // namespace

Proxy Val::operator[](char const* key) const {
  return proxyOf(*this, key);
}
Proxy Val::operator[](LSText key) const {
  return proxyOf(*this, key);
}
Proxy Val::operator[](long index) const {
  return proxyOf(*this, index);
}
Proxy Val::operator[](int index) const {
  return proxyOf(*this, static_cast<long>(index));
}
Proxy Val::operator[](Val const& key) const {
  return proxyOf(*this, key.get());
}

bool Val::isArray() const {
  // Tested first because iGetMVObjectFromVal throws when there is no object, whereas numbers,
  // strings and undefined should simply answer false.
  if (tMVValGetType<ValOp>(m_Value) != MVValObject) return false;
  ObjHold o{iGetMVObjectFromVal(*this)};
  return tMVObjectIsArrayObject<ValOp>(o.o) != 0;
}

// Only arrays have a length here: a plain object with three properties gives 0.
long Val::len() const {
  if (!isArray()) return 0;
  ObjHold o{iGetMVObjectFromVal(*this)};
  return tMVObjectGetLen<ValOp>(o.o);
}

// Collects property names for const_iterator; names points to its vector. The value argument is
// ignored, since getPair reads the element when it is asked for. The name goes through a temporary
// Val to become an LSText, and 0 is returned if it could not be stored.
LSBool MVObjectEnumCB(MVObject o, char* name, MVVal, void* names) {
  // Called by the engine: nothing may escape.
  try {
    auto* list = static_cast<std::vector<CLS::SmartPtr<LSText, ValOp>>*>(names);
    Context c(o);
    Val s(static_cast<char const*>(name), c);
    list->push_back(static_cast<CLS::SmartPtr<LSText, ValOp>>(s));
    return 1;
  } catch (...) {
    return 0;
  }
}

// Position -1 stands for the end and is replaced by the real count: for an array of three elements
// it becomes 3. For other objects the names are gathered now, separately for each iterator. Only
// the address of v is kept, so the Val must outlive the iterator.
Val::const_iterator::const_iterator(Val const& v, long position) noexcept
    : m_Value(&v), m_Position(static_cast<int32_t>(position)) {
  try {
    if (v.isArray()) {
      if (m_Position == -1) m_Position = static_cast<int32_t>(v.len());
      return;
    }
    if (tMVValGetType<ValOp>(v.get()) != MVValObject) return;
    ObjHold o{iGetMVObjectFromVal(v)};
    MVObject obj = o.o;
    void* names = &m_Names;
    // Only plain handles are used inside this block. A raise ends the enumeration but does not
    // leave the constructor, and the names gathered so far remain.
    MI_DURING
    MV_ObjectEnum(obj, MVObjectEnumCB, names);
    MI_HANDLER
    MI_END_HANDLER
    if (m_Position == -1) m_Position = static_cast<int32_t>(m_Names.size());
  } catch (...) {
  }
}

// Arrays yield the index as key, other objects the property name. The element is read at the time
// of the call, so it shows the present value rather than the one from when the iterator was made.
std::pair<Val, Val> Val::const_iterator::getPair() const {
  Context c(m_Value->get());
  if (m_Value->isArray()) {
    Val key(static_cast<long>(m_Position), c);
    Val element = (*m_Value)[static_cast<long>(m_Position)];
    return std::pair<Val, Val>(key, element);
  }
  // With two names, positions 0 and 1 are valid and 2 throws. Array positions are not checked here
  // but go to the engine as they are.
  if (m_Position < 0 || static_cast<std::size_t>(m_Position) >= m_Names.size())
    throwInternalException();
  LSText name = m_Names[static_cast<std::size_t>(m_Position)].get();
  Val key(name, c);
  Val element = (*m_Value)[name];
  return std::pair<Val, Val>(key, element);
}

Val Val::const_iterator::operator*() const {
  return getPair().second;
}

ValRef& ValRef::operator=(Proxy const& p) {
  Val read = p.read();
  return *this = read.get();
}

// Copies the content into the engine value already held instead of swapping handles as Val does,
// so the other holders of that value see the result. Each type needs its own getter and setter.
ValRef& ValRef::operator=(MVVal src) {
  if (src == m_Value) return *this;
  switch (tMVValGetType<ValOp>(src)) {
  case MVValBoolean:
    tMVValSetBoolean<ValOp>(m_Value, tMVValGetBool<ValOp>(src));
    break;
  case MVValNumber:
    // Numbers are all carried as doubles; an integer 7 arrives as 7.0, and every 32-bit integer
    // fits exactly.
    tMVValSetDouble<ValOp>(m_Value, tMVValGetDouble<ValOp>(src));
    break;
  case MVValObject: {
    // The getter hands out a reference of its own, which the holder releases once the target has
    // been set.
    ObjHold o{tMVValGetObject<ValOp>(src, LSBool(0))};
    tMVValSetObject<ValOp>(m_Value, o.o);
    break;
  }
  case MVValString: {
    Context c(src);
    // The braces of this case end the Buffer's life only after the setter has used its characters.
    Context::Buffer b = c.newBuffer(tMVValGetString<ValOp>(src, LSBool(0)));
    tMVValSetString<ValOp>(m_Value, static_cast<const char*>(b.data() ? b.data() : ""));
    break;
  }
  case MVValUndefined:
    tMVValSetUndefined<ValOp>(m_Value);
    break;
  case MVValNull:
    tMVValSetNull<ValOp>(m_Value);
    break;
  case MVValText: {
    CLS::SmartPtr<LSText, ValOp> t(tMVValGetText<ValOp>(src), true, true);
    tMVValSetText<ValOp>(m_Value, t.get());
    break;
  }
  // A type not listed above leaves the target unchanged.
  default:
    break;
  }
  return *this;
}

// ---- objects ----

Object::Object() : m_Context() {}
Object::Object(char const* className, Context const& c)
    : m_Context(c), m_Object(iNewMVObject(className, nullptr, nullptr, c.get(), 0)) {}
Object::Object(char const* className, MVObject prototype, MVObject other, Context const& c)
    : m_Context(c), m_Object(iNewMVObject(className, prototype, other, c.get(), 0)) {}
// The tag selects a constructor that fills in the context only, for ObjectRef to set the object by
// its own ownership rules.
Object::Object(Context const& c, Int2Type<8> const&) : m_Context(c) {}
// The reference returned by iGetMVObjectFromVal is kept as it is; acquiring another would leave
// one that nobody releases.
Object::Object(Val const& v) : m_Context(v.get()), m_Object(iGetMVObjectFromVal(v)) {}
Object::Object(Proxy const& p) : m_Context(p.context()) {
  Val read = p.read();
  m_Object = iGetMVObjectFromVal(read);
}
Object::Object(Object const& o)
    : m_Context(o.m_Context), m_Object(iDuplicateMVObject(o.m_Object)) {}
// The caller keeps its own reference, so a further one is acquired to balance the release in the
// destructor.
Object::Object(MVObject o) : m_Context(o), m_Object(iDuplicateMVObject(o)) {}
Object::Object(MVVal v) : m_Context(v), m_Object(tMVValGetObject<ValOp>(v, LSBool(0))) {
  if (!m_Object) throwInternalException();
}

Object::~Object() {
  if (m_Object) quietObjectDestroy(m_Object);
  m_Object = nullptr;
}

Object& Object::operator=(MVObject o) {
  // The new object is acquired before the old one is released, so assigning the object already
  // held does not drop its last reference in between.
  Object tmp(o);
  Swap(tmp);
  return *this;
}

namespace {
// The counterpart of proxyOf for Object. The Proxy releases a reference when it goes, so it is
// given one of its own and self keeps the one it has. An Object without an engine object throws,
// as iDuplicateMVObject would let the null through.
template <class K> Proxy proxyOn(Object const& self, K key) {
  if (!self.get()) throwInternalException();
  MVObject o = iDuplicateMVObject(self.get());
  try {
    return Proxy(o, key, self.context());
  } catch (...) {
    quietObjectDestroy(o);
    throw;
  }
}
} // namespace

Proxy Object::operator[](char const* key) const {
  return proxyOn(*this, key);
}
Proxy Object::operator[](long index) const {
  return proxyOn(*this, index);
}
Proxy Object::operator[](int index) const {
  return proxyOn(*this, static_cast<long>(index));
}
Proxy Object::operator[](Val const& key) const {
  return proxyOn(*this, key.get());
}

void Object::setPreciseCallProc(char const* name, MVCallProc proc) {
  tMVObjectSetPreciseCallProc<ValOp>(m_Object, name, proc);
}
void Object::setDestructProc(MVCallProc proc) {
  tMVObjectSetDestructProc<ValOp>(m_Object, proc);
}
MVCallProc Object::getDestructProc() const {
  return tMVObjectGetDestructProc<ValOp>(m_Object);
}
void Object::setPreciseGetProc(char const* name, MVGetSetProc proc) {
  tMVObjectSetPreciseGetProc<ValOp>(m_Object, name, proc);
}
void Object::setPreciseSetProc(char const* name, MVGetSetProc proc) {
  tMVObjectSetPreciseSetProc<ValOp>(m_Object, name, proc);
}
void Object::setGenericGetProc(MVGetSetProc proc) {
  tMVObjectSetGetProc<ValOp>(m_Object, proc);
}
void Object::setGenericSetProc(MVGetSetProc proc) {
  tMVObjectSetSetProc<ValOp>(m_Object, proc);
}
MVGetSetProc Object::getGenericSetProc() const {
  return tMVObjectGetSetProc<ValOp>(m_Object);
}
// Passes the bare pointer; this wrapper does not take ownership of data.
void Object::setPrivateData(char const* key, void* data) {
  tMVObjectSetPrivateData<ValOp>(m_Object, key, data);
}
void* Object::getPrivateData(char const* key) const {
  return tMVObjectGetPrivateData<ValOp>(m_Object, key);
}
void Object::DeleteProperty(char const* name) {
  tMVObjectDeleteProp<ValOp>(m_Object, name);
}
bool Object::isDead() const {
  return tMVObjectIsDead<ValOp>(m_Object) != 0;
}

// Failure and a missing class name both give an empty string, so the two cannot be told apart.
std::string Object::name() const noexcept {
  try {
    const char* n = tMVObjectGetClassName<ValOp>(m_Object);
    return n ? std::string(n) : std::string();
  } catch (...) {
    return std::string();
  }
}
bool Object::isNamed(char const* n) const noexcept {
  if (!n) return false;
  try {
    const char* c = tMVObjectGetClassName<ValOp>(m_Object);
    return c && miStrcmp(c, n) == 0;
  } catch (...) {
    return false;
  }
}
// Failures count as length 0 here, whereas Val::len lets them reach the caller as exceptions.
long Object::len() const noexcept {
  try {
    return tMVObjectGetLen<ValOp>(m_Object);
  } catch (...) {
    return 0;
  }
}
bool Object::isArray() const noexcept {
  try {
    return tMVObjectIsArrayObject<ValOp>(m_Object) != 0;
  } catch (...) {
    return false;
  }
}

void Object::setReadOnly(char const* name, unsigned short on) {
  // The engine takes the property name as a script value, so the text is wrapped in a temporary
  // one for the call.
  Val n(name, m_Context);
  tMVObjectSetPropertyReadOnly<ValOp>(m_Object, n.get(), LSBool(on));
}
unsigned short Object::isReadOnly(char const* name) const {
  Val n(name, m_Context);
  // Starts at 0 so that the answer is defined even if the engine leaves the flag untouched.
  uint16_t flag = 0;
  tMVObjectGetPropertyReadOnly<ValOp>(m_Object, n.get(), &flag);
  return flag;
}
void Object::setPermanent(char const* name, unsigned short on) {
  Val n(name, m_Context);
  tMVObjectSetPropertyPermanent<ValOp>(m_Object, n.get(), LSBool(on));
}
void Object::setEnumerable(char const* name, unsigned short on) {
  Val n(name, m_Context);
  tMVObjectSetPropertyEnumerable<ValOp>(m_Object, n.get(), LSBool(on));
}

// Borrows the object without acquiring a reference, so o or another owner must keep it alive while
// this view is in use.
ObjectRef::ObjectRef(Object const& o) : Object(o.context(), Int2Type<8>()) {
  m_Object = o.get();
}
ObjectRef::ObjectRef(MVObject o) : Object(Context(o), Int2Type<8>()) {
  m_Object = o;
}
ObjectRef::ObjectRef(Proxy const& p) : Object(p.context(), Int2Type<8>()) {
  Val read = p.read();
  // A null object is kept as null here, where the Object constructor taking a Proxy would throw.
  m_Object = tMVValGetObject<ValOp>(read.get(), LSBool(0));
  m_Owns = true; // the property may let go of the object while this view lives
}
ObjectRef::~ObjectRef() {
  // This runs before the base destructor, which releases any non-null m_Object. Clearing a
  // borrowed pointer keeps the base from releasing a reference this view does not own.
  if (!m_Owns) m_Object = nullptr;
}

// ---- property proxies ----

Proxy::Proxy(MVObject o, char const* key, Context const& c) try
    : m_Context(c), m_Object(o), m_Key(key, c) {
} catch (...) {
  // The constructor takes over the caller's reference, and no destructor runs for a Proxy that was
  // not completed, so the release happens here. The parameter is used because the members can no
  // longer be touched. Reaching the end of this handler rethrows the exception.
  if (o) quietObjectDestroy(o);
}
Proxy::Proxy(MVObject o, LSText key, Context const& c) try
    : m_Context(c), m_Object(o), m_Key(key, c) {
} catch (...) {
  if (o) quietObjectDestroy(o);
}
Proxy::Proxy(MVObject o, long index, Context const& c) try
    : m_Context(c), m_Object(o), m_Key(index, c) {
} catch (...) {
  if (o) quietObjectDestroy(o);
}
// m_Key becomes a copy of key, so the caller's handle may be destroyed while the Proxy lives.
Proxy::Proxy(MVObject o, MVVal key, Context const& c) try : m_Context(c), m_Object(o), m_Key(key) {
} catch (...) {
  if (o) quietObjectDestroy(o);
}
// Both proxies release the object when they go, so the copy needs a reference of its own.
Proxy::Proxy(Proxy const& p)
    : m_Context(p.m_Context), m_Object(iDuplicateMVObject(p.m_Object)), m_Key(p.m_Key) {}

Proxy::~Proxy() {
  if (m_Object) quietObjectDestroy(m_Object);
}

Proxy::operator Val() const {
  return read();
}

// Fetches the property on every call; nothing is cached. A get that the engine reports as failed
// throws the internal exception, and a successful one still throws if a script error was reported
// meanwhile.
Val Proxy::read() const {
  Val result(m_Context.get());
  if (m_Context.hasException()) m_Context.popException(); // a stale one is dropped
  const LSBool ok = tMVObjectGet<ValOp>(m_Object, m_Key.get(), result.get());
  if (!ok) throwInternalException();
  if (m_Context.hasException()) throwException(m_Context.popException());
  return result;
}

Proxy const& Proxy::operator=(Val const& v) const {
  if (m_Context.hasException()) m_Context.popException();
  const LSBool ok = tMVObjectSet<ValOp>(m_Object, m_Key.get(), v.get());
  // The pending exception is looked at before the result, so the caller gets the script's own
  // error when there is one and the general internal one otherwise.
  if (m_Context.hasException()) throwException(m_Context.popException());
  if (!ok) throwInternalException();
  return *this;
}

// A property that exists but holds undefined counts as unknown, while one holding null counts as
// known.
bool Proxy::Known() const {
  Val v(m_Context.get());
  const LSBool ok = tMVObjectGet<ValOp>(m_Object, m_Key.get(), v.get());
  return ok && static_cast<MVValType>(v) != MVValUndefined;
}

Proxy::operator Object() const {
  Val got = read();
  return Object(got);
}

// Resolves one step of a path: for a[b][c] it reads a[b] now, which must be an object, and returns
// a Proxy for c on it that is still unread.
Proxy Proxy::chain(Val const& key) const {
  Val got = read();
  MVObject o = iGetMVObjectFromVal(got);
  try {
    return Proxy(o, key.get(), m_Context);
  } catch (...) {
    quietObjectDestroy(o);
    throw;
  }
}

Proxy Proxy::operator[](char const* key) const {
  Val got = read();
  MVObject o = iGetMVObjectFromVal(got);
  // The new reference goes straight to the constructor, which takes charge of it even when it
  // fails.
  return Proxy(o, key, m_Context);
}
Proxy Proxy::operator[](long index) const {
  Val got = read();
  MVObject o = iGetMVObjectFromVal(got);
  return Proxy(o, index, m_Context);
}
Proxy Proxy::operator[](int index) const {
  return (*this)[static_cast<long>(index)];
}
Proxy Proxy::operator[](Val const& key) const {
  return chain(key);
}

Val Proxy::call(MVVal* args, unsigned long count, StackHandling s, unsigned short flag) const {
  // Kept in a local because the call uses its characters through c_str() until it returns.
  const std::string name = static_cast<std::string>(m_Key);
  return jMVObjectCall(m_Context, m_Object, name.c_str(), args, count, s, flag);
}

Val Proxy::operator()(StackHandling s) const {
  return call(nullptr, 0, s, 0);
}
// With a non-zero flag, a is not a single argument but an object that already holds the argument
// list. The array borrows the handles; the by-value parameters keep them alive until the call is
// over.
Val Proxy::operator()(Val a, StackHandling s, unsigned short flag) const {
  MVVal v[] = {a.get()};
  return call(v, 1, s, flag);
}
Val Proxy::operator()(Val a1, Val a2, StackHandling s) const {
  MVVal v[] = {a1.get(), a2.get()};
  return call(v, 2, s, 0);
}
Val Proxy::operator()(Val a1, Val a2, Val a3, StackHandling s) const {
  MVVal v[] = {a1.get(), a2.get(), a3.get()};
  return call(v, 3, s, 0);
}
Val Proxy::operator()(Val a1, Val a2, Val a3, Val a4, StackHandling s) const {
  MVVal v[] = {a1.get(), a2.get(), a3.get(), a4.get()};
  return call(v, 4, s, 0);
}
Val Proxy::operator()(Val a1, Val a2, Val a3, Val a4, Val a5, StackHandling s) const {
  MVVal v[] = {a1.get(), a2.get(), a3.get(), a4.get(), a5.get()};
  return call(v, 5, s, 0);
}
Val Proxy::operator()(Val a1, Val a2, Val a3, Val a4, Val a5, Val a6, StackHandling s) const {
  MVVal v[] = {a1.get(), a2.get(), a3.get(), a4.get(), a5.get(), a6.get()};
  return call(v, 6, s, 0);
}
Val Proxy::operator()(Val a1, Val a2, Val a3, Val a4, Val a5, Val a6, Val a7,
                      StackHandling s) const {
  MVVal v[] = {a1.get(), a2.get(), a3.get(), a4.get(), a5.get(), a6.get(), a7.get()};
  return call(v, 7, s, 0);
}
Val Proxy::operator()(Val a1, Val a2, Val a3, Val a4, Val a5, Val a6, Val a7, Val a8,
                      StackHandling s) const {
  MVVal v[] = {a1.get(), a2.get(), a3.get(), a4.get(), a5.get(), a6.get(), a7.get(), a8.get()};
  return call(v, 8, s, 0);
}
Val Proxy::operator()(Val a1, Val a2, Val a3, Val a4, Val a5, Val a6, Val a7, Val a8, Val a9,
                      StackHandling s) const {
  MVVal v[] = {a1.get(), a2.get(), a3.get(), a4.get(), a5.get(),
               a6.get(), a7.get(), a8.get(), a9.get()};
  return call(v, 9, s, 0);
}
Val Proxy::operator()(Val a1, Val a2, Val a3, Val a4, Val a5, Val a6, Val a7, Val a8, Val a9,
                      Val a10, StackHandling s) const {
  MVVal v[] = {a1.get(), a2.get(), a3.get(), a4.get(), a5.get(),
               a6.get(), a7.get(), a8.get(), a9.get(), a10.get()};
  return call(v, 10, s, 0);
}

// Calls the named method on o, and for kEventCall enters the context and begins an event around
// the call. Returns the method's result or throws; o remains the caller's.
Val jMVObjectCall(Context const& c, MVObject o, char const* name, MVVal* args, unsigned long count,
                  StackHandling s, unsigned short flag) {
  Val result(c.get());
  if (c.hasException()) c.popException(); // a stale one is dropped
  MVObject argObj = nullptr;
  if (count) {
    // With flag set, the object in args[0] is passed as the whole list and count matters only for
    // being non-zero. Otherwise two values become an array object of two elements. With count 0
    // there is no argument object at all.
    argObj = flag ? tMVValGetObject<ValOp>(args[0], LSBool(0))
                  : tMVObjectCreateArrayFromMVVals<ValOp>(c.get(), args,
                                                          static_cast<int32_t>(count), LSBool(0));
    if (!argObj) throwInternalException();
  }
  MVContext cx = c.get();
  MVVal rv = result.get();
  // Volatile because these are changed inside the protected block and read after a raise has
  // jumped out of it; without that, their values could be lost.
  volatile uint16_t raised = 0;
  volatile LSBool ok = 0;
  // The bracket and the event are closed exactly as far as they were opened, on both paths.
  volatile bool entered = false, begun = false;
  MVObject volatile args_ = argObj;
  MI_DURING
  if (s == kEventCall) {
    MV_ContextEnter(cx);
    // Set right after the step it records. If MV_EventBegin raises, entered is true and begun
    // false, so the context is left but no event is ended.
    entered = true;
    MVObject event = MV_EventGetHolder(cx, 0);
    LSCab cab = static_cast<LSCab>(MV_ObjectGetPrivateData(event, "Event"));
    // The event's attributes are filled in before the event begins, and skipped when it carries no
    // cab.
    if (cab) {
      LSExtra_CabPutAtom(cab, "asType", Core_Atom("External"));
      LSExtra_CabPutAtom(cab, "asName", Core_Atom("Exec"));
    }
    MV_EventBegin(event);
    begun = true;
  }
  ok = MV_ObjectCall(o, name, args_, rv);
  MI_HANDLER
  raised = CLSWrapDetail::raisedFlag(MI_ERRORCODE);
  MI_END_HANDLER
  if (raised) {
    // The argument object is released first and quietly, then the event is ended and the context
    // left, in reverse order of opening. Each step has its own try, so one failure does not
    // prevent the next.
    if (args_) quietObjectDestroy(args_);
    try {
      if (begun) CLSWrapDetail::hostCall<ValOp>(MV_EventEnd);
    } catch (...) {
    }
    try {
      if (entered) CLSWrapDetail::hostCall<ValOp>(MV_ContextLeave, cx);
    } catch (...) {
    }
    // The raised code is not passed on; callers see the same internal exception as for other
    // wrapper failures.
    throwInternalException();
  }
  // Each closing step is tried even when the one before failed; the first failure is thrown.
  bool failed = false;
  try {
    if (begun) CLSWrapDetail::hostCall<ValOp>(MV_EventEnd);
  } catch (...) {
    failed = true;
  }
  try {
    if (entered) CLSWrapDetail::hostCall<ValOp>(MV_ContextLeave, cx);
  } catch (...) {
    failed = true;
  }
  if (failed) {
    // The method itself has run by now, but its result is given up because the event or context
    // could not be closed.
    if (args_) quietObjectDestroy(args_);
    throwInternalException();
  }
  if (args_) tMVObjectDestroy<ValOp>(static_cast<MVObject>(args_));
  // An exception reported through the handler wins over the result, even when the call returned
  // success.
  if (c.hasException()) throwException(c.popException());
  if (ok) return result;
  // The call failed without a report to the handler, so the engine is asked directly for a pending
  // exception before the internal one is used.
  Val pending(c.get());
  if (tMVGetPendingException<ValOp>(c.get(), pending.get())) throwException(pending);
  throwInternalException();
}

} // namespace CMV
