/*
 * Offers the traversal object as a table of numbered procedures, served through a host table
 * server. A procedure given a traversal handle checks it against the list of live traversals and
 * forwards to the object, its walker or its navigator. Agents hold a stack handle instead, matched
 * to the navigator of a live traversal, through which they read the containers on the path.
 * SetupVantorinHFT registers the server, the first accepted request builds the table, and
 * KillVantorinHFTsAndServers destroys the table, then the server.
 */
#include "frelterhft.h"

#include "plugin/framework/FreltPi.h"
#include "plugin/framework/freltobj.h"
#include "plugin/framework/docparsetable.h"
#include "plugin/shell/PIMain.h"
#include "plugin/shell/miFrame.h"

#include <new>
#include <type_traits>

HFT gVantorinHFT;
LSTableServer gVantorinHFTServer;

namespace {

// Every traversal handed out and not yet destroyed: a handle that is not here is refused
// rather than followed.
GenericList* gLiveTraversals;

bool IsLive(FreltObj* f) {
  return gLiveTraversals && gLiveTraversals->IsItemInList(f, nullptr);
}

// The traversal behind a handle; null for a null handle, a raise for one that names none.
FreltObj* TraversalOf(tagVantorin* t) {
  if (!t) return nullptr;
  FreltObj* f = FreltObj::FromHandle(t);
  if (!IsLive(f)) Core_Raise(LSErrBadHandle);
  return f;
}

// Compares the handle with those of the live navigators instead of casting it back, so one from a
// destroyed traversal raises and is not followed.
FreltObj* TraversalOfStack(tagVtrnStack* stack) {
  if (!stack || !gLiveTraversals) return nullptr;
  for (uint32_t i = 0; i < gLiveTraversals->GetCount(); ++i) {
    FreltObj* f = static_cast<FreltObj*>(gLiveTraversals->GetItemByIndex(i));
    if (f->Navigator().AsStack() == stack) return f;
  }
  Core_Raise(LSErrBadHandle);
  return nullptr;
}

// A walk after the framework's term step would use what that step freed.
void CheckRunning() {
  // Start, SetStart and NextObj make this check; Destroy and the counters do not, so this test
  // does not bar them after the term step.
  if (!gFrelterInitialized) Core_Raise(LSErrFrameworkEnded);
}

_tagKelWalkerContext* ContextAt(tagVtrnStack* stack, uint32_t depth) {
  FreltObj* f = TraversalOfStack(stack);
  if (!f) Core_Raise(LSErrGeneral);
  KelWalkerStack* s = f->Walker().GetStack();
  // The bound is the walker's own stack; HierarchyAt takes the navigator's. With three contexts,
  // depths 0 to 2 are accepted and 3 raises.
  if (!s || depth >= s->GetCount()) Core_Raise(LSErrGeneral);
  _tagKelWalkerContext* ctx = s->ContextAt(depth);
  if (!ctx) Core_Raise(LSErrGeneral);
  return ctx;
}

PDFObjTypeHierarchy* HierarchyAt(tagVtrnStack* stack, uint32_t depth) {
  FreltObj* f = TraversalOfStack(stack);
  if (!f || depth >= f->Navigator().GetHierarchyCount()) Core_Raise(LSErrGeneral);
  PDFObjTypeHierarchy* h = f->Navigator().GetHierarchyAt(depth);
  if (!h) Core_Raise(LSErrGeneral);
  return h;
}

// A stream counts as holding by key because its children hang in its dictionary.
bool HoldsByKey(KelObj container) {
  KelType kind = Kel_GetType(container);
  return kind == KelDict || kind == KelStream;
}

} // namespace

// ---------------------------------------------------------------- the procedures

tagVantorin* imp_VantorinCreate(VantorinProgressProc progress) {
  if (!gFrelterInitialized || !gCoreToolHFT) return nullptr;
  if (!gLiveTraversals) gLiveTraversals = new GenericList(8);
  FreltObj* f = FreltObj::Create(progress);
  // An unlisted traversal would have its handle refused by the other procedures, so it is deleted
  // rather than returned.
  if (!gLiveTraversals->AddItemToList(f)) {
    delete f;
    Core_Raise(LSErrNoMemory);
  }
  return f->AsHandle();
}

