/*
 * Removes what a PDF document no longer needs: named destinations nothing refers to, and bookmarks
 * and links whose target does not resolve; it can also turn named references into direct
 * destination arrays. The work has two halves. First NukeBogusLinkAnnots goes through the pages
 * and ObjFound takes the walked objects one by one; both only judge and record, in lists and
 * tables owned by the agent. Then PostProcess checks the name tree, applies the records and frees
 * them. The counters outlive those tables, so GetCounts and DisplayResults can still report
 * afterwards.
 */
#include "SpaceReductionAgent.h"

#include "SpaceReductionUI.h"

#include "plugin/agents/agentrun.h"
#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miZStrings.h"
#include "plugin/util/miPage.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

// GetObjType picks the same three types out of the list reported for an object, and ObjFound has a
// case for each, so a change here needs a change in both.
const tagPDFObjType SpaceReductionAgent::m_hAgentObjects[3] = {kSRTypeGoToAction, kSRTypeLinkAnnot,
                                                               kSRTypeOutlineItem};

namespace {

// A link annotation to remove: element index of the /Annots array of page `page`.
struct _t_BadLink {
  // Not part of the key: the hash and the comparison use annots and index alone, so one array
  // shared by two pages gives equal keys.
  int32_t page;
  int32_t index;
  KelObj annots;
};

// A reference to rewrite into a direct destination: holder[key].
struct _t_PendingConversion {
  // The link, the bookmark or its GoTo action. The name itself is not stored; CommitChanges reads
  // it again from holder[key].
  KelObj holder;
  LSAtom key;
};

// Where the work on a parent node stands while one of its children is being done: the index of
// that child in /Kids, and the first and last keys gathered from the children done before it.
struct _t_NTreeEnumState {
  KelObj node;
  KelObj kids;
  int32_t index;
  KelObj first;
  KelObj last;
};

// A node still to be checked, at its depth (the root is 1).
struct _t_NTreeCheckItem {
  KelObj node;
  uint32_t depth;
};

const uint32_t kUsedNamesBuckets = 8059;
const uint32_t kListCapacity = 1093;
const uint32_t kStackCapacity = 10;
// Room for holders in a new name entry; RecordUse doubles it when full, so 20 grows to 40 at the
// 21st holder and to 80 at the 41st.
const uint32_t kInitialRefs = 20;
const uint32_t kKeyBufferSize = 260;
const uint16_t kMsgExaminingLinks = IDS_NUKING_LINKS;

KelObj NullObj() {
  return Kel_GetNull();
}
bool IsNull(KelObj o) {
  return Kel_GetType(o) == KelNull;
}
bool IsDict(KelObj o) {
  return Kel_GetType(o) == KelDict;
}
// False for anything but a dictionary, so callers need not test the kind first.
bool Has(KelObj dict, LSAtom key) {
  return IsDict(dict) && Kel_DictKnown(dict, key);
}
// Null for anything but a dictionary, so look-ups can be nested: Get(Get(catalog, Names_K),
// Dests_K) is null when either level is absent.
KelObj Get(KelObj dict, LSAtom key) {
  return IsDict(dict) ? Kel_DictGet(dict, key) : NullObj();
}
bool IsName(KelObj o, LSAtom atom) {
  return Kel_GetType(o) == KelName && Kel_NameValue(o) == atom;
}
bool IsGoToAction(KelObj action) {
  return IsDict(action) && IsName(Kel_DictGet(action, S_K), GoTo_K);
}
// Narrowing a 32-bit result straight to short could lose it: 65536 would become 0 and two
// different keys would pass as equal.
short Sign(int32_t c) {
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Tables keyed by objects compare them with the host's own order and hash. Every table has a
// bucket for each object of the document (at least kUsedNamesBuckets), over a 32-bit hash, so
// its chains stay short at any size.
uint32_t BadLinkHash(const void* key) {
  // Uses the two fields BadLinkCompare looks at and no others, so that equal keys land in the same
  // bucket.
  const _t_BadLink* l = static_cast<const _t_BadLink*>(key);
  return Kel_Hash(l->annots) * 31u + static_cast<uint32_t>(l->index);
}
short BadLinkCompare(const void* a, const void* b) {
  const _t_BadLink* x = static_cast<const _t_BadLink*>(a);
  const _t_BadLink* y = static_cast<const _t_BadLink*>(b);
  short c = Sign(Kel_Compare(x->annots, y->annots));
  if (c) return c;
  return x->index < y->index ? -1 : x->index > y->index ? 1 : 0;
}
uint32_t ObjHash(const void* key) {
  return Kel_Hash(*static_cast<const KelObj*>(key));
}
uint32_t TableBuckets(KelDoc doc) {
  return std::max(kUsedNamesBuckets,
                  GenericHashTable::WideBucketCountFor(CoreTool_ObjectCount(doc)));
}
short ObjCompare(const void* a, const void* b) {
  return Sign(Kel_Compare(*static_cast<const KelObj*>(a), *static_cast<const KelObj*>(b)));
}
// The tables using this add one block as both key and value, so freeing the key alone frees the
// block once.
void FreeKey(const void* key, const void*) {
  LSIfNotNullFree(const_cast<void*>(key));
}

// Decimal digits of v: 1 up to 9, ... 10 above 999999999.
int32_t Digits(uint32_t v) {
  static const uint32_t kLimits[] = {9u,      99u,      999u,      9999u,     99999u,
                                     999999u, 9999999u, 99999999u, 999999999u};
  int32_t d = 1;
  // For 100 the limits 9 and 99 are passed, d reaches 3, and 100 <= 999 ends the loop. Zero gives
  // 1.
  for (uint32_t limit : kLimits) {
    if (v <= limit) return d;
    ++d;
  }
  return 10;
}
// Five is the most a 16-bit number can need, as it ends at 65535.
int32_t GenerationDigits(uint16_t g) {
  return g < 10 ? 1 : g < 100 ? 2 : g < 1000 ? 3 : g < 10000 ? 4 : 5;
}

// True when o is a name or string of the entry's kind with the entry's bytes.
bool HoldsName(KelObj o, const _t_NameEntry* entry) {
  KelType kind = Kel_GetType(o);
  if (kind != entry->kind) return false;
  if (kind == KelName) {
    const char* text = Core_AtomText(Kel_NameValue(o));
    // The lengths are compared first, so memcmp reads no further than either text goes.
    return text && std::strlen(text) == static_cast<size_t>(entry->length) &&
           std::memcmp(text, entry->name, static_cast<size_t>(entry->length)) == 0;
  }
  if (kind == KelString) {
    int32_t length = 0;
    const char* bytes = Kel_StringValue(o, &length);
    // Two empty strings are equal without a look at bytes.
    return length == entry->length &&
           (length == 0 || std::memcmp(bytes, entry->name, static_cast<size_t>(length)) == 0);
  }
  return false;
}

// Kinds of elements a destination array may have when it is copied or measured.
bool IsCopyableElement(KelType kind) {
  // Dictionaries are let through for the page in element 0, which CopyDestArray shares instead of
  // copying. Strings, booleans and nested arrays are refused.
  return kind == KelNull || kind == KelInteger || kind == KelFixed || kind == KelName ||
         kind == KelDict;
}

// Sets element 0 and 1 of node's /Limits, when it has one, to copies of first and last.
void SetLimits(KelDoc doc, KelObj node, KelObj first, KelObj last) {
  // A node without /Limits is not given one, as the root of a name tree carries none. With no keys
  // to go by, the old limits stay.
  if (!Has(node, Limits_K) || IsNull(first) || IsNull(last)) return;
  KelObj limits = Kel_DictGet(node, Limits_K);
  if (Kel_GetType(limits) != KelArray) {
    limits = Kel_NewArray(doc, 0, 2);
    Kel_DictPut(node, Limits_K, limits);
  }
  Kel_ArrayPut(limits, 0, Kel_CopyTo(first, doc, 0));
  Kel_ArrayPut(limits, 1, Kel_CopyTo(last, doc, 0));
}

// What a named destination's value stands for: the /D of a dictionary that has one, else the
// value itself.
KelObj ConvertibleValue(KelObj value) {
  return IsDict(value) && Kel_DictKnown(value, D_K) ? Kel_DictGet(value, D_K) : value;
}

// Pops the last item of a list of host blocks; null when empty.
void* PopLast(GenericList* list) {
  uint32_t n = list->GetCount();
  if (n == 0) return nullptr;
  // Taking from the end makes the list a stack, so CheckNamesTree goes depth first. The block is
  // not freed here; it passes to the caller.
  void* item = list->GetItemByIndex(n - 1);
  list->RemoveItemByIndex(n - 1, 0);
  return item;
}

// Each item must be one plain block without owned parts, or null. The list object itself stays and
// can be filled again.
void FreeListItems(GenericList* list) {
  if (!list) return;
  for (uint32_t i = 0; i < list->GetCount(); ++i)
    LSIfNotNullFree(list->GetItemByIndex(i));
  list->ClearList(0);
}

// True when the chain of /Parent entries above item ends (it loops or runs on beyond
// kMaxOutlineDepth otherwise).
bool ParentChainEnds(KelObj item) {
  KelObj slow = Get(item, Parent_K);
  KelObj fast = slow;
  // Each turn climbs two levels, so a chain with fewer than twice kMaxOutlineDepth parents is seen
  // to its end.
  for (uint32_t depth = 0; depth < kMaxOutlineDepth; ++depth) {
    if (!IsDict(fast)) return true;
    fast = Get(fast, Parent_K);
    if (!IsDict(fast)) return true;
    fast = Get(fast, Parent_K);
    slow = Get(slow, Parent_K);
    // In a loop the fast pointer catches up with the slow one. Take item A whose parent is B,
    // whose parent is A: both start at B; after one turn fast is at B and slow at A; after two
    // both are at B, and the answer is false.
    if (IsDict(fast) && Kel_Equal(slow, fast)) return false;
  }
  return false;
}

} // namespace

// ---- construction and life ----

void SpaceReductionAgent::Clear() {
  // The record: the three types, superclasses included, no object ids.
  SetTypes(m_hAgentObjects, m_iNumAgentObjects, 1);
  // The pointers are overwritten, not freed, so Clear may run only on an agent that owns nothing
  // yet, as in the constructors.
  m_pUsedNamesHash = nullptr;
  m_pEnumedDictNames = nullptr;
  m_pBadBookmarks = nullptr;
  m_pNTreeEnumStack = nullptr;
  m_eConvertToDestsType = kRemoveUnused;
  m_iDestsRemoved = m_iTotalDests = m_iDestsUsed = 0;
  m_iTotalLinkAnnots = m_iLinkAnnotsRemoved = 0;
  m_iTotalBookmarks = m_iBookmarksRemoved = 0;
  m_bShowUI = m_bKillBookmarks = m_bKillLinkAnnots = m_bKillUnusedDests = m_bCanceled = 0;
  m_kelDoc = nullptr;
  m_catalog = KelObj{0, 0};
  m_pdDoc = nullptr;
  m_pBadLinks = nullptr;
  m_pBadLinkSet = nullptr;
  m_pPendingConversions = nullptr;
  m_pRecordedHolders = nullptr;
  m_constructError = 0;
  // How DestsDict and DestsTree find their roots. 0: read from the catalog at each call. 1: read
  // once at the next call and kept. 2: the kept ones are used. States 1 and 2 hold only while the
  // document does not change.
  m_iDestRootsState = 0;
  m_destsDict = m_destsTree = KelObj{0, 0};
}

SpaceReductionAgent::SpaceReductionAgent() {
  Clear();
}
// A copy starts empty instead of sharing the lists and tables, since two owners would free them
// twice.
SpaceReductionAgent::SpaceReductionAgent(const SpaceReductionAgent&)
    : VantorinAgentObj(), CmiAlloc() {
  Clear();
}
SpaceReductionAgent::SpaceReductionAgent(const SpaceReductionAgent*) {
  Clear();
}
// Leaves the target as it is, for the same reason of ownership.
SpaceReductionAgent& SpaceReductionAgent::operator=(const SpaceReductionAgent&) {
  return *this;
}

// A raise does not leave this constructor. What was allocated is freed, the error code stays in
// m_constructError, and IsValid then answers 0, so callers must ask it before using the agent.
SpaceReductionAgent::SpaceReductionAgent(PDDoc doc, _t_kConversionType conversion,
                                         unsigned short showUI, uint32_t,
                                         const unsigned short* options) {
  Clear();
  MI_DURING
  m_eConvertToDestsType = conversion;
  m_pdDoc = doc;
  m_kelDoc = PDModel_DocGetKelDoc(doc);
  m_catalog = Kel_Catalog(m_kelDoc);
  m_bShowUI = showUI;
  // The options array needs three elements: bookmarks, links, destinations. Only the exact value 1
  // turns one on, and a null array leaves all three off.
  m_bKillBookmarks = options && options[0] == 1 ? 1 : 0;
  m_bKillLinkAnnots = options && options[1] == 1 ? 1 : 0;
  m_bKillUnusedDests = options && options[2] == 1 ? 1 : 0;
  if (m_bKillUnusedDests) {
    m_pEnumedDictNames = new GenericList(kListCapacity);
    m_pUsedNamesHash = new GenericHashTable(TableBuckets(m_kelDoc), NamedDestWideHash,
                                            NameDestCompare, NameDestHashKeyDelete);
    m_pNTreeEnumStack = new GenericStack(kStackCapacity);
    // Queued conversions exist for kConvertAll alone. The table of holders serves both converting
    // modes: a holder met twice would otherwise be queued twice, or be counted twice in the size
    // comparison.
    if (conversion == kConvertAll) m_pPendingConversions = new GenericList(kListCapacity);
    if (conversion == kConvertAll || conversion == kConvertIfSmaller)
      m_pRecordedHolders =
          new GenericHashTable(TableBuckets(m_kelDoc), ObjHash, ObjCompare, FreeKey);
  }
  if (m_bKillBookmarks) m_pBadBookmarks = new GenericList(kListCapacity);
  if (m_bKillLinkAnnots) {
    m_pBadLinks = new GenericList(kListCapacity);
    m_pBadLinkSet =
        new GenericHashTable(TableBuckets(m_kelDoc), BadLinkHash, BadLinkCompare, nullptr);
  }
  // Set last, when m_catalog is known. From now until the first change the two roots may be looked
  // up once and kept.
  m_iDestRootsState = 1;
  MI_HANDLER
  FreeMemory();
  m_constructError = MI_ERRORCODE;
  MI_END_HANDLER
}

SpaceReductionAgent::~SpaceReductionAgent() {
  FreeMemory();
  // The handler is empty because a raise must not leave a destructor.
  if (m_pdDoc && (m_iDestsRemoved || m_iBookmarksRemoved || m_iLinkAnnotsRemoved)) {
    MI_DURING
    PDModel_DocSetFlags(m_pdDoc, PDModel_DocGetFlags(m_pdDoc) | PDDocUnsavedChanges);
    MI_HANDLER
    MI_END_HANDLER
  }
}

LSBool SpaceReductionAgent::IsValid() const {
  if (!m_pdDoc || !m_kelDoc) return 0;
  // Every option that is on must have what it works with, and one must be on.
  bool bookmarks = m_pBadBookmarks != nullptr;
  // A table must have its buckets as well as exist. The further tables are asked for only in the
  // modes whose constructor branch creates them.
  bool dests =
      m_pEnumedDictNames && m_pNTreeEnumStack && m_pUsedNamesHash &&
      m_pUsedNamesHash->HasBuckets() &&
      (m_eConvertToDestsType != kConvertAll || m_pPendingConversions) &&
      (m_eConvertToDestsType == kRemoveUnused || m_eConvertToDestsType == kConversionUnknown ||
       (m_pRecordedHolders && m_pRecordedHolders->HasBuckets()));
  bool links = m_pBadLinks && m_pBadLinkSet && m_pBadLinkSet->HasBuckets();
  if ((m_bKillBookmarks && !bookmarks) || (m_bKillUnusedDests && !dests) ||
      (m_bKillLinkAnnots && !links))
    return 0;
  return m_bKillBookmarks || m_bKillUnusedDests || m_bKillLinkAnnots;
}

namespace {

void deleteList(GenericList*& list) {
  if (!list) return;
  FreeListItems(list);
  delete list;
  list = nullptr;
}

void deleteTable(GenericHashTable*& table) {
  delete table;
  table = nullptr;
}

} // namespace

// Called by the constructor's handler, by PostProcess and by the destructor. Each pointer becomes
// null once freed, so a second call finds nothing to do.
void SpaceReductionAgent::FreeMemory() {
  deleteTable(m_pUsedNamesHash);
  deleteList(m_pEnumedDictNames);
  deleteList(m_pBadBookmarks);
  // States are left on the stack only when a raise broke off NamesTreeEnumEntries; a finished run
  // has popped them all.
  if (m_pNTreeEnumStack) {
    void* state = nullptr;
    while (m_pNTreeEnumStack->Pop(&state))
      LSIfNotNullFree(state);
    delete m_pNTreeEnumStack;
    m_pNTreeEnumStack = nullptr;
  }
  // The set goes before the list, because its keys are blocks the list owns.
  deleteTable(m_pBadLinkSet);
  deleteList(m_pBadLinks);
  deleteList(m_pPendingConversions);
  deleteTable(m_pRecordedHolders);
}

// ---- what an object is ----

tagPDFObjType SpaceReductionAgent::GetObjType(const tagPDFObjType* types, uint32_t count) const {
  if (!types || count == 0) return kPDFTypeNone;
  for (uint32_t i = 0; i < count; ++i)
    if (types[i] == kSRTypeGoToAction || types[i] == kSRTypeLinkAnnot ||
        types[i] == kSRTypeOutlineItem)
      return types[i];
  // None of the three is present. ObjFound takes this type to its default case and records nothing
  // for it.
  return types[count - 1];
}

KelObj SpaceReductionAgent::GetGoToActionDest(KelObj action) const {
  return Get(action, D_K);
}

unsigned short SpaceReductionAgent::IsDestOrArrayInValid(KelObj dest) {
  if (IsDict(dest)) {
    if (!Kel_DictKnown(dest, D_K)) return 1;
    dest = Kel_DictGet(dest, D_K);
  }
  // An empty array has no element 0 to name a page, so it is refused before that element is read.
  if (Kel_GetType(dest) != KelArray || Kel_ArrayLength(dest) < 1) return 1;
  // The page must be one of the page tree's; whether it carries /Type does not matter.
  return PDModel_PageNumberOfKelObj(Kel_ArrayGet(dest, 0)) >= 0 ? 0 : 1;
}

void SpaceReductionAgent::KeepDestRoots() const {
  KelObj dests = Get(m_catalog, Dests_K);
  KelObj tree = Get(Get(m_catalog, Names_K), Dests_K);
  // A missing or ill-typed root is kept as null, so its absence is remembered too and not looked
  // up again for each name.
  m_destsDict = IsDict(dests) ? dests : NullObj();
  m_destsTree = IsDict(tree) ? tree : NullObj();
}

KelObj SpaceReductionAgent::DestsDict() const {
  // Once changes have begun, a kept root might have been removed or replaced, so the catalog is
  // asked every time.
  if (m_iDestRootsState == 0) {
    KelObj dests = Get(m_catalog, Dests_K);
    return IsDict(dests) ? dests : NullObj();
  }
  if (m_iDestRootsState == 1) {
    KeepDestRoots();
    m_iDestRootsState = 2;
  }
  return m_destsDict;
}

KelObj SpaceReductionAgent::DestsTree() const {
  if (m_iDestRootsState == 0) {
    KelObj tree = Get(Get(m_catalog, Names_K), Dests_K);
    return IsDict(tree) ? tree : NullObj();
  }
  if (m_iDestRootsState == 1) {
    KeepDestRoots();
    m_iDestRootsState = 2;
  }
  return m_destsTree;
}

// Name objects are looked up in the catalog's /Dests dictionary and strings in the /Names tree;
// one is not tried in place of the other. The name and length arguments matter for strings alone,
// so a caller with a name object may pass null and 0.
KelObj SpaceReductionAgent::LookUpNamedDest(KelObj dest, KelType kind, const char* name,
                                            int32_t length) const {
  if (kind == KelName) {
    KelObj dests = DestsDict();
    return IsNull(dests) ? NullObj() : Kel_DictGet(dests, Kel_NameValue(dest));
  }
  if (kind == KelString) {
    KelObj tree = DestsTree();
    return IsNull(tree) ? NullObj() : PDModel_NameTreeLookup(tree, name, length);
  }
  return NullObj();
}

unsigned short SpaceReductionAgent::IsNamedDestInValid(KelObj dest) const {
  KelType kind = Kel_GetType(dest);
  if (kind == KelName) {
    // Without a /Dests dictionary there is nothing to judge the name by: it counts as valid.
    if (IsNull(DestsDict())) return 0;
    KelObj value = LookUpNamedDest(dest, kind, nullptr, 0);
    return IsNull(value) ? 1 : IsDestOrArrayInValid(value);
  }
  // Other kinds are not judged here and count as valid. So does a string when the document has no
  // tree to look it up in.
  if (kind != KelString) return 0;
  if (IsNull(DestsTree())) return 0;
  // The host's own bytes, which stay put while the string does not change: no copy.
  int32_t length = 0;
  const char* bytes = Kel_StringValue(dest, &length);
  KelObj value = LookUpNamedDest(dest, kind, bytes, length);
  return IsNull(value) ? 1 : IsDestOrArrayInValid(value);
}

// ---- the page pass ----

LSBool SpaceReductionAgent::IsBadLinkRecorded(KelObj annots, int32_t index) const {
  _t_BadLink probe;
  // The page stays 0 in the probe, which does no harm as neither hash nor comparison reads it.
  std::memset(&probe, 0, sizeof probe);
  probe.annots = annots;
  probe.index = index;
  void* found = nullptr;
  return m_pBadLinkSet->Lookup(&probe, &found);
}

void SpaceReductionAgent::RecordBadLink(int32_t page, KelObj annots, int32_t index) {
  _t_BadLink* link = static_cast<_t_BadLink*>(LScalloc(1, sizeof(_t_BadLink)));
  if (!link) Core_Raise(LSErrNoMemory);
  link->page = page;
  link->index = index;
  link->annots = annots;
  // Until the list has accepted the block it must be freed here; afterwards FreeListItems does it.
  if (!m_pBadLinks->AddItemToList(link)) {
    LudoSupport_Free(link);
    Core_Raise(LSErrNoMemory);
  }
  // The list owns the block; the set only points at it.
  if (!m_pBadLinkSet->Add(link, link)) Core_Raise(LSErrNoMemory);
}

// Judges the links of every page and records the bad ones, leaving the document unchanged. Answers
// 1 only when the user cancelled; 0 means done, or that the option is off. It has to run before
// PostProcess, which removes what is recorded here.
LSBool SpaceReductionAgent::NukeBogusLinkAnnots(LSProgressMonitor monitor, void* monitorData,
                                                LVCancelProc cancelProc, void* cancelData) {
  if (m_bKillLinkAnnots != 1 || !m_pBadLinks || !m_pBadLinkSet) return 0;
  AgentMonitorText(monitor, monitorData, kMsgExaminingLinks, kAgentTextSlot7);
  int32_t pageCount = PDModel_DocGetNumPages(m_pdDoc);
  bool cancelled = false;
  {
    // Releases the page it holds when a raise passes through it.
    CSmartPDPage page;
    int countdown = 10;
    for (int32_t p = 0; p < pageCount && !cancelled; ++p) {
      // Lets go of the previous page before the next is acquired, so no more than one is held at a
      // time.
      page = static_cast<PDPage>(nullptr);
      page = PDModel_DocAcquirePage(m_pdDoc, p);
      KelObj annots = Get(PDModel_PageGetKelObj(page), Annots_K);
      if (Kel_GetType(annots) == KelArray) {
        // From the last to the first, as removing one must not move those still to be seen.
        for (int32_t j = Kel_ArrayLength(annots) - 1; j >= 0; --j) {
          // Asked for each annotation as well as after each page, so that a page with a very long
          // /Annots array can still be cancelled.
          if (cancelProc && cancelProc(cancelData)) {
            cancelled = true;
            break;
          }
          KelObj annot = Kel_ArrayGet(annots, j);
          if (!IsName(Get(annot, Subtype_K), Link_K)) continue;
          // An array shared by several pages: its links were judged with the first page.
          if (IsBadLinkRecorded(annots, j)) continue;
          ++m_iTotalLinkAnnots;
          // Stays null for a link with neither /Dest nor /A, and for a GoTo action without /D.
          // Such a link leads nowhere and is recorded as bad below.
          KelObj dest = NullObj();
          if (Kel_DictKnown(annot, Dest_K)) {
            dest = Kel_DictGet(annot, Dest_K);
          } else if (Kel_DictKnown(annot, A_K)) {
            KelObj action = Kel_DictGet(annot, A_K);
            if (!IsGoToAction(action)) continue; // another kind of action: kept unchecked
            dest = Kel_DictGet(action, D_K);
          }
          unsigned short invalid = 0;
          switch (Kel_GetType(dest)) {
          case KelNull:
            invalid = 1;
            break;
          case KelName:
          case KelString:
            invalid = IsNamedDestInValid(dest);
            break;
          case KelArray:
            invalid = IsDestOrArrayInValid(dest);
            break;
          default:
            // No destination has this kind: the link is left alone.
            break;
          }
          // Removal waits for CommitChanges. Taking the element out now would shift the positions
          // that other records of the same array rely on.
          if (invalid) RecordBadLink(p, annots, j);
        }
      }
      page = static_cast<PDPage>(nullptr);
      if (cancelled || (cancelProc && cancelProc(cancelData))) {
        cancelled = true;
        break;
      }
      // Reports every tenth page. The countdown starts at 10 and drops by one per page, so it is 0
      // when page index 10 gets here; it is set back and drops again, and the next reports come at
      // 20 and 30.
      if (countdown == 0) {
        if (monitor && monitor->setCurrValue) monitor->setCurrValue(p, monitorData);
        countdown = 10;
      }
      --countdown;
    }
  }
  if (!cancelled) return 0;
  // DisplayResults shows nothing unless this is 1, so a cancelled run ends without a result
  // window.
  m_bShowUI = 0;
  return 1;
}

// ---- the walk ----

bool SpaceReductionAgent::FirstUseOfHolder(KelObj holder) {
  // Answers true the first time a holder is seen and false from then on. The table gets its own
  // copy of the object, which FreeKey releases with the table.
  void* found = nullptr;
  if (m_pRecordedHolders->Lookup(&holder, &found)) return false;
  KelObj* block = static_cast<KelObj*>(LScalloc(1, sizeof(KelObj)));
  if (!block) Core_Raise(LSErrNoMemory);
  *block = holder;
  if (!m_pRecordedHolders->Add(block, block)) {
    LudoSupport_Free(block);
    Core_Raise(LSErrNoMemory);
  }
  return true;
}

// Makes the same demands as DoConvert and CopyDestArray, but during the walk and without changing
// anything. A name that would fail there is thus recorded as used in time, and is not removed
// while a reference still needs it.
LSBool SpaceReductionAgent::CanConvert(KelType kind, KelObj dest, int32_t length,
                                       const char* name) const {
  KelObj value = LookUpNamedDest(dest, kind, name, length);
  if (IsDict(value) && Kel_DictKnown(value, D_K)) value = Kel_DictGet(value, D_K);
  if (Kel_GetType(value) != KelArray) return 0;
  int32_t n = Kel_ArrayLength(value);
  for (int32_t i = 0; i < n; ++i)
    if (!IsCopyableElement(Kel_GetType(Kel_ArrayGet(value, i)))) return 0;
  return 1;
}

// Takes over name in every case: it is freed, or it becomes part of a name entry. The caller must
// not touch it afterwards, not even when this raises.
void SpaceReductionAgent::RecordUse(KelObj holder, LSAtom key, KelObj dest, KelType kind,
                                    char* name, int32_t length) {
  // Both are volatile so that the handler sees the values they had when the raise happened, and
  // frees what is still owned here and nothing else.
  char* volatile copy = name;
  _t_NameEntry* volatile entry = nullptr;
  MI_DURING
  // A holder has one destination, so it uses one name; one met again (a bookmark's or link's
  // GoTo action, found with its owner and on its own) is recorded once.
  if (m_pRecordedHolders && !FirstUseOfHolder(holder)) {
    LudoSupport_Free(copy);
    copy = nullptr;
    MI_RETURN_VOID;
  }
  // A queued reference does not mark its name as used. That is sound because CommitChanges
  // rewrites the reference before CleanUpNamedDests removes the name; other references to the name
  // are queued in the same way.
  if (m_eConvertToDestsType == kConvertAll && m_pPendingConversions &&
      CanConvert(kind, dest, length, copy)) {
    _t_PendingConversion* p =
        static_cast<_t_PendingConversion*>(LScalloc(1, sizeof(_t_PendingConversion)));
    if (!p) Core_Raise(LSErrNoMemory);
    p->holder = holder;
    p->key = key;
    if (!m_pPendingConversions->AddItemToList(p)) {
      LudoSupport_Free(p);
      Core_Raise(LSErrNoMemory);
    }
    LudoSupport_Free(copy);
    copy = nullptr;
    MI_RETURN_VOID;
  }
  // Otherwise the name is used and stays: also in kConvertAll when it cannot be converted.
  entry = NewNameEntry(copy, length, kind);
  if (!entry) Core_Raise(LSErrNoMemory);
  // The entry owns the bytes from here, so the handler must free them through the entry and not a
  // second time on their own.
  copy = nullptr;
  bool converting = m_eConvertToDestsType == kConvertIfSmaller;
  if (m_pUsedNamesHash->Add(entry, entry)) {
    _t_NameEntry* e = entry;
    entry = nullptr; // the table owns it now
    // Counts different names, not references: a second use of a name takes the other branch.
    ++m_iDestsUsed;
    if (converting) {
      e->refs = static_cast<KelObj*>(LScalloc(kInitialRefs, sizeof(KelObj)));
      if (!e->refs) Core_Raise(LSErrNoMemory);
      e->refs[0] = holder;
      e->refCount = 1;
      e->refCapacity = kInitialRefs;
    }
  } else {
    void* found = nullptr;
    // Refused without an equal entry: the table had no memory. A name that cannot be recorded
    // would be removed as unused, so the run stops instead.
    if (!m_pUsedNamesHash->Lookup(entry, &found)) Core_Raise(LSErrNoMemory);
    _t_NameEntry* e = static_cast<_t_NameEntry*>(found);
    if (converting && e->refs) {
      if (e->refCapacity < e->refCount + 1) {
        // Keeps the doubled capacity times the element size within 32 bits; without this the
        // product could wrap and the block come out too small.
        if (e->refCapacity > UINT32_MAX / 2 / sizeof(KelObj)) Core_Raise(LSErrNoMemory);
        uint32_t capacity = e->refCapacity * 2;
        void* grown = LudoSupport_Realloc(e->refs, capacity * sizeof(KelObj));
        if (!grown) Core_Raise(LSErrNoMemory);
        e->refs = static_cast<KelObj*>(grown);
        e->refCapacity = capacity;
      }
      e->refs[e->refCount++] = holder;
    }
    // The name has an entry already, so the new one served only as the key for the look-up and is
    // dropped together with its bytes.
    _t_NameEntry* mine = entry;
    entry = nullptr;
    NameDestHashKeyDelete(mine, mine);
  }
  MI_HANDLER
  if (entry) NameDestHashKeyDelete(entry, entry);
  LSIfNotNullFree(copy);
  MI_RERAISE();
  MI_END_HANDLER
}

// Handles one object of the walk: finds its destination and the dictionary holding it, records a
// bookmark whose target is bad, and hands a valid name to RecordUse. The object is passed back as
// its own replacement and the answer is 0 in every case, so the walk itself alters nothing.
uint32_t SpaceReductionAgent::ObjFound(KelObj obj, const tagPDFObjType* types, uint32_t count,
                                       tagVtrnStack*, KelObj* replacement) {
  tagPDFObjType type = GetObjType(types, count);
  if (replacement) *replacement = obj;
  KelObj dest = NullObj();
  // IsNamedDestInValid's answer for dest when it was asked already, else -1.
  int namedInvalid = -1;
  // The dictionary that holds the destination and its key there.
  KelObj holder = obj;
  LSAtom key = Dest_K;
  switch (type) {
  case kSRTypeLinkAnnot:
    // Valid or not is the page pass's question; here only the names it uses matter. A name
    // reached through the link's own GoTo action is recorded here too, whatever the walk makes
    // of the action.
    if (Has(obj, Dest_K)) {
      dest = Kel_DictGet(obj, Dest_K);
    } else {
      KelObj action = Get(obj, A_K);
      if (IsGoToAction(action)) {
        holder = action;
        key = D_K;
        dest = Kel_DictGet(action, D_K);
      }
    }
    break;
  case kSRTypeGoToAction:
    dest = GetGoToActionDest(obj);
    key = D_K;
    break;
  case kSRTypeOutlineItem: {
    ++m_iTotalBookmarks;
    bool invalid = false;
    if (Has(obj, Dest_K)) {
      dest = Kel_DictGet(obj, Dest_K);
    } else if (Has(obj, A_K)) {
      KelObj action = Kel_DictGet(obj, A_K);
      if (IsGoToAction(action)) {
        holder = action;
        key = D_K;
        dest = Kel_DictGet(action, D_K);
        invalid = IsNull(dest);
      }
    } else {
      invalid = true;
    }
    switch (Kel_GetType(dest)) {
    // Keeps what was decided above: invalid for a bookmark with neither /Dest nor /A or with a
    // GoTo action lacking /D, and not invalid for one with another kind of action, such as opening
    // a web address.
    case KelNull:
      break;
    case KelName:
    case KelString:
      invalid = IsNamedDestInValid(dest) != 0;
      namedInvalid = invalid ? 1 : 0;
      break;
    case KelArray:
      invalid = IsDestOrArrayInValid(dest) != 0;
      break;
    default:
      // No destination has this kind: the bookmark is left alone.
      dest = NullObj();
      invalid = false;
      break;
    }
    if (invalid && m_bKillBookmarks == 1 && m_pBadBookmarks) {
      PDBookmark* block = static_cast<PDBookmark*>(LScalloc(1, sizeof(PDBookmark)));
      if (!block) Core_Raise(LSErrNoMemory);
      *block = PDModel_BookmarkFromKelObj(obj);
      if (!m_pBadBookmarks->AddItemToList(block)) {
        LudoSupport_Free(block);
        Core_Raise(LSErrNoMemory);
      }
      dest = NullObj(); // its destination is no use of a name
    }
    break;
  }
  default:
    break;
  }
  if (m_bKillUnusedDests != 1 || !m_pUsedNamesHash) return 0;
  KelType kind = Kel_GetType(dest);
  // Null and arrays use no name; other kinds are no destination and are left alone.
  if (kind != KelName && kind != KelString) return 0;
  if (namedInvalid < 0) namedInvalid = IsNamedDestInValid(dest) != 0 ? 1 : 0;
  // A reference to a name without a valid target is no use of it. If the name does exist but leads
  // to a page that is gone, it stays out of the table and CleanUpNamedDests treats it as unused.
  if (namedInvalid) return 0;
  int32_t length = 0;
  // Both calls give a copy and set length. The copy belongs to RecordUse from the next statement
  // on.
  char* name = kind == KelName ? CopyAtomText(Kel_NameValue(dest), length)
                               : MyGetKelStringValue(dest, length);
  RecordUse(holder, key, dest, kind, name, length);
  return 0;
}

// ---- the end of the walk ----

void SpaceReductionAgent::QueueDictName(LSAtom key) {
  // The list holds a block with the atom in it, which CleanUpNamedDests frees after removing that
  // name from the dictionary.
  LSAtom* block = static_cast<LSAtom*>(LScalloc(1, sizeof(LSAtom)));
  if (!block) Core_Raise(LSErrNoMemory);
  *block = key;
  if (!m_pEnumedDictNames || !m_pEnumedDictNames->AddItemToList(block)) {
    LudoSupport_Free(block);
    Core_Raise(LSErrNoMemory);
  }
}

// Removes the recorded links, then rewrites the queued references. It empties each list when done
// with it, so the records are applied once.
void SpaceReductionAgent::CommitChanges() {
  m_iDestRootsState = 0; // the document changes from here on
  if (m_pBadLinks) {
    uint32_t n = m_pBadLinks->GetCount();
    // Recorded page by page and, within a page, from the last element to the first, so each
    // index still names the annotation that was judged.
    CSmartPDPage page;
    int32_t held = -1;
    for (uint32_t i = 0; i < n; ++i) {
      const _t_BadLink* link = static_cast<const _t_BadLink*>(m_pBadLinks->GetItemByIndex(i));
      // Links of one page stand together in the list, so each page is acquired once for its whole
      // run. The start value -1 matches no page and forces the first acquire.
      if (link->page != held) {
        page = static_cast<PDPage>(nullptr);
        page = PDModel_DocAcquirePage(m_pdDoc, link->page);
        held = link->page;
      }
      // With bad links at 5 and 2, 5 goes first and 2 keeps its place. The other way round, the
      // annotation from 5 would have moved to 4 and the wrong one would be removed.
      PDModel_PageRemoveAnnot(page, link->index);
      ++m_iLinkAnnotsRemoved;
    }
    page = static_cast<PDPage>(nullptr);
    // Emptied first, while the blocks its keys point at still exist.
    m_pBadLinkSet->ClearTable(0);
    FreeListItems(m_pBadLinks);
  }
  if (m_pPendingConversions) {
    uint32_t n = m_pPendingConversions->GetCount();
    char* volatile name = nullptr;
    MI_DURING
    for (uint32_t i = 0; i < n; ++i) {
      const _t_PendingConversion* c =
          static_cast<const _t_PendingConversion*>(m_pPendingConversions->GetItemByIndex(i));
      // Read again instead of trusting the walk, as the entry may have become an array in the
      // meantime.
      KelObj dest = Get(c->holder, c->key);
      KelType kind = Kel_GetType(dest);
      if (kind != KelName && kind != KelString) continue; // rewritten already
      int32_t length = 0;
      name = kind == KelName ? CopyAtomText(Kel_NameValue(dest), length)
                             : MyGetKelStringValue(dest, length);
      DoConvert(c->holder, c->key, dest, kind, length, name);
      // The shared pointer is cleared before the block is freed, so the handler cannot free it a
      // second time.
      char* done = name;
      name = nullptr;
      LudoSupport_Free(done);
    }
    MI_HANDLER
    LSIfNotNullFree(name);
    MI_RERAISE();
    MI_END_HANDLER
    FreeListItems(m_pPendingConversions);
  }
}

void SpaceReductionAgent::RemoveBadBookmarks() {
  if (!m_pBadBookmarks) return;
  // The walk records parents before their children, so from the end children go first and a
  // parent left without children goes after them. Passes repeat while one removes something,
  // so the result does not depend on that order.
  bool removed = true;
  // Say bad bookmark A has bad child B and the list is A, B. B is removed first, which leaves A
  // without children, so A goes in the same pass. Had A a valid child too, it would stay, the next
  // pass would remove nothing, and the loop would end.
  while (removed && m_pBadBookmarks->GetCount() > 0) {
    removed = false;
    for (uint32_t i = m_pBadBookmarks->GetCount(); i-- > 0;) {
      PDBookmark* b = static_cast<PDBookmark*>(m_pBadBookmarks->GetItemByIndex(i));
      // A bad bookmark that still has children stays, at least for this pass, because removing it
      // would take valid entries below it along.
      if (PDModel_BookmarkHasChildren(*b)) continue;
      // An item in a looping outline is left alone: unlinking it would walk the loop.
      if (ParentChainEnds(KelObj{b->a, b->b})) {
        PDModel_BookmarkRemove(*b);
        ++m_iBookmarksRemoved;
        removed = true;
      }
      // Dropped from the list whether it was removed or left alone, so a looping item is not
      // looked at again in the next pass.
      LudoSupport_Free(b);
      m_pBadBookmarks->RemoveItemByIndex(i, 0);
    }
  }
  FreeListItems(m_pBadBookmarks);
  // An outline root left without any bookmark is of no use, so the catalog's entry for it goes as
  // well.
  KelObj outlines = Get(m_catalog, Outlines_K);
  if (IsDict(outlines) && !PDModel_BookmarkHasChildren(PDModel_BookmarkFromKelObj(outlines)))
    Kel_DictRemove(m_catalog, Outlines_K);
}

// Cleans both places that can hold named destinations, the name tree and then the older /Dests
// dictionary, and takes away each container that ends up empty.
void SpaceReductionAgent::CleanUpNamedDests() {
  PDNameTree tree = PDModel_DocGetNameTree(m_pdDoc, Dests_K);
  KelObj root = PDModel_NameTreeGetRoot(tree);
  if (!IsNull(root)) {
    LSBool gone = NamesTreeEnumEntries(root);
    // Fetched anew, as the handle from before may stand for a root that has just been destroyed.
    tree = PDModel_DocGetNameTree(m_pdDoc, Dests_K);
    // A root written inline in /Names is still there after it was emptied.
    if (gone || IsNull(PDModel_NameTreeGetRoot(tree))) {
      PDModel_DocRemoveNameTree(m_pdDoc, Dests_K);
      KelObj names = Get(m_catalog, Names_K);
      // /Names can hold other trees, such as embedded files or scripts, so it is removed only when
      // nothing at all is left in it.
      if (IsDict(names) && Kel_Enum(names, IsDictEmpty, nullptr))
        Kel_DictRemove(m_catalog, Names_K);
    }
  }
  KelObj dests = Get(m_catalog, Dests_K);
  if (!IsDict(dests)) return;
  // The enumeration only gathers names. They are removed afterwards, so the dictionary does not
  // change while it is being enumerated.
  if (Kel_Enum(dests, SpaceReductionEnumNamesDict, this)) {
    uint32_t n = m_pEnumedDictNames->GetCount();
    for (uint32_t i = 0; i < n; ++i) {
      LSAtom* key = static_cast<LSAtom*>(m_pEnumedDictNames->GetItemByIndex(i));
      if (!key) continue;
      Kel_DictRemove(dests, *key);
      ++m_iDestsRemoved;
      LudoSupport_Free(key);
      // Cleared at once: if a later removal raises, FreeMemory still goes through this list and
      // would otherwise free the block again.
      m_pEnumedDictNames->SetItemForIndex(i, nullptr);
    }
    m_pEnumedDictNames->ClearList(0);
    if (Kel_Enum(dests, IsDictEmpty, nullptr)) Kel_DictRemove(m_catalog, Dests_K);
  }
}

// Applies everything recorded so far. A name tree that is refused raises while the document is
// still untouched. The memory is freed on both ways out, and a raise goes on to the caller.
void SpaceReductionAgent::PostProcess() {
  m_iDestRootsState = 0; // the document changes from here on
  MI_DURING
  // Everything that can refuse the document is checked before the first change.
  if (m_bKillUnusedDests == 1) {
    KelObj root = PDModel_NameTreeGetRoot(PDModel_DocGetNameTree(m_pdDoc, Dests_K));
    if (!IsNull(root)) CheckNamesTree(root);
  }
  // Must come before CleanUpNamedDests: converting a reference looks its destination up by name,
  // which fails once the name has been removed.
  CommitChanges();
  if (m_bKillUnusedDests == 1 && m_pEnumedDictNames && m_pUsedNamesHash) CleanUpNamedDests();
  if (m_bKillBookmarks == 1) RemoveBadBookmarks();
  MI_HANDLER
  FreeMemory();
  MI_RERAISE();
  MI_END_HANDLER
  FreeMemory();
}

// ---- the name tree ----

void SpaceReductionAgent::CheckNamesTree(KelObj root) const {
  GenericList* volatile work = nullptr;
  GenericHashTable* volatile seen = nullptr;
  MI_DURING
  work = new GenericList(64);
  seen = new GenericHashTable(TableBuckets(m_kelDoc), ObjHash, ObjCompare, FreeKey);
  if (!seen->HasBuckets()) Core_Raise(LSErrNoMemory);
  uint32_t nodes = 0;
  KelObj node = root;
  uint32_t depth = 1;
  for (;;) {
    if (++nodes > kMaxNameTreeNodes || depth > kMaxNameTreeDepth) Core_Raise(LSErrNameTreeShape);
    if (!IsDict(node)) Core_Raise(LSErrNameTreeKind);
    // Only an indirect object can be referred to from two places. A direct node lies inside its
    // one parent, so it cannot close a loop and need not be remembered.
    if (Kel_IsIndirect(node)) {
      KelObj* block = static_cast<KelObj*>(LScalloc(1, sizeof(KelObj)));
      if (!block) Core_Raise(LSErrNoMemory);
      *block = node;
      if (!seen->Add(block, block)) {
        void* found = nullptr;
        // Add refuses for two reasons. If the node is found, it was reached before, by a loop or a
        // second parent; if not, memory ran out.
        bool again = seen->Lookup(block, &found);
        LudoSupport_Free(block);
        Core_Raise(again ? LSErrNameTreeShape : LSErrNoMemory);
      }
    }
    // A node with /Kids counts as an inner node even if it has /Names too, and its /Names is not
    // looked at. NamesTreeEnumEntries decides in the same way.
    if (Kel_DictKnown(node, Kids_K)) {
      KelObj kids = Kel_DictGet(node, Kids_K);
      KelType kind = Kel_GetType(kids);
      if (kind != KelNull && kind != KelArray) Core_Raise(LSErrNameTreeKind);
      int32_t n = kind == KelArray ? Kel_ArrayLength(kids) : 0;
      for (int32_t i = 0; i < n; ++i) {
        _t_NTreeCheckItem* item =
            static_cast<_t_NTreeCheckItem*>(LScalloc(1, sizeof(_t_NTreeCheckItem)));
        if (!item) Core_Raise(LSErrNoMemory);
        item->node = Kel_ArrayGet(kids, i);
        item->depth = depth + 1;
        if (!work->AddItemToList(item)) {
          LudoSupport_Free(item);
          Core_Raise(LSErrNoMemory);
        }
        // A /Kids array longer than the node bound cannot be a sound tree.
        if (work->GetCount() > kMaxNameTreeNodes) Core_Raise(LSErrNameTreeShape);
      }
    } else {
      KelObj names = Get(node, Names_K);
      KelType kind = Kel_GetType(names);
      if (kind != KelNull) {
        if (kind != KelArray) Core_Raise(LSErrNameTreeKind);
        int32_t n = Kel_ArrayLength(names);
        // Keys and values alternate, so an odd length means a key without its value.
        if (n % 2 != 0) Core_Raise(LSErrNameTreeKind);
        for (int32_t i = 0; i < n; i += 2)
          if (Kel_GetType(Kel_ArrayGet(names, i)) != KelString) Core_Raise(LSErrNameTreeKey);
      }
    }
    _t_NTreeCheckItem* next = static_cast<_t_NTreeCheckItem*>(PopLast(work));
    if (!next) break;
    node = next->node;
    depth = next->depth;
    LudoSupport_Free(next);
  }
  MI_HANDLER
  if (work) {
    FreeListItems(work);
    delete work;
  }
  if (seen) delete seen;
  MI_RERAISE();
  MI_END_HANDLER
  FreeListItems(work);
  delete work;
  delete seen;
}

// Stores copies of the five values in a block the stack then owns. Answers 0 when memory runs out,
// and nothing is left on the stack in that case.
LSBool SpaceReductionAgent::PushNTreeEnumState(const KelObj* node, const KelObj* kids,
                                               int32_t index, const KelObj* first,
                                               const KelObj* last) const {
  _t_NTreeEnumState* state =
      static_cast<_t_NTreeEnumState*>(LScalloc(1, sizeof(_t_NTreeEnumState)));
  if (!state) return 0;
  state->node = *node;
  state->kids = *kids;
  state->index = index;
  state->first = *first;
  state->last = *last;
  if (!m_pNTreeEnumStack->Push(state)) {
    LudoSupport_Free(state);
    return 0;
  }
  return 1;
}

// Answers 0 on an empty stack and leaves the arguments alone. The enumeration takes that as the
// sign that the root itself is done.
LSBool SpaceReductionAgent::PopNTreeEnumState(KelObj& node, KelObj& kids, int32_t& index,
                                              KelObj& first, KelObj& last) const {
  void* item = nullptr;
  if (!m_pNTreeEnumStack->Pop(&item) || !item) return 0;
  _t_NTreeEnumState* state = static_cast<_t_NTreeEnumState*>(item);
  node = state->node;
  kids = state->kids;
  index = state->index;
  first = state->first;
  last = state->last;
  LudoSupport_Free(state);
  return 1;
}

// Removes every key that is not in m_pUsedNamesHash, destroys nodes left empty and corrects the
// /Limits of the others. It moves between three steps instead of recursing: kKids goes down into
// the next child, kLeaf filters a leaf's pairs, and kPop returns to the parent and tells it how
// the child ended. Answers 1 when the root itself was destroyed.
LSBool SpaceReductionAgent::NamesTreeEnumEntries(KelObj root) {
  char* volatile buffer = static_cast<char*>(LudoSupport_Malloc(kKeyBufferSize));
  if (!buffer) Core_Raise(LSErrNoMemory);
  volatile LSBool rootGone = 0;
  MI_DURING
  uint32_t bufferSize = kKeyBufferSize;
  enum { kKids, kLeaf, kPop } step;
  KelObj node = root;
  KelObj kids = NullObj();
  int32_t index = 0;
  // The first and last keys of the children of node done so far, and of the node just done.
  KelObj first = NullObj(), last = NullObj();
  KelObj doneFirst = NullObj(), doneLast = NullObj();
  bool removed = false;
  if (Kel_DictKnown(root, Kids_K)) {
    KelObj k = Kel_DictGet(root, Kids_K);
    // Children are taken from the last to the first. An empty /Kids gives -1, which the kKids step
    // treats as all children done, so the node is destroyed.
    index = Kel_GetType(k) == KelArray ? Kel_ArrayLength(k) - 1 : 0;
    step = kKids;
  } else {
    step = kLeaf;
  }
  // Example: the root has leaves L0 with keys a, b and L1 with c, d, and only a is used. L1 loses
  // both keys and is destroyed, and kPop takes it out of /Kids. L0 keeps a and gets the limits a,
  // a. Back at the root the index falls to -1, one child is left, and the empty stack then ends
  // the loop with answer 0.
  for (;;) {
    if (step == kKids) {
      kids = Kel_DictGet(node, Kids_K);
      // A null /Kids passes CheckNamesTree. Such a node is kept as it is and gives its parent no
      // keys.
      if (Kel_GetType(kids) != KelArray) {
        doneFirst = doneLast = NullObj();
        step = kPop;
        continue;
      }
      if (index < 0) {
        // Every child done: a node without children goes, the others get their limits.
        if (Kel_ArrayLength(kids) == 0) {
          Kel_Destroy(node);
          removed = true;
        } else {
          SetLimits(m_kelDoc, node, first, last);
        }
        doneFirst = first;
        doneLast = last;
        step = kPop;
        continue;
      }
      // The parent's state has to be saved before the next lines reuse node, index, first and last
      // for the child.
      if (!PushNTreeEnumState(&node, &kids, index, &first, &last)) Core_Raise(LSErrNoMemory);
      node = Kel_ArrayGet(kids, index);
      first = last = NullObj();
      if (Kel_DictKnown(node, Kids_K)) {
        KelObj k = Kel_DictGet(node, Kids_K);
        index = Kel_GetType(k) == KelArray ? Kel_ArrayLength(k) - 1 : 0;
      } else {
        index = 0;
        step = kLeaf;
      }
      continue;
    }
    if (step == kLeaf) {
      doneFirst = doneLast = NullObj();
      KelObj names = Get(node, Names_K);
      if (Kel_GetType(names) == KelArray) {
        // Backwards, so that removing a pair does not move those still to be seen. With four
        // elements the keys are at 2 and then 0; starting at length - 2 relies on the even length
        // checked earlier.
        for (int32_t i = Kel_ArrayLength(names) - 2; i >= 0; i -= 2) {
          KelObj key = Kel_ArrayGet(names, i);
          ++m_iTotalDests;
          int32_t length = 0;
          const char* bytes = Kel_StringValue(key, &length);
          // Keeps room for the key and two closing zero bytes. Keys of up to 256 bytes fit the
          // first buffer of 260; a longer one gets its length plus 2.
          if (static_cast<uint32_t>(length) + 2 > bufferSize - 2) {
            char* grown =
                static_cast<char*>(LudoSupport_Realloc(buffer, static_cast<uint32_t>(length) + 2));
            // A failed realloc leaves the old block in place, and buffer still points to it, so
            // the handler can free it.
            if (!grown) Core_Raise(LSErrNoMemory);
            buffer = grown;
            bufferSize = static_cast<uint32_t>(length) + 2;
          }
          if (length > 0) std::memcpy(buffer, bytes, static_cast<size_t>(length));
          buffer[length] = 0;
          buffer[length + 1] = 0;
          _t_NameEntry probe;
          std::memset(&probe, 0, sizeof probe);
          probe.name = buffer;
          probe.length = length;
          probe.kind = KelString;
          void* found = nullptr;
          if (!m_pUsedNamesHash->Lookup(&probe, &found)) {
            // The value goes before its key. Removing the key first would move the value down to
            // i, and i + 1 would hit the next pair.
            Kel_ArrayRemoveAt(names, i + 1);
            Kel_ArrayRemoveAt(names, i);
            PDModel_NameTreeKeyRemoved(root, key);
            ++m_iDestsRemoved;
          }
        }
        int32_t left = Kel_ArrayLength(names);
        // No full pair remains, so the leaf goes. Otherwise the last key is at left - 2: with six
        // elements the keys are at 0, 2 and 4.
        if (left < 2) {
          Kel_Destroy(node);
          removed = true;
        } else {
          doneFirst = Kel_ArrayGet(names, 0);
          doneLast = Kel_ArrayGet(names, left - 2);
          SetLimits(m_kelDoc, node, doneFirst, doneLast);
        }
      }
      step = kPop;
      continue;
    }
    // kPop
    if (!PopNTreeEnumState(node, kids, index, first, last)) {
      // The last node finished was the root, so the flag now tells whether the root was destroyed.
      rootGone = removed ? 1 : 0;
      break;
    }
    if (removed) {
      // The child is destroyed already; this takes out the slot that still refers to it. The flag
      // is reset so that the parent is not taken for destroyed as well.
      Kel_ArrayRemoveAt(kids, index);
      removed = false;
    } else if (!IsNull(doneFirst)) {
      // Children are done from the last to the first.
      if (IsNull(last)) last = doneLast;
      first = doneFirst;
    }
    --index;
    step = kKids;
  }
  MI_HANDLER
  LSIfNotNullFree(buffer);
  MI_RERAISE();
  MI_END_HANDLER
  LudoSupport_Free(buffer);
  return rootGone;
}

// ---- conversion ----

LSBool SpaceReductionAgent::CopyDestArray(KelObj obj, LSAtom key, KelObj array) const {
  int32_t n = Kel_ArrayLength(array);
  // Checked first, so that obj stays as it was when an element cannot be copied.
  for (int32_t i = 0; i < n; ++i)
    if (!IsCopyableElement(Kel_GetType(Kel_ArrayGet(array, i)))) Core_Raise(LSErrDestConvert);
  KelObj copy = Kel_NewArray(m_kelDoc, 0, n);
  for (int32_t i = 0; i < n; ++i) {
    KelObj element = Kel_ArrayGet(array, i);
    KelObj value = NullObj();
    switch (Kel_GetType(element)) {
    case KelInteger:
      value = Kel_NewInteger(m_kelDoc, 0, Kel_IntegerValue(element));
      break;
    case KelFixed:
      // A copy of the number itself keeps its precision, which 16.16 would not.
      value = Kel_CopyTo(element, m_kelDoc, 0);
      break;
    case KelName:
      value = Kel_NewName(m_kelDoc, 0, Kel_NameValue(element));
      break;
    case KelDict:
      value = element; // the page, shared
      break;
    // Only null can get here after the check above, and value is null already.
    default:
      break;
    }
    Kel_ArrayPut(copy, i, value);
  }
  // Put in place last, so a raise while the copy is being built leaves the old destination in obj.
  Kel_DictPut(obj, key, copy);
  return 1;
}

// Replaces the name at obj[key] with a copy of the array it stands for. Answers 1 when that is
// done and 0 when the reference was left alone. An array that cannot be copied counts as left
// alone; any other raise goes on to the caller.
LSBool SpaceReductionAgent::DoConvert(KelObj obj, LSAtom key, KelObj dest, KelType kind,
                                      int32_t length, const char* name) const {
  if (kind != KelName && kind != KelString) return 0;
  if (kind == KelName && !IsDict(Get(m_catalog, Dests_K))) return 0;
  const KelObj value = ConvertibleValue(LookUpNamedDest(dest, kind, name, length));
  // Anything but an array stands for no destination that could be copied: left alone.
  if (Kel_GetType(value) != KelArray) return 0;
  volatile LSBool done = 0;
  MI_DURING
  done = CopyDestArray(obj, key, value);
  MI_HANDLER
  if (MI_ERRORCODE != LSErrDestConvert) MI_RERAISE();
  MI_END_HANDLER
  return done;
}

// Weighs the estimated bytes of keeping a name against writing the array into each of its holders,
// and rewrites the holders when that is smaller. Needs an entry with its list of holders, which
// RecordUse fills only in kConvertIfSmaller.
LSBool SpaceReductionAgent::DoConvertIfSmaller(KelObj key, KelObj value, KelType kind,
                                               const _t_NameEntry* entry) const {
  if (!entry || !entry->refs || entry->refCount == 0) return 0;
  volatile LSBool all = 1;
  MI_DURING
  int32_t nameSize = 0;
  if (kind == KelName)
    nameSize = SizeOfKelName(key);
  else if (kind == KelString)
    nameSize = entry->length + 3;
  else
    Core_Raise(LSErrDestConvert);
  int32_t arraySize = SizeDestArrayFromNameOfString(key, kind, entry);
  if (arraySize <= 0) MI_RETURN(0);
  // What the name's own definition costs, once, however many references there are. For a 10-byte
  // string with a direct array of 30 bytes it is 13 + 30 = 43.
  int32_t keepCost = Kel_IsIndirect(value)
                         ? nameSize + SizeOfIndirectRef(value) + SizeOfObjOverhead(value) + 9
                         : nameSize + arraySize;
  // One reference costs the name itself plus its share of the definition. With the 13, 43 and 30
  // from above, two references give 13 + 21 = 34, more than 30, so they are converted; three give
  // 13 + 14 = 27 and the name stays.
  uint32_t perReference =
      static_cast<uint32_t>(nameSize) + static_cast<uint32_t>(keepCost) / entry->refCount;
  if (perReference <= static_cast<uint32_t>(arraySize)) MI_RETURN(0);
  for (uint32_t r = entry->refCount; r-- > 0;) {
    KelObj ref = entry->refs[r];
    // The list mixes links and bookmarks, which use /Dest, with GoTo actions, which use /D. A
    // holder that has neither by now is passed over.
    LSAtom at = Has(ref, Dest_K) ? Dest_K : Has(ref, D_K) ? D_K : LSAtomNull;
    if (at == LSAtomNull) continue;
    KelObj current = Kel_DictGet(ref, at);
    // Only a reference that still holds this very name, of this kind, is rewritten.
    if (!HoldsName(current, entry)) continue;
    // One reference that still has the name and could not be rewritten makes the answer 0. Those
    // that no longer hold the name do not count against it.
    if (!DoConvert(ref, at, current, kind, entry->length, entry->name)) all = 0;
  }
  MI_HANDLER
  LSErrorCode code = MI_ERRORCODE;
  // A destination the size model cannot measure is left alone, and its name kept.
  if (code == LSErrDestSize || code == LSErrDestConvert || code == LSErrAtomNoName) return 0;
  MI_RERAISE();
  MI_END_HANDLER
  return all;
}

// Looks the name up again and measures the array behind it. 0 means there is nothing to measure,
// and DoConvertIfSmaller then leaves the references alone; a value of an unfitting kind raises
// LSErrDestSize instead.
int32_t SpaceReductionAgent::SizeDestArrayFromNameOfString(KelObj name, KelType kind,
                                                           const _t_NameEntry* entry) const {
  KelObj value = NullObj();
  if (kind == KelName) {
    KelObj dests = Get(m_catalog, Dests_K);
    if (!IsDict(dests)) return 0;
    value = Kel_DictGet(dests, Kel_NameValue(name));
  } else if (kind == KelString) {
    KelObj tree = Get(Get(m_catalog, Names_K), Dests_K);
    if (!IsDict(tree) || !entry) return 0;
    value = PDModel_NameTreeLookup(tree, entry->name, entry->length);
  } else {
    return 0;
  }
  switch (Kel_GetType(value)) {
  case KelDict:
    if (Kel_DictKnown(value, D_K)) value = Kel_DictGet(value, D_K);
    return SizeOfDestArray(value);
  case KelArray:
    return SizeOfDestArray(value);
  case KelNull:
    return 0;
  default:
    Core_Raise(LSErrDestSize);
  }
  return 0;
}

// ---- the size model ----

int32_t SpaceReductionAgent::SizeOfDestArray(KelObj array) {
  // Estimates the array as text. For [12 0 R /Fit] that is 4 to start with, 7 for the reference
  // and 5 for the name, 16 together. An empty array counts 4.
  int32_t n = Kel_ArrayLength(array);
  if (n <= 0) return 4;
  int32_t size = 4;
  for (int32_t i = 0; i < n; ++i) {
    KelObj element = Kel_ArrayGet(array, i);
    if (Kel_IsIndirect(element)) {
      size += SizeOfIndirectRef(element);
      continue;
    }
    switch (Kel_GetType(element)) {
    case KelNull:
      size += 5;
      break;
    case KelInteger:
      size += SizeOfKelInteger(element);
      break;
    case KelFixed:
      size += SizeOfKelFixed(element);
      break;
    case KelName:
      size += SizeOfKelName(element);
      break;
    // A direct dictionary ends up here as well, since only one given by reference has a size in
    // this model. DoConvertIfSmaller turns the raise into an answer of 0.
    default:
      Core_Raise(LSErrDestConvert);
    }
  }
  return size;
}

int32_t SpaceReductionAgent::SizeOfKelInteger(KelObj value) {
  // Held in 64 bits so that negating the lowest 32-bit value does not overflow. -45 gives two
  // digits, one separator and one sign: 4.
  int64_t v = Kel_IntegerValue(value);
  uint32_t magnitude = static_cast<uint32_t>(v < 0 ? -v : v);
  return Digits(magnitude) + 1 + (v < 0 ? 1 : 0);
}

int32_t SpaceReductionAgent::SizeOfKelFixed(KelObj value) {
  // One byte longer than the limit passed on, and its last byte is set to zero afterwards, so
  // strlen always finds an end.
  char text[40];
  std::memset(text, 0, sizeof text);
  LudoSupport_FixedToText(Kel_FixedValue(value), text, 39, 10);
  text[sizeof text - 1] = 0;
  return static_cast<int32_t>(std::strlen(text)) + 1;
}

int32_t SpaceReductionAgent::SizeOfKelName(KelObj value) {
  const char* text = Core_AtomText(Kel_NameValue(value));
  // An atom without text cannot be measured; DoConvertIfSmaller catches this code and leaves the
  // name as it is. The 2 added below are the slash and a separator.
  if (!text) Core_Raise(LSErrAtomNoName);
  return static_cast<int32_t>(std::strlen(text)) + 2;
}

int32_t SpaceReductionAgent::SizeOfIndirectRef(KelObj value) {
  // Object 12, generation 0 gives 3 + 2 + 2 = 7, the length of "12 0 R" and a separator.
  return (Digits(Kel_ObjNumber(value)) + 1) + (GenerationDigits(Kel_ObjGeneration(value)) + 1) + 2;
}

int32_t SpaceReductionAgent::SizeOfObjOverhead(KelObj value) {
  // Grows with the digits just as a reference does: object 12, generation 0 gives 3 + 2 + 12 = 17.
  return (Digits(Kel_ObjNumber(value)) + 1) + (GenerationDigits(Kel_ObjGeneration(value)) + 1) + 12;
}

// ---- results ----

LSBool SpaceReductionAgent::GetCounts(uint32_t& count, uint32_t* volatile& counts,
                                      uint16_t* volatile& known) const {
  // On success both arrays pass to the caller, who frees them. When either allocation fails, the
  // other is released, the answer is 0 and the arguments stay as they were.
  uint32_t* c = static_cast<uint32_t*>(LScalloc(kSpaceReductionNumCounts, sizeof(uint32_t)));
  uint16_t* k = static_cast<uint16_t*>(LScalloc(kSpaceReductionNumCounts, sizeof(uint16_t)));
  if (!c || !k) {
    LSIfNotNullFree(c);
    LSIfNotNullFree(k);
    return 0;
  }
  // The counts come in threes: destinations at 0 to 2, bookmarks at 3 to 5, links at 6 to 8. The
  // numbers removed, in the middle of each, are known even with the option off, because then they
  // are 0; the others are marked only when their option ran.
  k[1] = k[4] = k[7] = 1;
  if (m_bKillUnusedDests == 1) {
    c[0] = m_iTotalDests;
    c[1] = m_iDestsRemoved;
    c[2] = m_iDestsUsed;
    k[0] = k[2] = 1;
  }
  if (m_bKillBookmarks == 1) {
    c[3] = m_iTotalBookmarks;
    c[4] = m_iBookmarksRemoved;
    c[5] = m_iTotalBookmarks - m_iBookmarksRemoved;
    k[3] = k[5] = 1;
  }
  if (m_bKillLinkAnnots == 1) {
    c[6] = m_iTotalLinkAnnots;
    c[7] = m_iLinkAnnotsRemoved;
    c[8] = m_iTotalLinkAnnots - m_iLinkAnnotsRemoved;
    k[6] = k[8] = 1;
  }
  count = kSpaceReductionNumCounts;
  counts = c;
  known = k;
  return 1;
}

void SpaceReductionAgent::DisplayResults() const {
  // Needs the counters alone, so it also works after PostProcess has freed the lists and tables.
  if (m_bShowUI != 1 || m_bCanceled != 0) return;
  uint32_t count = 0;
  uint32_t* volatile counts = nullptr;
  uint16_t* volatile known = nullptr;
  // Without memory for the arrays the results are silently not shown; the changes to the document
  // are not affected.
  if (!GetCounts(count, counts, known)) return;
  MI_DURING
  SpaceReductionShowResults(count, counts, known);
  MI_HANDLER
  LudoSupport_Free(counts);
  LudoSupport_Free(known);
  MI_RERAISE();
  MI_END_HANDLER
  LudoSupport_Free(counts);
  LudoSupport_Free(known);
}
