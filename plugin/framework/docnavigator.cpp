/*
 * Classifies each object a walk reaches and reports it to the agents registered for its types, its
 * kind or its object id. A report starts in NotifyNextObj, which deduces a list of types running
 * from the most specific to the most general, and Dispatch then calls the agents and turns their
 * answers into changes and flags on the walker. NotifyPush and NotifyPop keep a stack of the
 * containers' type lists, because an object's type depends on its parent's type and key. Agents
 * must be registered again for another walk, since NotifyTraversalDone drops them all.
 */
#include "docnavigator.h"

#include "plugin/framework/docparsetable.h"
#include "plugin/framework/SnifferTable.h"
#include "plugin/framework/SubclassDeterminer.h"
#include "plugin/framework/typememo.h"
#include "plugin/shell/miFrame.h"

#include <new>

namespace {

// Lists made here never raise on their own: a list that cannot be had is null.
GenericList* NewList(uint32_t capacity) {
  void* block = LScalloc(1, sizeof(GenericList));
  return block ? ::new (block) GenericList(capacity) : nullptr;
}

void DeleteList(GenericList*& list) {
  delete list;
  list = nullptr;
}

// Compares the two words of the handle, not the contents of the objects.
inline bool SameBits(KelObj a, KelObj b) {
  return a.a == b.a && a.b == b.b;
}

// The record's ObjIDFound word, when the record is long enough to have one.
VantorinObjFoundProc ObjIDFoundOf(const tagVantorinAgent* record) {
  // A shorter record ends before this field, so its size must be tested before the field is read.
  return record->size >= sizeof(tagVantorinAgent) ? record->ObjIDFound : nullptr;
}

bool ListsObjIDs(const tagVantorinAgent* record) {
  return record->size >= kVantorinAgentSizeWithIDs && record->objIDCount > 0;
}

// Checks everything registration will read, so a bad record changes nothing.
void CheckRecord(const tagVantorinAgent* record) {
  // The size comes first: it shows that the fields tested below exist.
  if (record->size < kVantorinAgentSizeTypesOnly) Core_Raise(LSErrBadParameter);
  if (record->typeCount > 0) {
    if (!record->types || !record->ObjFound) Core_Raise(LSErrBadParameter);
    // Each type later indexes fByType, which has iNumPDFTypeTransitions slots.
    for (uint32_t i = 0; i < record->typeCount; ++i)
      if (record->types[i] >= iNumPDFTypeTransitions) Core_Raise(LSErrBadParameter);
  }
  if (ListsObjIDs(record) && !record->objIDs) Core_Raise(LSErrBadParameter);
}

} // namespace

// ---------------------------------------------------------------- life

DocNavigator::DocNavigator(SubclassDeterminer* determiner)
    : fAgents(nullptr), fFlags(0), fTypeEntries(nullptr), fByType(nullptr), fObjIDEntries(nullptr),
      fHierarchies(nullptr), fCurrent(nullptr), fDeterminer(determiner),
      fScratch(nullptr), fScratchObj{0, 0}, fScratchValid(false), fChangedThisReport(false),
      fReported(nullptr), fReportedLeft(false), fMemo(new (std::nothrow) TypeMemo()) {}

// fCurrent, fScratch, the stacked lists and the spares are distinct hierarchies, handed from one
// holder to another and never shared, so each is deleted once.
DocNavigator::~DocNavigator() {
  UnregisterAgents();
  delete fDeterminer;
  fDeterminer = nullptr;
  ReleaseHierarchies();
  delete fScratch;
  fScratch = nullptr;
  while (fSpareHierarchyCount)
    delete fSpareHierarchies[--fSpareHierarchyCount];
  delete fMemo;
  fMemo = nullptr;
  FinishPDFObjTypeSniffer();
}

void DocNavigator::ReleaseHierarchies() {
  if (fHierarchies) {
    for (uint32_t i = fHierarchies->GetCount(); i-- > 0;)
      delete static_cast<PDFObjTypeHierarchy*>(fHierarchies->GetItemByIndex(i));
    delete fHierarchies;
    fHierarchies = nullptr;
  }
  delete fCurrent;
  fCurrent = nullptr;
  // A scratch deduction was made for a parent that is now gone; its storage is kept, its content
  // is not.
  fScratchValid = false;
}

