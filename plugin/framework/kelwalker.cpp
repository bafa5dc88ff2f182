/*
 * Walks the object graph of a PDF document from a start object, one object per step and without
 * recursion: fStack holds a context for each container above the current object, and fState says
 * what to do next with fCurrent. Reset must come first, then steps until the walk is done. A step
 * examines a reference, asks the last listener for its type, and either visits it or climbs back,
 * as ShouldVisit decides. TakeNextKey and TakeNextElement push the container and move to a child;
 * PopContext restores the container. Hash tables remember the path and what was seen.
 */
#include "kelwalker.h"

#include "plugin/framework/docparsetable.h"
#include "plugin/shell/miFrame.h"

#include <algorithm>
#include <cstring>

namespace {

// The longest superclass chain the walker records for one object (the type tables hold
// chains of at most four; the bound only keeps a faulty table from looping).
const uint32_t kMaxTypeChain = 19;
// Keys a dictionary's key list has room for before it first grows.
const uint32_t kKeyListCapacity = 16;
const unsigned short kModificationBuckets = 511;

// The atom's number itself is stored in the list's pointer slot, so nothing is allocated per key;
// ItemAtom is the reverse.
inline void* AtomItem(LSAtom a) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(a));
}
inline LSAtom ItemAtom(void* p) {
  return static_cast<LSAtom>(reinterpret_cast<uintptr_t>(p));
}

KelObj* CopyObj(KelObj obj) {
  KelObj* key = static_cast<KelObj*>(LScalloc(1, sizeof(KelObj)));
  if (key) *key = obj;
  return key;
}

// Adds a copy of obj to table unless it is there; raises LSErrNoMemory when it cannot.
void AddObjOnce(KelObjHashTable* table, KelObj obj) {
  // Looking first rules out an equal key, so a failed Add below can only mean no memory. After a
  // successful Add the copy belongs to the table, whose delete function must free it.
  if (table->Lookup(&obj, nullptr)) return;
  KelObj* key = CopyObj(obj);
  if (!key) Core_Raise(LSErrNoMemory);
  if (!table->Add(key, nullptr)) {
    LSIfNotNullFree(key);
    Core_Raise(LSErrNoMemory);
  }
}

// spares/spareCount: keys to use before asking the host for one (may be null).
void AddClassifiedOnce(ClassifiedKelObjHashTable* table, KelObj obj, tagPDFObjType type,
                       tagClassifiedKelObj** spares = nullptr, uint32_t* spareCount = nullptr) {
  tagClassifiedKelObj probe = {obj, type};
  if (table->Lookup(&probe, nullptr)) return;
  // Takes the last spare key when there is one, which lowers the caller's count by one; the key
  // then belongs to the table, or is freed below if it cannot be added.
  tagClassifiedKelObj* key =
      spares && *spareCount
          ? spares[--*spareCount]
          : static_cast<tagClassifiedKelObj*>(LScalloc(1, sizeof(tagClassifiedKelObj)));
  if (!key) Core_Raise(LSErrNoMemory);
  *key = probe;
  if (!table->Add(key, nullptr)) {
    LSIfNotNullFree(key);
    Core_Raise(LSErrNoMemory);
  }
}

template <class T> void DeleteAndClear(T*& p) {
  delete p;
  p = nullptr;
}

} // namespace

KelWalkerListener::~KelWalkerListener() {
  fWalker = nullptr;
}

// Collects the name keys of a dictionary as atoms into the list at clientData, which is made on
// the first key if the slot is null. A failed add deletes the list and nulls the slot before
// raising, so the walker's fKeyList is not left dangling.
LSBool FillKeyListEnumProc(KelObj key, KelObj, void* clientData) {
  GenericList** slot = static_cast<GenericList**>(clientData);
  if (Kel_GetType(key) != KelName) return true;
  LSAtom atom = Kel_NameValue(key);
  if (!*slot) *slot = new GenericList(kKeyListCapacity);
  if (!(*slot)->AddItemToList(AtomItem(atom))) {
    delete *slot;
    *slot = nullptr;
    Core_Raise(LSErrNoMemory);
  }
  return true;
}

// ---------------------------------------------------------------- life

