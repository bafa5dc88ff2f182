// The object walker: a resumable depth-first walk over the objects reachable from a start
// object, one visited object per step, with the bookkeeping that decides what to visit and the
// operations that change the reference through which the current object was reached.
//
// All walk state lives in the walker and its context stack, so a document's depth costs no
// call depth. A dictionary's entries are taken last key first (the reverse of the host's
// enumeration), an array's elements from index 0 upward (the length is read afresh each time),
// a stream's dictionary entries as children of the stream; scalars have no children.
#ifndef PLUGIN_FRAMEWORK_KELWALKER_H
#define PLUGIN_FRAMEWORK_KELWALKER_H

#include "plugin/framework/classkelhash.h"
#include "plugin/framework/cwstack.h"
#include "plugin/framework/kelhash.h"
#include "hostapi/vantorin.h"

class KelWalker;

// A replacement or removal recorded for every later reference to an indirect object.
struct tagObjModifyEntry {
  KelObj replacement;
  uint16_t replace; // 1 replace the reference with the replacement, 0 remove it
};

// Told of the walk's progress. The navigator is the one implementation.
class KelWalkerListener : public CmiAlloc {
public:
  KelWalkerListener() : fWalker(nullptr) {}
  virtual ~KelWalkerListener();
  virtual void NotifyPop(KelObj obj) = 0;
  virtual void NotifyPush(KelObj obj) = 0;
  // Answers bits the post-order walk reads (4: the reported container may be visited again).
  virtual uint32_t NotifyNextObj(KelObj obj) = 0;
  virtual void NotifyTraversalDone() = 0;
  virtual tagPDFObjType GetClassifyInfo(KelObj obj) = 0;
  virtual LSBool IsClassifyInfoUsed() = 0;

  KelWalker* GetWalker() const { return fWalker; }

private:
  friend class KelWalker;
  KelWalker* fWalker;
};

// Kel 4 callback: appends a name key's atom to the list in the slot clientData points to.
LSBool FillKeyListEnumProc(KelObj key, KelObj value, void* clientData);

class KelWalker : public CmiAlloc {
public:
  // Indirect visits (revisits included) a walk of a document of N objects may make:
  // kVisitsPerObject * N + min(N * N, kQuadraticCap) + kVisitFloor. Revisit answers make a walk
  // at worst quadratic on what a real document holds (a chain of replies, each revisiting the
  // ones before it), and the square lets that finish; a document whose revisit answers would
  // make the walk exponential ends with LSErrWalkBudget.
  static constexpr uint32_t kVisitsPerObject = 256;
  static constexpr uint32_t kVisitFloor = 4096;
  static constexpr uint64_t kQuadraticCap = uint64_t(1) << 24;
  static uint64_t VisitBudgetFor(int32_t objects);

  KelWalker();
  virtual ~KelWalker();

  // A new walk from start. Everything the previous walk recorded is forgotten except the
  // replacements and removals asked for every later reference, the flags and the listeners.
  void Reset(KelObj start);
  void RegisterListener(KelWalkerListener* listener);
  void TraversalCleanup();

  void PushParticularContext(int32_t nextIndex, KelObj obj, tagPDFObjType type, LSAtom key,
                             GenericList* keys, tagKelWalkerState state);
  void PushContext();
  void PopContext();

  // One pre-order step; answers the current object as the step leaves it.
  KelObj GetNextObj();
  // One post-order step; answers the object visited in it, or the null object.
  KelObj GetNextObjPostOrder();

  bool ShouldVisit(KelObj obj, LSBool classify, tagPDFObjType type);

  void ObjFlagVisited(KelObj obj, const tagPDFObjType* types, uint32_t count);
  void ObjFlagVisitedNoClassify(KelObj obj);
  void ObjFlagRevisit(KelObj obj, tagPDFObjType type);
  void ObjFlagRevisitNoClassify(KelObj obj);
  void ObjFlagReplace(KelObj obj, KelObj replacement);
  void ObjFlagRemove(KelObj obj);
  bool ObjGetModificationData(KelObj obj, tagObjModifyEntry* out) const;
  bool HasObjectBeenVisited(KelObj obj) const;
  bool AddObjectToVisitedHash(KelObj obj);