// Spares keep their old content until they are taken, so the clearing happens here.
PDFObjTypeHierarchy* DocNavigator::TakeHierarchy() {
  if (!fSpareHierarchyCount) return new PDFObjTypeHierarchy();
  PDFObjTypeHierarchy* h = fSpareHierarchies[--fSpareHierarchyCount];
  h->Clear();
  return h;
}

// Null and anything beyond kSpareHierarchies go to delete, which ignores null.
void DocNavigator::GiveHierarchy(PDFObjTypeHierarchy* h) {
  if (h && fSpareHierarchyCount < kSpareHierarchies)
    fSpareHierarchies[fSpareHierarchyCount++] = h;
  else
    delete h;
}

// Prepares a walk: with no parents stacked, the first DeduceObjType reads the start type from
// fCurrent.
void DocNavigator::Reset(tagPDFObjType startType) {
  ReleaseHierarchies();
  fCurrent = new PDFObjTypeHierarchy();
  fCurrent->Append(startType);
}

// ---------------------------------------------------------------- registration

LSBool DocNavigator::RegisterAgent(const tagVantorinAgent* record, uint32_t flags) {
  CheckRecord(record);
  // The flags belong to the navigator, not the agent, so the latest registration decides for all
  // of them. Post-order needs the exact value VantorinPostOrder, not just its bit.
  fFlags = flags;
  if (KelWalker* walker = GetWalker()) {
    walker->SetFlags(flags);
    walker->SetPostOrder(flags == VantorinPostOrder ? 1 : 0);
  }
  if (!fTypeEntries && !(fTypeEntries = NewList(20))) Core_Raise(LSErrNoMemory);
  if (!fAgents && !(fAgents = NewList(20))) Core_Raise(LSErrNoMemory);
  // A direct index from type to agent list. The lists belong to fTypeEntries; this array only
  // points at them.
  if (!fByType) {
    fByType = static_cast<GenericList**>(LScalloc(iNumPDFTypeTransitions, sizeof(GenericList*)));
    if (!fByType) Core_Raise(LSErrNoMemory);
  }
  for (uint32_t i = 0; i < record->typeCount; ++i) {
    tagPDFObjType type = record->types[i];
    GenericList* agents = fByType[type];
    if (!agents) {
      // The entry is complete before it is linked, so a failure leaves nothing half made.
      TypeEntry* entry = static_cast<TypeEntry*>(LScalloc(1, sizeof(TypeEntry)));
      if (!entry) Core_Raise(LSErrNoMemory);
      entry->type = type;
      entry->agents = NewList(20);
      if (!entry->agents || !fTypeEntries->AddItemToList(entry)) {
        DeleteList(entry->agents);
        LSIfNotNullFree(entry);
        Core_Raise(LSErrGeneral);
      }
      agents = fByType[type] = entry->agents;
    }
    // The pointer is stored, not a copy, so the record must outlive its registration. A type named
    // twice in one record puts the agent in the list twice, and it is called twice.
    if (!agents->AddItemToList(const_cast<tagVantorinAgent*>(record))) Core_Raise(LSErrGeneral);
  }
  RegisterAgentInterestedObjIDs(record);
  // This list serves NotifyTraversalDone, which calls PostProcess once for each registration,
  // whatever the number of types or ids.
  if (!fAgents->AddItemToList(const_cast<tagVantorinAgent*>(record))) Core_Raise(LSErrGeneral);
  return 1;
}

void DocNavigator::RegisterAgentInterestedObjIDs(const tagVantorinAgent* record) {
  if (!ListsObjIDs(record)) return;
  if (!fObjIDEntries && !(fObjIDEntries = NewList(20))) Core_Raise(LSErrNoMemory);
  for (uint32_t i = 0; i < record->objIDCount; ++i) {
    const tagPDFObjID& id = record->objIDs[i];
    // Agents asking for the same number and generation share one entry; a new one is made only for
    // the first of them.
    GenericList* agents = GetInterestedAgents(id);
    if (!agents) {
      ObjIDEntry* entry = static_cast<ObjIDEntry*>(LScalloc(1, sizeof(ObjIDEntry)));
      if (!entry) Core_Raise(LSErrNoMemory);
      entry->number = id.number;
      entry->generation = id.generation;
      entry->agents = NewList(20);
      if (!entry->agents || !fObjIDEntries->AddItemToList(entry)) {
        DeleteList(entry->agents);
        LSIfNotNullFree(entry);
        Core_Raise(LSErrGeneral);
      }
      agents = entry->agents;
    }
    if (!agents->AddItemToList(const_cast<tagVantorinAgent*>(record))) Core_Raise(LSErrGeneral);
  }
}

