// Space Reduction: for one document, removes link annotations and bookmarks whose
// destinations are invalid and named destinations nothing uses, and can turn references to
// named destinations into direct destinations.
//
// A run: the page pass (NukeBogusLinkAnnots) looks at every link annotation; the framework walk
// calls ObjFound for every GoTo action, link annotation and outline item; PostProcess cleans up
// when the walk ends. Nothing is changed before the end of the run: the page pass and the walk
// only record what is to be removed or rewritten, and the changes are made together once
// everything has been read and checked (PostProcess, or CommitChanges after a cancelled walk or
// a run without one). A run that fails therefore leaves the document as it was.
//
// A destination is valid when it leads to a page of the document's page tree: an array (or a
// dictionary whose /D is an array) whose first element is such a page, or a named destination
// that stands for one. Destinations of a kind no destination can have (numbers, booleans,
// streams, dictionaries where only an array or a name may stand) are left alone: such a link or
// bookmark is kept and counted as seen, and the run goes on.
#ifndef PLUGIN_AGENTS_SPACEREDUCTION_SPACEREDUCTIONAGENT_H
#define PLUGIN_AGENTS_SPACEREDUCTION_SPACEREDUCTIONAGENT_H

#include "SpaceReductionMisc.h"

#include "hostapi/ludoview.h"
#include "plugin/framework/docnavigator.h"
#include "plugin/framework/genhash.h"
#include "plugin/framework/genstcka.h"
#include "plugin/framework/listobj.h"
#include "plugin/framework/objtypes.h"
#include "plugin/util/miMemory.h"

// What happens to references to named destinations (the options dialog's radio buttons).
enum _t_kConversionType : int32_t {
  kRemoveUnused = 0,     // 'remv': unused names are removed
  kConvertIfSmaller = 1, // 'fltn': a name's references become direct where that saves space
  kConvertAll = 2,       // 'flna': every reference to a valid name becomes direct
  kConversionUnknown = 3 // an absent or unknown code; treated as kRemoveUnused
};

// The object types the agent registers for.
const tagPDFObjType kSRTypeGoToAction = 53;
const tagPDFObjType kSRTypeLinkAnnot = 61;
const tagPDFObjType kSRTypeOutlineItem = 89;

// Rows of GetCounts.
const uint32_t kSpaceReductionNumCounts = 9;

// Bounds of the name-tree walk: deeper trees, or more nodes, are refused with a clear error.
const uint32_t kMaxNameTreeDepth = 256;
const uint32_t kMaxNameTreeNodes = 1u << 20;
// Bookmarks whose parent chain is longer (or loops) are left alone.
const uint32_t kMaxOutlineDepth = 10000;

// Hands the text of message id to the monitor's set-text procedure, when it has one.

class SpaceReductionAgent : public VantorinAgentObj, public CmiAlloc {
public:
  static const tagPDFObjType m_hAgentObjects[3];
  static const uint32_t m_iNumAgentObjects = 3;

  // options[0] kill bookmarks, options[1] kill link annotations, options[2] kill unused named
  // destinations; each is on when it is 1. Host errors are not passed on: IsValid tells.
  SpaceReductionAgent(PDDoc doc, _t_kConversionType conversion, unsigned short showUI,
                      uint32_t optionCount, const unsigned short* options);
  SpaceReductionAgent();
  SpaceReductionAgent(const SpaceReductionAgent& other);
  explicit SpaceReductionAgent(const SpaceReductionAgent* other);
  SpaceReductionAgent& operator=(const SpaceReductionAgent& other);

  void PostProcess() override;
  uint32_t ObjFound(KelObj obj, const tagPDFObjType* types, uint32_t count, tagVtrnStack* stack,
                    KelObj* replacement) override;
  ~SpaceReductionAgent() override;

