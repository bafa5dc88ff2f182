// The host's script engine: the "MVHFT" model over MuJS.
//
// A context is one MuJS state. Value, object, script and exec handles are encoded ids, never
// pointers, so a destroyed handle is refused with a clear error. A value's content lives in the
// MuJS registry under a key of its own; an object record holds a registry reference to its
// JavaScript object while the library holds references to it, and finds it again by the
// object's identity. Objects that carry state (private data, procedures, a finaliser) get a
// finaliser hook, so the record lives exactly as long as the JavaScript object.
//
// Every MuJS call runs under js_try inside protect(), whose body keeps nothing with a
// destructor alive across a MuJS call; every C callback MuJS makes into the host catches
// everything at its edge. So no MuJS error and no host raise ever jumps over a C++ frame.
#ifndef HOST_SCRIPT_ENGINE_H
#define HOST_SCRIPT_ENGINE_H

#include "host/core/frames.h"
#include "hostapi/mvhft.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

struct js_State;

namespace host {
namespace script {

struct Context;

struct ObjRec {
  uintptr_t id = 0;
  Context* ctx = nullptr;
  std::string ident;  // the JavaScript object's identity
  std::string regKey; // registry key of the reference held while refs > 0
  int refs = 0;
  std::string className;   // empty: the built-in class of the JavaScript object
  bool engineMade = false; // made by ObjectCreate: a userdata with the engine's hooks
  bool hooked = false;     // the record dies with the JavaScript object (a finaliser hook)
  bool alive = true;
  bool permanent = false; // held by the engine itself (global, document and event objects)
  std::map<std::string, void*> priv;
  std::map<std::string, MVCallProc> calls;
  std::map<std::string, MVGetSetProc> getters, setters;
  MVGetSetProc genericGet = nullptr, genericSet = nullptr;
  MVCallProc destruct = nullptr;
  bool stateful() const {
    return !priv.empty() || !calls.empty() || !getters.empty() || !setters.empty() || genericGet ||
           genericSet || destruct;
  }
};

struct ValRec {
  uintptr_t id = 0;
  Context* ctx = nullptr;
  std::string key; // registry key of the content
  bool engineOwned = false;
  uint64_t scope = 0;    // the scope whose closing frees an engine-owned value (0: the context's)
  LSText text = nullptr; // set for a text value (type 6); the registry holds its string too
};

struct EventUse {
  LSAtom type = LSAtomNull; // "Internal" or "External"
  LSAtom name = LSAtomNull;
  uintptr_t target = 0; // document object made the target (EventSetTarget)
};

struct Context {
  uintptr_t id = 0;
  js_State* J = nullptr;
  std::vector<std::pair<MVErrorReporterProc, void*>> reporters;
  bool hasPending = false; // registry "mv.pending"
  int depth = 0;           // ContextEnter/ContextLeave bracket
  std::vector<uint64_t> scopes;
  uint64_t nextScope = 1;
  uint64_t nextKey = 1;
  std::vector<std::pair<uint64_t, void*>> engineBlocks; // string blocks given with flag 1
  std::map<std::string, uintptr_t> byIdent;
  uintptr_t global = 0;
  uintptr_t eventHolder = 0;
  LSCab eventCab = nullptr;
  std::vector<EventUse> events;
  uintptr_t pendingTarget = 0;
  std::vector<uintptr_t> finalised; // records whose object died, waiting for their finaliser
  int draining = 0;
  std::map<uint32_t, uintptr_t> docObjects; // document serial -> document object
  std::string newKey(const char* prefix);
};

// ---- handles ----
Context& context(MVContext c);
ObjRec& object(MVObject o);
ValRec& value(MVVal v);
MVContext handle(const Context& c);
MVObject handle(const ObjRec& o);
MVVal handle(const ValRec& v);

Context& primary();

// ---- values ----
ValRec& newValue(Context& c, bool engineOwned); // undefined
void destroyValue(ValRec& v);
// Writes the JavaScript value on top of the stack into v and pops it. Run inside protect().
void storeTop(js_State* J, ValRec& v);
void setText(ValRec& v, LSText text); // copies the text
MVValType typeOf(ValRec& v);

// ---- objects ----
// The record of the object at stack index idx, with one more reference for the caller.
// Run from C++ (it protects itself); answers null when a script error was caught.
ObjRec* adoptAt(Context& c, int idx);
// Pushes the record's object. Throws HostError when no reference reaches it. Run inside
// protect() after checkReachable().
void pushObject(js_State* J, ObjRec& o);
void checkReachable(ObjRec& o);
void acquire(ObjRec& o);
void release(ObjRec& o);
// Gives the record a finaliser hook (so its state dies with the object).
void hook(ObjRec& o);
// The class name of the record's object: its own, or the built-in class.
const std::string& className(ObjRec& o);
ObjRec& makeObject(Context& c, const char* className, ObjRec* prototype);
ObjRec& makeArray(Context& c, const std::vector<ValRec*>& items);

// ---- running ----
// Runs f(J) under js_try. A script error becomes the context's pending exception, the error
// reporters hear of it, and protect answers false. f must keep nothing with a destructor alive
// across a MuJS call.
template <class F> bool protect(Context& c, F&& f);
bool protectImpl(Context& c, void (*fn)(js_State*, void*), void* data);
// Makes a pending exception of the given kind and message, and tells the reporters.
void setPendingError(Context& c, const char* kind, const std::string& message);
void clearPending(Context& c);

// A scope: engine-owned values made while it is innermost are freed when it closes.
void openScope(Context& c);
void closeScope(Context& c);
struct Scope {
  explicit Scope(Context& c) : c_(c) { openScope(c_); }
  ~Scope() { closeScope(c_); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

private:
  Context& c_;
};

// Runs the finalisers of objects that died, at a point where no MuJS call is under way.
void drainFinalisers(Context& c);
void collectGarbage();

// A script error to throw into the running script ("mv.throw"): a new error of the message, or
// the pending exception when there is one (which stops being pending).
void prepareThrow(Context& c, const std::string& message);
void throwPending(Context& c, const std::string& message);

// Runs f inside a host guard that also stops C++ exceptions: answers false, with the code, when
// the library raised or threw.
template <class F> bool runLibrary(F&& f, LSErrorCode* code);

// Calls a library procedure of the given kind inside a host guard: answers its result, or
// throws HostError when it raised.
LSBool callProc(MVCallProc p, ObjRec& obj, const char* name, ObjRec* args, ValRec* result);

// ---- strings ----
const char* internName(const char* name); // a copy that lives as long as the process
// Dual-width bytes (FE FF starts UTF-16BE, else PDFDocEncoding) to UTF-8.
std::string dualToUtf8(const char* s);
std::string unitsToUtf8(const uint16_t* units); // UTF-16 in this machine's order, NUL-ended
char* hostBlock(const std::string& bytes);      // a NUL-ended copy in host memory

// ---- test instrumentation ----
std::size_t liveValues();
std::size_t liveObjects();
std::size_t heldReferences(); // references the library holds (the engine's own not counted)
std::size_t liveContexts();
std::size_t engineOwnedValues();
int bracketDepth();
std::size_t eventDepth();
const std::vector<int>& callLog();
void clearCallLog();
// The nth call from now (1 = the next one) of the selector raises code instead of running,
// or, with afterRunning, once it has done its work.
void failCall(int selector, unsigned nth, LSErrorCode code, bool afterRunning = false);
void clearFailures();
// Notes one call of a selector: throws HostError when a failure before running was set for
// it; answers the code of a failure to raise after running, or 0.
LSErrorCode noteCall(int selector);
[[noreturn]] void failAfter(int selector, LSErrorCode code);
// Destroys the primary context and all it holds (stopHost calls it).
void reset();
// Forgets the scripts and runs (mvhft_table.cpp), for reset.
void resetRuns();

// Gives the object a method that calls the procedure (ObjectSetPreciseCallProc).
void defineMethod(ObjRec& o, const std::string& name, MVCallProc proc);

// Document objects (DocObjFromPDDoc) and their addAnnot.
ObjRec& documentObject(PDDoc doc);
// Date forms the library evaluates: "5 January 2020 04:07:09 GMT", "... +0100". Answers false
// for any other form.
bool parseDateForm(const std::string& s, double* ms);
// Teaches the context's Date constructor and Date.parse the forms above. Run inside protect().
void installDate(js_State* J);

} // namespace script
} // namespace host

template <class F> bool host::script::protect(Context& c, F&& f) {
  using Fn = std::remove_reference_t<F>;
  return protectImpl(
      c, [](js_State* J, void* d) { (*static_cast<Fn*>(d))(J); }, &f);
}

template <class F> bool host::script::runLibrary(F&& f, LSErrorCode* code) {
  using Fn = std::remove_reference_t<F>;
  struct Ctx {
    Fn* f;
    bool threw;
  } x{&f, false};
  LSErrorCode c = 0;
  const bool raised = ::host::callGuarded(
      [](void* p) {
        Ctx* x = static_cast<Ctx*>(p);
        try {
          (*x->f)();
        } catch (...) {
          x->threw = true;
        }
      },
      &x, &c);
  if (raised) {
    *code = c;
    return false;
  }
  if (x.threw) {
    *code = LSErrGeneral;
    return false;
  }
  return true;
}

#endif