// Leaves the pointers null, so a later RegisterAgent builds everything anew and a second call here
// finds nothing to free.
void DocNavigator::UnregisterAgents() {
  DeleteList(fAgents);
  if (fTypeEntries) {
    for (uint32_t i = 0; i < fTypeEntries->GetCount(); ++i) {
      TypeEntry* e = static_cast<TypeEntry*>(fTypeEntries->GetItemByIndex(i));
      DeleteList(e->agents);
      LSIfNotNullFree(e);
    }
    DeleteList(fTypeEntries);
  }
  // The lists it pointed at went with their entries above, so only the array is freed.
  LSIfNotNullFree(fByType);
  fByType = nullptr;
  if (fObjIDEntries) {
    for (uint32_t i = 0; i < fObjIDEntries->GetCount(); ++i) {
      ObjIDEntry* e = static_cast<ObjIDEntry*>(fObjIDEntries->GetItemByIndex(i));
      DeleteList(e->agents);
      LSIfNotNullFree(e);
    }
    DeleteList(fObjIDEntries);
  }
}

// Null stands for no agents, also for a type beyond the table; NotifyAgents accepts it.
GenericList* DocNavigator::GetInterestedAgents(tagPDFObjType type) const {
  return fByType && type < iNumPDFTypeTransitions ? fByType[type] : nullptr;
}

GenericList* DocNavigator::GetInterestedAgents(const tagPDFObjID& id) const {
  if (!fObjIDEntries) return nullptr;
  for (uint32_t i = 0; i < fObjIDEntries->GetCount(); ++i) {
    ObjIDEntry* e = static_cast<ObjIDEntry*>(fObjIDEntries->GetItemByIndex(i));
    // Both parts must match: an agent asking for 12 generation 0 does not hear of 12 generation 1.
    if (e->number == id.number && e->generation == id.generation) return e->agents;
  }
  return nullptr;
}

// ---------------------------------------------------------------- types

uint32_t DocNavigator::DeduceObjType(KelObj obj, PDFObjTypeHierarchy* h) {
  if (GetHierarchyCount() == 0) {
    // The start object: the type it was given, else what it says of itself. No superclasses,
    // so agents that want one are not called for it.
    tagPDFObjType t = fCurrent && fCurrent->GetCount() ? fCurrent->GetAt(0) : kPDFTypeNone;
    if (t == kPDFTypeNone) {
      t = SniffPDFObjType(obj);
      if (t == kPDFTypeNone) t = kPDFTypeNotIdentified;
    }
    h->Append(t);
    return h->GetCount();
  }
  // The container pushed last is the parent, and its first entry is its most specific type.
  PDFObjTypeHierarchy* parent = GetHierarchyAt(GetHierarchyCount() - 1);
  if (!parent) Core_Raise(LSErrGeneral);
  tagPDFObjType parentType = parent->GetCount() ? parent->GetAt(0) : kPDFTypeNotIdentified;
  const char* key = GetWalker() ? GetWalker()->GetParentKey() : nullptr;
  // The same deduction for an object of a shape met before; else deduced, and kept.
  const uint32_t from = h->GetCount();
  // Find and Keep are not given the object, so they depend on this Describe having come first.
  // Without a memo, or when the object cannot be described, the deduction simply runs in full.
  const bool described = fMemo && fMemo->Describe(obj, parentType, key);
  if (described) {
    uint32_t count = 0;
    if (const tagPDFObjType* kept = fMemo->Find(&count)) {
      for (uint32_t i = 0; i < count; ++i)
        h->Append(kept[i]);
      return h->GetCount();
    }
  }
  tagPDFObjType t = kPDFTypeNotIdentified;
  if (LookupPDFObjType(obj, parentType, key, &t) && fDeterminer) {
    // The first subtype found for t or, failing that, for one of its superclasses.
    tagPDFObjType sub = fDeterminer->DeduceSubtypeInChain(t, obj);
    // The subtype goes in before t. An action (3) found to be a GoTo action (53) gives 53, 3,
    // followed by the superclasses of 3.
    if (sub != kPDFTypeNone) h->Append(sub);
  }
  // Parent and key told nothing, so the object's own content is consulted.
  if (t == kPDFTypeNotIdentified) t = SniffPDFObjType(obj);
  h->Append(t);
  // A superclass chain longer than the remaining room is cut off at kCapacity.
  for (tagPDFObjType p = GetSuperclass(t);
       p != kPDFTypeNone && h->GetCount() < PDFObjTypeHierarchy::kCapacity; p = GetSuperclass(p))
    h->Append(p);
  // Only what this call appended is kept, not entries that were in the list before it.
  if (described) fMemo->Keep(h->GetTypes() + from, h->GetCount() - from);
  return h->GetCount();
}