void imp_VantorinDestroy(tagVantorin* traversal) {
  FreltObj* f = TraversalOf(traversal);
  if (!f) return;
  // Comes before any change, so that a raise here leaves the traversal listed and its handle
  // valid.
  f->CheckNotBusy();
  uint32_t index = 0;
  if (gLiveTraversals->IsItemInList(f, &index)) gLiveTraversals->RemoveItemByIndex(index, true);
  if (gLiveTraversals->GetCount() == 0) {
    delete gLiveTraversals;
    gLiveTraversals = nullptr;
  }
  delete f;
}

void imp_VantorinStart(tagVantorin* traversal, KelObj start, tagPDFObjType type) {
  FreltObj* f = TraversalOf(traversal);
  if (!f) return;
  CheckRunning();
  f->FreltAllFrom(start, type);
}

LSBool imp_VantorinRegisterAgent(tagVantorin* traversal, const tagVantorinAgent* agent,
                                 uint32_t flags) {
  FreltObj* f = TraversalOf(traversal);
  if (!f || !agent) return 0;
  return f->Register(agent, flags);
}

void imp_VantorinSetStart(tagVantorin* traversal, KelObj start, tagPDFObjType type) {
  FreltObj* f = TraversalOf(traversal);
  if (!f) return;
  CheckRunning();
  f->SetStart(start, type);
}

LSBool imp_VantorinNextObj(tagVantorin* traversal) {
  FreltObj* f = TraversalOf(traversal);
  // The answer is settled before the step: 1 when there is nothing to step, 0 after a step has
  // run, which does not say that more remain.
  if (!f || !f->Started()) return 1;
  CheckRunning();
  f->FreltNext();
  return 0;
}

float imp_VantorinGetPercentDone(tagVantorin* traversal) {
  FreltObj* f = TraversalOf(traversal);
  return f ? f->GetPercentDone() : 0.0f;
}

uint32_t imp_VantorinGetNumDirectVisited(tagVantorin* traversal) {
  FreltObj* f = TraversalOf(traversal);
  return f ? f->Walker().GetDirectCount() : 0;
}

uint32_t imp_VantorinGetNumIndirectVisited(tagVantorin* traversal) {
  FreltObj* f = TraversalOf(traversal);
  return f ? f->Walker().GetIndirectCount() : 0;
}

void imp_VantorinSuspend(tagVantorin* traversal) {
  if (FreltObj* f = TraversalOf(traversal)) f->Suspend();
}

void imp_VantorinResume(tagVantorin* traversal) {
  if (FreltObj* f = TraversalOf(traversal)) f->Resume();
}

uint32_t imp_TraversalStackGetCount(tagVtrnStack* stack) {
  FreltObj* f = TraversalOfStack(stack);
  return f ? f->Navigator().GetHierarchyCount() : 0;
}

KelObj imp_TraversalStackGetObj(tagVtrnStack* stack, uint32_t depth) {
  return ContextAt(stack, depth)->object;
}

uint32_t imp_TraversalStackGetTypeHierCount(tagVtrnStack* stack, uint32_t depth) {
  uint32_t n = HierarchyAt(stack, depth)->GetCount();
  // Callers can rely on at least one entry, the object's own type at position 0.
  if (n == 0) Core_Raise(LSErrGeneral);
  return n;
}

tagPDFObjType imp_TraversalStackGetTypeHierAt(tagVtrnStack* stack, uint32_t depth,
                                              uint32_t position) {
  PDFObjTypeHierarchy* h = HierarchyAt(stack, depth);
  // GetAt would answer kPDFTypeNone past the end; the raise keeps that apart from a real entry.
  if (position >= h->GetCount()) Core_Raise(LSErrBadParameter);
  return h->GetAt(position);
}

// Tells an agent which getter fits: key for a dictionary or stream, index for an array. For other
// kinds both tests answer 0 and both getters raise.
LSBool imp_TraversalStackHasNextObjKey(tagVtrnStack* stack, uint32_t depth) {
  return HoldsByKey(ContextAt(stack, depth)->object) ? 1 : 0;
}

LSBool imp_TraversalStackHasNextObjIndex(tagVtrnStack* stack, uint32_t depth) {
  return Kel_GetType(ContextAt(stack, depth)->object) == KelArray ? 1 : 0;
}

LSAtom imp_TraversalStackGetNextObjKey(tagVtrnStack* stack, uint32_t depth) {
  _tagKelWalkerContext* ctx = ContextAt(stack, depth);
  if (!HoldsByKey(ctx->object)) Core_Raise(LSErrGeneral);
  return ctx->currentKey;
}

