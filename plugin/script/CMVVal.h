// The script classes over the host's script engine: contexts with their shared error capture,
// scripts, values, objects and property proxies. A host raise becomes a thrown CMV::Val (the
// internal exception, "InternalError" / "C++ wrappers failure."); a script error becomes the
// script's own exception, thrown as a CMV::Val.
//
// The classes may be used only while the script engine is present (MarveskInit answered true).
#ifndef PLUGIN_SCRIPT_CMVVAL_H
#define PLUGIN_SCRIPT_CMVVAL_H

#include "plugin/script/CLSWrap.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace CMV {

class Val;
class Object;
class Proxy;
class ExceptionHandler;

template <int N> struct Int2Type {};

// How a method call is made: 1 sets up an "External"/"Exec" event around it.
enum StackHandling { kPlainCall = 0, kEventCall = 1 };

// A handle on one engine context, sharing that context's exception handler.
class Context {
public:
  Context(); // the primary context
  explicit Context(MVContext c);
  explicit Context(MVObject o);
  explicit Context(MVVal v);
  Context(Context const& o);
  Context& operator=(Context o) {
    Swap(o);
    return *this;
  }
  ~Context();

  MVContext get() const { return m_Context; }
  void Swap(Context& o) {
    std::swap(m_Context, o.m_Context);
    std::swap(m_Handler, o.m_Handler);
  }
  Val globalObject() const;
  bool hasException() const;
  Val popException() const;

  // A block of engine memory, freed with the context's allocator when the buffer goes.
  class Buffer {
  public:
    Buffer(MVContext c, char* data) : m_Context(c), m_Data(data) {}
    Buffer(Buffer&& o) noexcept : m_Context(o.m_Context), m_Data(o.m_Data) { o.m_Data = nullptr; }
    Buffer(Buffer const&) = delete;
    Buffer& operator=(Buffer const&) = delete;
    ~Buffer();
    char* data() const { return m_Data; }

  private:
    MVContext m_Context;
    char* m_Data;
  };
  Buffer newBuffer(char* data) const { return Buffer(m_Context, data); }

  ExceptionHandler* handler() const { return m_Handler; } // tests

private:
  void init();
  MVContext m_Context = nullptr;
  ExceptionHandler* m_Handler = nullptr;
};

// One owned engine value; also the exception class of the script policy.
class Val : public CLSDummyBaseClass {
public:
  explicit Val(MVContext c);
  explicit Val(MVVal v);
  Val(Val const& v);
  Val(Val&& v) noexcept : m_Value(v.m_Value) { v.m_Value = nullptr; }
  Val(Proxy const& p);
  Val(unsigned short b, Context const& c);
  Val(bool b, Context const& c);
  Val(long n, Context const& c);
  Val(int n, Context const& c);
  Val(unsigned long n, Context const& c);
  Val(double d, Context const& c);
  Val(char const* s, Context const& c);
  Val(std::string const& s, Context const& c);
  Val(LSText t, Context const& c);
  explicit Val(MVObject o);
  Val(Object const& o);
  virtual ~Val();

  MVVal get() const { return m_Value; }

  operator MVValType() const;
  operator unsigned short() const;
  operator bool() const;
  operator long() const;
  operator unsigned long() const;
  operator double() const;
  operator std::string() const;
  operator CLS::SmartPtr<LSText, ValOp>() const;
  Context::Buffer getUCBuffer() const;

  Val& operator=(unsigned short b);
  Val& operator=(bool b);
  Val& operator=(long n);
  Val& operator=(int n) { return *this = static_cast<long>(n); }
  Val& operator=(unsigned long n);
  Val& operator=(double d);
  Val& operator=(char const* s);
  Val& operator=(std::string const& s);
  Val& operator=(LSText t);
  Val& operator=(MVObject o);
  void setUndefined() noexcept;
  void setNull() noexcept;

  Val& operator=(MVVal v);
  Val& operator=(Val const& o);
  Val& operator=(Proxy const& p);
  void Swap(Val& o) { std::swap(m_Value, o.m_Value); }

  Proxy operator[](char const* key) const;
  Proxy operator[](LSText key) const;
  Proxy operator[](long index) const;
  Proxy operator[](int index) const;
  Proxy operator[](Val const& key) const;

