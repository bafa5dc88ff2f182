// The navigator: the walker's listener. It keeps the registered agents, types every object
// the walker visits, hands it to the agents that want its kind, its type, one of its
// superclasses, any object or its object number, applies their answers to the walker, and
// keeps a type hierarchy for every container on the walker's path. Beside it, the base class
// of the library's own agents.
#ifndef PLUGIN_FRAMEWORK_DOCNAVIGATOR_H
#define PLUGIN_FRAMEWORK_DOCNAVIGATOR_H

#include "hostapi/vantorin.h"
#include "plugin/framework/kelwalker.h"

class SubclassDeterminer;
class TypeMemo;

// An object's type (entry 0, a subtype when one was found) and its superclasses, up to but
// not including kPDFTypeNone.
class PDFObjTypeHierarchy : public CmiAlloc {
public:
  static constexpr uint32_t kCapacity = 19;
  PDFObjTypeHierarchy() : fCount(0) {}
  virtual ~PDFObjTypeHierarchy() {}

  // Types beyond the capacity are dropped (no table chain comes near it).
  void Append(tagPDFObjType t) {
    if (fCount < kCapacity) fTypes[fCount++] = t;
  }
  void Clear() { fCount = 0; }
  uint32_t GetCount() const { return fCount; }
  tagPDFObjType GetAt(uint32_t i) const { return i < fCount ? fTypes[i] : kPDFTypeNone; }
  const tagPDFObjType* GetTypes() const { return fTypes; }

private:
  tagPDFObjType fTypes[kCapacity];
  uint32_t fCount;
};

class DocNavigator : public KelWalkerListener {
public:
  static constexpr tagPDFObjType NO_CLASSIFICATION = 0;

  // determiner: made by the traversal object; the navigator deletes it.
  explicit DocNavigator(SubclassDeterminer* determiner);
  ~DocNavigator() override;

  // Raises LSErrBadParameter, before anything changes, for a record that is too short, lists
  // a type out of range, or points at no array or procedure where it needs one.
  LSBool RegisterAgent(const tagVantorinAgent* record, uint32_t flags);
  void RegisterAgentInterestedObjIDs(const tagVantorinAgent* record);
  void UnregisterAgents();
  void Reset(tagPDFObjType startType);

  GenericList* GetInterestedAgents(tagPDFObjType type) const;
  GenericList* GetInterestedAgents(const tagPDFObjID& id) const;

  uint32_t DeduceObjType(KelObj obj, PDFObjTypeHierarchy* h);
  void DoDeduceObjType(KelObj obj);
  void FlagRevisit(KelObj obj, tagPDFObjType type);
  void FlagVisited(KelObj obj, const tagPDFObjType* types, uint32_t count);
  void NotifyAgents(GenericList* agents, KelObj obj, PDFObjTypeHierarchy* h, uint32_t position,
                    uint16_t superclassCall);
  uint32_t NotifyAgentsOfObjID(GenericList* agents, KelObj obj, PDFObjTypeHierarchy* h,
                               uint32_t position);

  void NotifyPop(KelObj obj) override;
  void NotifyPush(KelObj obj) override;
  uint32_t NotifyNextObj(KelObj obj) override;
  void NotifyTraversalDone() override;
  tagPDFObjType GetClassifyInfo(KelObj obj) override;
  LSBool IsClassifyInfoUsed() override;

  uint32_t GetFlags() const { return fFlags; }
  uint32_t GetAgentCount() const { return fAgents ? fAgents->GetCount() : 0; }
  // The hierarchies of the containers on the walker's path, position i for context i.
  uint32_t GetHierarchyCount() const { return fHierarchies ? fHierarchies->GetCount() : 0; }
  PDFObjTypeHierarchy* GetHierarchyAt(uint32_t i) const {
    return fHierarchies ? static_cast<PDFObjTypeHierarchy*>(fHierarchies->GetItemByIndex(i))
                        : nullptr;
  }
  PDFObjTypeHierarchy* GetCurrentHierarchy() const { return fCurrent; }