void DocNavigator::DoDeduceObjType(KelObj obj) {
  if (fScratchValid && fScratch && SameBits(fScratchObj, obj)) {
    // GetClassifyInfo has just deduced it, in the same place of the walk.
    PDFObjTypeHierarchy* h = fScratch;
    // Swapping saves a second deduction, and the old current list becomes the storage for the next
    // scratch.
    fScratch = fCurrent;
    fCurrent = h;
    fScratchValid = false;
    return;
  }
  fScratchValid = false;
  // The result is built in a separate list, so a raise deletes that list and leaves fCurrent as it
  // was.
  PDFObjTypeHierarchy* volatile h = TakeHierarchy();
  MI_DURING
  DeduceObjType(obj, h);
  MI_HANDLER
  delete h;
  MI_RERAISE();
  MI_END_HANDLER
  if (fCurrent && fCurrent == fReported)
    fReportedLeft = true; // still in the agents' hands: EndReport frees it
  else
    GiveHierarchy(fCurrent);
  fCurrent = h;
}

tagPDFObjType DocNavigator::GetClassifyInfo(KelObj obj) {
  if (!Classifying()) return NO_CLASSIFICATION;
  if (!fScratch) fScratch = TakeHierarchy();
  // Cleared before the deduction and set only after it, so a raise cannot leave a half-filled list
  // marked as usable.
  fScratchValid = false;
  fScratch->Clear();
  DeduceObjType(obj, fScratch);
  fScratchObj = obj;
  fScratchValid = true;
  return fScratch->GetAt(0);
}

LSBool DocNavigator::IsClassifyInfoUsed() {
  return Classifying() ? 1 : 0;
}

// ---------------------------------------------------------------- following the walker

void DocNavigator::NotifyPush(KelObj) {
  // The pushed object becomes the parent, so a type deduced under the former parent no longer
  // holds.
  fScratchValid = false;
  if (!fHierarchies) fHierarchies = new IndexedStack(10);
  if (!fHierarchies->Push(fCurrent)) Core_Raise(LSErrNoMemory);
  // The stack owns the list now; keeping the pointer would release it twice. If the push fails, it
  // still belongs to fCurrent.
  fCurrent = nullptr;
}

void DocNavigator::NotifyPop(KelObj) {
  fScratchValid = false;
  void* top = nullptr;
  // A pop without a matching push means the navigator and the walker are out of step.
  if (!fHierarchies || !fHierarchies->Pop(&top)) Core_Raise(LSErrGeneral);
  if (fCurrent && fCurrent == fReported)
    fReportedLeft = true; // still in the agents' hands: EndReport frees it
  else if (!fScratch)
    fScratch = fCurrent; // the next deduction's storage (GetClassifyInfo clears it)
  else
    GiveHierarchy(fCurrent);
  // The container's own list is current again, which is what a post-order report of that container
  // reads.
  fCurrent = static_cast<PDFObjTypeHierarchy*>(top);
}

// ---------------------------------------------------------------- dispatch

void DocNavigator::FlagRevisit(KelObj obj, tagPDFObjType type) {
  GetWalker()->ObjFlagRevisit(obj, Classifying() ? type : NO_CLASSIFICATION);
}

// When classifying, the object is marked under the given types; otherwise one mark under
// NO_CLASSIFICATION covers it.
void DocNavigator::FlagVisited(KelObj obj, const tagPDFObjType* types, uint32_t count) {
  if (Classifying()) {
    GetWalker()->ObjFlagVisited(obj, types, count);
  } else {
    tagPDFObjType none = NO_CLASSIFICATION;
    GetWalker()->ObjFlagVisited(obj, &none, 1);
  }
}

