// The "Core" table: frames, atoms, callbacks and table lookup.
#include "host.h"

#include "atoms.h"
#include "callbacks.h"
#include "error.h"
#include "frames.h"
#include "table.h"
#include "thunk.h"

namespace host {
namespace {

void coreRaise(LSErrorCode code) {
  // A raise from the library carries no message of ours, unless it passes on the code that
  // the host noted last.
  if (errorMessage(code) == errorName(code)) noteErrorMessage(code, errorName(code));
  raise(code);
}
void corePushFrame(void* frame, LSRestoreProc restore) {
  pushFrame(frame, restore);
}
void corePopFrame(void) {
  popFrame();
}
LSErrorCode coreErrorCode(void) {
  return currentErrorCode();
}

LSAtom coreAtom(const char* text) {
  return atom(text);
}
LSBool coreAtomExists(const char* text, LSAtom* out) {
  return atomExists(text, out) ? 1 : 0;
}
const char* coreAtomText(LSAtom a) {
  return atomText(a);
}
LSCallback coreCallbackCreate(uint32_t extensionID, LSProc proc) {
  return makeCallback(extensionID, proc);
}
void coreCallbackDestroy(LSCallback cb) {
  destroyCallback(cb);
}
HFT coreTableByAtom(LSAtom name, uint32_t version) {
  const char* text = atomText(name);
  if (!text) return nullptr;
  return registry().lookup(text, version);
}

// CoreTool 218: the import through which the library (re)places its tables.
HFT ctTableImport(LSAtom name, uint32_t version) {
  return coreTableByAtom(name, version);
}

} // namespace

void fillCoreToolImport(HostTable& t) {
  HOST_FILL(t, CoreTool, TableImport, ctTableImport);
}

void fillCoreTable(HostTable& t) {
  HOST_FILL_RAW(t, Core, Raise, coreRaise);
  HOST_FILL_RAW(t, Core, PushFrame, corePushFrame);
  HOST_FILL_RAW(t, Core, PopFrame, corePopFrame);
  HOST_FILL_RAW(t, Core, ErrorCode, coreErrorCode);
  HOST_FILL(t, Core, Atom, coreAtom);
  HOST_FILL(t, Core, AtomExists, coreAtomExists);
  HOST_FILL(t, Core, AtomText, coreAtomText);
  HOST_FILL(t, Core, CallbackCreate, coreCallbackCreate);
  HOST_FILL(t, Core, CallbackDestroy, coreCallbackDestroy);
  HOST_FILL(t, Core, TableByAtom, coreTableByAtom);
}

HFT coreHFT() {
  HostTable* t = registry().find("Core");
  if (!t) throw HostError(LSErrGeneral, "the host has not been started");
  return t->hft();
}

} // namespace host
