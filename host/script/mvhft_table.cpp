// The "MVHFT" table: each selector over the engine model of engine.h.
#include "engine.h"

#include "host/cabinet/cabinet.h"
#include "host/core/atoms.h"
#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/memory.h"
#include "host/core/thunk.h"
#include "host/text/encoding.h"
#include "host/text/text.h"

#include <mujs.h>

#include <cmath>
#include <cstring>

namespace host {
namespace script {
namespace {

Context& ctxOf(MVContext c) {
  return context(c);
}

// ---- methods made by ObjectSetPreciseCallProc ----

struct CallData {
  uintptr_t object;
  std::string name;
};

// MuJS calls this when the method's function object is collected, so the CallData lives as long as
// a script can still call the function, even after the property was deleted.
void finaliseCallData(js_State*, void* p) {
  delete static_cast<CallData*>(p);
}

// The C++ half of a method call from a script: everything with a destructor lives here, and
// nothing escapes. Answers true when "mv.ret" holds the result, false when "mv.throw" holds
// what to throw.
bool runMethod(js_State* J, CallData* d) noexcept {
  // Set once the object is resolved. The handlers at the end need a context to prepare an error
  // in, and a failed lookup leaves none.
  Context* cp = nullptr;
  try {
    auto& o = object(reinterpret_cast<MVObject>(d->object));
    cp = o.ctx;
    Context& c = *o.ctx;
    auto it = o.calls.find(d->name);
    // The function object can outlive its entry in calls: a script may keep it in a variable while
    // mvDeleteProp() erases the name. Such a call ends in a script error, not in a stale procedure
    // pointer.
    if (it == o.calls.end() || !o.alive) {
      prepareThrow(c, d->name + " is no longer a method of this object");
      return false;
    }
    // Copied out of the map because the procedure may itself delete or redefine the method, which
    // would change the entry the iterator points at.
    MVCallProc proc = it->second;
    // Engine-owned values that the procedure makes are freed when this call returns. The result
    // survives because it is a value of its own, copied to "mv.ret" before the scope closes.
    Scope scope(c);
    // In a MuJS C function index 0 is `this` and the arguments start at 1. A call with two
    // arguments has a top of 3, so argc is 2 and the loop below copies indices 1 and 2 to elements
    // 0 and 1.
    const int argc = js_gettop(J) - 1;
    ObjRec* args = nullptr;
    bool made = protect(c, [&](js_State* J) {
      js_newarray(J);
      for (int i = 0; i < argc; ++i) {
        js_copy(J, i + 1);
        js_setindex(J, -2, i);
      }
    });
    if (made) {
      // The array is still on the stack, since a protect() that succeeds leaves what its body
      // pushed. adoptAt() protects itself, so it runs between the two protect() calls and the pop
      // follows it.
      args = adoptAt(c, -1);
      protect(c, [](js_State* J) { js_pop(J, 1); });
    }
    // The object itself gets a reference for the call when it is the `this` of the call.
    ObjRec* self = nullptr;
    if (js_isobject(J, 0)) {
      self = adoptAt(c, 0);
      // adoptAt() has added a reference to whatever `this` was. When the method was borrowed for
      // another object, that reference is given back at once and the procedure still gets the
      // object the method was defined on.
      if (self && self->id != o.id) {
        release(*self);
        self = nullptr;
      }
    }
    // Not engine-owned, so no scope frees it and it is destroyed by hand below, after its content
    // has gone to "mv.ret".
    ValRec& result = newValue(c, false);
    LSBool ok = 0;
    std::string failure;
    // A raise is caught here rather than by the outer handler, so that the result, the argument
    // array and the `this` reference are released on this path too.
    try {
      ok = callProc(proc, o, d->name.c_str(), args, &result);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    bool answered = false;
    if (failure.empty() && ok) {
      // The result passes through the registry because the trampoline, which pushes it for the
      // script, may hold no C++ object. The copy can fail as well, and then the call counts as
      // failed.
      answered = protect(c, [&](js_State* J) {
        js_getregistry(J, result.key.c_str());
        js_setregistry(J, "mv.ret");
      });
    }
    // A procedure that raised throws its own message. One that answered 0 throws the exception it
    // left pending, for example through mvReportError(), and the "failed" text serves when there
    // is none.
    if (!answered) {
      if (!failure.empty())
        prepareThrow(c, failure);
      else
        throwPending(c, d->name + " failed");
    }
    destroyValue(result);
    if (args) release(*args);
    if (self) release(*self);
    return answered;
  } catch (const std::exception& e) {
    if (cp) prepareThrow(*cp, e.what());
  } catch (...) {
  }
  return false;
}

// The function MuJS calls for a method. js_throw leaves by a jump that runs no destructors, so
// this frame holds nothing that has one and leaves all such work to runMethod(), which has
// returned by then.
void methodTrampoline(js_State* J) {
  if (!runMethod(J, static_cast<CallData*>(js_currentfunctiondata(J)))) {
    js_getregistry(J, "mv.throw");
    js_throw(J);
  }
  js_getregistry(J, "mv.ret");
}

// Turns a key value into a UTF-8 property name. A text is converted directly; other content goes
// through the engine's string conversion, so the number 3 names the property "3". The string is
// declared outside the protected body, where a script error's jump cannot skip its destructor.
std::string keyName(ValRec& key) {
  if (key.text) return text::toUtf8(key.text);
  std::string name;
  if (!protect(*key.ctx, [&](js_State* J) {
        js_getregistry(J, key.key.c_str());
        name = js_tostring(J, -1);
        js_pop(J, 1);
      }))
    throw HostError(LSErrBadParameter, "a property key that cannot be read as a name");
  return name;
}

// Bytes in PDFDocEncoding, '?' for what it cannot write.
std::string toPdfDoc(const std::u16string& units) {
  std::string out;
  if (text::encode(units, LSEncodingPDFDoc, &out)) return out;
  out.clear();
  for (char16_t u : units) {
    std::string one;
    out += text::encode(std::u16string(1, u), LSEncodingPDFDoc, &one) ? one : std::string("?");
  }
  return out;
}

// The value's content as UTF-16. A text answers its own units; other content is converted as a
// script would do it, so undefined reads as "undefined" and an object's own toString may run, and
// may fail. The conversion works on a stack copy, so the stored value keeps its type.
std::u16string contentUnits(ValRec& v) {
  if (v.text) return text::get(v.text).units;
  std::string s;
  if (!protect(*v.ctx, [&](js_State* J) {
        js_getregistry(J, v.key.c_str());
        s = js_tostring(J, -1);
        js_pop(J, 1);
      }))
    throw HostError(LSErrGeneral, "the script value cannot be read as a string");
  return text::utf8ToUtf16(s);
}

// Copies the bytes to host memory for the library. With the flag set, the block is also noted
// under the innermost open scope's number, or 0 when no scope is open; without it, the engine
// keeps no note of the block.
char* giveBlock(ValRec& v, const std::string& bytes, LSBool flag) {
  char* b = hostBlock(bytes);
  Context& c = *v.ctx;
  if (flag) c.engineBlocks.emplace_back(c.scopes.empty() ? 0 : c.scopes.back(), b);
  return b;
}

// The common way to replace a value's content: push leaves one JavaScript value on the stack and
// storeTop() moves it into v. push may read v's old content, as mvParseArgs() does to turn an
// argument into a string, because the store comes after it.
template <class Push> void setContent(ValRec& v, Push&& push) {
  if (!protect(*v.ctx, [&](js_State* J) {
        push(J);
        storeTop(J, v);
      }))
    throw HostError(LSErrGeneral, "the script engine could not set a value");
  // An old text must go once the content has changed, since typeOf() and contentUnits() would
  // otherwise still go by it. It is dropped after the store succeeded, so a failed set leaves the
  // text in place.
  if (v.text) {
    text::destroy(v.text);
    v.text = nullptr;
  }
}

ValRec& created(MVContext ctx, LSBool flag) {
  return newValue(ctxOf(ctx), flag != 0);
}

// The innermost event decides: an external event begun inside an internal one makes this false
// until it ends. With no event under way it is false too.
bool internalEvent(Context& c) {
  return !c.events.empty() && c.events.back().type == atom("Internal");
}

// Pushes the engine's own method of that name for the object's built-in class, or undefined.
void pushBuiltinMethod(js_State* J, const char* cls, const char* name) {
  // The stack grows to the table, the class's entry and the method, and js_rot3pop2 then leaves
  // just the method. js_hasproperty pushes the value when it answers true and nothing when it
  // answers false, which is why the pop counts below differ.
  js_getregistry(J, "mv.builtins");
  js_getproperty(J, -1, cls);
  // The object test comes first because an unknown class reads as undefined, and js_hasproperty
  // raises a script error on undefined.
  if (js_isobject(J, -1) && js_hasproperty(J, -1, name)) {
    js_rot3pop2(J);
    return;
  }
  js_pop(J, 1);
  // Methods that all objects share are kept under "Object", so a class without an entry for the
  // name falls back to that one.
  js_getproperty(J, -1, "Object");
  if (js_hasproperty(J, -1, name)) {
    js_rot3pop2(J);
    return;
  }
  js_pop(J, 2);
  js_pushundefined(J);
}

// Pushes the elements of the argument array on the stack; answers their count.
int pushArguments(js_State* J, ObjRec* args) {
  if (!args) return 0;
  pushObject(J, *args);
  // A position counted from the bottom, because an index from the top would shift with each
  // element pushed.
  const int at = js_gettop(J) - 1;
  const int n = js_getlength(J, at);
  for (int i = 0; i < n; ++i)
    js_getindex(J, at, i);
  js_remove(J, at);
  return n;
}

// ---- selectors ----

MVContext mvContextGetPrimary() {
  return handle(primary());
}

// Answers the stored id and adds no reference, unlike mvValGetObject(), so the caller has none to
// give back.
MVObject mvContextGetGlobalObject(MVContext ctx) {
  Context& c = ctxOf(ctx);
  return reinterpret_cast<MVObject>(c.global);
}

void mvInsertReporter(MVContext ctx, MVErrorReporterProc proc, LSBool, void* client) {
  if (!proc) throw HostError(LSErrBadParameter, "an error reporter without a procedure");
  ctxOf(ctx).reporters.emplace_back(proc, client);
}

// Takes out the first entry in which both the procedure and its client match. A pair inserted
// twice has to be erased twice, and a pair that is not there is ignored.
void mvEraseReporter(MVContext ctx, MVErrorReporterProc proc, void* client) {
  auto& r = ctxOf(ctx).reporters;
  for (auto it = r.begin(); it != r.end(); ++it)
    if (it->first == proc && it->second == client) {
      r.erase(it);
      return;
    }
}

// One call to allocate, resize and free: a positive size goes to memRealloc, and size 0 frees the
// block and answers null. The library can hand back string blocks from mvValGetString() this way.
void* mvContextAlloc(MVContext ctx, void* block, int32_t size) {
  Context& c = ctxOf(ctx);
  // Checked before the cast to unsigned, where -1 would ask for 4294967295 bytes.
  if (size < 0) throw HostError(LSErrBadParameter, "a negative script memory size");
  if (size == 0) {
    // A block that the engine has noted must leave the list before its memory goes, or the list
    // would name memory that was already given back.
    for (auto it = c.engineBlocks.begin(); it != c.engineBlocks.end(); ++it)
      if (it->second == block) {
        c.engineBlocks.erase(it);
        break;
      }
    memFree(block);
    return nullptr;
  }
  void* b = memRealloc(block, static_cast<uint32_t>(size));
  if (!b) throw HostError(LSErrNoMemory, "no memory for the script engine");
  return b;
}

// Brackets nest, and the outermost one owns the scope. After Enter, Enter, Leave the depth is 1
// and engine-owned values made directly in the bracket still live; the second Leave brings it to 0
// and closes the scope.
void mvEnter(MVContext ctx) {
  Context& c = ctxOf(ctx);
  if (c.depth++ == 0) openScope(c);
}

void mvLeave(MVContext ctx) {
  Context& c = ctxOf(ctx);
  if (c.depth == 0)
    throw HostError(LSErrBadParameter, "a script context left more often than entered");
  if (--c.depth == 0) closeScope(c);
}

MVVal mvValCreate(MVContext ctx, LSBool flag) {
  return handle(created(ctx, flag));
}

// The creators for int32, uns32 and double all end here, because a JavaScript number is a double
// and holds any 32-bit integer exactly.
MVVal mvValCreateNumber(MVContext ctx, LSBool flag, double d) {
  ValRec& v = created(ctx, flag);
  setContent(v, [&](js_State* J) { js_pushnumber(J, d); });
  return handle(v);
}
MVVal mvValCreateInt32(MVContext ctx, LSBool flag, int32_t n) {
  return mvValCreateNumber(ctx, flag, n);
}
MVVal mvValCreateUns32(MVContext ctx, LSBool flag, uint32_t n) {
  return mvValCreateNumber(ctx, flag, n);
}
MVVal mvValCreateDouble(MVContext ctx, LSBool flag, double d) {
  return mvValCreateNumber(ctx, flag, d);
}
MVVal mvValCreateBoolean(MVContext ctx, LSBool flag, LSBool b) {
  ValRec& v = created(ctx, flag);
  setContent(v, [&](js_State* J) { js_pushboolean(J, b != 0); });
  return handle(v);
}

// The input is decoded before setContent() so that the UTF-8 string lives outside the protected
// body.
void mvValSetString(MVVal val, const char* s) {
  ValRec& v = value(val);
  const std::string utf8 = dualToUtf8(s);
  setContent(v, [&](js_State* J) { js_pushstring(J, utf8.c_str()); });
}

MVVal mvValCreateString(MVContext ctx, LSBool flag, const char* s) {
  ValRec& v = created(ctx, flag);
  mvValSetString(handle(v), s);
  return handle(v);
}

// A null handle stores JavaScript null, not undefined. Otherwise the value refers to the same
// JavaScript object, not to a copy of it.
void mvValSetObject(MVVal val, MVObject obj) {
  ValRec& v = value(val);
  if (!obj) {
    setContent(v, [](js_State* J) { js_pushnull(J); });
    return;
  }
  ObjRec& o = object(obj);
  // Done out here because pushObject() throws a C++ exception for an unreachable object, and it is
  // meant to run inside protect() after this test has passed.
  checkReachable(o);
  setContent(v, [&](js_State* J) { pushObject(J, o); });
}

MVVal mvValCreateObject(MVContext ctx, LSBool flag, MVObject obj) {
  ValRec& v = created(ctx, flag);
  mvValSetObject(handle(v), obj);
  return handle(v);
}

MVVal mvValCreateVal(MVContext ctx, LSBool flag, MVVal src) {
  // The source is resolved before the new value is made, so a bad source handle leaves no extra
  // value behind.
  ValRec& s = value(src);
  ValRec& v = created(ctx, flag);
  // A text value is copied as a text so that it keeps its type; copying the registry content would
  // make it a plain string. Other content is copied through the registry, and two values made from
  // an object share that object.
  if (s.text) {
    setText(v, s.text);
  } else {
    setContent(v, [&](js_State* J) { js_getregistry(J, s.key.c_str()); });
  }
  return handle(v);
}

void mvValDestroy(MVVal val) {
  destroyValue(value(val));
}

MVValType mvValGetType(MVVal val) {
  return typeOf(value(val));
}

// A conversion that raises gives NaN, as does content that is no number, for example undefined.
// The caller can tell the two apart by the pending exception.
double number(ValRec& v) {
  double d = 0;
  if (!protect(*v.ctx, [&](js_State* J) {
        js_getregistry(J, v.key.c_str());
        d = js_tonumber(J, -1);
        js_pop(J, 1);
      }))
    return NAN;
  return d;
}

// The value through one of the engine's conversions; 0 when the engine fails.
template <class T, class Convert> T convertedValue(MVVal val, Convert convert) {
  ValRec& v = value(val);
  T out = 0;
  protect(*v.ctx, [&](js_State* J) {
    js_getregistry(J, v.key.c_str());
    out = static_cast<T>(convert(J, -1));
    js_pop(J, 1);
  });
  return out;
}

int32_t mvValGetInt32(MVVal val) {
  return convertedValue<int32_t>(val, js_toint32);
}

uint32_t mvValGetUns32(MVVal val) {
  return convertedValue<uint32_t>(val, js_touint32);
}

LSBool mvValGetBool(MVVal val) {
  return convertedValue<int>(val, js_toboolean) ? 1 : 0;
}

double mvValGetDouble(MVVal val) {
  return number(value(val));
}

char* mvValGetString(MVVal val, LSBool flag) {
  ValRec& v = value(val);
  return giveBlock(v, toPdfDoc(contentUnits(v)), flag);
}

// The bytes start with the mark FE FF, followed by UTF-16BE: "A" gives FE FF 00 41. Zero bytes
// occur inside the string, so its length cannot be found by looking for a single zero byte.
char* mvValGetUCString(MVVal val, LSBool flag) {
  ValRec& v = value(val);
  return giveBlock(v, std::string("\xFE\xFF", 2) + text::toBigEndian(contentUnits(v)), flag);
}

// Answers the object in the value with one more reference, which the caller gives back through
// mvObjectDestroy(). A text, a number, a boolean, null and undefined have no object and answer
// null.
MVObject mvValGetObject(MVVal val, LSBool) {
  ValRec& v = value(val);
  if (v.text) return nullptr;
  Context& c = *v.ctx;
  bool isObject = false;
  protect(c, [&](js_State* J) {
    js_getregistry(J, v.key.c_str());
    // The String object is new for each call, so asking twice about the same string gives two
    // different objects. js_rot2pop1 removes the primitive string from beneath it.
    if (js_isstring(J, -1)) { // a string answers its String object
      js_newstring(J, js_tostring(J, -1));
      js_rot2pop1(J);
    }
    isObject = js_isobject(J, -1);
    // Something is left on the stack just when there is an object to adopt. The pop after
    // adoptAt() relies on that.
    if (!isObject) js_pop(J, 1);
  });
  if (!isObject) return nullptr;
  ObjRec* o = adoptAt(c, -1);
  protect(c, [](js_State* J) { js_pop(J, 1); });
  return o ? handle(*o) : nullptr;
}

void mvValSetInt32(MVVal val, int32_t n) {
  setContent(value(val), [&](js_State* J) { js_pushnumber(J, n); });
}
void mvValSetUns32(MVVal val, uint32_t n) {
  setContent(value(val), [&](js_State* J) { js_pushnumber(J, n); });
}
void mvValSetBoolean(MVVal val, LSBool b) {
  setContent(value(val), [&](js_State* J) { js_pushboolean(J, b != 0); });
}
void mvValSetDouble(MVVal val, double d) {
  setContent(value(val), [&](js_State* J) { js_pushnumber(J, d); });
}
void mvValSetUndefined(MVVal val) {
  setContent(value(val), [](js_State* J) { js_pushundefined(J); });
}
void mvValSetNull(MVVal val) {
  setContent(value(val), [](js_State* J) { js_pushnull(J); });
}

MVContext mvValGetContext(MVVal val) {
  return handle(*value(val).ctx);
}

MVObject mvObjectCreate(MVContext ctx, LSBool, const char* className, MVObject other) {
  // `other` serves as the prototype, as ObjectCreateWithProto's does.
  return handle(makeObject(ctxOf(ctx), className, other ? &object(other) : nullptr));
}

MVObject mvObjectCreateWithProto(MVContext ctx, LSBool, const char* className, MVObject proto) {
  return handle(makeObject(ctxOf(ctx), className, proto ? &object(proto) : nullptr));
}

// Gives up one reference; the JavaScript object lives on while a script or another reference still
// holds it.
void mvObjectDestroy(MVObject obj) {
  release(object(obj));
}

// Getter and setter procedures are reached through the engine's hooks, which the userdata of
// ObjectCreate carries. Arrays, document-independent built-ins and other plain objects are
// therefore refused.
ObjRec& engineMade(MVObject obj, const char* what) {
  ObjRec& o = object(obj);
  if (!o.engineMade)
    throw HostError(LSErrBadParameter, std::string(what) + " needs an object made by ObjectCreate");
  return o;
}

void mvSetGetProc(MVObject obj, MVGetSetProc proc) {
  engineMade(obj, "a property getter").genericGet = proc;
}
void mvSetSetProc(MVObject obj, MVGetSetProc proc) {
  engineMade(obj, "a property setter").genericSet = proc;
}
// A null procedure removes the getter for that name. The setter version below works the same way,
// while a method is removed through mvDeleteProp().
void mvSetPreciseGetProc(MVObject obj, const char* name, MVGetSetProc proc) {
  if (!name) throw HostError(LSErrBadParameter, "a property getter without a name");
  ObjRec& o = engineMade(obj, "a property getter");
  if (proc)
    o.getters[name] = proc;
  else
    o.getters.erase(name);
}
void mvSetPreciseSetProc(MVObject obj, const char* name, MVGetSetProc proc) {
  if (!name) throw HostError(LSErrBadParameter, "a property setter without a name");
  ObjRec& o = engineMade(obj, "a property setter");
  if (proc)
    o.setters[name] = proc;
  else
    o.setters.erase(name);
}

void mvSetPreciseCallProc(MVObject obj, const char* name, MVCallProc proc) {
  if (!name || !proc) throw HostError(LSErrBadParameter, "a method without a name or procedure");
  defineMethod(object(obj), name, proc);
}

// Removes both halves of a property: the script's own and the procedures recorded for the name.
// Without the second half, a method function that a script kept would still find its procedure in
// runMethod().
void mvDeleteProp(MVObject obj, const char* name) {
  if (!name) throw HostError(LSErrBadParameter, "a property without a name");
  ObjRec& o = object(obj);
  checkReachable(o);
  protect(*o.ctx, [&](js_State* J) {
    pushObject(J, o);
    js_delproperty(J, -1, name);
    js_pop(J, 1);
  });
  o.calls.erase(name);
  o.getters.erase(name);
  o.setters.erase(name);
}

void mvSetDestructProc(MVObject obj, MVCallProc proc) {
  ObjRec& o = object(obj);
  // The hook comes first, because the finaliser is what ties the record, and with it this
  // procedure, to the end of the JavaScript object. Clearing the procedure needs no hook.
  if (proc) hook(o);
  o.destruct = proc;
}

// Null data removes the key, so mvGetPrivateData() answers null both for a cleared key and for one
// never set. Real data hooks the object first, so that the record holding it outlives the
// library's last reference.
void mvSetPrivateData(MVObject obj, const char* key, void* data) {
  if (!key) throw HostError(LSErrBadParameter, "private data without a key");
  ObjRec& o = object(obj);
  if (!data) {
    o.priv.erase(key);
    return;
  }
  hook(o);
  o.priv[key] = data;
}

void* mvGetPrivateData(MVObject obj, const char* key) {
  if (!key) return nullptr;
  ObjRec& o = object(obj);
  auto it = o.priv.find(key);
  return it == o.priv.end() ? nullptr : it->second;
}

// Enumerates the object's own enumerable properties; names are given 8-bit or FE FF UTF-16.
void enumerate(MVObject obj, MVEnumProc proc, void* client, bool ucs) {
  if (!proc) throw HostError(LSErrBadParameter, "an enumeration without a procedure");
  ObjRec& o = object(obj);
  checkReachable(o);
  Context& c = *o.ctx;
  Scope scope(c);
  std::vector<std::string> names;
  if (!protect(c, [&](js_State* J) {
        pushObject(J, o);
        js_pushiterator(J, -1, 1);
        // The name "\x01mv" is left out, so the library does not see that property. js_pop then
        // takes off both the iterator and the object.
        while (const char* n = js_nextiterator(J, -1))
          if (std::strcmp(n, "\x01mv") != 0) names.emplace_back(n);
        js_pop(J, 2);
      }))
    return;
  for (const std::string& n : names) {
    // Lives for one call of the procedure and is destroyed right after it, so the handle is of no
    // use to the library later.
    ValRec& v = newValue(c, false);
    bool read = protect(c, [&](js_State* J) {
      pushObject(J, o);
      js_getproperty(J, -1, n.c_str());
      storeTop(J, v);
      js_pop(J, 1);
    });
    std::string bytes = ucs ? std::string("\xFE\xFF", 2) + text::toBigEndian(text::utf8ToUtf16(n))
                            : toPdfDoc(text::utf8ToUtf16(n));
    std::vector<char> name(bytes.begin(), bytes.end());
    // Two zero bytes end the name in either form, since a UTF-16 name needs a whole zero unit. The
    // copy is also writable, as the procedure takes a plain char pointer.
    name.push_back(0);
    name.push_back(0);
    LSBool more = 1;
    LSErrorCode code = 0;
    bool ok = read;
    if (read) {
      // The library's raise is turned into a code here, so that the value is destroyed before the
      // error goes on as a HostError.
      ok = runLibrary([&] { more = proc(handle(o), name.data(), handle(v), client); }, &code);
    }
    destroyValue(v);
    // A procedure that failed raises to the caller. A property that could not be read just ends
    // the enumeration, with the script error left pending.
    if (!ok) {
      if (read) throw HostError(code, "an enumeration procedure failed: " + describeError(code));
      return;
    }
    if (!more) return;
  }
}

void mvObjectEnum(MVObject obj, MVEnumProc proc, void* client) {
  enumerate(obj, proc, client, false);
}
void mvObjectEnumUCS(MVObject obj, MVEnumProc proc, void* client) {
  enumerate(obj, proc, client, true);
}

// Answers 1 when the property exists, inherited ones included, even if its value is undefined. For
// a missing property it answers 0 and leaves the result value as it was.
LSBool mvObjectGet(MVObject obj, MVVal key, MVVal result) {
  ObjRec& o = object(obj);
  checkReachable(o);
  ValRec& res = value(result);
  const std::string name = keyName(value(key));
  Context& c = *o.ctx;
  Scope scope(c);
  bool found = false;
  const bool ok = protect(c, [&](js_State* J) {
    pushObject(J, o);
    // js_hasproperty pushes the property's value when it finds one, and storeTop() pops it again,
    // so the single pop below removes the object on both paths.
    if (js_hasproperty(J, -1, name.c_str())) {
      storeTop(J, res);
      found = true;
    }
    js_pop(J, 1);
  });
  if (ok && found && res.text) {
    text::destroy(res.text);
    res.text = nullptr;
  }
  return ok && found;
}

// The value on top of the stack is popped by js_setproperty, which leaves the object for the last
// pop. A script error, say from a setter, answers 0 and stays pending.
LSBool mvObjectSet(MVObject obj, MVVal key, MVVal val) {
  ObjRec& o = object(obj);
  checkReachable(o);
  ValRec& v = value(val);
  const std::string name = keyName(value(key));
  Context& c = *o.ctx;
  Scope scope(c);
  return protect(c, [&](js_State* J) {
    pushObject(J, o);
    js_getregistry(J, v.key.c_str());
    js_setproperty(J, -2, name.c_str());
    js_pop(J, 1);
  });
}

LSBool mvObjectCall(MVObject obj, const char* name, MVObject argsObj, MVVal result) {
  if (!name) throw HostError(LSErrBadParameter, "a method call without a name");
  ObjRec& o = object(obj);
  checkReachable(o);
  ObjRec* args = argsObj ? &object(argsObj) : nullptr;
  if (args) checkReachable(*args);
  ValRec* res = result ? &value(result) : nullptr;
  Context& c = *o.ctx;
  Scope scope(c);
  // A caller that wants no result still needs a place for it. This value is engine-owned and is
  // freed when the scope above closes.
  ValRec& out = res ? *res : newValue(c, true);
  if (internalEvent(c)) {
    // Only the engine's own methods and the host's and library's procedures run here.
    auto proc = o.calls.find(name);
    // Called directly, without passing through the script engine, so a raise in the procedure
    // leaves as a HostError and does not become a pending exception.
    if (proc != o.calls.end()) return callProc(proc->second, o, name, args, &out);
    // An object made by ObjectCreate has a class name the library chose, which is no built-in
    // class, so its methods are looked up among those of "Object".
    const std::string cls = o.engineMade ? "Object" : className(o);
    bool missing = false;
    bool ok = protect(c, [&](js_State* J) {
      pushBuiltinMethod(J, cls.c_str(), name);
      // The miss is noted in a flag and reported after protect(), because the message is a
      // std::string, and one built in this body would have to survive a MuJS call.
      if (!js_iscallable(J, -1)) {
        js_pop(J, 1);
        missing = true;
        return;
      }
      pushObject(J, o);
      const int n = pushArguments(J, args);
      js_call(J, n);
      storeTop(J, out);
    });
    if (missing) {
      setPendingError(c, "TypeError",
                      std::string(name) + " is not a method the host runs for a " + cls);
      return 0;
    }
    if (ok && out.text) {
      text::destroy(out.text);
      out.text = nullptr;
    }
    return ok;
  }
  // js_call wants the function, then `this`, then the arguments. Reading the method off the object
  // leaves the first two in the opposite order, hence the js_rot2.
  bool ok = protect(c, [&](js_State* J) {
    pushObject(J, o);
    js_getproperty(J, -1, name);
    if (!js_iscallable(J, -1)) js_typeerror(J, "%s is not a function", name);
    js_rot2(J); // function, this
    const int n = pushArguments(J, args);
    js_call(J, n);
    storeTop(J, out);
  });
  if (ok && out.text) {
    text::destroy(out.text);
    out.text = nullptr;
  }
  return ok;
}

// An object without a length, or one whose length cannot be read, answers 0.
int32_t mvObjectGetLen(MVObject obj) {
  ObjRec& o = object(obj);
  checkReachable(o);
  int n = 0;
  protect(*o.ctx, [&](js_State* J) {
    pushObject(J, o);
    n = js_getlength(J, -1);
    js_pop(J, 1);
  });
  return n;
}

MVObject mvCreateArray(MVContext ctx, MVVal* vals, int32_t count, LSBool) {
  if (count < 0 || (count > 0 && !vals)) throw HostError(LSErrBadParameter, "a bad value array");
  std::vector<ValRec*> items;
  for (int32_t i = 0; i < count; ++i)
    items.push_back(&value(vals[i]));
  return handle(makeArray(ctxOf(ctx), items));
}

// Class handles: interned class names.
std::map<std::string, std::unique_ptr<std::string>> gClassNames;

MVClass mvObjectGetClass(MVObject obj) {
  const std::string& name = className(object(obj));
  auto& slot = gClassNames[name];
  if (!slot) slot = std::make_unique<std::string>(name);
  return reinterpret_cast<MVClass>(slot.get());
}

// Compares the handle with the known ones and does not dereference it first, so a handle that is
// no class is refused with an error.
const char* mvClassGetName(MVClass cls) {
  for (auto& [name, s] : gClassNames)
    if (reinterpret_cast<MVClass>(s.get()) == cls) return s->c_str();
  throw HostError(LSErrBadHandle, "not a script class");
}

MVContext mvObjectGetContext(MVObject obj) {
  return handle(*object(obj).ctx);
}

// ---- scripts and their runs ----

struct ScriptRec {
  Context* ctx;
  std::string key; // the compiled function in the registry
};
struct ExecRec {
  uintptr_t object;
};
std::map<uintptr_t, std::unique_ptr<ScriptRec>> gScripts;
std::map<uintptr_t, std::unique_ptr<ExecRec>> gExecs;
uintptr_t gNextRun = 1;
// Scripts and runs draw their numbers from one counter, and the tag keeps the two kinds of handle
// apart. If the first id goes to a script it is 0x590000000001, and a run made next is
// 0x580000000002. The shift by 40 needs a 64-bit uintptr_t.
constexpr uintptr_t kScriptTag = uintptr_t(0x59) << 40;
constexpr uintptr_t kExecTag = uintptr_t(0x58) << 40;

// The run holds a reference to its object until mvExecDestroy(), so the object stays reachable for
// mvExecScript() even if the caller releases its own.
MVExec mvExecCreate(MVObject obj, LSBool) {
  ObjRec& o = object(obj);
  acquire(o);
  const uintptr_t id = kExecTag | gNextRun++;
  gExecs[id] = std::make_unique<ExecRec>(ExecRec{o.id});
  return reinterpret_cast<MVExec>(id);
}

ExecRec& execOf(MVExec e) {
  auto it = gExecs.find(reinterpret_cast<uintptr_t>(e));
  if (it == gExecs.end()) throw HostError(LSErrBadHandle, "not a live script run");
  return *it->second;
}

ScriptRec& scriptOf(MVScript s) {
  auto it = gScripts.find(reinterpret_cast<uintptr_t>(s));
  if (it == gScripts.end()) throw HostError(LSErrBadHandle, "not a live script");
  return *it->second;
}

void mvExecDestroy(MVExec e) {
  ExecRec& x = execOf(e);
  // Copied out first, because erasing the map entry destroys the ExecRec that x refers to.
  const uintptr_t obj = x.object;
  gExecs.erase(reinterpret_cast<uintptr_t>(e));
  auto& o = object(reinterpret_cast<MVObject>(obj));
  release(o);
}

// Compiles without running: js_loadstring pushes a function, which js_setregistry stores under a
// new key. A syntax error answers a null script and is left as the pending exception. The name
// goes through internName() so that it outlives this frame.
MVScript compile(Context& c, const std::string& source, const char* name) {
  const std::string file = name && *name ? name : "script";
  const std::string key = c.newKey("s");
  if (!protect(c, [&](js_State* J) {
        js_loadstring(J, internName(file.c_str()), source.c_str());
        js_setregistry(J, key.c_str());
      }))
    return nullptr;
  const uintptr_t id = kScriptTag | gNextRun++;
  gScripts[id] = std::make_unique<ScriptRec>(ScriptRec{&c, key});
  return reinterpret_cast<MVScript>(id);
}

MVScript mvScriptCreate(MVContext ctx, LSBool, const char* source, const char* name, int32_t) {
  if (!source) throw HostError(LSErrBadParameter, "a script without a source");
  return compile(ctxOf(ctx), dualToUtf8(source), name);
}

MVScript mvScriptCreateUCS(MVContext ctx, LSBool, const uint16_t* source, const char* name,
                           int32_t) {
  if (!source) throw HostError(LSErrBadParameter, "a script without a source");
  return compile(ctxOf(ctx), unitsToUtf8(source), name);
}

void mvScriptDestroy(MVScript s) {
  ScriptRec& r = scriptOf(s);
  protect(*r.ctx, [&](js_State* J) { js_delregistry(J, r.key.c_str()); });
  gScripts.erase(reinterpret_cast<uintptr_t>(s));
}

// Runs the compiled function with the run's object as `this`. A script error answers 0 and becomes
// the pending exception, and a result value is then not written.
LSBool mvExecScript(MVExec e, MVScript s, MVVal result, LSBool) {
  ExecRec& x = execOf(e);
  ScriptRec& r = scriptOf(s);
  ObjRec& self = object(reinterpret_cast<MVObject>(x.object));
  checkReachable(self);
  Context& c = *r.ctx;
  // A JavaScript object belongs to one MuJS state and cannot be pushed onto the stack of another.
  if (self.ctx != &c) throw HostError(LSErrBadParameter, "a script run in another context");
  ValRec* res = result ? &value(result) : nullptr;
  Scope scope(c);
  const bool ok = protect(c, [&](js_State* J) {
    js_getregistry(J, r.key.c_str());
    pushObject(J, self);
    js_call(J, 0);
    if (res)
      storeTop(J, *res);
    else
      js_pop(J, 1);
  });
  if (ok && res && res->text) {
    text::destroy(res->text);
    res->text = nullptr;
  }
  return ok ? 1 : 0;
}

// ---- errors and arguments ----

LSBool mvReportError(MVObject obj, const char* name, MVObject, int32_t error, int32_t info) {
  ObjRec& o = object(obj);
  Context& c = *o.ctx;
  const std::string message = std::string(name ? name : "method") + ": script error " +
                              std::to_string(error) + " (" + std::to_string(info) + ")";
  // Left pending, not reported: it reaches the reporters when the script's run ends.
  if (protect(c, [&](js_State* J) {
        js_newerror(J, message.c_str());
        js_setregistry(J, "mv.pending");
      }))
    c.hasPending = true;
  return 0;
}

// Matches the arguments in order against a description that ends at a null name. It stops at the
// first mismatch, with the error code and the argument's index in errorInfo, which needs room for
// two numbers. On failure at index 2, values 0 to 2 hold handles and later ones are untouched.
LSBool mvParseArgs(MVObject argsObj, const MVArgDesc* desc, MVVal* values, int32_t* errorInfo) {
  if (!desc || !values)
    throw HostError(LSErrBadParameter, "argument parsing without a description");
  ObjRec* args = argsObj ? &object(argsObj) : nullptr;
  if (args) checkReachable(*args);
  Context& c = args ? *args->ctx : primary();
  auto fail = [&](int32_t code, int32_t index) {
    if (errorInfo) {
      errorInfo[0] = code;
      errorInfo[1] = index;
    }
    return LSBool(0);
  };
  const int32_t given = args ? mvObjectGetLen(argsObj) : 0;
  for (int32_t i = 0; desc[i].name; ++i) {
    // Engine-owned, so the handles given to the library are freed with the scope around the call
    // and the library need not destroy them.
    ValRec& v = newValue(c, true);
    values[i] = handle(v);
    int type = JS_ISUNDEFINED;
    double num = NAN;
    if (i < given)
      protect(c, [&](js_State* J) {
        pushObject(J, *args);
        js_getindex(J, -1, i);
        type = js_type(J, -1);
        // Numbers and strings alone are read as numbers; for anything else num stays NaN and a
        // numeric parameter refuses it. The string "12" passes as 12, while "abc" becomes NaN and
        // is refused, as is a NaN argument itself.
        if (type == JS_ISNUMBER || type == JS_ISSTRING) num = js_tonumber(J, -1);
        storeTop(J, v);
        js_pop(J, 1);
      });
    const MVArgDesc& d = desc[i];
    // An explicit undefined or null counts as missing, just like an argument beyond the given
    // count. With one argument given and two described, the second takes its default, or fails
    // with MVErrArgMissing and index 1.
    if (type == JS_ISUNDEFINED || type == JS_ISNULL) {
      if (!d.hasDefault) return fail(MVErrArgMissing, i);
      if (d.type == MVValString)
        mvValSetString(handle(v), d.stringDefault ? d.stringDefault : "");
      else if (d.type == MVValBoolean)
        mvValSetBoolean(handle(v), d.numberDefault != 0);
      else
        mvValSetDouble(handle(v), d.numberDefault);
      continue;
    }
    switch (d.type) {
    case MVValNumber:
      if (std::isnan(num)) return fail(MVErrArgType, i);
      mvValSetDouble(handle(v), num);
      break;
    case MVValString:
      // Objects are refused before the conversion, which would otherwise run their toString. A
      // number or boolean is accepted and stored as its string, 5 as "5".
      if (type == JS_ISOBJECT || type == JS_ISFUNCTION) return fail(MVErrArgType, i);
      setContent(v, [&](js_State* J) {
        js_getregistry(J, v.key.c_str());
        js_pushstring(J, js_tostring(J, -1));
        js_rot2pop1(J);
      });
      break;
    case MVValObject:
      if (type != JS_ISOBJECT && type != JS_ISFUNCTION) return fail(MVErrArgType, i);
      break;
    case MVValBoolean:
      if (type != JS_ISBOOLEAN) return fail(MVErrArgType, i);
      break;
    default:
      break;
    }
  }
  return 1;
}

// ---- events ----

Context& contextOfHolder(MVObject holder) {
  ObjRec& o = object(holder);
  if (o.id != o.ctx->eventHolder) throw HostError(LSErrBadParameter, "not an event holder");
  return *o.ctx;
}

// Made on first use and then kept for the context, with no reference added for the caller. The
// event's cabinet is reachable in two ways: by the library as the holder's private data "Event",
// and here through eventCab.
MVObject mvEventGetHolder(MVContext ctx, LSBool) {
  Context& c = ctxOf(ctx);
  if (!c.eventHolder) {
    ObjRec& h = makeObject(c, "Event", nullptr);
    h.permanent = true;
    c.eventCab = cabinet::make();
    h.priv["Event"] = c.eventCab;
    c.eventHolder = h.id;
  }
  return reinterpret_cast<MVObject>(c.eventHolder);
}

// Takes a snapshot of the cabinet, so the type and name have to be written there before this call.
// Changing the cabinet later does not alter an event already begun.
void mvEventBegin(MVObject holder) {
  Context& c = contextOfHolder(holder);
  EventUse use;
  use.type = cabinet::getAtom(c.eventCab, "asType", LSAtomNull);
  use.name = cabinet::getAtom(c.eventCab, "asName", LSAtomNull);
  use.target = c.pendingTarget;
  // The target applies to one event. Without this reset the next event, perhaps a nested one,
  // would inherit it.
  c.pendingTarget = 0;
  c.events.push_back(use);
}

// Ends the innermost event. The call carries no handle, so it works on the primary context.
void mvEventEnd() {
  Context& c = primary();
  if (c.events.empty()) throw HostError(LSErrBadParameter, "an event ended that was never begun");
  c.events.pop_back();
}

// Has to come before mvEventBegin(), which takes the target over. The id is kept without a
// reference, and a null object clears a target set earlier.
void mvEventSetTarget(MVObject holder, MVObject docObject) {
  Context& c = contextOfHolder(holder);
  c.pendingTarget = docObject ? object(docObject).id : 0;
}

// Evaluates a script text. In an internal event the one form the host itself writes, a Date of
// a quoted text, is made by the engine's own Date; no script runs.
LSBool mvEvalScript(void*, const char* source, MVObject holder, MVVal result, LSBool, LSBool) {
  if (!source) throw HostError(LSErrBadParameter, "an evaluation without a text");
  Context& c = holder ? contextOfHolder(holder) : primary();
  ValRec* res = result ? &value(result) : nullptr;
  const std::string text = dualToUtf8(source);
  // Read from the cabinet as it stands now, not from the list of begun events as internalEvent()
  // does, so it also applies before mvEventBegin() was called.
  const bool internal =
      c.eventCab && cabinet::getAtom(c.eventCab, "asType", LSAtomNull) == atom("Internal");
  Scope scope(c);
  bool ok = false;
  const std::string prefix = "new Date(\"", suffix = "\")";
  if (internal) {
    // The prefix has 10 characters and the suffix 2. For new Date("5 January 2020 04:07:09 GMT")
    // the size is 39, and the first quote after position 10 must be at 37, the closing one. A text
    // with a further quote inside is refused, so nothing can follow the date.
    if (text.size() < prefix.size() + suffix.size() || text.compare(0, prefix.size(), prefix) ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) ||
        text.find('"', prefix.size()) != text.size() - suffix.size()) {
      setPendingError(c, "TypeError", "only a Date is made in an internal event");
      return 0;
    }
    const std::string date =
        text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    double ms = NAN;
    const bool known = parseDateForm(date, &ms);
    ok = protect(c, [&](js_State* J) {
      // The constructor comes from the registry, not from the global Date, which a script may have
      // replaced. A form that parseDateForm() knows is passed as milliseconds, and any other text
      // is left to Date itself.
      js_getregistry(J, "mv.Date");
      if (known)
        js_pushnumber(J, ms);
      else
        js_pushstring(J, date.c_str());
      js_construct(J, 1);
      if (res)
        storeTop(J, *res);
      else
        js_pop(J, 1);
    });
  } else {
    ok = protect(c, [&](js_State* J) {
      js_loadstring(J, "[eval]", text.c_str());
      // The global object is `this` for the evaluated text, which is compiled and run under one
      // protect(), so a syntax error and a run-time error both answer 0 with an exception pending.
      js_pushglobal(J);
      js_call(J, 0);
      if (res)
        storeTop(J, *res);
      else
        js_pop(J, 1);
    });
  }
  if (ok && res && res->text) {
    ::host::text::destroy(res->text);
    res->text = nullptr;
  }
  return ok ? 1 : 0;
}

// ---- the rest ----

LSBool mvIsArray(MVObject obj) {
  ObjRec& o = object(obj);
  checkReachable(o);
  int a = 0;
  protect(*o.ctx, [&](js_State* J) {
    pushObject(J, o);
    a = js_isarray(J, -1);
    js_pop(J, 1);
  });
  return a ? 1 : 0;
}

const char* mvGetClassName(MVObject obj) {
  return className(object(obj)).c_str();
}

MVObject mvDocObject(PDDoc doc) {
  return handle(documentObject(doc));
}

void mvValSetText(MVVal val, LSText t) {
  if (!t) throw HostError(LSErrBadParameter, "no text");
  setText(value(val), t);
}

MVVal mvValCreateText(MVContext ctx, LSBool flag, LSText t) {
  if (!t) throw HostError(LSErrBadParameter, "no text");
  ValRec& v = created(ctx, flag);
  setText(v, t);
  return handle(v);
}

// Answers a newly made text, not the one held in the value, so later changes to either do not show
// in the other.
LSText mvValGetText(MVVal val) {
  ValRec& v = value(val);
  return text::make(contentUnits(v));
}

// Attributes, through the engine's own Object.defineProperty.
LSBool setAttribute(MVObject obj, MVVal nameVal, const char* attribute, bool flag) {
  ObjRec& o = object(obj);
  checkReachable(o);
  const std::string name = keyName(value(nameVal));
  bool found = false;
  const bool ok = protect(*o.ctx, [&](js_State* J) {
    // The stack takes the function, undefined as `this`, then the arguments. The answer is a
    // descriptor object, or undefined when there is no such own property.
    js_getregistry(J, "mv.gopd");
    js_pushundefined(J);
    pushObject(J, o);
    js_pushstring(J, name.c_str());
    js_call(J, 2);
    found = js_isobject(J, -1);
    js_pop(J, 1);
    if (!found) return;
    js_getregistry(J, "mv.defprop");
    js_pushundefined(J);
    pushObject(J, o);
    js_pushstring(J, name.c_str());
    js_newobject(J);
    js_pushboolean(J, flag);
    js_setproperty(J, -2, attribute);
    js_call(J, 3);
    js_pop(J, 1);
  });
  return ok && found;
}

// The library's sense is the reverse of the script's: read-only on means writable false, and
// permanent on means configurable false. Enumerable below has the same sense in both.
LSBool mvSetReadOnly(MVObject obj, MVVal name, LSBool on) {
  return setAttribute(obj, name, "writable", !on);
}
LSBool mvSetPermanent(MVObject obj, MVVal name, LSBool on) {
  return setAttribute(obj, name, "configurable", !on);
}
LSBool mvSetEnumerable(MVObject obj, MVVal name, LSBool on) {
  return setAttribute(obj, name, "enumerable", on != 0);
}

LSBool mvGetReadOnly(MVObject obj, MVVal nameVal, uint16_t* on) {
  ObjRec& o = object(obj);
  checkReachable(o);
  const std::string name = keyName(value(nameVal));
  bool found = false, writable = true;
  const bool ok = protect(*o.ctx, [&](js_State* J) {
    js_getregistry(J, "mv.gopd");
    js_pushundefined(J);
    pushObject(J, o);
    js_pushstring(J, name.c_str());
    js_call(J, 2);
    found = js_isobject(J, -1);
    // An accessor property has no "writable" in its descriptor; it keeps the initial true and so
    // reads as not read-only.
    if (found && js_hasproperty(J, -1, "writable")) {
      writable = js_toboolean(J, -1);
      js_pop(J, 1);
    }
    js_pop(J, 1);
  });
  // Written in all cases, so a missing property or a script error gives 0 here as well as in the
  // answer.
  if (on) *on = ok && found && !writable ? 1 : 0;
  return ok && found;
}

LSBool mvValIsCallable(MVVal val) {
  ValRec& v = value(val);
  int r = 0;
  protect(*v.ctx, [&](js_State* J) {
    js_getregistry(J, v.key.c_str());
    r = js_iscallable(J, -1);
    js_pop(J, 1);
  });
  return r ? 1 : 0;
}

// Taking the exception also clears it, and a null value clears it without reading it. The flag
// alone says whether an exception is pending; the registry entry stays behind.
LSBool mvGetPending(MVContext ctx, MVVal val) {
  Context& c = ctxOf(ctx);
  if (!c.hasPending) return 0;
  ValRec* v = val ? &value(val) : nullptr;
  c.hasPending = false;
  if (v) setContent(*v, [](js_State* J) { js_getregistry(J, "mv.pending"); });
  return 1;
}

// Builds an Error with its name and a "where" property and stores it in out. It neither throws the
// error nor makes it pending. The object handle is resolved just to refuse a dead one.
LSBool mvNewException(MVObject obj, const char* where, const char* kind, const char* message,
                      MVVal out) {
  ObjRec& o = object(obj);
  ValRec& v = value(out);
  const std::string w = where ? where : "", k = kind ? kind : "Error", m = message ? message : "";
  setContent(v, [&](js_State* J) {
    js_newerror(J, m.c_str());
    js_pushstring(J, k.c_str());
    js_setproperty(J, -2, "name");
    js_pushstring(J, w.c_str());
    js_setproperty(J, -2, "where");
  });
  (void)o;
  return 1;
}

void mvAcquire(MVObject obj) {
  acquire(object(obj));
}

MVCallProc mvGetDestructProc(MVObject obj) {
  return object(obj).destruct;
}

MVGetSetProc mvGetSetProc(MVObject obj) {
  return object(obj).genericSet;
}

// Every slot notes its call and may carry an injected failure.
template <int Sel, class Proto, Proto F> struct Logged;
// Taking the procedure as a template argument gives each selector a plain function of its own,
// with nothing to look up at run time. A failure set to come before running is thrown by
// noteCall(), so F is not called; one set for afterwards comes when F's work is done, and its
// result is dropped.
template <int Sel, class R, class... A, R (*F)(A...)> struct Logged<Sel, R (*)(A...), F> {
  static R call(A... a) {
    const LSErrorCode after = noteCall(Sel);
    if constexpr (std::is_void<R>::value) {
      F(a...);
      if (after) failAfter(Sel, after);
    } else {
      R r = F(a...);
      if (after) failAfter(Sel, after);
      return r;
    }
  }
};

} // namespace

// Drops the host's records without touching the registry or releasing the runs' objects, so it
// suits the end of the whole context. The id counter goes on, so a handle from before does not
// match a later script or run.
void resetRuns() {
  gScripts.clear();
  gExecs.clear();
}

// Adds a function property whose data names the object and the method. The procedure itself is
// kept in calls and looked up by name at each call, so defining the name again also redirects a
// function a script had kept.
void defineMethod(ObjRec& o, const std::string& name, MVCallProc proc) {
  checkReachable(o);
  // The record must live as long as the JavaScript object, since runMethod() finds the procedure
  // through it after the library has released its last reference.
  hook(o);
  auto* data = new CallData{o.id, name};
  if (!protect(*o.ctx, [&](js_State* J) {
        pushObject(J, o);
        // The name pointer given to MuJS is that of the CallData, which lasts as long as the
        // function. The declared length 0 keeps MuJS from padding missing arguments with
        // undefined, so runMethod() sees the true count.
        js_newcfunctionx(J, methodTrampoline, data->name.c_str(), 0, data, finaliseCallData);
        js_defproperty(J, -2, data->name.c_str(), JS_DONTENUM);
        js_pop(J, 1);
      }))
    throw HostError(LSErrGeneral, "the script engine could not add a method");
  // Entered after the script property exists, so a failed definition leaves no procedure behind
  // under the name.
  o.calls[name] = proc;
}

} // namespace script

// Puts one implementation in its slot, wrapped first in Logged and then in Thunk. The
// static_assert matters because the reinterpret_cast would accept a function of any signature, and
// a wrong one would show up only when the library calls it.
#define MV_FILL(table, name, impl)                                                                 \
  do {                                                                                             \
    static_assert(std::is_same<decltype(&script::impl), MV_##name##_proto>::value,                 \
                  #impl " does not have the signature of MV " #name);                              \
    (table).set(                                                                                   \
        MV_##name##_sel,                                                                           \
        reinterpret_cast<HFTEntry>(                                                                \
            &::host::Thunk<                                                                        \
                &script::Logged<MV_##name##_sel, MV_##name##_proto, &script::impl>::call>::call)); \
  } while (0)

void fillScriptTables(HostTable& t) {
  MV_FILL(t, ContextGetPrimary, mvContextGetPrimary);
  MV_FILL(t, ContextGetGlobalObject, mvContextGetGlobalObject);
  MV_FILL(t, ContextInsertErrorReporter, mvInsertReporter);
  MV_FILL(t, ContextEraseErrorReporter, mvEraseReporter);
  MV_FILL(t, ContextAlloc, mvContextAlloc);
  MV_FILL(t, ContextEnter, mvEnter);
  MV_FILL(t, ContextLeave, mvLeave);
  MV_FILL(t, ValCreate, mvValCreate);
  MV_FILL(t, ValCreateInt32, mvValCreateInt32);
  MV_FILL(t, ValCreateUns32, mvValCreateUns32);
  MV_FILL(t, ValCreateBoolean, mvValCreateBoolean);
  MV_FILL(t, ValCreateDouble, mvValCreateDouble);
  MV_FILL(t, ValCreateString, mvValCreateString);
  MV_FILL(t, ValCreateObject, mvValCreateObject);
  MV_FILL(t, ValCreateVal, mvValCreateVal);
  MV_FILL(t, ValDestroy, mvValDestroy);
  MV_FILL(t, ValGetType, mvValGetType);
  MV_FILL(t, ValGetInt32, mvValGetInt32);
  MV_FILL(t, ValGetUns32, mvValGetUns32);
  MV_FILL(t, ValGetBool, mvValGetBool);
  MV_FILL(t, ValGetDouble, mvValGetDouble);
  MV_FILL(t, ValGetString, mvValGetString);
  MV_FILL(t, ValGetUCString, mvValGetUCString);
  MV_FILL(t, ValGetObject, mvValGetObject);
  MV_FILL(t, ValSetInt32, mvValSetInt32);
  MV_FILL(t, ValSetUns32, mvValSetUns32);
  MV_FILL(t, ValSetBoolean, mvValSetBoolean);
  MV_FILL(t, ValSetDouble, mvValSetDouble);
  MV_FILL(t, ValSetString, mvValSetString);
  MV_FILL(t, ValSetObject, mvValSetObject);
  MV_FILL(t, ValSetUndefined, mvValSetUndefined);
  MV_FILL(t, ValSetNull, mvValSetNull);
  MV_FILL(t, ValGetContext, mvValGetContext);
  MV_FILL(t, ObjectCreate, mvObjectCreate);
  MV_FILL(t, ObjectCreateWithProto, mvObjectCreateWithProto);
  MV_FILL(t, ObjectDestroy, mvObjectDestroy);
  MV_FILL(t, ObjectSetGetProc, mvSetGetProc);
  MV_FILL(t, ObjectSetSetProc, mvSetSetProc);
  MV_FILL(t, ObjectSetPreciseGetProc, mvSetPreciseGetProc);
  MV_FILL(t, ObjectSetPreciseSetProc, mvSetPreciseSetProc);
  MV_FILL(t, ObjectSetPreciseCallProc, mvSetPreciseCallProc);
  MV_FILL(t, ObjectDeleteProp, mvDeleteProp);
  MV_FILL(t, ObjectSetDestructProc, mvSetDestructProc);
  MV_FILL(t, ObjectSetPrivateData, mvSetPrivateData);
  MV_FILL(t, ObjectGetPrivateData, mvGetPrivateData);
  MV_FILL(t, ObjectEnum, mvObjectEnum);
  MV_FILL(t, ObjectGet, mvObjectGet);
  MV_FILL(t, ObjectSet, mvObjectSet);
  MV_FILL(t, ObjectCall, mvObjectCall);
  MV_FILL(t, ObjectGetLen, mvObjectGetLen);
  MV_FILL(t, ObjectCreateArrayFromMVVals, mvCreateArray);
  MV_FILL(t, ObjectGetClass, mvObjectGetClass);
  MV_FILL(t, ObjectGetContext, mvObjectGetContext);
  MV_FILL(t, ExecCreate, mvExecCreate);
  MV_FILL(t, ExecDestroy, mvExecDestroy);
  MV_FILL(t, ExecScript, mvExecScript);
  MV_FILL(t, ScriptCreate, mvScriptCreate);
  MV_FILL(t, ScriptDestroy, mvScriptDestroy);
  MV_FILL(t, ClassGetName, mvClassGetName);
  MV_FILL(t, ReportError, mvReportError);
  MV_FILL(t, ParseArgs, mvParseArgs);
  MV_FILL(t, EventGetHolder, mvEventGetHolder);
  MV_FILL(t, EventBegin, mvEventBegin);
  MV_FILL(t, EventEnd, mvEventEnd);
  MV_FILL(t, ObjectIsArrayObject, mvIsArray);
  MV_FILL(t, ObjectGetClassName, mvGetClassName);
  MV_FILL(t, DocObjFromPDDoc, mvDocObject);
  MV_FILL(t, ValSetText, mvValSetText);
  MV_FILL(t, ValCreateText, mvValCreateText);
  MV_FILL(t, ValGetText, mvValGetText);
  MV_FILL(t, ObjectSetPropertyReadOnly, mvSetReadOnly);
  MV_FILL(t, ObjectGetPropertyReadOnly, mvGetReadOnly);
  MV_FILL(t, ObjectSetPropertyPermanent, mvSetPermanent);
  MV_FILL(t, ObjectSetPropertyEnumerable, mvSetEnumerable);
  MV_FILL(t, ScriptCreateFromPlatformUCSString, mvScriptCreateUCS);
  MV_FILL(t, ValIsCallable, mvValIsCallable);
  MV_FILL(t, GetPendingException, mvGetPending);
  MV_FILL(t, NewException, mvNewException);
  MV_FILL(t, ObjectAcquire, mvAcquire);
  MV_FILL(t, ObjectGetDestructProc, mvGetDestructProc);
  MV_FILL(t, ObjectGetSetProc, mvGetSetProc);
  MV_FILL(t, EventSetTarget, mvEventSetTarget);
  MV_FILL(t, EvalScript, mvEvalScript);
  MV_FILL(t, ObjectEnumUCS, mvObjectEnumUCS);
}

} // namespace host