KelWalker::KelWalker()
    : fStack(nullptr), fPathTable(nullptr), fVisitedTable(nullptr), fUniqueTable(nullptr),
      fPostOrderSet(nullptr), fVisitedNoClassify(nullptr), fForceVisit(nullptr),
      fModifications(nullptr), fKeyList(nullptr), fListeners(nullptr), fCurrent{0, 0},
      fState(kWalkerStopped), fNextIndex(0), fCurrentKey(0), fCurrentType(0), fDone(0),
      fIndirectCount(0), fDirectCount(0), fUniqueCount(0), fFlags(128), fPostOrder(1),
      fVisitBudget(0), fBudgetDoc(nullptr) {}

// No host call here: a traversal may be destroyed after its document was closed.
KelWalker::~KelWalker() {
  ClearWalkTables();
  DeleteAndClear(fModifications);
  DeleteAndClear(fListeners);
}

// Drops the contexts (with their key lists), the current key list and every table of the
// walk except the modifications, without asking the host anything.
void KelWalker::ClearWalkTables() {
  if (fStack) {
    for (uint32_t i = fStack->GetCount(); i-- > 0;) {
      _tagKelWalkerContext* ctx = fStack->ContextAt(i);
      if (!ctx) continue;
      // A stacked context owns the key list of its container; PushContext handed it over.
      delete ctx->keys;
      LSIfNotNullFree(ctx);
    }
    DeleteAndClear(fStack);
  }
  while (fSpareContextCount)
    LSIfNotNullFree(fSpareContexts[--fSpareContextCount]);
  while (fSparePathKeyCount)
    LSIfNotNullFree(fSparePathKeys[--fSparePathKeyCount]);
  DeleteAndClear(fKeyList);
  DeleteAndClear(fSpareKeyList);
  DeleteAndClear(fPathTable);
  DeleteAndClear(fVisitedTable);
  DeleteAndClear(fUniqueTable);
  DeleteAndClear(fPostOrderSet);
  DeleteAndClear(fVisitedNoClassify);
  DeleteAndClear(fForceVisit);
}

void KelWalker::Reset(KelObj start) {
  // A new start is a clean walk: nothing the abandoned walk put on its path, or saw, may make
  // this one skip an object. Replacements and removals asked for every later reference stay.
  ClearWalkTables();
  fCurrent = start;
  fState = kWalkerExamine;
  fNextIndex = 0;
  fCurrentType = 0;
  fCurrentKey = 0;
  fDone = 0;
  fIndirectCount = fDirectCount = fUniqueCount = 0;
  fBudgetDoc = nullptr;
  // A null start has no document to count, so it gets only the floor.
  fVisitBudget = kVisitFloor;
  if (Kel_GetType(start) != KelNull) {
    fBudgetDoc = Kel_GetDoc(start);
    fVisitBudget = VisitBudgetFor(fBudgetDoc ? CoreTool_ObjectCount(fBudgetDoc) : 0);
  }
}

void KelWalker::RegisterListener(KelWalkerListener* listener) {
  // The back pointer links the listener to this walker. The order of registration matters: the
  // last listener is the one ClassifyAndDecide asks for types.
  listener->fWalker = this;
  if (!fListeners) fListeners = new GenericList(20);
  if (!fListeners->AddItemToList(listener)) Core_Raise(LSErrNoMemory);
}

KelWalkerListener* KelWalker::ListenerAt(uint32_t i) const {
  KelWalkerListener* l = static_cast<KelWalkerListener*>(fListeners->GetItemByIndex(i));
  if (!l) Core_Raise(LSErrNoMemory);
  return l;
}

void KelWalker::TraversalCleanup() {
  if (fState == kWalkerStopped) return;
  // Set before the calls, so that further steps after the end, which come through here again, do
  // not tell the listeners a second time.
  fState = kWalkerStopped;
  for (uint32_t i = 0; i < GetListenerCount(); ++i)
    ListenerAt(i)->NotifyTraversalDone();
}

// Clamped to 65535, while TableBucketsFor goes up to kMaxWideBuckets for the tables with a 32-bit
// hash. An object without a document gives one bucket in both.
unsigned short KelWalker::BucketsFor(KelObj obj) const {
  KelDoc doc = Kel_GetDoc(obj);
  return GenericHashTable::BucketCountFor(doc ? CoreTool_ObjectCount(doc) : 0);
}