  bool isArray() const;
  long len() const;

  class const_iterator {
  public:
    const_iterator(Val const& v, long position) noexcept;
    std::pair<Val, Val> getPair() const;
    Val operator*() const;
    long position() const { return m_Position; }
    std::size_t names() const { return m_Names.size(); }

  private:
    friend LSBool MVObjectEnumCB(MVObject, char*, MVVal, void*);
    Val const* m_Value;
    int32_t m_Position;
    std::vector<CLS::SmartPtr<LSText, ValOp>> m_Names;
  };
  const_iterator begin() const { return const_iterator(*this, 0); }
  const_iterator end() const { return const_iterator(*this, -1); }

  struct Empty {};
  // The exception of last resort: no value (when even the engine could not make one).
  explicit Val(Empty) : m_Value(nullptr) {}

protected:
  struct View {};
  Val(MVVal v, View) : m_Value(v) {}
  MVVal m_Value;
};

LSBool MVObjectEnumCB(MVObject o, char* name, MVVal value, void* names);

// A view of a value: assigning writes into the viewed value.
class ValRef : public Val {
public:
  ValRef(Val const& v) : Val(v.get(), View{}) {}
  explicit ValRef(MVVal v) : Val(v, View{}) {}
  ValRef(ValRef const& v) : Val(v.get(), View{}) {}
  ~ValRef() override { m_Value = nullptr; }
  ValRef& operator=(Val const& o) { return *this = o.get(); }
  ValRef& operator=(ValRef const& o) { return *this = o.get(); }
  ValRef& operator=(Proxy const& p);
  ValRef& operator=(MVVal src);
};

// The exception handler shared by every Context of one engine context.
class ExceptionHandler {
public:
  ExceptionHandler(MVContext c);
  ~ExceptionHandler();
  void AddRef() { ++m_UseCount; }
  void ReleaseRef();
  Val pop();
  bool hasPending() const { return m_HasPending; }
  uint32_t useCount() const { return m_UseCount; }
  static LSBool errorHandler(MVContext c, int32_t, int32_t, char*, void* data);

private:
  uint32_t m_UseCount = 1;
  MVContext m_Context;
  Val m_Pending;
  bool m_HasPending = false;
};

ExceptionHandler* initErrorHandler(MVContext c);
std::map<MVContext, ExceptionHandler*>& GetMVMap();

// A compiled script.
class Script {
public:
  Script(MVContext c, char const* source, char const* s2, long n);
  Script(MVContext c, LSText source, char const* s2, long n);
  Script(Script const&) = delete;
  Script& operator=(Script const&) = delete;
  virtual ~Script();
  bool execute(Val& result, Context& context, Object thisObject, unsigned short flag) noexcept;
  bool execute_thowable(Val& result, Context& context, Object thisObject, unsigned short flag);

private:
  MVScript m_Script = nullptr;
};

// One owned object reference with its context.
class Object : public CLSDummyBaseClass {
public:
  Object();
  Object(char const* className, Context const& c);
  Object(char const* className, MVObject prototype, MVObject other, Context const& c);
  Object(Context const& c, Int2Type<8> const&);
  Object(Val const& v);
  Object(Proxy const& p);
  Object(Object const& o);
  explicit Object(MVObject o);
  explicit Object(MVVal v);
  virtual ~Object();

  MVObject get() const { return m_Object; }
  Context const& context() const { return m_Context; }
  void Swap(Object& o) {
    m_Context.Swap(o.m_Context);
    std::swap(m_Object, o.m_Object);
  }
  Object& operator=(Object o) { // the left-hand context stays
    std::swap(m_Object, o.m_Object);
    return *this;
  }
  Object& operator=(MVObject o);

  Proxy operator[](char const* key) const;
  Proxy operator[](long index) const;
  Proxy operator[](int index) const;
  Proxy operator[](Val const& key) const;

  void setPreciseCallProc(char const* name, MVCallProc proc);
  void setDestructProc(MVCallProc proc);
  MVCallProc getDestructProc() const;
  void setPreciseGetProc(char const* name, MVGetSetProc proc);
  void setPreciseSetProc(char const* name, MVGetSetProc proc);
  void setGenericGetProc(MVGetSetProc proc);
  void setGenericSetProc(MVGetSetProc proc);
  MVGetSetProc getGenericSetProc() const;
  void setPrivateData(char const* key, void* data);
  void* getPrivateData(char const* key) const;
  void DeleteProperty(char const* name);
  bool isDead() const;

