// The content detector's framework agent: called for every object of the types its options
// stand for, it counts what it finds in the run's results and records each object in a sorted
// removal list; when the walk ends and the run removes, it takes every recorded object out of
// the document, from every place that refers to it, and counts what is really gone.
#ifndef PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKAGENT_H
#define PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKAGENT_H

#include "hostapi/ludoview.h"
#include "plugin/framework/docnavigator.h"
#include "plugin/util/miMemory.h"

#include <set>
#include <utility>
#include <vector>

class GenericList;
class SortedGenericList;
class ResultsHashTable;
class ObjFuncLookup;
class VirusCheckRemoval;
struct tagResultsData;

// What a removal entry stands for.
enum tagRemovalKind : uint16_t {
  kRemoveAnnot = 1,
  kRemoveAction = 2,
  kRemoveImage = 3,
  kRemoveEmbedded = 4,
};

// One object the run may remove (host memory; the removal list owns it).
struct tagRemovalData {
  uint32_t type;       // the results key the object was counted under
  KelObj parent;       // the container the walk met it in
  KelObj object;       // the object
  uint32_t keyOrIndex; // the key atom or the index under which the parent holds it
  void* info;          // the kind's block
  uint16_t kind;       // tagRemovalKind
  uint16_t done;       // its removal ran without an error
  uint32_t pending;    // what its removal adds to "removed" once it is found gone
};

struct tagAnnotRemovalInfo {
  KelObj page;            // the page whose annotation array the walk met it in, or null
  uint16_t key;           // the key atom under which the parent holds it (0xFFFF: an array)
  uint16_t counted;       // 0 for popups: removed with the rest, never counted
  uint16_t throughParent; // met other than through a page's annotation array
};
struct tagActionRemovalInfo {
  uint32_t parentType; // the type of the container the walk met it in
  uint16_t key;        // the key atom under which the parent holds it
};
struct tagImageRemovalInfo {
  uint16_t onPage; // met below a page
};
struct tagEmbeddedRemovalInfo {
  KelObj nameDict; // the catalog's name dictionary above the file specification
};

typedef uint32_t (*ObjFoundHandler)(KelObj obj, const tagPDFObjType* types, uint32_t count,
                                    tagVtrnStack* stack, tagResultsData* results,
                                    GenericList* removalList, void* agent);
typedef uint32_t (*PostProcessHandler)(void* entry, tagResultsData* results, unsigned short repair,
                                       void* agent);
typedef void (*FreeRemovalDataHandler)(void* entry);

struct tagObjFuncTypeEntry {
  uint32_t type;
  ObjFoundHandler objFound;
  PostProcessHandler postProcess;
  FreeRemovalDataHandler freeRemovalData;
};

class VirusCheckAgent : public VantorinAgentObj, public CmiAlloc {
public:
  VirusCheckAgent(const tagPDFObjType* types, uint32_t count, uint16_t repair,
                  ResultsHashTable* results, LSProgressMonitor monitor, void* monitorData,
                  LVCancelProc cancelProc, void* cancelData);
  ~VirusCheckAgent() override;

  void PostProcess() override;
  uint32_t ObjFound(KelObj obj, const tagPDFObjType* types, uint32_t count, tagVtrnStack* stack,
                    KelObj* replacement) override;

  // 1 when "All Comments" is chosen (type 13 is in the list): every annotation then counts as
  // a comment, whatever its subtype.
  uint16_t AllAnnotsOverride();
  // Whether the types list holds t.
  bool Wants(tagPDFObjType t) const;
  bool Cancelled() const { return fCancelled != 0; }
  uint16_t GetRepair() const { return fRepair; }
  VirusCheckRemoval* Removal() const { return fRemoval; }
  SortedGenericList* RemovalList() const { return fRemovalList; }

  static uint32_t AnnotObjFound(KelObj obj, const tagPDFObjType* types, uint32_t count,
                                tagVtrnStack* stack, tagResultsData* results,
                                GenericList* removalList, void* agent);
  static uint32_t ActionObjFound(KelObj obj, const tagPDFObjType* types, uint32_t count,
                                 tagVtrnStack* stack, tagResultsData* results,
                                 GenericList* removalList, void* agent);
  static uint32_t ImageObjFound(KelObj obj, const tagPDFObjType* types, uint32_t count,
                                tagVtrnStack* stack, tagResultsData* results,
                                GenericList* removalList, void* agent);
  static uint32_t EmbeddedObjObjFound(KelObj obj, const tagPDFObjType* types, uint32_t count,
                                      tagVtrnStack* stack, tagResultsData* results,
                                      GenericList* removalList, void* agent);
  static uint32_t AnnotPostProcess(void* entry, tagResultsData* results, unsigned short repair,
                                   void* agent);
  static uint32_t ActionPostProcess(void* entry, tagResultsData* results, unsigned short repair,
                                    void* agent);
  static uint32_t ImagePostProcess(void* entry, tagResultsData* results, unsigned short repair,
                                   void* agent);
  static uint32_t EmbeddedObjPostProcess(void* entry, tagResultsData* results,
                                         unsigned short repair, void* agent);
  static void AnnotsFreeRemovalData(void* entry);
  static void ActionFreeRemovalData(void* entry);
  static void ImageFreeRemovalData(void* entry);
  static void EmbeddedObjFreeRemovalData(void* entry);

  static const tagObjFuncTypeEntry ObjFuncTypeArray[];

private:
  tagResultsData* ResultsFor(uint32_t type, bool* isNew);
  const tagObjFuncTypeEntry* RowFor(uint32_t type);
  void ReleaseFrom(uint32_t first);
  void AddListedFiles();

  const tagPDFObjType* fTypes;
  uint32_t fTypeCount;
  SortedGenericList* fRemovalList;
  ResultsHashTable* fResults;
  uint16_t fRepair;
  uint32_t fLastReleased;
  uint16_t fReleasedAny;
  int32_t fAllComments;
  ObjFuncLookup* fLookup;
  LSProgressMonitor fMonitor;
  void* fMonitorData;
  LVCancelProc fCancelProc;
  void* fCancelData;
  uint16_t fCancelled;
  VirusCheckRemoval* fRemoval;
  // The document, known from the first object met.
  KelDoc fDoc;
  std::vector<KelObj, CmiAllocator<KelObj>> fNodes;
  std::set<std::pair<uint32_t, uint16_t>, std::less<std::pair<uint32_t, uint16_t>>,
           CmiAllocator<std::pair<uint32_t, uint16_t>>>
      fSeenNodes;
};

// Removal order: null first, then direct objects (host order), then indirect ones by number
// and generation. Equal objects answer 0, so the list holds each object once.
short MyKelObjSortingProc(const KelObj* a, const KelObj* b);
short RemovalDataCompareCallBackProc(const void* a, const void* b);
// Removes child from parent: an array element, or the value under key of a dictionary or of a
// stream's dictionary. 1 when something was removed.
uint16_t MyKelObjRemoveObj(KelObj parent, KelObj child, LSAtom key);

#endif