uint32_t KelWalker::TableBucketsFor(KelObj obj) const {
  KelDoc doc = Kel_GetDoc(obj);
  return GenericHashTable::WideBucketCountFor(doc ? CoreTool_ObjectCount(doc) : 0);
}

void KelWalker::ReleaseKeyList() {
  // One emptied list is kept for the next dictionary; when a spare is already there, this one is
  // deleted. fKeyList is null afterwards in either case.
  if (fKeyList && !fSpareKeyList) {
    fKeyList->ClearList(false);
    fSpareKeyList = fKeyList;
    fKeyList = nullptr;
    return;
  }
  DeleteAndClear(fKeyList);
}

// ---------------------------------------------------------------- contexts

void KelWalker::PushParticularContext(int32_t nextIndex, KelObj obj, tagPDFObjType type, LSAtom key,
                                      GenericList* keys, tagKelWalkerState state) {
  _tagKelWalkerContext* volatile ctx =
      fSpareContextCount ? fSpareContexts[--fSpareContextCount] : nullptr;
  if (ctx) {
    // A reused context still carries the fields of its last container.
    std::memset(ctx, 0, sizeof(_tagKelWalkerContext));
  } else {
    ctx = static_cast<_tagKelWalkerContext*>(LScalloc(1, sizeof(_tagKelWalkerContext)));
  }
  if (!ctx) Core_Raise(LSErrNoMemory);
  MI_DURING
  ctx->state = state;
  ctx->nextIndex = nextIndex;
  ctx->currentKey = key;
  // Only the pointer is copied: until the push has succeeded, the caller's fKeyList still owns the
  // list, so the handler frees the context but not the keys.
  ctx->keys = keys;
  ctx->object = obj;
  ctx->type = type;
  if (!fStack) fStack = new KelWalkerStack(BucketsFor(obj));
  fStack->Push(ctx);
  MI_HANDLER
  LSIfNotNullFree(ctx);
  MI_RERAISE();
  MI_END_HANDLER
}

void KelWalker::PushContext() {
  PushParticularContext(fNextIndex, fCurrent, fCurrentType, fCurrentKey, fKeyList, fState);
  fKeyList = nullptr; // the context holds it now
  if (Kel_IsIndirect(fCurrent)) {
    if (!fPathTable) {
      fPathTable = new ClassifiedKelObjHashTable(TableBucketsFor(fCurrent), KelObjHashDelProc);
      fPathTable->KeepSpareNodes(kSparePathKeys);
    }
    // Records the container as an ancestor under its current type; when types are in use,
    // ShouldVisit refuses to enter the same pair again beneath it.
    AddClassifiedOnce(fPathTable, fCurrent, fCurrentType, fSparePathKeys, &fSparePathKeyCount);
  }
  // fCurrent is still the container here; the caller moves to the child only after this method
  // returns.
  for (uint32_t i = 0; i < GetListenerCount(); ++i)
    ListenerAt(i)->NotifyPush(fCurrent);
}

void KelWalker::PopContext() {
  _tagKelWalkerContext* ctx = nullptr;
  if (!fStack || !fStack->Pop(&ctx) || !ctx) Core_Raise(LSErrGeneral);
  // Must run before fKeyList is overwritten below, or that list would be lost.
  ReleaseKeyList(); // the key list of the object being left
  fState = ctx->state;
  fCurrent = ctx->object;
  fCurrentKey = ctx->currentKey;
  fNextIndex = ctx->nextIndex;
  fKeyList = ctx->keys;
  fCurrentType = ctx->type;
  if (fSpareContextCount < kSpareContexts)
    fSpareContexts[fSpareContextCount++] = ctx;
  else
    LSIfNotNullFree(ctx);
  // The container is current again and no longer an ancestor, so its pair leaves the path. The
  // allocated key is kept for a later push while there is room, and freed otherwise.
  if (fPathTable && Kel_IsIndirect(fCurrent)) {
    tagClassifiedKelObj probe = {fCurrent, fCurrentType};
    void* key = nullptr;
    void* value = nullptr;
    if (fPathTable->Take(&probe, &key, &value)) {
      LSIfNotNullFree(value);
      if (fSparePathKeyCount < kSparePathKeys)
        fSparePathKeys[fSparePathKeyCount++] = static_cast<tagClassifiedKelObj*>(key);
      else
        LSIfNotNullFree(key);
    }
  }
  for (uint32_t i = 0; i < GetListenerCount(); ++i)
    ListenerAt(i)->NotifyPop(fCurrent);
}

