/*
 * Counts the objects of chosen types that a document walk hands over and, in a repair run, takes
 * them out once the walk is over. ObjFound picks a results record and a row of the handler table;
 * the row's handler records the object in a sorted removal list and raises the found count only if
 * the list did not hold it yet. PostProcess then adds files from the embedded-file name tree, runs
 * each entry's removal handler, checks the outcome and frees the entries. Both phases share the
 * list, the results table and the row lookup, and PostProcess belongs after the walk because it
 * empties the list.
 */
#include "VirusCheckAgent.h"

#include "FakeLudoAPI.h"
#include "ObjFuncs.h"
#include "ResultsHash.h"
#include "VirusCheckPIUIStrings.h"
#include "VirusCheckRemoval.h"

#include "plugin/agents/agentrun.h"
#include "plugin/framework/frelterhft.h"
#include "plugin/framework/listobj.h"
#include "plugin/framework/objtypes.h"
#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miFrame.h"
#include "plugin/util/miStrings.h"
#include "plugin/util/miPage.h"

namespace {

const tagPDFObjType kTypeAnnot = kPDFType_Annot;
const tagPDFObjType kTypeAnnotsArray = kPDFType_AnnotsArray;
const tagPDFObjType kTypePage = kPDFType_Page;
const tagPDFObjType kTypePopup = kPDFType_PopupAnnot;
const tagPDFObjType kTypeNamesDict = kPDFType_NamesDict;
const tagPDFObjType kTypeEmbeddedFiles = kPDFType_EmbeddedFiles;

// Zeroed host memory with no constructor run, so T must be plain data. It raises rather than
// answering null; the block is given back with LudoSupport_Free.
template <class T> T* newBlock() {
  void* p = LudoSupport_Malloc(static_cast<uint32_t>(sizeof(T)));
  if (!p) Core_Raise(LSErrGeneral);
  miMemsetSAFE(p, 0, sizeof(T));
  return static_cast<T*>(p);
}

// Entry 0 of the type hierarchy at a depth of the traversal stack, or 315 when it has none.
tagPDFObjType TypeAt(tagVtrnStack* stack, uint32_t depth) {
  // Volatile because it is written inside the guarded block and still read after an error has
  // jumped to the handler.
  volatile tagPDFObjType type = kPDFTypeNone;
  MI_DURING
  if (Vantorin_TraversalStackGetTypeHierCount(stack, depth) > 0)
    type = Vantorin_TraversalStackGetTypeHierAt(stack, depth, 0);
  // An ancestor whose type cannot be read counts as having none, so callers that probe the stack
  // see no match and the walk goes on.
  MI_HANDLER
  type = kPDFTypeNone;
  MI_END_HANDLER
  return type;
}

// The key under which the container at depth holds its current child, or 0xFFFF (an array).
uint16_t KeyAt(tagVtrnStack* stack, uint32_t depth) {
  if (Vantorin_TraversalStackHasNextObjKey(stack, depth))
    return Vantorin_TraversalStackGetNextObjKey(stack, depth);
  return 0xFFFF;
}

// A key wins over an index. The number alone does not tell which one it is, and 0 can be index 0
// or neither; the annotation and action blocks also keep KeyAt's answer, where 0xFFFF means there
// was no key.
uint32_t KeyOrIndexAt(tagVtrnStack* stack, uint32_t depth) {
  if (Vantorin_TraversalStackHasNextObjKey(stack, depth))
    return Vantorin_TraversalStackGetNextObjKey(stack, depth);
  if (Vantorin_TraversalStackHasNextObjIndex(stack, depth))
    return Vantorin_TraversalStackGetNextObjIndex(stack, depth);
  return 0;
}

// Adds the entry unless the list holds the same object; the entry is freed when it is not
// added. True when it was added.
bool Offer(GenericList* list, tagRemovalData* entry) {
  // Offer takes over the entry and its info block whatever the outcome: kept by the list, freed as
  // a duplicate, or freed before the raise. After a false answer the caller must not touch either
  // pointer.
  uint32_t at = 0;
  if (list->IsItemInList(entry, &at)) {
    LSIfNotNullFree(entry->info);
    LudoSupport_Free(entry);
    return false;
  }
  if (!list->AddItemToList(entry)) {
    LSIfNotNullFree(entry->info);
    LudoSupport_Free(entry);
    Core_Raise(LSErrNoMemory);
  }
  return true;
}

// The info block goes first because its only pointer sits in the entry.
void FreeEntry(void* entry) {
  if (!entry) return;
  auto* e = static_cast<tagRemovalData*>(entry);
  LSIfNotNullFree(e->info);
  LudoSupport_Free(e);
}

} // namespace