  std::string name() const noexcept;
  bool isNamed(char const* n) const noexcept;
  long len() const noexcept;
  long arraySize() const noexcept { return len(); }
  bool isArray() const noexcept;

  void setReadOnly(char const* name, unsigned short on);
  unsigned short isReadOnly(char const* name) const;
  void setPermanent(char const* name, unsigned short on);
  void setEnumerable(char const* name, unsigned short on);

protected:
  Context m_Context;
  MVObject m_Object = nullptr;
};

// A view of an object: no reference of its own, except when made from a property, whose
// object it keeps a reference on (the property may change while the view lives).
class ObjectRef : public Object {
public:
  ObjectRef(Object const& o);
  explicit ObjectRef(MVObject o);
  ObjectRef(Proxy const& p);
  ~ObjectRef() override;

private:
  bool m_Owns = false;
};

// One property of an object, named by a key value.
class Proxy {
public:
  Proxy(MVObject o, char const* key, Context const& c);
  Proxy(MVObject o, LSText key, Context const& c);
  Proxy(MVObject o, long index, Context const& c);
  Proxy(MVObject o, MVVal key, Context const& c);
  Proxy(Proxy const& p);
  Proxy& operator=(Proxy const&) = delete;
  ~Proxy();

  operator Val() const;
  Val read() const; // the property's value (what the conversion answers)
  Proxy const& operator=(Val const& v) const;
  bool Known() const;
  operator Object() const;

  Proxy operator[](char const* key) const;
  Proxy operator[](char* key) const { return (*this)[static_cast<char const*>(key)]; }
  Proxy operator[](long index) const;
  Proxy operator[](int index) const;
  Proxy operator[](Val const& key) const;

  Val operator()(StackHandling s) const;
  Val operator()(Val a, StackHandling s, unsigned short flag) const;
  Val operator()(Val a1, Val a2, StackHandling s) const;
  Val operator()(Val a1, Val a2, Val a3, StackHandling s) const;
  Val operator()(Val a1, Val a2, Val a3, Val a4, StackHandling s) const;
  Val operator()(Val a1, Val a2, Val a3, Val a4, Val a5, StackHandling s) const;
  Val operator()(Val a1, Val a2, Val a3, Val a4, Val a5, Val a6, StackHandling s) const;
  Val operator()(Val a1, Val a2, Val a3, Val a4, Val a5, Val a6, Val a7, StackHandling s) const;
  Val operator()(Val a1, Val a2, Val a3, Val a4, Val a5, Val a6, Val a7, Val a8,
                 StackHandling s) const;
  Val operator()(Val a1, Val a2, Val a3, Val a4, Val a5, Val a6, Val a7, Val a8, Val a9,
                 StackHandling s) const;
  Val operator()(Val a1, Val a2, Val a3, Val a4, Val a5, Val a6, Val a7, Val a8, Val a9, Val a10,
                 StackHandling s) const;

  Context const& context() const { return m_Context; }

private:
  Val call(MVVal* args, unsigned long count, StackHandling s, unsigned short flag) const;
  Proxy chain(Val const& key) const;

  Context m_Context;
  MVObject m_Object;
  Val m_Key;
};

Val jMVObjectCall(Context const& c, MVObject o, char const* name, MVVal* args, unsigned long count,
                  StackHandling s, unsigned short flag);

// Helpers of the value and object classes.
MVVal iDuplicateMVVal(MVVal v);
MVObject iGetMVObjectFromVal(Val const& v);
MVObject iNewMVObject(char const* className, MVObject prototype, MVObject other, MVContext c,
                      unsigned short flag);
MVObject iDuplicateMVObject(MVObject o);

// Exceptions.
Val errorObject(MVObject obj, char const* a, char const* b, char const* c);
[[noreturn]] void throwException(Val const& v);
uint32_t GetLudovaneErrorCodeFromVal(Val const& v);

} // namespace CMV

#endif