// ---------------------------------------------------------------- stepping

void KelWalker::CollectKeys(KelObj dict) {
  // The keys are copied out before any child is walked, so a listener that changes the dictionary
  // does not disturb an enumeration in progress. The old list is emptied or deleted first, then
  // the spare becomes the list to fill.
  ReleaseKeyList();
  fKeyList = fSpareKeyList; // empty: null and empty both mean no keys left
  fSpareKeyList = nullptr;
  Kel_Enum(dict, FillKeyListEnumProc, &fKeyList);
}

// The largest int32_t squared stays below 2^62, so n * n fits in 64 bits; the cap then holds the
// square term down for large documents. A zero or negative count leaves just the floor.
uint64_t KelWalker::VisitBudgetFor(int32_t objects) {
  uint64_t n = objects > 0 ? uint64_t(objects) : 0;
  return n * kVisitsPerObject + std::min(n * n, kQuadraticCap) + kVisitFloor;
}

void KelWalker::ChargeBudget() {
  // Tested before the count goes up, so a budget of 100 lets 100 visits to indirect objects
  // through and raises on the next one, unless the document has grown enough to lift the budget.
  if (fIndirectCount < fVisitBudget) return;
  // Agents may have added objects since the start: ask once more before giving up.
  if (fBudgetDoc) {
    fVisitBudget = VisitBudgetFor(CoreTool_ObjectCount(fBudgetDoc));
  }
  if (fIndirectCount >= fVisitBudget) Core_Raise(LSErrWalkBudget);
}

// Counts the current object, marks it as seen and sets the state that says how its children are
// taken. Indirect objects are charged to the budget and remembered; direct ones are only counted.
KelType KelWalker::Visit() {
  if (Kel_IsIndirect(fCurrent)) {
    ChargeBudget();
    ++fIndirectCount;
    if (!HasObjectBeenVisited(fCurrent)) {
      ++fUniqueCount;
      AddObjectToVisitedHash(fCurrent);
    }
  } else {
    ++fDirectCount;
  }
  tagPDFObjType chain[kMaxTypeChain];
  uint32_t n = 0;
  // The object is marked under its type and each superclass. For a type T whose superclass S has
  // none above it, the chain becomes T, S, kPDFTypeNone with n at 3, and 2 entries are passed on;
  // a later meeting as S then counts as seen.
  chain[n++] = fCurrentType;
  while (n < kMaxTypeChain && chain[n - 1] != kPDFTypeNone) {
    chain[n] = GetSuperclass(chain[n - 1]);
    ++n;
  }
  ObjFlagVisited(fCurrent, chain, chain[n - 1] == kPDFTypeNone ? n - 1 : n);

  KelType kind = Kel_GetType(fCurrent);
  switch (kind) {
  case KelArray:
    fState = kWalkerArray;
    break;
  case KelDict:
    CollectKeys(fCurrent);
    fState = kWalkerDictionary;
    break;
  case KelStream:
    // fCurrent stays the stream while the keys come from its dictionary, so TakeNextKey has to go
    // through Kel_StreamDict as well.
    CollectKeys(Kel_StreamDict(fCurrent));
    fState = kWalkerStream;
    break;
  default:
    fState = kWalkerNoChildren;
    break;
  }
  return kind;
}

void KelWalker::TakeNextKey(bool stream, bool* finished) {
  if (!fKeyList || fKeyList->GetCount() == 0) {
    ReleaseKeyList();
    *finished = true;
    return;
  }
  // Keys come off the end of the list: enumerated as A, B, C, they are walked C, B, A.
  uint32_t last = fKeyList->GetCount() - 1;
  LSAtom key = ItemAtom(fKeyList->GetItemByIndex(last));
  // Removed before the push, so the context saves only the keys still to be walked and this one is
  // not taken again on return.
  if (!fKeyList->RemoveItemByIndex(last, false)) Core_Raise(LSErrGeneral);
  KelObj container = fCurrent;
  // Saved with the context, where ObjReplaceCurrent, ObjRemoveCurrent and GetParentKey later read
  // which entry leads to the child.
  fCurrentKey = key;
  PushContext();
  fNextIndex = 0;
  fCurrent = Kel_DictGet(stream ? Kel_StreamDict(container) : container, key);
  fState = kWalkerExamine;
}