  // The handle agents receive and pass to the traversal-stack selectors.
  tagVtrnStack* AsStack() { return reinterpret_cast<tagVtrnStack*>(this); }
  static DocNavigator* FromStack(tagVtrnStack* stack) {
    return reinterpret_cast<DocNavigator*>(stack);
  }

private:
  struct TypeEntry {
    tagPDFObjType type;
    GenericList* agents;
  };
  struct ObjIDEntry {
    uint32_t number;
    uint16_t generation;
    GenericList* agents;
  };

  bool Classifying() const { return (fFlags & 128u) != 0; }
  void ReleaseHierarchies();
  void ApplyAnswer(uint32_t answer, KelObj obj, KelObj replacement, PDFObjTypeHierarchy* h,
                   uint32_t position);
  uint32_t Dispatch(KelObj obj, PDFObjTypeHierarchy* h);
  void EndReport();

  GenericList* fAgents;
  uint32_t fFlags;
  GenericList* fTypeEntries;  // TypeEntry*, in order of first registration
  GenericList** fByType;      // the agents list of each type id, for the dispatch
  GenericList* fObjIDEntries; // ObjIDEntry*
  IndexedStack* fHierarchies;
  PDFObjTypeHierarchy* fCurrent;
  SubclassDeterminer* fDeterminer;
  // The deduction GetClassifyInfo made, kept for the visit that follows it in the same step.
  PDFObjTypeHierarchy* fScratch;
  KelObj fScratchObj;
  bool fScratchValid;
  // Hierarchies of containers left, for the next deductions (one per object visited).
  static constexpr uint32_t kSpareHierarchies = 16;
  PDFObjTypeHierarchy* fSpareHierarchies[kSpareHierarchies] = {};
  uint32_t fSpareHierarchyCount = 0;
  PDFObjTypeHierarchy* TakeHierarchy();
  void GiveHierarchy(PDFObjTypeHierarchy* h);
  // A report applies the first replacement or removal asked for it: after it the walker no
  // longer stands at that reference.
  bool fChangedThisReport;
  // The hierarchy the agents of a report are given. A removal makes the walker leave the
  // object in the middle of the report; the hierarchy then stays until the report is over.
  PDFObjTypeHierarchy* fReported;
  bool fReportedLeft;
  // Deductions by object shape (null when it could not be had: every object is deduced).
  TypeMemo* fMemo;
};

// Base class of the library's agents: the record's procedures call the object's overrides.
// The record is followed directly by a pointer to the object, which the trampolines use.
class VantorinAgentObj {
public:
  VantorinAgentObj();
  virtual void PostProcess() = 0;
  virtual uint32_t ObjFound(KelObj object, const tagPDFObjType* types, uint32_t count,
                            tagVtrnStack* stack, KelObj* replacement) = 0;
  virtual ~VantorinAgentObj();

  static void DoPostProcess(const tagVantorinAgent* record);
  static uint32_t DoObjFound(const tagVantorinAgent* record, KelObj object,
                             const tagPDFObjType* types, uint32_t count, tagVtrnStack* stack,
                             KelObj* replacement);

  // What the agent registers.
  const tagVantorinAgent* GetRecord() const { return &fAgent.record; }

  VantorinAgentObj(const VantorinAgentObj&) = delete;
  VantorinAgentObj& operator=(const VantorinAgentObj&) = delete;

protected:
  // A derived agent sets its types and superclass flag.
  void SetTypes(const tagPDFObjType* types, uint32_t count, uint16_t superclassFlag);

private:
  struct AgentWithSelf {
    tagVantorinAgent record;
    VantorinAgentObj* self;
  } fAgent;
  static VantorinAgentObj* SelfOf(const tagVantorinAgent* record);
};

#endif