  // Change the reference to the current object in its parent. The start object has none, so
  // nothing happens for it; a parent that cannot take the change (a stream's dictionary
  // entries, a parent that is no container) raises LSErrGeneral before anything changes.
  void ObjReplaceCurrent(KelObj replacement);
  void ObjRemoveCurrent();

  // The text of the key through which the current object was reached, or null (array
  // element, start object).
  const char* GetParentKey() const;

  // ---- state, for the traversal object and the navigator ----
  KelWalkerStack* GetStack() const { return fStack; }
  uint32_t GetStackCount() const { return fStack ? fStack->GetCount() : 0; }
  KelObj GetCurrentObj() const { return fCurrent; }
  tagKelWalkerState GetState() const { return fState; }
  bool IsDone() const { return fDone != 0; }
  uint32_t GetIndirectCount() const { return fIndirectCount; }
  uint32_t GetDirectCount() const { return fDirectCount; }
  uint32_t GetUniqueCount() const { return fUniqueCount; }
  uint32_t GetFlags() const { return fFlags; }
  void SetFlags(uint32_t flags) { fFlags = flags; }
  uint32_t GetPostOrder() const { return fPostOrder; }
  void SetPostOrder(uint32_t on) { fPostOrder = on; }
  uint32_t GetListenerCount() const { return fListeners ? fListeners->GetCount() : 0; }
  // The indirect visits this walk may make (VisitBudgetFor the document's object count).
  uint64_t GetVisitBudget() const { return fVisitBudget; }

  KelWalker(const KelWalker&) = delete;
  KelWalker& operator=(const KelWalker&) = delete;

private:
  bool PostOrderBookkeeping() const { return fFlags == VantorinPostOrder; }
  unsigned short BucketsFor(KelObj obj) const;
  // The bucket count of a table of the walk's objects: one per object of the document.
  uint32_t TableBucketsFor(KelObj obj) const;
  KelWalkerListener* ListenerAt(uint32_t i) const;
  void ReleaseKeyList();
  void CollectKeys(KelObj dict);
  // The visit of the current object (counts, budget, visited marks); answers its kind.
  KelType Visit();
  void TakeNextKey(bool stream, bool* finished);
  void TakeNextElement(bool* finished);
  void FinishContainer();
  void PreOrderStep();
  void PostOrderStep(KelObj* answer);
  // Types the current object through the classifying listener and decides whether to visit
  // it; when not, climbs back to the parent (or ends the walk at the start object).
  bool ClassifyAndDecide();
  void ChargeBudget();
  void ClearWalkTables();

  KelWalkerStack* fStack;
  // The context block last popped, kept for the next push (a walk pushes and pops once for
  // every object it steps into).
  // Context blocks of objects left, for the next pushes.
  static constexpr uint32_t kSpareContexts = 16;
  _tagKelWalkerContext* fSpareContexts[kSpareContexts] = {};
  uint32_t fSpareContextCount = 0;
  // Path keys of objects left, for the next objects entered (the path comes and goes with
  // every indirect object visited).
  static constexpr uint32_t kSparePathKeys = 16;
  tagClassifiedKelObj* fSparePathKeys[kSparePathKeys] = {};
  uint32_t fSparePathKeyCount = 0;
  ClassifiedKelObjHashTable* fPathTable;
  ClassifiedKelObjHashTable* fVisitedTable;
  KelObjHashTable* fUniqueTable;
  KelObjHashTable* fPostOrderSet; // indirect containers visited in a post-order walk
  KelObjHashTable* fVisitedNoClassify;
  KelObjHashTable* fForceVisit;
  KelObjHashTable* fModifications;
  GenericList* fKeyList;
  // The key list of the last dictionary left, emptied, for the next one's keys.
  GenericList* fSpareKeyList = nullptr;
  GenericList* fListeners;
  KelObj fCurrent;
  tagKelWalkerState fState;
  int32_t fNextIndex;
  LSAtom fCurrentKey;
  tagPDFObjType fCurrentType;
  LSBool fDone;
  uint32_t fIndirectCount;
  uint32_t fDirectCount;
  uint32_t fUniqueCount;
  uint32_t fFlags;
  uint32_t fPostOrder;
  uint64_t fVisitBudget;
  KelDoc fBudgetDoc;
};

#endif