void KelWalker::TakeNextElement(bool* finished) {
  KelObj array = fCurrent;
  // The length is asked afresh for each element, since the array may have grown or shrunk while a
  // child was walked.
  if (fNextIndex >= Kel_ArrayLength(array)) {
    *finished = true;
    return;
  }
  // Raised before the push, so the saved index is one past the child: for element 0 the context
  // holds 1. Popping then goes on with element 1, and the replace and remove methods find the
  // child at nextIndex - 1.
  ++fNextIndex;
  PushContext();
  fCurrent = Kel_ArrayGet(array, fNextIndex - 1);
  fState = kWalkerExamine;
  fNextIndex = 0;
}

void KelWalker::FinishContainer() {
  ReleaseKeyList();
  // With an empty stack the start object itself is finished, and that ends the walk.
  if (GetStackCount() == 0)
    fDone = 1;
  else
    PopContext();
}

KelObj KelWalker::GetNextObj() {
  PreOrderStep();
  return fCurrent;
}

void KelWalker::PreOrderStep() {
  // Modification entries applied at the current reference: more than there are entries means
  // they lead round in a circle, and the object is then examined as it stands.
  uint32_t applied = 0;
  bool found = false;
  while (!fDone && !found) {
    bool finished = false;
    switch (fState) {
    case kWalkerExamine: {
      // Entries apply only below the start, which has no container whose reference could change.
      // With A to B and B to A recorded, A becomes B, B becomes A, and at applied 2 the test fails
      // and A is examined.
      if (fModifications && GetStackCount() > 0 && applied < fModifications->GetItemCount() &&
          Kel_IsIndirect(fCurrent)) {
        void* value = nullptr;
        if (fModifications->Lookup(&fCurrent, &value) && value) {
          const tagObjModifyEntry* entry = static_cast<const tagObjModifyEntry*>(value);
          ++applied;
          if (entry->replace)
            ObjReplaceCurrent(entry->replacement);
          else
            ObjRemoveCurrent();
          continue;
        }
      }
      // After a refusal the container is current again, or the walk is done, so the loop has to
      // look at the state anew.
      if (!ClassifyAndDecide()) continue;
      Visit();
      found = true;
      break;
    }
    case kWalkerDictionary:
      TakeNextKey(false, &finished);
      applied = 0; // a new reference
      break;
    case kWalkerArray:
      TakeNextElement(&finished);
      applied = 0;
      break;
    case kWalkerStream:
      TakeNextKey(true, &finished);
      applied = 0;
      break;
    case kWalkerNoChildren:
      finished = true;
      break;
    default:
      Core_Raise(LSErrGeneral);
    }
    if (finished) FinishContainer();
  }
  if (fDone) {
    TraversalCleanup();
    return;
  }
  // Listeners hear of the object once its state is set but before any child is reached, so a
  // replacement or removal made from a listener takes effect before the descent.
  for (uint32_t i = 0; i < GetListenerCount(); ++i)
    ListenerAt(i)->NotifyNextObj(fCurrent);
}

bool KelWalker::ClassifyAndDecide() {
  tagPDFObjType type = 0;
  LSBool classify = 0;
  if (uint32_t n = GetListenerCount()) {
    // Only the last registered listener decides the type; without listeners the type is 0 and
    // typing is off.
    KelWalkerListener* last = ListenerAt(n - 1);
    type = last->GetClassifyInfo(fCurrent);
    classify = last->IsClassifyInfoUsed();
  }
  fCurrentType = type;
  if (ShouldVisit(fCurrent, classify, type)) return true;
  if (GetStackCount() == 0)
    fDone = 1;
  else
    PopContext();
  return false;
}

