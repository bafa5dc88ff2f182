// How the content detector takes objects out of a document for good. The walk meets a shared
// object once, through one parent; removing it there would leave it wherever else it is used.
// So before removing anything the document's object graph is scanned from its trailer for
// every place that holds one of the objects to remove, each of those places is changed as the
// kind of object asks, and a second scan afterwards tells which objects are really gone: only
// those count as removed.
//
// The places and what becomes of them:
// - an action (in /OpenAction, /A, an additional-actions entry, a /Next chain, a name tree):
//   it is replaced by the actions chained after it, so that the kinds not being removed stay,
//   in their order; a name-tree entry goes with its key; a key left with nothing is removed;
// - an annotation: it leaves every page's /Annots that lists it; a structure-tree object
//   reference to it goes with it (the reference, not just its /Obj); so does its popup; any
//   other reference to it is dropped;
// - an embedded-file dictionary: its file specification loses /EF (or /RF).
#ifndef PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKREMOVAL_H
#define PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKREMOVAL_H

#include "VirusCheckAgent.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

class VirusCheckRemoval : public CmiAlloc {
public:
  // targets: the entries of kinds annotation, action and embedded file, in any order.
  VirusCheckRemoval(KelDoc doc, tagRemovalData* const* targets, uint32_t count);
  ~VirusCheckRemoval();
  VirusCheckRemoval(const VirusCheckRemoval&) = delete;
  VirusCheckRemoval& operator=(const VirusCheckRemoval&) = delete;

  // Finds every place that holds a target, and the popups and structure references that go
  // with the annotations.
  void Collect();
  // Each answers false when the object cannot be taken out (its chain is too long, say).
  bool RemoveAction(tagRemovalData* entry);
  bool RemoveAnnot(tagRemovalData* entry, bool withFiles);
  bool RemoveEmbedded(tagRemovalData* entry);
  // Scans again: afterwards Gone answers whether nothing in the document holds the object.
  void Verify();
  bool Gone(const tagRemovalData* entry) const;

  // A chain of actions longer than this, or one that spliced would hold more actions, cannot
  // be cleaned (the object stays and is reported as not removed).
  static constexpr uint32_t kMaxChainDepth = 512;
  static constexpr uint32_t kMaxSuccessors = 4096;

  // Scan frame and slot records (public for the scan's callbacks).
  struct Frame {
    KelObj obj;
    KelObj parent; // the container holding obj, or null
    LSAtom key;    // the key obj is held under in parent (LSAtomNull for an element)
    int32_t index; // its index in parent, or -1
  };
  struct Slot {
    KelObj holder;       // dictionary, stream or array that holds the target
    LSAtom key;          // under this key (LSAtomNull in an array)
    int32_t index;       // at this index (-1 in a dictionary)
    KelObj holderParent; // what holds the holder (null for the scan's roots)
    LSAtom holderKey;
    int32_t holderIndex;
    uint32_t target; // index into fTargets
  };
  struct Target {
    tagRemovalData* entry; // null for a cascade (a popup or structure reference)
    KelObj object;
    bool indirect;
    uint32_t number;
    uint16_t generation;
    uint16_t kind;      // tagRemovalKind, or kCascade
    bool handled;       // its places were changed
    uint32_t referrers; // places found by the last scan
    uint32_t firstSlot; // its places: fSlots[firstSlot, firstSlot + slotCount)
    uint32_t slotCount;
  };
  static constexpr uint16_t kCascade = 100;

  // Kel 4's callback gathers the entries of one dictionary here.
  std::vector<std::pair<LSAtom, KelObj>, CmiAllocator<std::pair<LSAtom, KelObj>>> fEntries;

private:
  using ObjGen = std::pair<uint32_t, uint16_t>;
  using SlotList = std::vector<Slot, CmiAllocator<Slot>>;
  using ObjList = std::vector<KelObj, CmiAllocator<KelObj>>;

  uint32_t AddTarget(tagRemovalData* entry, KelObj object, uint16_t kind);
  // The target held in v, or -1.
  int32_t FindTarget(KelObj v);
  // Scans from the trailer; with record, keeps the places of targets from `firstTarget` on.
  void Scan(bool record, uint32_t firstTarget);
  bool ScanOne(const Frame& f, bool record, uint32_t firstTarget);
  void Visit(KelObj v, const Frame& holder, LSAtom key, int32_t index, bool record,
             uint32_t firstTarget);
  bool Same(KelObj a, KelObj b);
  bool IsType(KelObj dict, LSAtom key, const char* name);

  // Actions.
  ObjList& SuccessorsOf(uint32_t target);
  void NextItems(KelObj action, ObjList& out);
  bool Successors(uint32_t target, uint32_t depth);
  bool FilteredNext(KelObj action, ObjList& out);
  void AppendUnique(ObjList& list, KelObj item);
  KelObj SingleAction(const ObjList& actions, bool* ok);
  void RemoveActionKey(KelObj holder, LSAtom key);
  bool ReplaceInDict(KelObj holder, LSAtom key, uint32_t target);
  bool ReplaceInArray(KelObj holder, uint32_t target, bool nameTree);
  void FixLimits(KelObj node, KelObj names);

  // Annotations and their cascades.
  bool RemoveHeld(uint32_t target, uint32_t depth);
  void RemoveFromPage(KelObj page, KelObj annots, KelObj annot);
  uint32_t RemoveFromArray(KelObj array, KelObj item);
  void RemoveFromHolder(KelObj holder, LSAtom key, KelObj item);

  KelDoc fDoc;
  PDDoc fPDDoc;
  KelObj fCatalog;
  std::vector<Target, CmiAllocator<Target>> fTargets;
  // Indirect targets by number and generation; direct ones are few and compared one by one.
  std::map<ObjGen, uint32_t, std::less<ObjGen>, CmiAllocator<std::pair<const ObjGen, uint32_t>>>
      fIndirect;
  std::vector<uint32_t, CmiAllocator<uint32_t>> fDirect;
  SlotList fSlots;
  std::vector<Frame, CmiAllocator<Frame>> fStack;
  std::set<ObjGen, std::less<ObjGen>, CmiAllocator<ObjGen>> fVisited;
  // The actions that replace a removed action, by target; computed before anything changes.
  std::map<uint32_t, ObjList, std::less<uint32_t>, CmiAllocator<std::pair<const uint32_t, ObjList>>>
      fSuccessors;
  std::set<uint32_t, std::less<uint32_t>, CmiAllocator<uint32_t>> fOnPath;
  std::set<uint32_t, std::less<uint32_t>, CmiAllocator<uint32_t>> fTooLong;
  ObjList fScratch;
  ObjList fScratch2;
  bool fVerified;
};

#endif