void DocNavigator::ApplyAnswer(uint32_t answer, KelObj obj, KelObj replacement,
                               PDFObjTypeHierarchy* h, uint32_t position) {
  KelWalker* walker = GetWalker();
  if (answer & (VantorinReplace | VantorinRemove)) {
    // A post-order report comes after the object's own context was left: there is no
    // reference to change there, and the walk would climb past its parent.
    if (walker->GetPostOrder()) Core_Raise(LSErrGeneral);
    // The first change in a report wins. If one agent answers Replace and the next Remove, only
    // the replacement is made at this reference; within one answer Replace goes before Remove.
    if (!fChangedThisReport) {
      fChangedThisReport = true;
      if (answer & VantorinReplace)
        walker->ObjReplaceCurrent(replacement);
      else
        walker->ObjRemoveCurrent();
    }
  }
  // The flags below are for indirect objects; a direct one gets no further than the change above.
  // Revisit outranks Everywhere, which outranks Visited.
  if (!Kel_IsIndirect(obj)) return;
  if (answer & VantorinRevisit) {
    if (Classifying()) walker->ObjFlagRevisitNoClassify(obj);
    // The revisit is flagged for the type that brought the agent in: with the types 53, 3 and
    // position 1, that is 3.
    FlagRevisit(obj, h->GetAt(position));
  } else if (answer & VantorinEverywhere) {
    if (answer & VantorinReplace)
      walker->ObjFlagReplace(obj, replacement);
    else if (answer & VantorinRemove)
      walker->ObjFlagRemove(obj);
  } else if (answer & VantorinVisited) {
    if (Classifying())
      walker->ObjFlagVisitedNoClassify(obj);
    else
      FlagVisited(obj, h->GetTypes(), h->GetCount());
  }
}

// position is the place in h of the type whose agents are called. The agents receive the whole
// list whatever the position, and each answer is applied before the next agent runs.
void DocNavigator::NotifyAgents(GenericList* agents, KelObj obj, PDFObjTypeHierarchy* h,
                                uint32_t position, uint16_t superclassCall) {
  if (!agents) return;
  for (uint32_t i = 0; i < agents->GetCount(); ++i) {
    const tagVantorinAgent* record =
        static_cast<const tagVantorinAgent*>(agents->GetItemByIndex(i));
    // Agents registered without superclassFlag hear only of objects whose first type is theirs.
    if (superclassCall && !record->superclassFlag) continue;
    // An agent that asks for a replacement without writing one replaces nothing.
    KelObj replacement = obj;
    uint32_t answer =
        record->ObjFound(record, obj, h->GetTypes(), h->GetCount(), AsStack(), &replacement);
    ApplyAnswer(answer, obj, replacement, h, position);
  }
}

uint32_t DocNavigator::NotifyAgentsOfObjID(GenericList* agents, KelObj obj, PDFObjTypeHierarchy* h,
                                           uint32_t) {
  // The answer when no agent has an ObjIDFound. With several agents the last one's answer is
  // returned, and none of them goes through ApplyAnswer.
  uint32_t answer = VantorinVisited;
  if (!agents) return answer;
  for (uint32_t i = 0; i < agents->GetCount(); ++i) {
    const tagVantorinAgent* record =
        static_cast<const tagVantorinAgent*>(agents->GetItemByIndex(i));
    VantorinObjFoundProc proc = ObjIDFoundOf(record);
    if (!proc) continue;
    KelObj replacement = obj;
    answer = proc(record, obj, h->GetTypes(), h->GetCount(), AsStack(), &replacement);
  }
  return answer;
}

uint32_t DocNavigator::NotifyNextObj(KelObj obj) {
  KelWalker* walker = GetWalker();
  // In post-order the list deduced on the way down has been brought back by NotifyPop, so deducing
  // again would replace it.
  if (!walker->GetPostOrder()) DoDeduceObjType(obj);
  PDFObjTypeHierarchy* h = fCurrent;
  if (!h || h->GetCount() == 0) Core_Raise(LSErrGeneral);
  // Agents hold a pointer into this list. If one of them moves the walk, fReported tells
  // DoDeduceObjType and NotifyPop not to release it yet.
  fReported = h;
  fReportedLeft = false;
  // Volatile because it is assigned inside the guarded block and read after it.
  volatile uint32_t answer = 0;
  MI_DURING
  answer = Dispatch(obj, h);
  MI_HANDLER
  EndReport();
  MI_RERAISE();
  MI_END_HANDLER
  EndReport();
  return answer;
}