// Answers the object just entered, or the null object when the walk has ended. Listeners, by
// contrast, are told of an object after everything walked below it, so one call may report several
// finished objects before it enters the next.
KelObj KelWalker::GetNextObjPostOrder() {
  KelObj answer = Kel_GetNull();
  PostOrderStep(&answer);
  return answer;
}

void KelWalker::PostOrderStep(KelObj* answer) {
  bool visited = false;
  while (!fDone && !visited) {
    bool finished = false;
    switch (fState) {
    case kWalkerExamine: {
      if (!ClassifyAndDecide()) continue;
      KelType kind = Visit();
      *answer = fCurrent;
      // Indirect containers are remembered on entry, which keeps a second reference from walking
      // them again.
      if ((kind == KelArray || kind == KelDict || kind == KelStream) && Kel_IsIndirect(fCurrent)) {
        if (!fPostOrderSet)
          fPostOrderSet = new KelObjHashTable(TableBucketsFor(fCurrent), KelObjHashDelProc);
        AddObjOnce(fPostOrderSet, fCurrent);
      }
      visited = true;
      break;
    }
    case kWalkerDictionary:
      TakeNextKey(false, &finished);
      break;
    case kWalkerArray:
      TakeNextElement(&finished);
      break;
    case kWalkerStream:
      TakeNextKey(true, &finished);
      break;
    case kWalkerNoChildren:
      finished = true;
      break;
    default:
      Core_Raise(LSErrGeneral);
    }
    if (!finished) continue;

    // The current object and all it holds have been walked: report it, then climb.
    ReleaseKeyList();
    KelObj done = fCurrent;
    // Objects without children are not kept in fPostOrderSet, so the revisiting below concerns
    // containers only.
    bool container = fState != kWalkerNoChildren;
    uint32_t bits = 0;
    for (uint32_t i = 0; i < GetListenerCount(); ++i)
      bits |= ListenerAt(i)->NotifyNextObj(done);
    if (GetStackCount() == 0) {
      // The start object is reported last of all.
      fDone = 1;
      break;
    }
    bool indirect = container && Kel_IsIndirect(done);
    // Bit 4 in a listener's answer takes the finished object out of the set, so another reference
    // may walk it again.
    if (indirect && (bits & 4u) && fPostOrderSet) fPostOrderSet->Remove(&done, true);
    bool revisitable = indirect && !(fPostOrderSet && fPostOrderSet->Lookup(&done, nullptr));
    PopContext();
    // An indirect parent must be open to another walk too, or the object below it might not be
    // reached again. When that parent finishes it is missing from the set, and so passes this on
    // to its own parent if that is indirect.
    if (revisitable && fPostOrderSet && Kel_IsIndirect(fCurrent))
      fPostOrderSet->Remove(&fCurrent, true);
  }
  if (fDone) TraversalCleanup();
}

// ---------------------------------------------------------------- visiting decisions

bool KelWalker::ShouldVisit(KelObj obj, LSBool classify, tagPDFObjType type) {
  // In post-order bookkeeping the type plays no part: an object is refused if the stack or
  // fPostOrderSet has it.
  if (PostOrderBookkeeping()) {
    if (fStack && fStack->HaveVisited(obj)) return false;
    if (fPostOrderSet && Kel_IsIndirect(obj) && fPostOrderSet->Lookup(&obj, nullptr)) return false;
    return true;
  }
  bool answer = true;
  bool indirect = Kel_IsIndirect(obj) != 0;
  tagClassifiedKelObj probe = {obj, type};
  // The order of the tests decides: ObjFlagVisitedNoClassify outranks a forced visit, and a forced
  // visit outranks having been seen with this type.
  if (indirect && fVisitedNoClassify && fVisitedNoClassify->Lookup(&obj, nullptr))
    answer = false;
  else if (indirect && fForceVisit && fForceVisit->Lookup(&obj, nullptr))
    answer = true;
  else if (indirect && fVisitedTable && fVisitedTable->Lookup(&probe, nullptr))
    answer = false;
  if (classify) {
    // The path outranks a forced visit, since entering the same object and type below itself would
    // loop. The same object with another type may still be entered.
    if (indirect && fPathTable && fPathTable->Lookup(&probe, nullptr)) return false;
    return answer;
  }
  // Without types the stack is asked by object alone, whatever type the object was pushed with.
  if (fStack && fStack->HaveVisited(obj)) return false;
  return answer;
}