uint32_t imp_TraversalStackGetNextObjIndex(tagVtrnStack* stack, uint32_t depth) {
  _tagKelWalkerContext* ctx = ContextAt(stack, depth);
  if (Kel_GetType(ctx->object) != KelArray) Core_Raise(LSErrGeneral);
  // nextIndex already stands past the child being visited: 3 means the element at index 2.
  return static_cast<uint32_t>(ctx->nextIndex - 1);
}

tagPDFObjType imp_GetSuperclass(tagPDFObjType type) {
  return GetSuperclass(type);
}

uint32_t imp_VantorinGetNumUniqueIndirectsVisited(tagVantorin* traversal) {
  FreltObj* f = TraversalOf(traversal);
  return f ? f->Walker().GetUniqueCount() : 0;
}

uint32_t FreltLiveTraversals() {
  return gLiveTraversals ? gLiveTraversals->GetCount() : 0;
}

// ---------------------------------------------------------------- the table and its server

namespace {

// A struct so that MakeProcs can return the array by value; selectors start at 1, hence the extra
// slot.
struct ProcTable {
  HFTEntry slots[HFT_Vantorin_SELECTORS + 1];
};

// MakeProcs casts each address to HFTEntry, which hides its signature. These checks compare it
// with the selector's prototype while the type is still known, so a mismatch stops the build.
#define FRELT_CHECK_IMP(T, sel, name, ret, params)                                                 \
  static_assert(std::is_same<decltype(&imp_##name), T##_##name##_proto>::value,                    \
                "imp_" #name " does not have the signature of " #T " selector " #sel);             \
  static_assert(sel >= 1 && sel <= HFT_Vantorin_SELECTORS, #name " is outside the table");
HFT_Vantorin_LIST(FRELT_CHECK_IMP)

    ProcTable MakeProcs() {
  ProcTable t{};
#define FRELT_SET_SLOT(T, sel, name, ret, params)                                                  \
  t.slots[sel] = reinterpret_cast<HFTEntry>(&imp_##name);
  HFT_Vantorin_LIST(FRELT_SET_SLOT)
#undef FRELT_SET_SLOT
      return t;
}

// Slot 0 empty, slots 1-21 the procedures in selector order.
const ProcTable pVantorinHFTProcs = MakeProcs();

} // namespace

void CreateVantorinHFT(LSTableServer server) {
  gVantorinHFT = LudoSupport_TableNew(server, HFT_Vantorin_SELECTORS);
  // Leaves gVantorinHFT invalid, so a later request tries again.
  if (!LudoSupport_TableValid(gVantorinHFT)) return;
  for (uint32_t sel = 1; sel <= HFT_Vantorin_SELECTORS; ++sel) {
    LSCallback cb = Core_CallbackCreate(gExtensionID, pVantorinHFTProcs.slots[sel]);
    LudoSupport_TableReplaceEntry(gVantorinHFT, sel, cb, gExtensionID, 0);
  }
}

HFT ProvideVantorinHFT(LSTableServer server, uint32_t version, void*) {
  // A version at or below HFT_Vantorin_VERSION gets the same table; a later one gets null, as it
  // may expect selectors this table lacks.
  if (version > HFT_Vantorin_VERSION) return nullptr;
  if (!LudoSupport_TableValid(gVantorinHFT)) CreateVantorinHFT(server);
  return gVantorinHFT;
}

void DestroyVantorinHFT(LSTableServer, void*) {
  if (LudoSupport_TableValid(gVantorinHFT)) {
    LudoSupport_TableDestroy(gVantorinHFT);
    // Lets the server's callback and KillVantorinHFTsAndServers both come here without destroying
    // the table twice.
    gVantorinHFT = nullptr;
  }
}

LSBool SetupVantorinHFT() {
  LSCallback provide =
      Core_CallbackCreate(gExtensionID, reinterpret_cast<LSProc>(&ProvideVantorinHFT));
  LSCallback destroy =
      Core_CallbackCreate(gExtensionID, reinterpret_cast<LSProc>(&DestroyVantorinHFT));
  gVantorinHFTServer =
      LudoSupport_TableServerNew(Core_Atom(HFT_Vantorin_NAME), provide, destroy, nullptr);
  return gVantorinHFTServer != nullptr;
}

// The table and server pointers are both cleared, so calling this again, or after a failed setup,
// does nothing.
void KillVantorinHFTsAndServers() {
  DestroyVantorinHFT(gVantorinHFTServer, nullptr);
  if (gVantorinHFTServer) {
    LudoSupport_TableServerDestroy(gVantorinHFTServer);
    gVantorinHFTServer = nullptr;
  }
}