  // Two new host arrays of nine entries (the caller frees both); false when no memory.
  virtual LSBool GetCounts(uint32_t& count, uint32_t* volatile& counts,
                           uint16_t* volatile& known) const;
  virtual void DisplayResults() const;
  virtual void FreeMemory();
  virtual void SetShowUI(unsigned short on) { m_bShowUI = on; }
  virtual unsigned short GetShowUI() const { return m_bShowUI; }
  virtual void SetCanceled(unsigned short on) { m_bCanceled = on; }
  virtual unsigned short GetCanceled() const { return m_bCanceled; }
  virtual GenericList* GetEnumedDictNames() const { return m_pEnumedDictNames; }
  virtual _t_kConversionType GetConvertToDestsType() const { return m_eConvertToDestsType; }
  virtual GenericHashTable* GetUsedNamesHash() const { return m_pUsedNamesHash; }
  virtual void IncrementTotalDests() { ++m_iTotalDests; }
  virtual unsigned short GetKillBookmarks() const { return m_bKillBookmarks; }
  virtual unsigned short GetKillLinkAnnots() const { return m_bKillLinkAnnots; }
  virtual unsigned short GetKillUnusedDests() const { return m_bKillUnusedDests; }
  // True when at least one option can run and the document objects are there.
  virtual LSBool IsValid() const;

  // Rewrites obj[key], which holds the named destination dest (a name, or a string whose
  // bytes are name/length), into a direct copy of the destination it stands for. False, and
  // obj unchanged, when the name stands for nothing that can be copied.
  virtual LSBool DoConvert(KelObj obj, LSAtom key, KelObj dest, KelType kind, int32_t length,
                           const char* name) const;
  // For one entry of the /Dests dictionary: rewrites every recorded reference when the size
  // model says that saves space. True when every reference now holds the destination itself.
  virtual LSBool DoConvertIfSmaller(KelObj key, KelObj value, KelType kind,
                                    const _t_NameEntry* entry) const;
  // The page pass: records every link annotation with an invalid destination. True when the
  // cancel procedure stopped it. monitor may be null.
  virtual LSBool NukeBogusLinkAnnots(LSProgressMonitor monitor, void* monitorData,
                                     LVCancelProc cancelProc, void* cancelData);
  virtual int32_t SizeDestArrayFromNameOfString(KelObj name, KelType kind,
                                                const _t_NameEntry* entry) const;
  // Stores a new direct copy of array under obj[key]; raises LSErrDestConvert, obj unchanged, for
  // an element that cannot be copied.
  virtual LSBool CopyDestArray(KelObj obj, LSAtom key, KelObj array) const;
  // A state of the name-tree walk: the node, its /Kids, the child being walked, and the first
  // and last keys of the children done so far (null objects until one has keys).
  virtual LSBool PushNTreeEnumState(const KelObj* node, const KelObj* kids, int32_t index,
                                    const KelObj* first, const KelObj* last) const;
  virtual LSBool PopNTreeEnumState(KelObj& node, KelObj& kids, int32_t& index, KelObj& first,
                                   KelObj& last) const;
  // Removes the unused keys of the name tree, with emptied nodes, and keeps /Limits right.
  // Answers true when the root itself was emptied and destroyed.
  virtual LSBool NamesTreeEnumEntries(KelObj root);
  virtual tagPDFObjType GetObjType(const tagPDFObjType* types, uint32_t count) const;
  virtual unsigned short IsNamedDestInValid(KelObj dest) const;
  virtual KelObj GetGoToActionDest(KelObj action) const;

  // Makes the changes recorded before the end of the walk: the link annotations of the page
  // pass and the conversions of kConvertAll. PostProcess does it; the command does it after a
  // cancelled walk or a run without one.
  void CommitChanges();
  // Checks the /Dests name tree before anything is changed: raises a clear error for a tree
  // that loops, nests deeper than kMaxNameTreeDepth, has more than kMaxNameTreeNodes nodes, or
  // holds objects of the wrong kind.
  void CheckNamesTree(KelObj root) const;

  // 1 when dest is not a destination to a page of the page tree.
  static unsigned short IsDestOrArrayInValid(KelObj dest);
  // The size model: bytes a value takes when written in a PDF file.
  static int32_t SizeOfDestArray(KelObj array);
  static int32_t SizeOfKelInteger(KelObj value);
  static int32_t SizeOfKelFixed(KelObj value);
  static int32_t SizeOfKelName(KelObj value);
  static int32_t SizeOfIndirectRef(KelObj value);
  static int32_t SizeOfObjOverhead(KelObj value);

