// The records of one accessibility check: one per page (AccCheckData), one for the structure
// pass (AccStructCheckData) and one for the whole run (AccCheckResults). Their lists are made
// over the run allocator, and only for the checks that are switched on.
#ifndef PLUGIN_ACCCHECK_ACCCHECKDATA_H
#define PLUGIN_ACCCHECK_ACCCHECKDATA_H

#include "AccCheckList.h"

#include "plugin/talm/genallocator.h"
#include "plugin/talm/talmdynarray.h"
#include "plugin/util/miZStrings.h"

#include "hostapi/hft.h"
#include "hostapi/records.h"
#include "hostapi/tables.h"

#include <cstdint>

// The run allocator: made by the first work call of the first check, released at unload.
extern TALMRefcountPointer<AllocatorBase> gpOpNewAllocator;
// Makes the run allocator when there is none yet; it becomes the strings' default allocator
// when they have none.
void AccCheckEnsureAllocator();
// Gives the run allocator up (and the strings' default, when it is the run allocator).
void AccCheckReleaseAllocator();

// In the lists of kinds: a row without that text (NoText), a line whose message goes by the
// comment's subtype (BySubtype).
constexpr StrIDS NoText = kNumZStrings;
constexpr StrIDS BySubtype = kNumZStrings + 1;

// The page kinds, the page record's lists, the structure kinds and the repair hints of
// AccCheckList.h, in their lists' orders.
enum AccPageKind : int {
#define ACC_ENUM(Kind, ...) kAccPage##Kind,
  ACC_PAGE_KIND_LIST(ACC_ENUM) kAccPageKindCount
#undef ACC_ENUM
};
enum AccPageList : int {
#define ACC_ENUM(Kind, Type, Member, ...) kAccList_##Member,
  ACC_PAGE_LIST(ACC_ENUM) kAccPageListCount
#undef ACC_ENUM
};
enum AccStructKind : int {
#define ACC_ENUM(Member, ...) kAccStruct##Member,
  ACC_STRUCT_KIND_LIST(ACC_ENUM) kAccStructKindCount
#undef ACC_ENUM
};
enum AccRepair : int {
#define ACC_ENUM(Stem, ...) kAccRepair##Stem,
  ACC_REPAIR_LIST(ACC_ENUM) kAccRepairCount,
#undef ACC_ENUM
  kAccRepairNone = kAccRepairCount
};

// What an item of a page list is (its Source column).
enum AccSource { kAccSourceElement, kAccSourceStructElem, kAccSourceAnnot, kAccSourceQuad };

// What a page record checks, under the record's own names; every switch off to begin with.
struct AccPageSwitches {
  uint16_t bHasValidStructure = 0;
#define ACC_SWITCH(Kind, Choice, Switch, ...) uint16_t bCheck##Switch = 0;
  ACC_PAGE_KIND_LIST(ACC_SWITCH)
#undef ACC_SWITCH
};

// One page's findings: a list per row of ACC_PAGE_LIST (made only when its kind's switch is on),
// a switch and an every-element flag per page kind.
struct AccCheckData {
  AccCheckData(PDPage page, const AccPageSwitches& switches, PDWordFinder wordFinder);
  ~AccCheckData();
  AccCheckData(const AccCheckData&) = delete;
  AccCheckData& operator=(const AccCheckData&) = delete;

#define ACC_LIST_FIELD(Kind, Type, Member, ...) DynamicArray<Type>* Member = nullptr;
  ACC_PAGE_LIST(ACC_LIST_FIELD)
#undef ACC_LIST_FIELD
  PDPage pPage;
  PDWordFinder pWordFinder;
  uint16_t bHasValidStructure;
#define ACC_KIND_FIELDS(Kind, Choice, Switch, Flag, ...)                                           \
  uint16_t bCheck##Switch;                                                                         \
  uint16_t b##Flag = 1;
  ACC_PAGE_KIND_LIST(ACC_KIND_FIELDS)
#undef ACC_KIND_FIELDS
  // The run's list of the annotations earlier pages checked (the run owns it; may be null): an
  // annotation that several pages list is checked on the first of them only.
  DynamicArray<KelObj>* pRunAnnots = nullptr;

private:
  void Release();
};

// Whether the kind's switch is on, and its findings on the page: the items of its lists, or 1
// when its flag is its one finding and is set.
bool AccPageKindOn(const AccCheckData& data, AccPageKind kind);
uint32_t AccPageKindCount(const AccCheckData& data, AccPageKind kind);
// The kind's every-element flag.
bool AccPageKindFlag(const AccCheckData& data, AccPageKind kind);

struct AccStructCheckData {
  AccStructCheckData(PDDoc doc, int32_t fromPage, int32_t toPage, uint16_t altText,
                     uint16_t validStruct);
  ~AccStructCheckData();
  AccStructCheckData(const AccStructCheckData&) = delete;
  AccStructCheckData& operator=(const AccStructCheckData&) = delete;