// Types without a row of their own borrow the nearest superclass's through RowFor. The table is
// passed to ObjFuncLookup without a length, and the kPDFType_None row with its null handlers
// closes it.
const tagObjFuncTypeEntry VirusCheckAgent::ObjFuncTypeArray[] = {
    {kPDFType_Annot, &VirusCheckAgent::AnnotObjFound, &VirusCheckAgent::AnnotPostProcess,
     &VirusCheckAgent::AnnotsFreeRemovalData},
    {kPDFType_Action, &VirusCheckAgent::ActionObjFound, &VirusCheckAgent::ActionPostProcess,
     &VirusCheckAgent::ActionFreeRemovalData},
    {kPDFType_ImageXObject, &VirusCheckAgent::ImageObjFound, &VirusCheckAgent::ImagePostProcess,
     &VirusCheckAgent::ImageFreeRemovalData},
    {kPDFType_EmbeddedDataObject, &VirusCheckAgent::EmbeddedObjObjFound,
     &VirusCheckAgent::EmbeddedObjPostProcess, &VirusCheckAgent::EmbeddedObjFreeRemovalData},
    {kPDFType_EmbeddedFiles, &VirusCheckAgent::EmbeddedObjObjFound,
     &VirusCheckAgent::EmbeddedObjPostProcess, &VirusCheckAgent::EmbeddedObjFreeRemovalData},
    {kPDFType_None, nullptr, nullptr, nullptr},
};

// ---- ordering and removal helpers ----

