/*
 * Makes and frees the finding lists of a check, and folds the findings of single pages into the
 * totals and flags of the whole run. The kind lists of AccCheckList.h are expanded here into code
 * and into two tables of member pointers, through which the query functions reach a kind's fields
 * by its enum value. A page record makes its lists when constructed; once they are filled, the
 * fold functions carry its counts and flags into AccCheckResults. The lists share one allocator,
 * gpOpNewAllocator, made on first need.
 */
#include "AccCheckData.h"

#include "plugin/shell/miHFT.h"
#include "plugin/talm/talmexception.h"
#include "plugin/talm/talmstring.h"

#include <new>

TALMRefcountPointer<AllocatorBase> gpOpNewAllocator;

void AccCheckEnsureAllocator() {
  if (!gpOpNewAllocator) gpOpNewAllocator = GenericOpNewAllocator::Construct();
  // Strings made without an answerer of their own draw from the run allocator, unless another
  // allocator was installed for them first.
  if (!DefaultStringAnswerer().GetAllocator()) TALMStringSetDefaultAllocator(gpOpNewAllocator);
}

void AccCheckReleaseAllocator() {
  // The default is compared before the pointer is cleared, since afterwards it could no longer be
  // recognised as the run allocator. A default that someone else installed stays in place.
  if (gpOpNewAllocator && DefaultStringAnswerer().GetAllocator() == gpOpNewAllocator)
    TALMStringSetDefaultAllocator(TALMRefcountPointer<AllocatorBase>());
  gpOpNewAllocator = nullptr;
}

namespace {

const uint32_t kListCapacity = 1024;
const uint32_t kListStep = 1024;

// A new empty list over the run allocator; an allocation that fails throws.
template <class T> DynamicArray<T>* NewList() {
  AccCheckEnsureAllocator();
  return new DynamicArray<T>(gpOpNewAllocator, kListCapacity, kListStep);
}

// Nulls the caller's pointer, so Release can run again over the same record without a double
// delete. A null list is fine, because deleting null does nothing.
template <class T> void DeleteList(DynamicArray<T>*& list) {
  delete list;
  list = nullptr;
}

template <class T> uint32_t SizeOf(const DynamicArray<T>* list) {
  return list ? list->GetCount() : 0;
}

} // namespace

