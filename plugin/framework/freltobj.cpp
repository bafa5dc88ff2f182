/*
 * Runs one document walk, either a step at a time or until the walker is done. Each step asks
 * fWalker for the next object, and the walker tells fNavigator, registered as its listener, what
 * it met. Agents must be registered before SetStart, and a start must be set before FreltNext;
 * fStartSet and fIdle hold that order. fBusy counts steps under way, so a callback that tries to
 * register, start or step raises instead of moving the walk beneath itself.
 */
#include "freltobj.h"

#include "plugin/framework/docparsetable.h"
#include "plugin/framework/SnifferTable.h"
#include "plugin/framework/SubclassDeterminer.h"
#include "plugin/shell/miFrame.h"

FreltObj::FreltObj(SubclassDeterminer* determiner)
    : fNavigator(determiner), fWalker(), fProgress(nullptr), fTotal(0), fIdle(1), fStartSet(0),
      fBusy(0) {}

// Members go in reverse order: the walker first, then the navigator it reports to.
FreltObj::~FreltObj() {}

FreltObj* FreltObj::Create(VantorinProgressProc progress) {
  // Volatile, so the handler reads what was last stored before a raise: a null t means the
  // traversal was never built and its pieces must be undone one by one.
  SubclassDeterminer* volatile determiner = nullptr;
  FreltObj* volatile t = nullptr;
  volatile bool snifferStarted = false;
  MI_DURING
  determiner = new SubclassDeterminer();
  InitPDFObjTypeSniffer();
  snifferStarted = true;
  t = new FreltObj(determiner);
  determiner = nullptr; // the navigator's now
  t->fWalker.RegisterListener(&t->fNavigator);
  t->fProgress = progress;
  MI_HANDLER
  if (t)
    delete t; // ends the sniffer and deletes the determiner
  else {
    delete determiner;
    if (snifferStarted) FinishPDFObjTypeSniffer();
  }
  MI_RERAISE();
  MI_END_HANDLER
  return t;
}

void FreltObj::CheckNotBusy() const {
  if (fBusy) Core_Raise(LSErrTraversalBusy);
}

LSBool FreltObj::Register(const tagVantorinAgent* record, uint32_t flags) {
  CheckNotBusy();
  if (fStartSet) Core_Raise(LSErrGeneral);
  return fNavigator.RegisterAgent(record, flags);
}

void FreltObj::SetStart(KelObj obj, tagPDFObjType type) {
  CheckNotBusy();
  if (!fIdle) Core_Raise(LSErrGeneral);
  if (Kel_GetType(obj) == KelNull) Core_Raise(LSErrGeneral);
  if (type >= iNumPDFTypeTransitions) Core_Raise(LSErrBadParameter);
  fWalker.Reset(obj);
  fNavigator.Reset(type);
  int32_t n = CoreTool_ObjectCount(Kel_GetDoc(obj));
  fTotal = n > 0 ? static_cast<uint32_t>(n) : 0;
  fStartSet = 1;
  fIdle = 1;
}

void FreltObj::FreltAllFrom(KelObj obj, tagPDFObjType type) {
  CheckNotBusy();
  if (!fIdle) Core_Raise(LSErrGeneral);
  SetStart(obj, type);
  fStartSet = 1;
  fIdle = 0;
  if (fWalker.GetPostOrder() != 1) {
    while (!fIdle && !fWalker.IsDone())
      InternalFreltNext();
  } else {
    while (!fWalker.IsDone()) {
      InternalFreltNextPostOrder();
      if (fIdle) break;
    }
  }
}

void FreltObj::FreltNext() {
  CheckNotBusy();
  if (!fIdle || !fStartSet) Core_Raise(LSErrGeneral);
  if (fWalker.GetPostOrder() == 1)
    InternalFreltNextPostOrder();
  else
    InternalFreltNext();
}

// One step and the progress report after it, counted as a step under way until both are
// over, also when something in them raises.
void FreltObj::Step() {
  ++fBusy;
  MI_DURING
  if (fWalker.GetPostOrder() == 1) {
    // In post-order the walker hands back the object it has just entered, while listeners hear of
    // objects as they finish, so the type is deduced here. At the end of the walk the answer is a
    // null object and is left out.
    KelObj obj = fWalker.GetNextObjPostOrder();
    if (!fWalker.IsDone()) fNavigator.DoDeduceObjType(obj);
  } else {
    fWalker.GetNextObj();
  }
  if (fProgress) fProgress(GetPercentDone());
  MI_HANDLER
  --fBusy;
  MI_RERAISE();
  MI_END_HANDLER
  --fBusy;
}

void FreltObj::InternalFreltNext() {
  Step();
}

void FreltObj::InternalFreltNextPostOrder() {
  Step();
}

float FreltObj::GetPercentDone() const {
  uint32_t distinct = fWalker.GetUniqueCount();
  // A total of 0 counts as finished, which also avoids dividing by zero. With fTotal 200, 50
  // distinct objects give 25.0; a count past the total stays at 100.
  if (fTotal == 0 || distinct >= fTotal) return 100.0f;
  return static_cast<float>(distinct) / static_cast<float>(fTotal) * 100.0f;
}