short MyKelObjSortingProc(const KelObj* a, const KelObj* b) {
  KelType ka = Kel_GetType(*a), kb = Kel_GetType(*b);
  // Two nulls are equal, so at most one null object can be in the list.
  if (ka == KelNull || kb == KelNull) return ka == kb ? 0 : ka == KelNull ? -1 : 1;
  // An indirect object's number is never 0 and a direct one's always is: one call answers both
  // questions (the removal list's sort asks this for every comparison).
  uint32_t na = Kel_ObjNumber(*a), nb = Kel_ObjNumber(*b);
  bool ia = na != 0, ib = nb != 0;
  // Number decides first, then generation: 12/0 against 7/0 gives 1, and 7/0 against 7/2 gives -1.
  if (ia && ib) {
    if (na != nb) return na < nb ? -1 : 1;
    uint16_t ga = Kel_ObjGeneration(*a), gb = Kel_ObjGeneration(*b);
    return ga < gb ? -1 : ga > gb ? 1 : 0;
  }
  if (ia != ib) return ib ? -1 : 1;
  // The result is cut down to -1, 0 or 1 before it becomes a short; a plain narrowing would turn a
  // difference of 65536 into 0 and make two different objects look equal.
  int32_t c = Kel_Compare(*a, *b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Only the object takes part, so two entries for one object are equal even if their type, parent
// or key differ, and the first one recorded stays.
short RemovalDataCompareCallBackProc(const void* a, const void* b) {
  return MyKelObjSortingProc(&static_cast<const tagRemovalData*>(a)->object,
                             &static_cast<const tagRemovalData*>(b)->object);
}

// The child matters only for arrays and the key only for dictionaries and streams. A dictionary
// loses whatever the key holds, without a comparison with child, so the caller must pass the key
// that really holds it.
uint16_t MyKelObjRemoveObj(KelObj parent, KelObj child, LSAtom key) {
  switch (Kel_GetType(parent)) {
  case KelArray:
    Kel_ArrayRemoveObj(parent, child);
    return 1;
  case KelStream:
    // A stream's entries live in its dictionary, so it is swapped for that and handled by the
    // dictionary case.
    parent = Kel_StreamDict(parent);
    [[fallthrough]];
  case KelDict:
    if (key == LSAtomNull || !Kel_DictKnown(parent, key)) return 0;
    Kel_DictRemove(parent, key);
    return 1;
  default:
    return 0;
  }
}

// ---- the agent ----

VirusCheckAgent::VirusCheckAgent(const tagPDFObjType* types, uint32_t count, uint16_t repair,
                                 ResultsHashTable* results, LSProgressMonitor monitor,
                                 void* monitorData, LVCancelProc cancelProc, void* cancelData)
    : fTypes(types), fTypeCount(count),
      fRemovalList(new SortedGenericList(&RemovalDataCompareCallBackProc, 20)), fResults(results),
      fRepair(repair), fLastReleased(0), fReleasedAny(0), fAllComments(-1), fLookup(nullptr),
      fMonitor(monitor), fMonitorData(monitorData), fCancelProc(cancelProc),
      fCancelData(cancelData), fCancelled(0), fRemoval(nullptr), fDoc(nullptr) {
  // The types array is kept by pointer for Wants and must outlive the agent. The results table is
  // borrowed too: the destructor does not delete it.
  SetTypes(types, count, 1);
}

VirusCheckAgent::~VirusCheckAgent() {
  delete fRemoval;
  fRemoval = nullptr;
  // When an error leaves PostProcess while it is freeing entries, the list still holds pointers to
  // the freed ones. Freeing resumes after the last released: with fLastReleased at 4 it starts at
  // 5. fReleasedAny is needed because fLastReleased is 0 both before any release and after entry
  // 0.
  ReleaseFrom(fReleasedAny ? fLastReleased + 1 : 0);
  fRemovalList->ClearList(1);
  delete fRemovalList;
  delete fLookup;
}

// Frees the entries but leaves their pointers in the list, so the list must be cleared right
// afterwards. Without a lookup or a row the plain FreeEntry does the work.
void VirusCheckAgent::ReleaseFrom(uint32_t first) {
  for (uint32_t i = first; i < fRemovalList->GetCount(); ++i) {
    auto* e = static_cast<tagRemovalData*>(fRemovalList->GetItemByIndex(i));
    const tagObjFuncTypeEntry* row = e ? RowFor(e->type) : nullptr;
    if (row && row->freeRemovalData)
      row->freeRemovalData(e);
    else
      FreeEntry(e);
  }
}

// Exact match only: a subclass of a listed type does not count as wanted here.
bool VirusCheckAgent::Wants(tagPDFObjType t) const {
  for (uint32_t i = 0; i < fTypeCount; ++i)
    if (fTypes[i] == t) return true;
  return false;
}

uint16_t VirusCheckAgent::AllAnnotsOverride() {
  // -1 means not worked out yet; the list is scanned once and the answer reused for each object
  // found.
  if (fAllComments == -1) fAllComments = Wants(kTypeAnnot) ? 1 : 0;
  return fAllComments == 1 ? 1 : 0;
}

// The row of a type or of its nearest superclass that has one; no lookup, or none up to
// kPDFType_None, raises LSErrGeneral.
const tagObjFuncTypeEntry* VirusCheckAgent::RowFor(uint32_t type) {
  // A missing row is answered with null and the error is left to the caller: ObjFound and
  // PostProcess raise, while the release loops fall back to FreeEntry.
  if (!fLookup) return nullptr;
  uint32_t t = type;
  // Climbs one superclass per round, so a type without a row directly under kPDFType_Annot gets
  // the annotation row on the second round. The limit of 64 ends the climb even if the superclass
  // chain loops.
  for (int guard = 0; guard < 64; ++guard) {
    if (const tagObjFuncTypeEntry* row = fLookup->Find(t)) return row;
    if (t == kPDFTypeNone) return nullptr;
    t = Vantorin_GetSuperclass(t);
    if (t == kPDFTypeNone) return nullptr;
  }
  return nullptr;
}

// A new record is not in the table yet: when *isNew comes back true, the caller must add it or
// free it.
tagResultsData* VirusCheckAgent::ResultsFor(uint32_t type, bool* isNew) {
  *isNew = false;
  void* value = nullptr;
  if (fResults->Lookup(ResultsHashTable::Key(type), &value)) {
    if (!value) Core_Raise(LSErrGeneral);
    return static_cast<tagResultsData*>(value);
  }
  auto* r = static_cast<tagResultsData*>(LudoSupport_Malloc(sizeof(tagResultsData)));
  if (!r) Core_Raise(LSErrNoMemory);
  // The memory is not zeroed by the allocation, so both counters must be set here.
  r->found = 0;
  r->removed = 0;
  *isNew = true;
  return r;
}

uint32_t VirusCheckAgent::ObjFound(KelObj obj, const tagPDFObjType* types, uint32_t count,
                                   tagVtrnStack* stack, KelObj* replacement) {
  if (replacement) *replacement = Kel_GetNull();
  if (!types || count == 0) return 0;
  // Remembered for AddListedFiles, which does nothing if the walk never met an object.
  if (!fDoc) fDoc = Kel_GetDoc(obj);
  // These are read in the error handler, so they must keep their values across the jump.
  tagResultsData* volatile results = nullptr;
  volatile bool isNew = false;
  volatile uint32_t answer = 0;
  MI_DURING
  if (!fLookup) fLookup = new ObjFuncLookup(ObjFuncTypeArray);
  // The last entry of types decides whether the object is an annotation at all. With kTypeAnnot
  // chosen, types {X, kTypeAnnot} is counted under kTypeAnnot; without it, under X.
  uint32_t key = AllAnnotsOverride() && types[count - 1] == kTypeAnnot ? kTypeAnnot : types[0];
  if (key == kPDFTypeNone) Core_Raise(LSErrGeneral);
  bool fresh = false;
  results = ResultsFor(key, &fresh);
  isNew = fresh;
  const tagObjFuncTypeEntry* row = RowFor(key);
  if (!row || !row->objFound) Core_Raise(LSErrGeneral);
  answer = row->objFound(obj, types, count, stack, results, fRemovalList, this);
  // The record enters the table only after the handler has succeeded; if it raises, the record is
  // freed below and the table stays as it was. Once added, the table holds it, so isNew is cleared
  // to keep the error path from freeing it. A handler that skips its object still leaves a record
  // with 0 found.
  if (isNew) {
    if (!fResults->Add(ResultsHashTable::Key(key), results)) Core_Raise(LSErrNoMemory);
    isNew = false;
  }
  MI_HANDLER
  if (isNew) LSIfNotNullFree(results);
  MI_RERAISE();
  MI_END_HANDLER
  return answer;
}

// The handlers answer 0: the walk need not meet an object again through its other parents,
// since its removal looks for every place that holds it; asking to revisit would make a
// document whose actions share their successors walk for an exponential time.

uint32_t VirusCheckAgent::AnnotObjFound(KelObj obj, const tagPDFObjType* types, uint32_t count,
                                        tagVtrnStack* stack, tagResultsData* results,
                                        GenericList* removalList, void* agent) {
  auto* self = static_cast<VirusCheckAgent*>(agent);
  uint32_t c = Vantorin_TraversalStackGetCount(stack);
  KelObj page = Kel_GetNull();
  uint32_t arrayDepth = 0;
  bool onPage = false;
  // The direct container is at depth c - 1. With c = 5, an annotation straight in a page's array
  // has the array at depth 4 and the page at 3; one met a level below another member of the array
  // has them at 3 and 2. The tests on c keep the unsigned subtractions from wrapping.
  if (c > 1 && TypeAt(stack, c - 1) == kTypeAnnotsArray && TypeAt(stack, c - 2) == kTypePage) {
    onPage = true;
    arrayDepth = c - 1;
  } else if (c > 2 && TypeAt(stack, c - 2) == kTypeAnnotsArray &&
             TypeAt(stack, c - 3) == kTypePage) {
    onPage = true;
    arrayDepth = c - 2;
  }
  if (onPage) page = Vantorin_TraversalStackGetObj(stack, arrayDepth - 1);
  auto* info = newBlock<tagAnnotRemovalInfo>();
  info->page = page;
  // Taken from types[0] and not from the entry's type, because with all comments chosen a popup is
  // filed under kTypeAnnot like the rest.
  info->counted = types[0] != kTypePopup ? 1 : 0;
  info->throughParent = onPage ? 0 : 1;
  info->key = c > 0 ? KeyAt(stack, c - 1) : 0xFFFF;
  tagRemovalData* entry = static_cast<tagRemovalData*>(LudoSupport_Malloc(sizeof(tagRemovalData)));
  // The entry does not own info yet, so info is freed by hand. This allocation is not zeroed
  // either, so each field has to be set before Offer.
  if (!entry) {
    LudoSupport_Free(info);
    Core_Raise(LSErrGeneral);
  }
  // PostProcess finds the results record through this type, so it must match the key ObjFound
  // used, or found and removed would land in different records.
  entry->type = self->AllAnnotsOverride() ? kTypeAnnot : types[0];
  entry->parent = c > 0 ? Vantorin_TraversalStackGetObj(stack, c - 1) : Kel_GetNull();
  entry->object = obj;
  entry->keyOrIndex = c > 0 ? KeyOrIndexAt(stack, c - 1) : 0;
  entry->info = info;
  entry->kind = kRemoveAnnot;
  entry->done = 0;
  entry->pending = 0;
  // Copied before Offer, which frees info when the annotation is already listed.
  uint16_t counted = info->counted;
  // Each annotation counts once, wherever the walk meets it first: through its page, or
  // through the structure tree or a form field before it gets there.
  if (Offer(removalList, entry) && counted) ++results->found;
  (void)count;
  return 0;
}

// However many containers lead to an action, it is listed and counted once; parentType, key and
// parent describe only the first container met.
uint32_t VirusCheckAgent::ActionObjFound(KelObj obj, const tagPDFObjType* types, uint32_t count,
                                         tagVtrnStack* stack, tagResultsData* results,
                                         GenericList* removalList, void*) {
  uint32_t c = Vantorin_TraversalStackGetCount(stack);
  auto* info = newBlock<tagActionRemovalInfo>();
  info->parentType = c > 0 ? TypeAt(stack, c - 1) : kPDFTypeNone;
  info->key = c > 0 ? KeyAt(stack, c - 1) : 0xFFFF;
  tagRemovalData* entry = static_cast<tagRemovalData*>(LudoSupport_Malloc(sizeof(tagRemovalData)));
  if (!entry) {
    LudoSupport_Free(info);
    Core_Raise(LSErrGeneral);
  }
  entry->type = types[0];
  entry->parent = c > 0 ? Vantorin_TraversalStackGetObj(stack, c - 1) : Kel_GetNull();
  entry->object = obj;
  entry->keyOrIndex = c > 0 ? KeyOrIndexAt(stack, c - 1) : 0;
  entry->info = info;
  entry->kind = kRemoveAction;
  entry->done = 0;
  entry->pending = 0;
  if (Offer(removalList, entry)) ++results->found;
  (void)count;
  return 0;
}

uint32_t VirusCheckAgent::ImageObjFound(KelObj obj, const tagPDFObjType* types, uint32_t count,
                                        tagVtrnStack* stack, tagResultsData* results,
                                        GenericList* removalList, void*) {
  // An object typed as an image that is not a stream has no alternates to count: it is
  // stepped over and the walk goes on.
  if (Kel_GetType(obj) != KelStream) return 0;
  uint32_t c = Vantorin_TraversalStackGetCount(stack);
  KelObj page = Kel_GetNull();
  uint16_t onPage = 0;
  // Runs from c - 1 down to 1 without stopping at a match, so the outermost page above depth 0
  // wins: with c = 4 it looks at depths 3, 2 and 1.
  for (uint32_t d = c; d-- > 1;)
    if (TypeAt(stack, d) == kTypePage) {
      onPage = 1;
      page = Vantorin_TraversalStackGetObj(stack, d);
    }
  auto* info = newBlock<tagImageRemovalInfo>();
  info->onPage = onPage;
  tagRemovalData* entry = static_cast<tagRemovalData*>(LudoSupport_Malloc(sizeof(tagRemovalData)));
  if (!entry) {
    LudoSupport_Free(info);
    Core_Raise(LSErrGeneral);
  }
  entry->type = types[0];
  // For images the parent is the page, or null, and not the direct container; ImagePostProcess
  // relies on that.
  entry->parent = page;
  entry->object = obj;
  entry->keyOrIndex = 0;
  entry->info = info;
  entry->kind = kRemoveImage;
  entry->done = 0;
  entry->pending = 0;
  // The count grows by the number of alternates, not by one: an image with 3 adds 3, and one with
  // none adds 0 but still stays in the list.
  if (Offer(removalList, entry)) results->found += ImageCountAlternates(obj);
  (void)count;
  return 0;
}

uint32_t VirusCheckAgent::EmbeddedObjObjFound(KelObj obj, const tagPDFObjType* types,
                                              uint32_t count, tagVtrnStack* stack,
                                              tagResultsData* results, GenericList* removalList,
                                              void*) {
  uint32_t c = Vantorin_TraversalStackGetCount(stack);
  // Only files below the catalog's name dictionary count here; an attachment comment's file
  // goes with the comment.
  KelObj names = Kel_GetNull();
  bool found = false;
  // Unlike the page search for images, this stops at the nearest match and also looks at depth 0.
  for (uint32_t d = c; d-- > 0 && !found;)
    if (TypeAt(stack, d) == kTypeNamesDict) {
      names = Vantorin_TraversalStackGetObj(stack, d);
      found = true;
    }
  if (!found || c == 0) return 0;
  auto* info = newBlock<tagEmbeddedRemovalInfo>();
  info->nameDict = names;
  tagRemovalData* entry = static_cast<tagRemovalData*>(LudoSupport_Malloc(sizeof(tagRemovalData)));
  if (!entry) {
    LudoSupport_Free(info);
    Core_Raise(LSErrGeneral);
  }
  entry->type = types[0];
  entry->parent = Vantorin_TraversalStackGetObj(stack, c - 1);
  entry->object = obj;
  entry->keyOrIndex = KeyOrIndexAt(stack, c - 1);
  entry->info = info;
  entry->kind = kRemoveEmbedded;
  entry->done = 0;
  entry->pending = 0;
  if (Offer(removalList, entry)) ++results->found;
  (void)count;
  return 0;
}

// ---- post-processing ----

uint32_t VirusCheckAgent::AnnotPostProcess(void* entry, tagResultsData*, unsigned short repair,
                                           void* agent) {
  auto* e = static_cast<tagRemovalData*>(entry);
  auto* self = static_cast<VirusCheckAgent*>(agent);
  if (!repair || !self->fRemoval) return 0;
  auto* info = static_cast<tagAnnotRemovalInfo*>(e->info);
  bool withFiles = self->Wants(kTypeEmbeddedFiles);
  e->done = self->fRemoval->RemoveAnnot(e, withFiles) ? 1 : 0;
  // Set even when the removal failed; PostProcess adds it to removed only if done is set and the
  // object is found gone. A popup gets 0 and so never adds anything.
  e->pending = info && info->counted ? 1 : 0;
  return e->pending;
}

uint32_t VirusCheckAgent::ActionPostProcess(void* entry, tagResultsData*, unsigned short repair,
                                            void* agent) {
  auto* e = static_cast<tagRemovalData*>(entry);
  auto* self = static_cast<VirusCheckAgent*>(agent);
  if (!repair || !self->fRemoval) return 0;
  // A failure for one action leaves it in the document, not counted; the others go on.
  volatile uint16_t done = 0;
  MI_DURING
  done = self->fRemoval->RemoveAction(e) ? 1 : 0;
  MI_HANDLER
  done = 0;
  MI_END_HANDLER
  e->done = done;
  e->pending = 1;
  return 1;
}

uint32_t VirusCheckAgent::ImagePostProcess(void* entry, tagResultsData* results,
                                           unsigned short repair, void*) {
  auto* e = static_cast<tagRemovalData*>(entry);
  if (!repair || Kel_GetType(e->object) != KelStream) return 0;
  auto* info = static_cast<tagImageRemovalInfo*>(e->info);
  uint16_t onPage = info ? info->onPage : 0;
  PDDoc doc = PDModel_DocFromKelDoc(Kel_GetDoc(e->object));
  // A page outside the page tree has no number: the alternates still go, without the page.
  int32_t number =
      onPage && Kel_GetType(e->parent) == KelDict ? PDModel_PageNumberOfKelObj(e->parent) : -1;
  CSmartPDPage page;
  // With number -1 the page stays empty, and the call below is told 0 for its page argument.
  if (number >= 0) page = PDModel_DocAcquirePage(doc, number);
  uint32_t n = ImageRemoveAlternates(page, e->object, page.get() ? 1 : 0);
  KelObj dict = Kel_StreamDict(e->object);
  // Success is read from the stream itself: the alternates key must be gone, whatever number the
  // call returned.
  e->done = Kel_DictKnown(dict, Alternates_K) ? 0 : 1;
  e->pending = n;
  // Images are counted here because the final check in PostProcess passes over them. If n is 3 and
  // the key is gone, removed grows by 3; if the key is still there, by nothing.
  if (e->done && results) results->removed += n;
  return n;
}

uint32_t VirusCheckAgent::EmbeddedObjPostProcess(void* entry, tagResultsData*,
                                                 unsigned short repair, void* agent) {
  auto* e = static_cast<tagRemovalData*>(entry);
  auto* self = static_cast<VirusCheckAgent*>(agent);
  if (!repair || !self->fRemoval || !e->info) return 0;
  e->done = self->fRemoval->RemoveEmbedded(e) ? 1 : 0;
  e->pending = 1;
  return 1;
}

// The four free handlers are alike because each info block is a single flat allocation. A kind
// whose block came to own more memory would have to free that here first.
void VirusCheckAgent::AnnotsFreeRemovalData(void* entry) {
  FreeEntry(entry);
}
void VirusCheckAgent::ActionFreeRemovalData(void* entry) {
  FreeEntry(entry);
}
void VirusCheckAgent::ImageFreeRemovalData(void* entry) {
  FreeEntry(entry);
}
void VirusCheckAgent::EmbeddedObjFreeRemovalData(void* entry) {
  FreeEntry(entry);
}

// The walk meets a file specification once: one that an attachment comment also uses may be
// met through the comment first, and its file is then not seen below the name dictionary. The
// document's list of embedded files is read here so that each of its files is counted.
void VirusCheckAgent::AddListedFiles() {
  if (!fDoc || !Wants(kTypeEmbeddedFiles)) return;
  // An error in the name tree ends only this reading: files counted so far stay, and PostProcess
  // goes on.
  MI_DURING
  if (!fLookup) fLookup = new ObjFuncLookup(ObjFuncTypeArray);
  KelObj names = Kel_DictGet(Kel_Catalog(fDoc), Names_K);
  // A guarded block has to be left through the macro, so that its error handler is taken down; a
  // plain return would leave it in place.
  if (Kel_GetType(names) != KelDict) MI_RETURN_VOID;
  // fNodes is the stack of a depth-first walk. As both containers are members, the agent still
  // owns their memory if an error jumps out of this block.
  fNodes.clear();
  fSeenNodes.clear();
  fNodes.push_back(Kel_DictGet(names, EmbeddedFiles_K));
  LSAtom keys[2] = {Core_Atom("EF"), Core_Atom("RF")};
  // Each popped node counts towards the limit, including those skipped, so a huge or damaged tree
  // cannot keep the loop running.
  for (uint32_t visited = 0; !fNodes.empty() && visited < 100000; ++visited) {
    KelObj node = fNodes.back();
    fNodes.pop_back();
    if (Kel_GetType(node) != KelDict) continue;
    // Only an indirect node has a number to remember it by. A tree that refers back to itself does
    // so through such a node, and the second visit is dropped here.
    if (Kel_IsIndirect(node) &&
        !fSeenNodes.emplace(Kel_ObjNumber(node), Kel_ObjGeneration(node)).second)
      continue;
    KelObj kids = Kel_DictGet(node, Kids_K);
    // Pushed last to first, so that kids A, B, C are popped in the order A, B, C.
    if (Kel_GetType(kids) == KelArray)
      for (int32_t i = Kel_ArrayLength(kids) - 1; i >= 0; --i)
        fNodes.push_back(Kel_ArrayGet(kids, i));
    KelObj leaf = Kel_DictGet(node, Names_K);
    if (Kel_GetType(leaf) != KelArray) continue;
    // The array alternates name and value, so the values sit at 1, 3, 5 and so on. A length of 4
    // reads 1 and 3; a length of 5 reads the same two and ignores the lone last name.
    for (int32_t i = 1; i < Kel_ArrayLength(leaf); i += 2) {
      KelObj fileSpec = Kel_ArrayGet(leaf, i);
      if (Kel_GetType(fileSpec) != KelDict) continue;
      // Each of the two dictionaries becomes an entry of its own, so a file specification holding
      // both can add 2 to the count.
      for (LSAtom key : keys) {
        KelObj files = Kel_DictGet(fileSpec, key);
        if (Kel_GetType(files) != KelDict) continue;
        auto* info = newBlock<tagEmbeddedRemovalInfo>();
        info->nameDict = names;
        // newBlock zeroes the entry, so done and pending need no assignment here.
        auto* entry = newBlock<tagRemovalData>();
        entry->type = kTypeEmbeddedFiles;
        entry->parent = fileSpec;
        entry->object = files;
        entry->keyOrIndex = key;
        entry->info = info;
        entry->kind = kRemoveEmbedded;
        // Refused when the walk, or another name for the same file, has already listed this
        // dictionary; the count is then left alone.
        if (!Offer(fRemovalList, entry)) continue;
        bool fresh = false;
        tagResultsData* r = ResultsFor(kTypeEmbeddedFiles, &fresh);
        if (fresh && !fResults->Add(ResultsHashTable::Key(kTypeEmbeddedFiles), r)) {
          LudoSupport_Free(r);
          Core_Raise(LSErrNoMemory);
        }
        ++r->found;
      }
    }
  }
  MI_HANDLER
  MI_END_HANDLER
}

void VirusCheckAgent::PostProcess() {
  // Must come before the count is taken, since it can lengthen the list; from then on n stays
  // valid until the list is cleared.
  AddListedFiles();
  uint32_t n = fRemovalList->GetCount();
  if (fMonitor) {
    if (fMonitor->setCurrValue) fMonitor->setCurrValue(0, fMonitorData);
    if (fMonitor->setDuration) fMonitor->setDuration(static_cast<int32_t>(n), fMonitorData);
    AgentMonitorText(fMonitor, fMonitorData, fRepair ? kVCMsgRemoving : kVCMsgCleaningUp,
                     kAgentTextSlot7ElseSlot5);
  }
  // Both places that add entries create the lookup first, so a filled list without one means a
  // broken state.
  if (!fLookup && n > 0) Core_Raise(LSErrGeneral);
  if (fRepair && n > 0) {
    // Every object to take out, so that one scan of the document finds every place that
    // holds any of them.
    delete fRemoval;
    // Cleared at once, because the allocations below can raise and the destructor would otherwise
    // delete the old object a second time.
    fRemoval = nullptr;
    auto** targets = static_cast<tagRemovalData**>(
        LSSureCalloc(n, static_cast<uint32_t>(sizeof(tagRemovalData*))));
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
      auto* e = static_cast<tagRemovalData*>(fRemovalList->GetItemByIndex(i));
      // Images are left out, as their handler edits the stream without fRemoval. Of 5 entries with
      // 2 images, count ends at 3.
      if (e && e->kind != kRemoveImage) targets[count++] = e;
    }
    KelDoc doc = Kel_GetDoc(static_cast<tagRemovalData*>(fRemovalList->GetItemByIndex(0))->object);
    fRemoval = new VirusCheckRemoval(doc, targets, count);
    // The array is gone before Collect runs, so the constructor must already have taken what it
    // needs from it; the entries themselves live on in the list.
    LudoSupport_Free(targets);
    // Has to run before the loop below, whose handlers remove objects through fRemoval.
    fRemoval->Collect();
  }
  for (uint32_t i = 0; i < n; ++i) {
    auto* e = static_cast<tagRemovalData*>(fRemovalList->GetItemByIndex(i));
    if (!e) Core_Raise(LSErrGeneral);
    bool fresh = false;
    tagResultsData* results = ResultsFor(e->type, &fresh);
    if (fresh && !fResults->Add(ResultsHashTable::Key(e->type), results)) {
      LudoSupport_Free(results);
      Core_Raise(LSErrNoMemory);
    }
    const tagObjFuncTypeEntry* row = RowFor(e->type);
    if (!row) Core_Raise(LSErrGeneral);
    // After a cancel the loop still goes through the remaining entries, but only makes sure each
    // has a results record. In a run without repair the handlers return at once.
    if (!fCancelled && row->postProcess) row->postProcess(e, results, fRepair, this);
    if (!fCancelled) {
      if (fMonitor && fMonitor->setCurrValue)
        fMonitor->setCurrValue(static_cast<int32_t>(i + 1), fMonitorData);
      // Asked after an entry is handled, so a cancel never interrupts a removal halfway. It also
      // skips the check below, and then only images have added to removed.
      if (fCancelProc) fCancelled = fCancelProc(fCancelData) ? 1 : 0;
    }
  }
  // Only what a fresh look at the document no longer finds counts as removed.
  if (fRepair && fRemoval && !fCancelled) {
    fRemoval->Verify();
    for (uint32_t i = 0; i < n; ++i) {
      auto* e = static_cast<tagRemovalData*>(fRemovalList->GetItemByIndex(i));
      // Of three comments, one whose removal failed (done 0), one popup (pending 0) and one found
      // gone, removed grows by 1.
      if (e->kind == kRemoveImage || !e->done || !e->pending) continue;
      if (!fRemoval->Gone(e)) continue;
      if (tagResultsData* r = fResults->Find(e->type)) r->removed += e->pending;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    auto* e = static_cast<tagRemovalData*>(fRemovalList->GetItemByIndex(i));
    const tagObjFuncTypeEntry* row = RowFor(e->type);
    if (row && row->freeRemovalData)
      row->freeRemovalData(e);
    else
      FreeEntry(e);
    // Recorded after each release, so that the destructor can carry on from here if a later one
    // raises.
    fLastReleased = i;
    fReleasedAny = 1;
  }
  // The list now holds only freed pointers. It is emptied before the two markers are reset, since
  // a reset with the list still full would make the destructor free everything again.
  fRemovalList->ClearList(0);
  fReleasedAny = 0;
  fLastReleased = 0;
  delete fRemoval;
  fRemoval = nullptr;
}