AccCheckData::AccCheckData(PDPage page, const AccPageSwitches& on, PDWordFinder wordFinder)
    : pPage(page), pWordFinder(wordFinder), bHasValidStructure(on.bHasValidStructure) {
// The switches are copied before the lists are made, because AccPageKindOn reads them from this
// record to decide which lists to make.
#define ACC_SWITCH(Kind, Choice, Switch, ...) bCheck##Switch = on.bCheck##Switch;
  ACC_PAGE_KIND_LIST(ACC_SWITCH)
#undef ACC_SWITCH
  // A list that cannot be made is the host's out-of-memory error, after the lists already
  // made are given back.
  try {
#define ACC_MAKE(Kind, Type, Member, ...)                                                          \
  if (AccPageKindOn(*this, kAccPage##Kind)) Member = NewList<Type>();
    ACC_PAGE_LIST(ACC_MAKE)
#undef ACC_MAKE
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the lists made so far
    // are freed here. Those not reached are still null from their initialisers.
    Release();
    throw TALMMemoryException();
  }
}

AccCheckData::~AccCheckData() {
  Release();
}

void AccCheckData::Release() {
#define ACC_DELETE(Kind, Type, Member, ...) DeleteList(Member);
  ACC_PAGE_LIST(ACC_DELETE)
#undef ACC_DELETE
}

namespace {

enum Listed { kAccListedAlways, kAccListedFlagClear, kAccListedRunFlagClear };
// A page kind's fields in the page and run records, and its rules, in the kind list's order.
struct PageKindRow {
  uint16_t AccCheckData::*on;
  uint16_t AccCheckData::*flag;
  uint32_t AccCheckResults::*total;
  uint16_t AccCheckResults::*docFlag;
  Listed listed;
  bool tree;
  // Set when the raised flag itself counts as a finding, on top of the lists.
  bool flagFinds;
};
// AccPageKind and this table expand the same list, so a kind's enum value is also its row number.
// A table in another order would pair kinds with the wrong fields.
const PageKindRow kPageKinds[] = {
#define ACC_ROW(Kind, Choice, Switch, Flag, Tot, Tree, Listed, FlagFinds, ...)                     \
  {&AccCheckData::bCheck##Switch,                                                                  \
   &AccCheckData::b##Flag,                                                                         \
   &AccCheckResults::i##Tot##Total,                                                                \
   &AccCheckResults::bDoc##Flag,                                                                   \
   kAccListed##Listed,                                                                             \
   Tree != 0,                                                                                      \
   FlagFinds != 0},
    ACC_PAGE_KIND_LIST(ACC_ROW)
#undef ACC_ROW
};

// The kind's row; null for a value outside the list.
const PageKindRow* Row(AccPageKind kind) {
  return kind >= 0 && kind < kAccPageKindCount ? &kPageKinds[kind] : nullptr;
}

// A structure kind's list in the structure record and its total in the run record.
struct StructKindRow {
  DynamicArray<KelObj>* AccStructCheckData::*list;
  uint32_t AccCheckResults::*total;
};
const StructKindRow kStructKinds[] = {
#define ACC_ROW(Member, ...) {&AccStructCheckData::p##Member, &AccCheckResults::i##Member##Total},
    ACC_STRUCT_KIND_LIST(ACC_ROW)
#undef ACC_ROW
};

const StructKindRow* Row(AccStructKind kind) {
  return kind >= 0 && kind < kAccStructKindCount ? &kStructKinds[kind] : nullptr;
}

} // namespace

bool AccPageKindOn(const AccCheckData& d, AccPageKind kind) {
  const PageKindRow* k = Row(kind);
  return k && d.*k->on != 0;
}

bool AccPageKindFlag(const AccCheckData& d, AccPageKind kind) {
  const PageKindRow* k = Row(kind);
  return k && d.*k->flag != 0;
}

uint32_t AccPageKindCount(const AccCheckData& d, AccPageKind kind) {
  // The sizes of the lists that name this kind are added: 3 and 2 items give 5. Where the flag is
  // itself a finding, a set flag adds 1. Flags start at 1 and the switch is not looked at here, so
  // callers test the switch as well, or a kind that is off could count 1.
  uint32_t n = 0;
#define ACC_COUNT(Kind, Type, Member, ...)                                                         \
  if (kind == kAccPage##Kind) n += SizeOf(d.Member);
  ACC_PAGE_LIST(ACC_COUNT)
#undef ACC_COUNT
  const PageKindRow* k = Row(kind);
  if (k && k->flagFinds && d.*k->flag) n += 1;
  return n;
}

AccStructCheckData::AccStructCheckData(PDDoc doc, int32_t fromPage, int32_t toPage,
                                       uint16_t altText, uint16_t validStruct)
    : pDoc(doc), iFromPage(fromPage), iToPage(toPage), bCheckAltText(altText),
      bCheckValidStruct(validStruct) {
  try {
#define ACC_MAKE(Member, Switch, ...)                                                              \
  if (bCheck##Switch) p##Member = NewList<KelObj>();
    ACC_STRUCT_KIND_LIST(ACC_MAKE)
#undef ACC_MAKE
  } catch (...) {
    Release();
    throw TALMMemoryException();
  }
}

AccStructCheckData::~AccStructCheckData() {
  Release();
}

void AccStructCheckData::Release() {
#define ACC_DELETE(Member, ...) DeleteList(p##Member);
  ACC_STRUCT_KIND_LIST(ACC_DELETE)
#undef ACC_DELETE
}

const DynamicArray<KelObj>* AccStructKindList(const AccStructCheckData& d, AccStructKind kind) {
  const StructKindRow* k = Row(kind);
  return k ? d.*k->list : nullptr;
}

uint32_t AccPageKindTotal(const AccCheckResults& r, AccPageKind kind) {
  const PageKindRow* k = Row(kind);
  return k ? r.*k->total : 0;
}

bool AccPageKindDocFlag(const AccCheckResults& r, AccPageKind kind) {
  const PageKindRow* k = Row(kind);
  return k && r.*k->docFlag != 0;
}

uint32_t AccStructKindTotal(const AccCheckResults& r, AccStructKind kind) {
  const StructKindRow* k = Row(kind);
  return k ? r.*k->total : 0;
}

bool AccPageKindListed(const AccCheckResults& r, const AccCheckData& d, AccPageKind kind,
                       bool tagged) {
  // This test also rejects a kind outside the list, which is what makes the direct indexing of
  // kPageKinds below valid.
  if (!AccPageKindOn(d, kind) || !AccPageKindCount(d, kind)) return false;
  if (kPageKinds[kind].tree && !tagged) return false;
  switch (kPageKinds[kind].listed) {
  case kAccListedFlagClear:
    return !AccPageKindFlag(d, kind);
  // Depends on the pages folded so far: the run flag turns 0 at the first page that did not fail
  // throughout, and findings are shown singly from then on.
  case kAccListedRunFlagClear:
    return !AccPageKindDocFlag(r, kind);
  default:
    return true;
  }
}

bool AccPageKindPageWide(const AccCheckData& d, AccPageKind kind) {
  return AccPageKindOn(d, kind) && AccPageKindFlag(d, kind) && AccPageKindCount(d, kind);
}

void AccCheckAddPageTotals(AccCheckResults& r, const AccCheckData& d) {
// Adds to what is there, so a page must be passed once: pages with 3 and 2 findings of a kind
// bring its total to 5.
#define ACC_ADD(Kind, Choice, Switch, Flag, Tot, ...)                                              \
  if (d.bCheck##Switch) r.i##Tot##Total += AccPageKindCount(d, kAccPage##Kind);
  ACC_PAGE_KIND_LIST(ACC_ADD)
#undef ACC_ADD
}

// The run flags start at 1 and can only be cleared here. A page whose check was off or found
// nothing clears its flag too, and a later page cannot set it again: page flags 1, 0, 1 leave 0.
void AccCheckFoldPageFlags(AccCheckResults& r, const AccCheckData& d) {
  // An every-page flag stays set while every page's every item failed.
#define ACC_KEEP(Kind, Choice, Switch, Flag, ...)                                                  \
  if (!(d.b##Flag && d.bCheck##Switch && AccPageKindCount(d, kAccPage##Kind))) r.bDoc##Flag = 0;
  ACC_PAGE_KIND_LIST(ACC_KEEP)
#undef ACC_KEEP
}

// Totals are assigned and faults are ORed in, so passing the same record twice changes nothing.
// bHasProblems is raised here by a tree fault, not by the totals.
void AccCheckSetStructTotals(AccCheckResults& r, const AccStructCheckData& s) {
#define ACC_SET(Member, ...) r.i##Member##Total = SizeOf(s.p##Member);
  ACC_STRUCT_KIND_LIST(ACC_SET)
#undef ACC_SET
#define ACC_FAULT(Fault, ...)                                                                      \
  r.bStruct##Fault |= s.b##Fault;                                                                  \
  if (s.b##Fault) r.bHasProblems = 1;
  ACC_TREE_FAULT_LIST(ACC_FAULT)
#undef ACC_FAULT
}

DynamicArray<KelObj>* AccCheckNewAnnotList() {
  return NewList<KelObj>();
}

void AccCheckDeleteAnnotList(DynamicArray<KelObj>*& list) {
  DeleteList(list);
}
