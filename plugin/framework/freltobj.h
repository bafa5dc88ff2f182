// The traversal object behind a tagVantorin handle: one walker and one navigator, stepped one
// object at a time or run to the end, with its progress.
#ifndef PLUGIN_FRAMEWORK_FRELTOBJ_H
#define PLUGIN_FRAMEWORK_FRELTOBJ_H

#include "plugin/framework/docnavigator.h"

class FreltObj : public CmiAlloc {
public:
  // Builds a traversal; a raise while building frees what was built and goes on.
  static FreltObj* Create(VantorinProgressProc progress);
  virtual ~FreltObj();

  // Each raises LSErrGeneral for misuse (a run in progress, no start, a registration after the
  // start), LSErrBadParameter for a start type out of range, and LSErrTraversalBusy when
  // called from inside one of the traversal's own callbacks.
  void SetStart(KelObj obj, tagPDFObjType type);
  void FreltAllFrom(KelObj obj, tagPDFObjType type);
  void FreltNext();
  LSBool Register(const tagVantorinAgent* record, uint32_t flags);
  float GetPercentDone() const;

  void Suspend() { fIdle = 1; }
  void Resume() { fIdle = 0; }
  // Raises LSErrTraversalBusy while a step (and so one of the callbacks) is under way.
  void CheckNotBusy() const;
  bool IsBusy() const { return fBusy != 0; }

  DocNavigator& Navigator() { return fNavigator; }
  KelWalker& Walker() { return fWalker; }
  // The walker was started and has not finished.
  bool Started() const { return fWalker.GetState() != kWalkerStopped && !fWalker.IsDone(); }
  uint32_t GetTotal() const { return fTotal; }

  tagVantorin* AsHandle() { return reinterpret_cast<tagVantorin*>(this); }
  static FreltObj* FromHandle(tagVantorin* t) { return reinterpret_cast<FreltObj*>(t); }

private:
  explicit FreltObj(SubclassDeterminer* determiner);
  void InternalFreltNext();
  void InternalFreltNextPostOrder();
  void Step();

  DocNavigator fNavigator; // also the traversal stack agents receive
  KelWalker fWalker;
  VantorinProgressProc fProgress;
  uint32_t fTotal;
  uint16_t fIdle;
  uint16_t fStartSet;
  // Steps under way: the walk and its callbacks (agents, progress) run inside one.
  uint32_t fBusy;
};

#endif