void KelWalker::ObjFlagVisited(KelObj obj, const tagPDFObjType* types, uint32_t count) {
  if (PostOrderBookkeeping() || !Kel_IsIndirect(obj)) return;
  // The visit now under way uses up a request to force one.
  if (fForceVisit) fForceVisit->Remove(&obj, true);
  for (uint32_t i = 0; i < count; ++i) {
    if (!fVisitedTable) {
      // Keys kept in the table's own node blocks: values are never stored.
      fVisitedTable = new ClassifiedKelObjHashTable(TableBucketsFor(obj), nullptr);
      fVisitedTable->UseInlineKeys(sizeof(tagClassifiedKelObj));
    }
    tagClassifiedKelObj probe = {obj, types[i]};
    // The lookup rules out a duplicate, so a false from AddCopy can only mean no memory.
    if (!fVisitedTable->Lookup(&probe, nullptr) && !fVisitedTable->AddCopy(&probe, nullptr))
      Core_Raise(LSErrNoMemory);
  }
}

void KelWalker::ObjFlagVisitedNoClassify(KelObj obj) {
  if (PostOrderBookkeeping() || !Kel_IsIndirect(obj)) return;
  // A pending forced visit is dropped, as this call closes the object for every type.
  if (fForceVisit) fForceVisit->Remove(&obj, true);
  if (!fVisitedNoClassify) {
    fVisitedNoClassify = new KelObjHashTable(TableBucketsFor(obj), nullptr);
    fVisitedNoClassify->UseInlineKeys(sizeof(KelObj));
  }
  if (!fVisitedNoClassify->Lookup(&obj, nullptr) && !fVisitedNoClassify->AddCopy(&obj, nullptr))
    Core_Raise(LSErrNoMemory);
}

// Forgets one pair of object and type. Entries recorded for the superclasses stay, so a meeting as
// one of those still counts as seen.
void KelWalker::ObjFlagRevisit(KelObj obj, tagPDFObjType type) {
  if (!fVisitedTable) return;
  tagClassifiedKelObj probe = {obj, type};
  fVisitedTable->Remove(&probe, true);
}

void KelWalker::ObjFlagRevisitNoClassify(KelObj obj) {
  if (PostOrderBookkeeping() || !Kel_IsIndirect(obj)) return;
  // ShouldVisit reads this set, and the entry goes away again when ObjFlagVisited sees the object
  // visited.
  if (!fForceVisit) fForceVisit = new KelObjHashTable(TableBucketsFor(obj), KelObjHashDelProc);
  AddObjOnce(fForceVisit, obj);
}

namespace {

// On success the key copy and the entry both belong to the table, which frees them through
// KelObjHashDelProc; until then each failure path frees what has been allocated so far.
void AddModification(KelObjHashTable*& table, KelObj obj, KelObj replacement, uint16_t replace) {
  if (!table) table = new KelObjHashTable(kModificationBuckets, KelObjHashDelProc);
  if (table->Lookup(&obj, nullptr)) return; // the first entry stays
  tagObjModifyEntry* entry =
      static_cast<tagObjModifyEntry*>(LScalloc(1, sizeof(tagObjModifyEntry)));
  if (!entry) Core_Raise(LSErrNoMemory);
  entry->replacement = replacement;
  entry->replace = replace;
  KelObj* key = CopyObj(obj);
  if (!key) {
    LSIfNotNullFree(entry);
    Core_Raise(LSErrNoMemory);
  }
  if (!table->Add(key, entry)) {
    LSIfNotNullFree(key);
    LSIfNotNullFree(entry);
    Core_Raise(LSErrNoMemory);
  }
}

} // namespace

void KelWalker::ObjFlagReplace(KelObj obj, KelObj replacement) {
  // An object standing in for itself would change nothing, so no entry is made.
  if (Kel_Equal(obj, replacement)) return;
  AddModification(fModifications, obj, replacement, 1);
}

void KelWalker::ObjFlagRemove(KelObj obj) {
  // The 0 is what marks a removal; PreOrderStep does not read the null replacement.
  AddModification(fModifications, obj, Kel_GetNull(), 0);
}