  // One list of structure elements per structure kind, in its list's order.
#define ACC_STRUCT_FIELD(Member, ...) DynamicArray<KelObj>* p##Member = nullptr;
  ACC_STRUCT_KIND_LIST(ACC_STRUCT_FIELD)
#undef ACC_STRUCT_FIELD
  PDDoc pDoc;
  int32_t iFromPage;
  int32_t iToPage;
  uint16_t bCheckAltText;
  uint16_t bCheckValidStruct;
  // What the pass found wrong with the tree itself (ACC_TREE_FAULT_LIST): it loops through /K
  // (the host refuses it as a valid tree; each element is checked once where it is first
  // reached), it nests deeper than the pass follows (what lies deeper is not checked), or the /P
  // chain of an element loops or nests too deeply (the element is checked without its parents).
#define ACC_FAULT_FIELD(Fault, ...) uint16_t b##Fault = 0;
  ACC_TREE_FAULT_LIST(ACC_FAULT_FIELD)
#undef ACC_FAULT_FIELD

private:
  void Release();
};

// The kind's list (null when its switch was off).
const DynamicArray<KelObj>* AccStructKindList(const AccStructCheckData& data, AccStructKind kind);

// The bits of the accessibility security word (AccCheckResults::iSecurity).
enum : uint32_t {
  kAccSecurityRefused = 1,    // reading for accessibility was refused
  kAccSecurityGranted = 2,    // it was granted
  kAccSecurityNoComments = 4, // making comments was refused
};

struct AccCheckResults {
  uint16_t bCannotAnnotate = 0;
  uint16_t bHints = 1;
  uint16_t bHasValidStructure = 0;
  uint16_t bHasFonts = 0;
  uint32_t iSecurity = 0;
  uint16_t bHasProblems = 0;
  uint32_t iPageSections = 0;
  // The pages of the run that could not be checked: the run goes on past them and fails.
  uint32_t iFailedPages = 0;
  // A total per page kind and per structure kind, and an every-page flag per page kind.
#define ACC_PAGE_TOTAL(Kind, Choice, Switch, Flag, Tot, ...)                                       \
  uint32_t i##Tot##Total = 0;                                                                      \
  uint16_t bDoc##Flag = 1;
  ACC_PAGE_KIND_LIST(ACC_PAGE_TOTAL)
#undef ACC_PAGE_TOTAL
#define ACC_STRUCT_TOTAL(Member, ...) uint32_t i##Member##Total = 0;
  ACC_STRUCT_KIND_LIST(ACC_STRUCT_TOTAL)
#undef ACC_STRUCT_TOTAL
  LSText pDocURL = nullptr;
  // The annotations checked so far in the run (AccCheckNewAnnotList; freed with the record).
  DynamicArray<KelObj>* pCheckedAnnots = nullptr;
  // The structure tree's own faults (AccStructCheckData's), each a problem of the document.
#define ACC_FAULT_FIELD(Fault, ...) uint16_t bStruct##Fault = 0;
  ACC_TREE_FAULT_LIST(ACC_FAULT_FIELD)
#undef ACC_FAULT_FIELD
};

// Whether the page's findings of the kind are shown one by one (in the page section of the
// report and as comments): the kind has findings and, by its rule (AccCheckList.h), not every
// item of the page failed, or some page before it was fine. tagged: the document has a
// structure tree (a kind that needs one is shown only then).
bool AccPageKindListed(const AccCheckResults& results, const AccCheckData& data, AccPageKind kind,
                       bool tagged);
// Whether the kind counts for the page-wide comment: every item the check looked at failed.
bool AccPageKindPageWide(const AccCheckData& data, AccPageKind kind);

// The kind's total and every-page flag in the run.
uint32_t AccPageKindTotal(const AccCheckResults& results, AccPageKind kind);
bool AccPageKindDocFlag(const AccCheckResults& results, AccPageKind kind);
uint32_t AccStructKindTotal(const AccCheckResults& results, AccStructKind kind);

// The run's list of checked annotations, made from the run allocator, and its release.
DynamicArray<KelObj>* AccCheckNewAnnotList();
void AccCheckDeleteAnnotList(DynamicArray<KelObj>*& list);

// The run's fold rules: a checked page with findings adds to the totals; every checked page
// ANDs the every-page flags; the structure pass sets the structure totals and the tree's
// faults, any of which is a problem.
void AccCheckAddPageTotals(AccCheckResults& results, const AccCheckData& data);
void AccCheckFoldPageFlags(AccCheckResults& results, const AccCheckData& data);
void AccCheckSetStructTotals(AccCheckResults& results, const AccStructCheckData& sdata);

#endif
