/*
 * Runs MuJS contexts for a host that holds opaque handles and supplies C procedures. A handle is a
 * number looked up in gContexts, gObjects or gValues; the script value behind it sits in the MuJS
 * registry under the record's key, which keeps it from being collected. Work on the state goes
 * through protect(), which turns a script error into the context's pending exception, and host
 * procedures run through runLibrary(), which turns their failure into a code. Objects with host
 * data outlive their last reference until the collector reports them; drainFinalisers then runs
 * their destructors outside the collection.
 */
#include "engine.h"

#include "host/core/atoms.h"
#include "host/core/error.h"
#include "host/core/frames.h"
#include "host/core/memory.h"
#include "host/cabinet/cabinet.h"
#include "host/text/encoding.h"
#include "host/text/text.h"

#include <mujs.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unordered_map>

namespace host {
namespace script {
namespace {

// The tag fills the bits above a 40-bit counter, so a handle of one kind is not found in another
// kind's table. The first context gets 0x5C0000000001. The shift needs a 64-bit uintptr_t.
constexpr uintptr_t kContextTag = uintptr_t(0x5C) << 40;
constexpr uintptr_t kObjectTag = uintptr_t(0x5B) << 40;
constexpr uintptr_t kValueTag = uintptr_t(0x5A) << 40;

// The maps own the records through unique_ptr, so a reference to a record stays valid when a map
// grows, until that record is erased.
std::unordered_map<uintptr_t, std::unique_ptr<Context>> gContexts;
std::unordered_map<uintptr_t, std::unique_ptr<ObjRec>> gObjects;
std::unordered_map<uintptr_t, std::unique_ptr<ValRec>> gValues;
// Engine-owned values by the scope whose closing frees them.
std::unordered_map<uint64_t, std::vector<uintptr_t>> gScopeValues;
// One counter serves the three kinds and reset() does not turn it back, so a handle from before a
// reset is not given out again.
uintptr_t gNext = 1;
uintptr_t gPrimary = 0;

std::vector<int> gLog;
// An injected failure for one selector. countdown is the number of calls still to come up to and
// including the failing one; afterRunning lets that call do its work first.
struct Failure {
  int selector;
  unsigned countdown;
  LSErrorCode code;
  bool afterRunning;
};
std::vector<Failure> gFailures;

// MuJS calls this when an error is thrown with no try open. There is nowhere to jump to, so the
// process ends.
void panic(js_State* J) {
  std::fprintf(stderr, "ludo: fatal: script engine error outside any protection: %s\n",
               js_tryrepr(J, -1, "?"));
  std::abort();
}

// What MuJS reports outside a script error (warnings of the parser and collector).
void quietReport(js_State*, const char*) {}

void report(Context& c, const char* message) {
  const auto reporters = c.reporters; // a reporter may add or remove reporters
  for (const auto& r : reporters) {
    // Each reporter gets its own writable copy, so what one does to the text does not reach the
    // next. The result of runLibrary is ignored, so a failing reporter does not stop the others.
    std::vector<char> text(message, message + std::strlen(message) + 1);
    LSErrorCode code = 0;
    runLibrary([&] { r.first(handle(c), 0, 0, text.data(), r.second); }, &code);
  }
}

// The error value on top of the stack (pushed by MuJS at a caught error) becomes the pending
// exception; the stack goes back to `top`.
void capturePending(Context& c, int top) {
  js_State* J = c.J;
  // A plain array needs no destructor, so a longjmp out of the conversion below has nothing to
  // skip here. Longer messages are cut to 511 bytes.
  char message[512];
  message[0] = 0;
  // Making a string of the error can run script code and throw again. This second try catches
  // that, restores the stack and gives up without marking an exception as pending.
  if (setjmp(*static_cast<jmp_buf*>(js_savetry(J)))) {
    const int n = js_gettop(J) - top;
    if (n > 0) js_pop(J, n);
    return;
  }
  js_copy(J, -1); // reading it as a string replaces the stack slot
  const char* s = js_trystring(J, -1, "script error");
  std::snprintf(message, sizeof message, "%s", s ? s : "script error");
  js_pop(J, 1);
  // Pops the error value itself, so a script that later receives it gets the same object and not
  // just its message.
  js_setregistry(J, "mv.pending");
  js_endtry(J);
  const int n = js_gettop(J) - top;
  if (n > 0) js_pop(J, n);
  // The exception is marked before the reporters run, so they already find it pending.
  c.hasPending = true;
  report(c, message);
}

void hookFinalise(js_State*, void* p) {
  // Called by the collector: no MuJS call here, and nothing may escape.
  try {
    // The userdata carries the record's id, not its address, so a record already erased is just
    // not found.
    auto it = gObjects.find(reinterpret_cast<uintptr_t>(p));
    if (it == gObjects.end() || !it->second->alive) return;
    ObjRec& o = *it->second;
    o.alive = false;
    // A new object may later get the same identity text, so the entry must go now. The record
    // itself stays for drainFinalisers, which still needs its destructor.
    o.ctx->byIdent.erase(o.ident);
    o.ctx->finalised.push_back(o.id);
  } catch (...) {
  }
}

// Generic and per-name getters and setters of objects the engine made. MuJS asks `has` before
// every property read and `put` before every write; 0 lets the ordinary property work.
enum HookResult { kNotHandled = 0, kHandled = 1, kThrow = 2 };

} // namespace

// Builds the error but does not throw it. The throw is left to a caller with no C++ objects on its
// frame, as js_throw leaves by longjmp.
void prepareThrow(Context& c, const std::string& message) {
  protect(c, [&](js_State* J) {
    js_newerror(J, message.c_str());
    js_setregistry(J, "mv.throw");
  });
}

// The pending exception, or a new error, as the value to throw into the running script.
void throwPending(Context& c, const std::string& message) {
  if (c.hasPending) {
    // The exception moves to the script, which may catch it, so it must no longer count as pending
    // for the host.
    c.hasPending = false;
    protect(c, [&](js_State* J) {
      js_getregistry(J, "mv.pending");
      js_setregistry(J, "mv.throw");
    });
    return;
  }
  prepareThrow(c, message);
}

namespace {

// Finds the procedure for one property access and runs it. Values cross through the registry:
// mv.arg brings the value to set, mv.ret takes the value read, mv.throw holds an error. It reports
// by its result and does not throw, as its callers are called from MuJS.
int runGetSet(uintptr_t id, const char* name, bool isSet) noexcept {
  try {
    auto it = gObjects.find(id);
    if (it == gObjects.end() || !it->second->alive) return kNotHandled;
    ObjRec& o = *it->second;
    MVGetSetProc proc = nullptr;
    // A procedure registered for this very name goes before the generic one.
    auto& precise = isSet ? o.setters : o.getters;
    auto p = precise.find(name);
    if (p != precise.end())
      proc = p->second;
    else
      proc = isSet ? o.genericSet : o.genericGet;
    if (!proc) return kNotHandled;
    Context& c = *o.ctx;
    // The value belongs to no scope, so it is destroyed below once the procedure has answered.
    ValRec& v = newValue(c, false);
    if (isSet)
      protect(c, [&](js_State* J) {
        js_getregistry(J, "mv.arg");
        storeTop(J, v);
      });
    std::vector<char> n(name, name + std::strlen(name) + 1);
    LSBool answer = 0;
    LSErrorCode code = 0;
    const bool ok = runLibrary([&] { answer = proc(handle(o), n.data(), handle(v)); }, &code);
    int result = kNotHandled;
    if (!ok) {
      prepareThrow(c, "a host property procedure failed: " + describeError(code));
      result = kThrow;
    } else if (answer) {
      result = kHandled;
      if (!isSet)
        protect(c, [&](js_State* J) {
          js_getregistry(J, v.key.c_str());
          js_setregistry(J, "mv.ret");
        });
    }
    destroyValue(v);
    return result;
  } catch (...) {
    return kNotHandled;
  }
}

int udHas(js_State* J, void* p, const char* name) {
  const int r = runGetSet(reinterpret_cast<uintptr_t>(p), name, false);
  // The throw happens here, after the vectors and strings of runGetSet have been destroyed; a
  // longjmp from inside it would skip their destructors.
  if (r == kThrow) {
    js_getregistry(J, "mv.throw");
    js_throw(J);
  }
  // MuJS expects the value on the stack when this returns 1 and an unchanged stack when it returns
  // 0.
  if (r == kHandled) js_getregistry(J, "mv.ret");
  return r == kHandled;
}

int udPut(js_State* J, void* p, const char* name) {
  // js_setregistry pops what it stores, so a copy goes in and MuJS keeps its own value on the
  // stack.
  js_copy(J, -1);
  js_setregistry(J, "mv.arg");
  const int r = runGetSet(reinterpret_cast<uintptr_t>(p), name, true);
  if (r == kThrow) {
    js_getregistry(J, "mv.throw");
    js_throw(J);
  }
  return r == kHandled;
}

// 0 leaves the deletion to MuJS; the host's procedures are not asked.
int udDelete(js_State*, void*, const char*) {
  return 0;
}

// Reads the identity of the object on top of the stack into ident and moves the object into
// the registry under key. Runs inside protect().
void stashTop(js_State* J, char* ident, std::size_t size, const char* key) {
  js_copy(J, -1);
  // js_ref gives the same text for the same object, which is how byIdent recognises it. The text
  // is copied before js_unref drops that temporary entry; the entry under key then holds the
  // object.
  const char* r = js_ref(J);
  std::snprintf(ident, size, "%s", r);
  js_unref(J, r);
  js_setregistry(J, key);
}

// The record starts without an identity; the caller fills in ident and the byIdent entry once the
// script object exists.
ObjRec& newRecord(Context& c) {
  auto o = std::make_unique<ObjRec>();
  o->id = kObjectTag | gNext++;
  o->ctx = &c;
  ObjRec& r = *o;
  gObjects[r.id] = std::move(o);
  return r;
}

void eraseRecord(ObjRec& o) {
  // After finalisation hookFinalise has already removed the entry, and the same text may by now
  // belong to another object.
  if (o.alive) o.ctx->byIdent.erase(o.ident);
  gObjects.erase(o.id);
}

void freeScope(Context& c, uint64_t scope) {
  auto it = gScopeValues.find(scope);
  if (it != gScopeValues.end()) {
    // The list is taken out of the map first, so it does not depend on the map while values are
    // destroyed. Ids whose value was destroyed earlier are skipped.
    std::vector<uintptr_t> ids = std::move(it->second);
    gScopeValues.erase(it);
    for (uintptr_t id : ids) {
      auto v = gValues.find(id);
      if (v != gValues.end()) destroyValue(*v->second);
    }
  }
  auto& blocks = c.engineBlocks;
  for (std::size_t i = 0; i < blocks.size();) {
    if (blocks[i].first == scope) {
      memFree(blocks[i].second);
      // The erase moves the next block to position i, so i stays.
      blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// Snapshot of the built-in methods, taken before any script runs: the methods an internal
// event may run, out of reach of a script's overrides.
const char* kSnapshot = R"JS((function(){
  var out = Object.create(null);
  var protos = {Object: Object.prototype, Array: Array.prototype, Date: Date.prototype,
    String: String.prototype, Number: Number.prototype, Boolean: Boolean.prototype,
    Function: Function.prototype, RegExp: RegExp.prototype, Error: Error.prototype};
  for (var k in protos) {
    var t = Object.create(null), p = protos[k], names = Object.getOwnPropertyNames(p);
    for (var i = 0; i < names.length; ++i) {
      var d = Object.getOwnPropertyDescriptor(p, names[i]);
      if (d && typeof d.value === 'function') t[names[i]] = d.value;
    }
    out[k] = t;
  }
  return out;
})())JS";

void toSource(js_State* J) {
  // The value's source form: objects in parentheses, so the text evaluates back to an object.
  const char* s = js_torepr(J, 0);
  // A statement that starts with a brace would be read as a block, so {a:1} becomes ({a:1}). Other
  // forms evaluate as they are.
  if (s[0] == '{') {
    js_pushliteral(J, "(");
    js_pushstring(J, s);
    js_concat(J);
    js_pushliteral(J, ")");
    js_concat(J);
  } else {
    js_pushstring(J, s);
  }
}

void initState(js_State* J) {
  js_getglobal(J, "Object");
  js_getproperty(J, -1, "prototype");
  js_copy(J, -1);
  // Registry entries hold the built-ins the engine uses later, so a script that replaces the
  // globals does not change them.
  js_setregistry(J, "mv.ObjectProto");
  js_newcfunction(J, toSource, "toSource", 0);
  // JS_DONTENUM keeps toSource out of for-in loops over ordinary objects.
  js_defproperty(J, -2, "toSource", JS_DONTENUM);
  js_pop(J, 1);
  js_getproperty(J, -1, "getOwnPropertyDescriptor");
  js_setregistry(J, "mv.gopd");
  js_getproperty(J, -1, "defineProperty");
  js_setregistry(J, "mv.defprop");
  js_pop(J, 1);
  // Comes before the snapshot, which therefore records the methods of Date.prototype as
  // installDate leaves them.
  installDate(J);
  js_loadstring(J, "[snapshot]", kSnapshot);
  js_pushundefined(J);
  js_call(J, 0);
  js_setregistry(J, "mv.builtins");
}

Context& makeContext() {
  auto c = std::make_unique<Context>();
  c->id = kContextTag | gNext++;
  js_State* J = js_newstate(nullptr, nullptr, 0);
  if (!J) throw HostError(LSErrNoMemory, "the script engine could not start");
  js_atpanic(J, panic);
  js_setreport(J, quietReport);
  c->J = J;
  Context& r = *c;
  // The context is in the table before it is set up, so the failure path below must free the state
  // and erase the entry.
  gContexts[r.id] = std::move(c);
  if (!protect(r, [](js_State* J) { initState(J); })) {
    js_freestate(J);
    gContexts.erase(r.id);
    throw HostError(LSErrGeneral, "the script engine could not set up its context");
  }
  // The global object, held by the engine for the context's life.
  ObjRec* g = nullptr;
  char ident[64];
  const std::string key = r.newKey("o");
  protect(r, [&](js_State* J) {
    js_pushglobal(J);
    stashTop(J, ident, sizeof ident, key.c_str());
  });
  g = &newRecord(r);
  g->ident = ident;
  g->regKey = key;
  // This one reference is the engine's own; with permanent set, release() refuses to take it away.
  g->refs = 1;
  g->permanent = true;
  r.byIdent[g->ident] = g->id;
  r.global = g->id;
  return r;
}

void destroyContext(Context& c) {
  // Finalisers run while the state is still there; then everything of the context goes.
  std::vector<uintptr_t> withFinaliser;
  // The ids are collected first because a destructor may add or erase objects, which would disturb
  // a loop over gObjects.
  for (auto& [id, o] : gObjects)
    if (o->ctx == &c && o->destruct && o->alive) withFinaliser.push_back(id);
  for (uintptr_t id : withFinaliser) {
    auto it = gObjects.find(id);
    if (it == gObjects.end()) continue;
    ObjRec& o = *it->second;
    MVCallProc d = o.destruct;
    // Cleared before the call, so a destructor that leads back here or to the collector cannot run
    // twice.
    o.destruct = nullptr;
    LSErrorCode code = 0;
    runLibrary([&] { d(handle(o), nullptr, nullptr, nullptr); }, &code);
  }
  for (auto it = gValues.begin(); it != gValues.end();) {
    if (it->second->ctx == &c) {
      if (it->second->text) text::destroy(it->second->text);
      it = gValues.erase(it);
    } else {
      ++it;
    }
  }
  // The records go before js_freestate, whose finalisers then find no record and do nothing.
  for (auto it = gObjects.begin(); it != gObjects.end();)
    it = it->second->ctx == &c ? gObjects.erase(it) : std::next(it);
  for (auto& b : c.engineBlocks)
    memFree(b.second);
  c.engineBlocks.clear();
  for (uint64_t s : c.scopes)
    gScopeValues.erase(s);
  if (c.eventCab) {
    try {
      cabinet::destroy(c.eventCab);
    } catch (...) {
    }
  }
  js_freestate(c.J);
  gContexts.erase(c.id);
}

} // namespace

std::string Context::newKey(const char* prefix) {
  return std::string(prefix) + std::to_string(nextKey++);
}

// ---- handles ----

Context& context(MVContext c) {
  auto it = gContexts.find(reinterpret_cast<uintptr_t>(c));
  if (it == gContexts.end()) throw HostError(LSErrBadHandle, "not a live script context");
  return *it->second;
}

ObjRec& object(MVObject o) {
  auto it = gObjects.find(reinterpret_cast<uintptr_t>(o));
  if (it == gObjects.end()) throw HostError(LSErrBadHandle, "not a live script object");
  return *it->second;
}

ValRec& value(MVVal v) {
  auto it = gValues.find(reinterpret_cast<uintptr_t>(v));
  if (it == gValues.end()) throw HostError(LSErrBadHandle, "not a live script value");
  return *it->second;
}

MVContext handle(const Context& c) {
  return reinterpret_cast<MVContext>(c.id);
}
MVObject handle(const ObjRec& o) {
  return reinterpret_cast<MVObject>(o.id);
}
MVVal handle(const ValRec& v) {
  return reinterpret_cast<MVVal>(v.id);
}

// Makes the context on first use, and again after reset() has set gPrimary to 0.
Context& primary() {
  auto it = gContexts.find(gPrimary);
  if (it != gContexts.end()) return *it->second;
  Context& c = makeContext();
  gPrimary = c.id;
  return c;
}

// ---- running ----

bool protectImpl(Context& c, void (*fn)(js_State*, void*), void* data) {
  js_State* J = c.J;
  const int top = js_gettop(J);
  if (setjmp(*static_cast<jmp_buf*>(js_savetry(J)))) {
    capturePending(c, top);
    return false;
  }
  try {
    fn(J, data);
  } catch (...) {
    // A C++ exception passes MuJS by, so its try must be closed here, or a later script error
    // would jump into this dead frame.
    js_endtry(J);
    throw;
  }
  js_endtry(J);
  return true;
}

// Knows "TypeError" and "RangeError"; another kind makes a plain Error, though the reported text
// still begins with the kind given.
void setPendingError(Context& c, const char* kind, const std::string& message) {
  bool made = protect(c, [&](js_State* J) {
    if (std::strcmp(kind, "TypeError") == 0)
      js_newtypeerror(J, message.c_str());
    else if (std::strcmp(kind, "RangeError") == 0)
      js_newrangeerror(J, message.c_str());
    else
      js_newerror(J, message.c_str());
    js_setregistry(J, "mv.pending");
  });
  if (!made) return;
  c.hasPending = true;
  const std::string text = std::string(kind) + ": " + message;
  report(c, text.c_str());
}

void clearPending(Context& c) {
  // The old value stays in the registry, where it is ignored until the next error replaces it.
  c.hasPending = false;
}

void openScope(Context& c) {
  c.scopes.push_back(c.nextScope++);
}

// Frees what the innermost scope owns. Closing the outermost one also collects garbage, so
// destructors of dropped host objects run at that point. With no scope open it does nothing.
void closeScope(Context& c) {
  try {
    if (c.scopes.empty()) return;
    const uint64_t s = c.scopes.back();
    c.scopes.pop_back();
    freeScope(c, s);
    if (c.scopes.empty()) {
      protect(c, [](js_State* J) { js_gc(J, 0); });
      drainFinalisers(c);
    }
  } catch (...) {
  }
}

void drainFinalisers(Context& c) {
  // A destructor may release objects or close scopes and so come back here. The inner call
  // returns, and the outer loop takes up whatever was added.
  if (c.draining) return;
  ++c.draining;
  while (!c.finalised.empty()) {
    const uintptr_t id = c.finalised.back();
    c.finalised.pop_back();
    auto it = gObjects.find(id);
    if (it == gObjects.end()) continue;
    ObjRec& o = *it->second;
    if (MVCallProc d = o.destruct) {
      // The record is still in the table during the call, so the destructor can look up its
      // handle; it is erased afterwards.
      o.destruct = nullptr;
      LSErrorCode code = 0;
      runLibrary([&] { d(handle(o), nullptr, nullptr, nullptr); }, &code);
    }
    gObjects.erase(id);
  }
  --c.draining;
}

void collectGarbage() {
  for (auto& [id, c] : gContexts) {
    protect(*c, [](js_State* J) { js_gc(J, 0); });
    drainFinalisers(*c);
  }
}

// An answer of 0 is returned to the caller as it is; a failure of the procedure itself becomes a
// HostError with its code.
LSBool callProc(MVCallProc p, ObjRec& obj, const char* name, ObjRec* args, ValRec* result) {
  std::vector<char> n(name, name + std::strlen(name) + 1);
  LSBool answer = 0;
  LSErrorCode code = 0;
  if (!runLibrary(
          [&] {
            answer = p(handle(obj), n.data(), args ? handle(*args) : nullptr,
                       result ? handle(*result) : nullptr);
          },
          &code))
    throw HostError(code, "a host method procedure failed: " + describeError(code));
  return answer;
}

// ---- values ----

ValRec& newValue(Context& c, bool engineOwned) {
  auto v = std::make_unique<ValRec>();
  v->id = kValueTag | gNext++;
  v->ctx = &c;
  v->key = c.newKey("v");
  v->engineOwned = engineOwned;
  // An engine-owned value belongs to the innermost open scope. With none open it lives until
  // destroyValue or the end of its context.
  if (engineOwned && !c.scopes.empty()) {
    v->scope = c.scopes.back();
    gScopeValues[v->scope].push_back(v->id);
  }
  ValRec& r = *v;
  gValues[r.id] = std::move(v);
  return r; // no registry entry yet: undefined
}

void destroyValue(ValRec& v) {
  Context& c = *v.ctx;
  protect(c, [&](js_State* J) { js_delregistry(J, v.key.c_str()); });
  if (v.text) text::destroy(v.text);
  // v is gone after this line. Its id may remain in a scope's list, where freeScope skips it.
  gValues.erase(v.id);
}

// Replaces the earlier value under the key and pops the stack by one.
void storeTop(js_State* J, ValRec& v) {
  js_setregistry(J, v.key.c_str());
}

// Keeps the text twice: as an ordinary string for scripts and as a copy of its units for the host.
// The new copy exists before the old text is destroyed, so t may be the value's own text, and a
// failed store leaves the old text in place.
void setText(ValRec& v, LSText t) {
  const std::string utf8 = text::toUtf8(t);
  LSText copy = text::make(text::get(t).units);
  if (!protect(*v.ctx, [&](js_State* J) {
        js_pushstring(J, utf8.c_str());
        storeTop(J, v);
      })) {
    text::destroy(copy);
    throw HostError(LSErrGeneral, "the script engine could not store a text");
  }
  if (v.text) text::destroy(v.text);
  v.text = copy;
}

MVValType typeOf(ValRec& v) {
  // Scripts see a text as a plain string, so its own type can be told only from this field.
  if (v.text) return MVValText;
  int t = JS_ISUNDEFINED;
  protect(*v.ctx, [&](js_State* J) {
    js_getregistry(J, v.key.c_str());
    t = js_type(J, -1);
    js_pop(J, 1);
  });
  switch (t) {
  case JS_ISNULL:
    return MVValNull;
  case JS_ISBOOLEAN:
    return MVValBoolean;
  case JS_ISNUMBER:
    return MVValNumber;
  case JS_ISSTRING:
    return MVValString;
  case JS_ISFUNCTION:
  case JS_ISOBJECT:
    return MVValObject;
  default:
    return MVValUndefined;
  }
}

// ---- objects ----

ObjRec* adoptAt(Context& c, int idx) {
  char ident[64];
  const std::string key = c.newKey("o");
  if (!protect(c, [&](js_State* J) {
        js_copy(J, idx);
        stashTop(J, ident, sizeof ident, key.c_str());
      }))
    return nullptr;
  auto it = c.byIdent.find(ident);
  if (it != c.byIdent.end()) {
    ObjRec& o = *gObjects.at(it->second);
    // A hooked object can lose its last reference and still be reachable from scripts. Its record
    // has no key then, so the new key becomes its hold; otherwise the extra key is dropped.
    if (o.refs == 0) {
      o.regKey = key;
    } else {
      protect(c, [&](js_State* J) { js_delregistry(J, key.c_str()); });
    }
    ++o.refs;
    return &o;
  }
  ObjRec& o = newRecord(c);
  o.ident = ident;
  o.regKey = key;
  o.refs = 1;
  c.byIdent[o.ident] = o.id;
  return &o;
}

void checkReachable(ObjRec& o) {
  if (!o.alive) throw HostError(LSErrBadHandle, "the script object is gone");
  if (o.refs == 0)
    throw HostError(LSErrBadHandle, "the script object is held by no reference of the caller");
}

// Needs a record with references: release() clears the key with the last one.
void pushObject(js_State* J, ObjRec& o) {
  js_getregistry(J, o.regKey.c_str());
}

void acquire(ObjRec& o) {
  checkReachable(o);
  ++o.refs;
}

void release(ObjRec& o) {
  // The engine's own reference to a permanent object is not the caller's to give back, so the
  // floor is 1 there and 0 elsewhere.
  if (o.refs <= (o.permanent ? 1 : 0))
    throw HostError(LSErrBadParameter, "a script object released once too often");
  if (--o.refs > 0) return;
  Context& c = *o.ctx;
  protect(c, [&](js_State* J) { js_delregistry(J, o.regKey.c_str()); });
  o.regKey.clear();
  // Without host data there is nothing to keep. A hooked record stays, since scripts may still
  // hold the object and its destructor waits for the collector.
  if (!o.hooked) {
    eraseRecord(o);
    return;
  }
  // With a scope open the collection waits until the outermost scope closes.
  if (c.scopes.empty()) {
    protect(c, [](js_State* J) { js_gc(J, 0); });
    drainFinalisers(c);
  }
}

// Ties the record to the life of an object the engine did not make, by a hidden userdata property.
// When the object is collected the userdata goes with it, and hookFinalise reports that.
void hook(ObjRec& o) {
  if (o.hooked) return;
  checkReachable(o);
  const uintptr_t id = o.id;
  if (!protect(*o.ctx, [&](js_State* J) {
        pushObject(J, o);
        js_getregistry(J, "mv.ObjectProto");
        js_newuserdata(J, "mv.hook", reinterpret_cast<void*>(id), hookFinalise);
        // Read-only and not configurable, so a script can neither replace nor delete the property
        // and set off the finaliser early.
        js_defproperty(J, -2, "\x01mv", JS_READONLY | JS_DONTENUM | JS_DONTCONF);
        js_pop(J, 1);
      }))
    throw HostError(LSErrGeneral, "the script object cannot carry host data");
  o.hooked = true;
}

const std::string& className(ObjRec& o) {
  // The class is worked out once and kept in the record.
  if (!o.className.empty()) return o.className;
  checkReachable(o);
  const char* cls = "Object";
  protect(*o.ctx, [&](js_State* J) {
    pushObject(J, o);
    if (js_isarray(J, -1))
      cls = "Array";
    else if (js_isdateobject(J, -1))
      cls = "Date";
    else if (js_isstringobject(J, -1))
      cls = "String";
    else if (js_isnumberobject(J, -1))
      cls = "Number";
    else if (js_isbooleanobject(J, -1))
      cls = "Boolean";
    else if (js_iserror(J, -1))
      cls = "Error";
    else if (js_isregexp(J, -1))
      cls = "RegExp";
    else if (js_iscallable(J, -1))
      cls = "Function";
    js_pop(J, 1);
  });
  o.className = cls;
  return o.className;
}

// MuJS keeps the tag of a userdata (and may keep a script's file name) as given: such names
// live as long as the process.
const char* internName(const char* name) {
  static std::set<std::string> names;
  return names.insert(name).first->c_str();
}

ObjRec& makeObject(Context& c, const char* className, ObjRec* prototype) {
  if (!className) className = "Object";
  className = internName(className);
  if (prototype) checkReachable(*prototype);
  // A userdata would lack the behaviour of an array's length, so a plain "Array" becomes a real
  // one.
  if (std::strcmp(className, "Array") == 0 && !prototype) return makeArray(c, {});
  ObjRec& o = newRecord(c);
  o.className = className;
  o.engineMade = true;
  // The object is itself a userdata with hookFinalise, so hook() has nothing to add.
  o.hooked = true;
  o.refs = 1;
  o.regKey = c.newKey("o");
  char ident[64];
  const uintptr_t id = o.id;
  if (!protect(c, [&](js_State* J) {
        if (prototype)
          pushObject(J, *prototype);
        else
          js_getregistry(J, "mv.ObjectProto");
        js_newuserdatax(J, className, reinterpret_cast<void*>(id), udHas, udPut, udDelete,
                        hookFinalise);
        stashTop(J, ident, sizeof ident, o.regKey.c_str());
      })) {
    // The identity is not in byIdent yet, so erasing the record is enough.
    gObjects.erase(id);
    throw HostError(LSErrGeneral, "the script engine could not make an object");
  }
  o.ident = ident;
  c.byIdent[o.ident] = o.id;
  return o;
}

ObjRec& makeArray(Context& c, const std::vector<ValRec*>& items) {
  ObjRec* made = nullptr;
  if (!protect(c, [&](js_State* J) {
        js_newarray(J);
        for (std::size_t i = 0; i < items.size(); ++i) {
          js_getregistry(J, items[i]->key.c_str());
          js_setindex(J, -2, static_cast<int>(i));
        }
      }))
    throw HostError(LSErrGeneral, "the script engine could not make an array");
  // The array is still on the stack from the protected call above. It is popped once adoptAt has
  // stored it in the registry.
  made = adoptAt(c, -1);
  protect(c, [](js_State* J) { js_pop(J, 1); });
  if (!made) throw HostError(LSErrGeneral, "the script engine could not make an array");
  made->className = "Array";
  return *made;
}

// ---- strings ----

std::string dualToUtf8(const char* s) {
  if (!s) return std::string();
  const auto* u = reinterpret_cast<const unsigned char*>(s);
  if (u[0] == 0xFE && u[1] == 0xFF) {
    std::size_t n = 2;
    // Ends at a zero pair on a unit boundary; a single zero byte is no end, since "A" is 00 41.
    // For FE FF 00 41 00 00, n stops at 4 and two bytes are converted.
    while (u[n] || u[n + 1])
      n += 2;
    return text::utf16ToUtf8(text::fromBigEndian(s + 2, n - 2));
  }
  // Without the FE FF mark each byte is one PDFDocEncoding character.
  std::u16string units;
  for (const unsigned char* p = u; *p; ++p)
    units.push_back(text::pdfDocToUnicode(*p));
  return text::utf16ToUtf8(units);
}

std::string unitsToUtf8(const uint16_t* units) {
  if (!units) return std::string();
  std::u16string s;
  for (const uint16_t* p = units; *p; ++p)
    s.push_back(static_cast<char16_t>(*p));
  return text::utf16ToUtf8(s);
}

char* hostBlock(const std::string& bytes) {
  // Two zero bytes follow the content, so the block ends properly whether it is read as bytes or
  // as 16-bit units. "AB" takes 4 bytes.
  char* b = static_cast<char*>(memAlloc(static_cast<uint32_t>(bytes.size() + 2)));
  if (!b) throw HostError(LSErrNoMemory, "no memory for a script string");
  std::memcpy(b, bytes.data(), bytes.size());
  b[bytes.size()] = 0;
  b[bytes.size() + 1] = 0;
  return b;
}

// ---- instrumentation ----

std::size_t liveValues() {
  return gValues.size();
}
std::size_t liveObjects() {
  std::size_t n = 0;
  for (auto& [id, o] : gObjects)
    if (!o->permanent) ++n;
  return n;
}
std::size_t heldReferences() {
  std::size_t n = 0;
  for (auto& [id, o] : gObjects)
    n += static_cast<std::size_t>(o->refs - (o->permanent ? 1 : 0));
  return n;
}
std::size_t liveContexts() {
  return gContexts.size();
}
std::size_t engineOwnedValues() {
  std::size_t n = 0;
  for (auto& [id, v] : gValues)
    if (v->engineOwned) ++n;
  return n;
}
int bracketDepth() {
  // Looks the context up and does not call primary(), so asking for the depth does not create one.
  auto it = gContexts.find(gPrimary);
  return it == gContexts.end() ? 0 : it->second->depth;
}
std::size_t eventDepth() {
  auto it = gContexts.find(gPrimary);
  return it == gContexts.end() ? 0 : it->second->events.size();
}
const std::vector<int>& callLog() {
  return gLog;
}
void clearCallLog() {
  gLog.clear();
}
void failCall(int selector, unsigned nth, LSErrorCode code, bool afterRunning) {
  // noteCall decrements before it compares, so a count of 0 would wrap round to the largest
  // unsigned value.
  if (nth == 0) return;
  gFailures.push_back(Failure{selector, nth, code, afterRunning});
}
void clearFailures() {
  gFailures.clear();
}
// Logs the call and counts down the failures set for its selector. With nth 2 the first call
// passes and the second fails, once, as the entry is then removed. A nonzero result tells the
// caller to do its work and fail afterwards.
LSErrorCode noteCall(int selector) {
  gLog.push_back(selector);
  for (std::size_t i = 0; i < gFailures.size(); ++i) {
    if (gFailures[i].selector != selector) continue;
    if (--gFailures[i].countdown == 0) {
      const Failure f = gFailures[i];
      gFailures.erase(gFailures.begin() + static_cast<std::ptrdiff_t>(i));
      if (f.afterRunning) return f.code;
      throw HostError(f.code, "MVHFT selector " + std::to_string(selector) + " failed (injected)");
    }
  }
  return 0;
}
void failAfter(int selector, LSErrorCode code) {
  throw HostError(code, "MVHFT selector " + std::to_string(selector) + " failed (injected)");
}

void reset() {
  auto it = gContexts.find(gPrimary);
  if (it != gContexts.end()) destroyContext(*it->second);
  // destroyContext erases its own entry, so the loop takes the first one until none is left.
  while (!gContexts.empty())
    destroyContext(*gContexts.begin()->second);
  gPrimary = 0;
  resetRuns();
  // Cleared after the contexts are gone, so calls logged by their destructors are cleared too.
  gScopeValues.clear();
  gFailures.clear();
  gLog.clear();
}

} // namespace script
} // namespace host