  // Counters, for the command and for tests.
  uint32_t DestsRemoved() const { return m_iDestsRemoved; }
  uint32_t TotalDests() const { return m_iTotalDests; }
  uint32_t DestsUsed() const { return m_iDestsUsed; }
  uint32_t TotalLinkAnnots() const { return m_iTotalLinkAnnots; }
  uint32_t LinkAnnotsRemoved() const { return m_iLinkAnnotsRemoved; }
  uint32_t TotalBookmarks() const { return m_iTotalBookmarks; }
  uint32_t BookmarksRemoved() const { return m_iBookmarksRemoved; }
  PDDoc GetPDDoc() const { return m_pdDoc; }
  // The host error construction met (a document without a catalog), or 0.
  LSErrorCode ConstructionError() const { return m_constructError; }

  // Queues a key of the catalog's /Dests dictionary for removal (SpaceReductionEnumNamesDict).
  void QueueDictName(LSAtom key);

private:
  void Clear();
  // Records a use of the named destination dest found under holder[key]; takes over name.
  void RecordUse(KelObj holder, LSAtom key, KelObj dest, KelType kind, char* name, int32_t length);
  // True the first time a holder is met in a converting mode.
  bool FirstUseOfHolder(KelObj holder);
  // True when the destination a name stands for can be copied into a direct array.
  LSBool CanConvert(KelType kind, KelObj dest, int32_t length, const char* name) const;
  // The value a named destination stands for: /Dests[name] or the name tree's entry; a null
  // object when there is none.
  KelObj LookUpNamedDest(KelObj dest, KelType kind, const char* name, int32_t length) const;
  // The catalog's /Dests dictionary and the /Dests name tree of its /Names, or null objects
  // when they are not dictionaries. While the page pass and the walk run (neither changes
  // the document) they are looked up once; from the first change on, at every call.
  KelObj DestsDict() const;
  KelObj DestsTree() const;
  void KeepDestRoots() const;
  // True when element index of annots was met before (an /Annots array shared by pages).
  LSBool IsBadLinkRecorded(KelObj annots, int32_t index) const;
  void RecordBadLink(int32_t page, KelObj annots, int32_t index);
  void RemoveBadBookmarks();
  void CleanUpNamedDests();

  GenericHashTable* m_pUsedNamesHash;
  GenericList* m_pEnumedDictNames;
  GenericList* m_pBadBookmarks;
  GenericStack* m_pNTreeEnumStack;
  _t_kConversionType m_eConvertToDestsType;
  uint32_t m_iDestsRemoved;
  uint32_t m_iTotalDests;
  uint32_t m_iDestsUsed;
  uint32_t m_iTotalLinkAnnots;
  uint32_t m_iLinkAnnotsRemoved;
  uint32_t m_iTotalBookmarks;
  uint32_t m_iBookmarksRemoved;
  unsigned short m_bShowUI;
  unsigned short m_bKillBookmarks;
  unsigned short m_bKillLinkAnnots;
  unsigned short m_bKillUnusedDests;
  unsigned short m_bCanceled;
  KelDoc m_kelDoc;
  KelObj m_catalog;
  PDDoc m_pdDoc;
  // Changes recorded before the end of the walk: link annotations to remove (blocks of
  // _t_BadLink), the pairs (annotation array, annotation) recorded so far, and references to
  // rewrite in kConvertAll (blocks of _t_PendingConversion).
  GenericList* m_pBadLinks;
  GenericHashTable* m_pBadLinkSet;
  GenericList* m_pPendingConversions;
  // The objects whose references were recorded (converting modes): each once.
  GenericHashTable* m_pRecordedHolders;
  LSErrorCode m_constructError;
  // DestsDict and DestsTree: 0 look up at every call, 1 look up once, 2 looked up.
  mutable int m_iDestRootsState;
  mutable KelObj m_destsDict;
  mutable KelObj m_destsTree;
};

#endif