bool KelWalker::ObjGetModificationData(KelObj obj, tagObjModifyEntry* out) const {
  if (!fModifications || !Kel_IsIndirect(obj)) return false;
  void* value = nullptr;
  if (!fModifications->Lookup(&obj, &value) || !value) return false;
  *out = *static_cast<const tagObjModifyEntry*>(value);
  return true;
}

bool KelWalker::HasObjectBeenVisited(KelObj obj) const {
  // Direct objects are not tracked, and in post-order bookkeeping this table is not filled, so
  // both answer false.
  if (PostOrderBookkeeping() || !fUniqueTable || !Kel_IsIndirect(obj)) return false;
  return fUniqueTable->Lookup(&obj, nullptr) != 0;
}

bool KelWalker::AddObjectToVisitedHash(KelObj obj) {
  if (PostOrderBookkeeping()) return true;
  if (!fUniqueTable) {
    fUniqueTable = new KelObjHashTable(TableBucketsFor(fCurrent), nullptr);
    fUniqueTable->UseInlineKeys(sizeof(KelObj));
  }
  // AddCopy answers false both for a duplicate and for no memory; the lookup after it tells them
  // apart.
  if (fUniqueTable->AddCopy(&obj, nullptr)) return true;
  if (fUniqueTable->Lookup(&obj, nullptr)) return false; // seen before
  Core_Raise(LSErrNoMemory);
  return false;
}

// ---------------------------------------------------------------- changing the reference

void KelWalker::ObjReplaceCurrent(KelObj replacement) {
  // With an empty stack no container holds the current object, so there is no reference to change.
  if (GetStackCount() == 0 || Kel_Equal(replacement, fCurrent)) return;
  _tagKelWalkerContext* parent = fStack->Top();
  if (!parent) Core_Raise(LSErrGeneral);
  switch (Kel_GetType(parent->object)) {
  case KelDict:
    Kel_DictPut(parent->object, parent->currentKey, replacement);
    break;
  case KelArray:
    Kel_ArrayPut(parent->object, parent->nextIndex - 1, replacement);
    break;
  default:
    // A stream's dictionary entries are walked as the stream's own: no reference to change.
    Core_Raise(LSErrGeneral);
  }
  // Keys collected from the old object must not be looked up in the replacement, which is
  // classified and judged afresh from kWalkerExamine.
  ReleaseKeyList();
  fCurrent = replacement;
  fState = kWalkerExamine;
}

void KelWalker::ObjRemoveCurrent() {
  if (GetStackCount() == 0) return;
  _tagKelWalkerContext* parent = fStack->Top();
  if (!parent) Core_Raise(LSErrGeneral);
  switch (Kel_GetType(parent->object)) {
  case KelDict:
    Kel_DictRemove(parent->object, parent->currentKey);
    break;
  case KelArray: {
    // The element at the walker's index, not merely the first element that is the same
    // object: an array may hold one object twice.
    int32_t index = parent->nextIndex - 1;
    // The array may have changed since the index was saved, so the element there is compared
    // first; if it differs, the removal goes by object instead.
    if (index >= 0 && index < Kel_ArrayLength(parent->object) &&
        Kel_Equal(Kel_ArrayGet(parent->object, index), fCurrent))
      Kel_ArrayRemoveAt(parent->object, index);
    else
      Kel_ArrayRemoveObj(parent->object, fCurrent);
    // The elements after the removed one moved down by one. In [a, b, c] at b the context holds 2;
    // after the removal it holds 1, where c now stands.
    parent->nextIndex -= 1;
    break;
  }
  default:
    Core_Raise(LSErrGeneral);
  }
  ReleaseKeyList();
  // Comes last, because popping recycles or frees the parent context; nextIndex must be corrected
  // before it is restored from there.
  PopContext();
}

const char* KelWalker::GetParentKey() const {
  _tagKelWalkerContext* top = fStack ? fStack->Top() : nullptr;
  if (!top) return nullptr;
  KelType kind = Kel_GetType(top->object);
  // An array element hangs from an index, not a key, so it answers null just as the start object
  // does.
  if (kind != KelDict && kind != KelStream) return nullptr;
  return Core_AtomText(top->currentKey);
}