// Runs after a normal report and after a raise alike. When fReportedLeft is set, no other holder
// has the list, so it is deleted here.
void DocNavigator::EndReport() {
  if (fReportedLeft) delete fReported;
  fReported = nullptr;
  fReportedLeft = false;
}

uint32_t DocNavigator::Dispatch(KelObj obj, PDFObjTypeHierarchy* h) {
  fChangedThisReport = false;
  // The flag is set before any agent is called, so the agents' answers come after it.
  if ((fFlags == 0 || fFlags == 129) && h->GetAt(0) == kPDFTypeNotIdentified)
    FlagRevisit(obj, kPDFTypeNotIdentified);
  // The order is fixed: agents of the object's kind, of its first type, of the remaining types, of
  // any type, and last of its id.
  NotifyAgents(GetInterestedAgents(kPDFTypeKindBase + static_cast<uint32_t>(Kel_GetType(obj))), obj,
               h, 0, 0);
  NotifyAgents(GetInterestedAgents(h->GetAt(0)), obj, h, 0, 0);
  // Everything after the first entry counts as a superclass call. For 53, 3 an agent registered
  // for 3 is reached only with superclassFlag set.
  for (uint32_t i = 1; i < h->GetCount(); ++i)
    NotifyAgents(GetInterestedAgents(h->GetAt(i)), obj, h, i, 1);
  NotifyAgents(GetInterestedAgents(kPDFTypeAny), obj, h, 0, 0);
  if (!Kel_IsIndirect(obj) || !fObjIDEntries) return VantorinVisited;
  // The generation is cut to 16 bits, the width it has in the id it is compared with.
  tagPDFObjID id = {CoreTool_ObjectID(obj), static_cast<uint16_t>(CoreTool_ObjectGeneration(obj)),
                    0};
  return NotifyAgentsOfObjID(GetInterestedAgents(id), obj, h, 0);
}

void DocNavigator::NotifyTraversalDone() {
  if (fAgents)
    for (uint32_t i = 0; i < fAgents->GetCount(); ++i) {
      const tagVantorinAgent* record =
          static_cast<const tagVantorinAgent*>(fAgents->GetItemByIndex(i));
      // The callbacks run in registration order while the lists still exist, so a record must stay
      // valid until this has finished.
      if (record->PostProcess) record->PostProcess(record);
    }
  UnregisterAgents();
}

// ---------------------------------------------------------------- agents' base class

VantorinAgentObj::VantorinAgentObj() : fAgent() {
  // The size claims the full record, so ObjIDFound will be read; it is null from the value
  // initialization unless set later, and such an agent is passed over.
  fAgent.record.size = sizeof(tagVantorinAgent);
  fAgent.record.PostProcess = &VantorinAgentObj::DoPostProcess;
  fAgent.record.ObjFound = &VantorinAgentObj::DoObjFound;
  fAgent.self = this;
}

VantorinAgentObj::~VantorinAgentObj() {}

// Call this before RegisterAgent, which reads the types once: later changes to them do not move
// the agent, while superclassFlag is read at each report. The array is not copied and must live
// until registration.
void VantorinAgentObj::SetTypes(const tagPDFObjType* types, uint32_t count,
                                uint16_t superclassFlag) {
  fAgent.record.types = types;
  fAgent.record.typeCount = count;
  fAgent.record.superclassFlag = superclassFlag;
}

// Valid only for a record embedded in an AgentWithSelf, as the constructor sets up; for another
// record the cast would read a meaningless pointer.
VantorinAgentObj* VantorinAgentObj::SelfOf(const tagVantorinAgent* record) {
  return reinterpret_cast<const AgentWithSelf*>(record)->self;
}

void VantorinAgentObj::DoPostProcess(const tagVantorinAgent* record) {
  SelfOf(record)->PostProcess();
}

// Leads the plain function pointer back to the virtual method. types points into the navigator's
// list, which is reused or freed later, so an override must copy what it wants to keep.
uint32_t VantorinAgentObj::DoObjFound(const tagVantorinAgent* record, KelObj object,
                                      const tagPDFObjType* types, uint32_t count,
                                      tagVtrnStack* stack, KelObj* replacement) {
  return SelfOf(record)->ObjFound(object, types, count, stack, replacement);
}
