#include "AccStructChecks.h"

#include "AccStructElem.h"

#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miFrame.h"
#include "plugin/talm/talmcaught.h"
#include "plugin/util/miPage.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace {

uint32_t gStructurePasses = 0;

// The cancel of the run whose pass this is, asked every kCancelEvery steps of the walk (an
// element checked or measured, a page's comments), as often as the host asks between pages.
constexpr uint32_t kCancelEvery = 256;
struct PassCancel {
  LVCancelProc proc = nullptr;
  void* client = nullptr;
  uint32_t steps = 0;
  bool cancelled = false;
};
PassCancel gCancel;

// One step of the walk: true once the run was cancelled, and the walk then goes no further.
bool Cancelled() {
  if (gCancel.cancelled) return true;
  if (!gCancel.proc || ++gCancel.steps % kCancelEvery != 0) return false;
  gCancel.cancelled = gCancel.proc(gCancel.client) != 0;
  return gCancel.cancelled;
}

// Plain library work inside a host frame: a failure comes back as a raise, made after the
// exception is gone so that no long jump leaves one behind.
template <class F> void LibraryStep(F&& f) {
  if (uint32_t code = TALMCodeOfCall(f)) Core_Raise(code);
}

void Append(DynamicArray<KelObj>* list, KelObj object) {
  if (list) LibraryStep([&] { list->Append(object); });
}

// An element by object number and generation; 0 for a direct one, which only its one
// container reaches.
uint64_t KeyOf(KelObj element) {
  if (!Kel_IsIndirect(element)) return 0;
  return (static_cast<uint64_t>(Kel_ObjNumber(element)) << 16) | Kel_ObjGeneration(element);
}

struct BoxEntry {
  bool done; // false while the element is being measured
  int32_t page;
  LSFixedRect box;
};

// What one walk keeps, so that an element reached again (shared, or in a loop of /K) is checked
// and measured once: the elements checked, and the boxes of the elements measured (an
// element's own box does not depend on where it is reached from).
struct StructWalk {
  std::unordered_set<uint64_t> checked;
  std::unordered_map<uint64_t, BoxEntry> boxes;
  // Elements met too deep to be checked there; one reached by a shorter way as well is
  // checked all the same.
  std::unordered_set<uint64_t> tooDeep;
  bool tooDeepDirect = false; // a direct element, which only its one container reaches
};

void KidsBox(KelObj element, LSFixedRect* box, int32_t* page, StructWalk* walk, int32_t depth,
             uint64_t key);

// The box and page of an element measured from nothing, once per element. An element being
// measured already (a loop) or lying too deep adds nothing.
void NestedBox(KelObj element, LSFixedRect* box, int32_t* page, StructWalk* walk, int32_t depth) {
  if (depth >= kAccStructMaxDepth || Cancelled()) return;
  uint64_t key = KeyOf(element);
  if (key) {
    auto it = walk->boxes.find(key);
    if (it != walk->boxes.end()) {
      if (it->second.done) {
        *box = it->second.box;
        *page = it->second.page;
      }
      return;
    }
    LibraryStep([&] { walk->boxes[key] = BoxEntry{false, -1, *box}; });
  }
  KidsBox(element, box, page, walk, depth, key);
  if (key) walk->boxes.find(key)->second = BoxEntry{true, *page, *box};
}

// The rectangle of the annotation of obj; empty when it has none.
void AnnotBox(KelObj obj, LSFixedRect* box) {
  MI_DURING
  PDModel_AnnotGetRect(PDModel_AnnotFromKelObj(obj), box);
  MI_HANDLER
  FixedRectSetEmpty(box);
  MI_END_HANDLER
}

// Adds the element's kids: the first kid with a page decides the page, and only kids on that
// page or without one count. A host error is raised again, the element's mark undone.
void KidsBox(KelObj element, LSFixedRect* box, int32_t* page, StructWalk* walk, int32_t depth,
             uint64_t key) {
  MI_DURING
  int32_t n = PDSRead_StructElementGetNumKids(element);
  for (int32_t i = 0; i < n; ++i) {
    KelObj kid, pageObj;
    int32_t mcid;
    PDEElement container = nullptr;
    LSAtom kind = PDSRead_StructElementGetKid(element, i, &kid, &mcid, &container, &pageObj);
    int32_t pg = Kel_GetType(pageObj) == KelNull ? -1 : PDModel_PageNumberOfKelObj(pageObj);
    if (*page == -1) *page = pg;
    if (pg != *page && pg != -1) continue;
    LSFixedRect kidBox;
    FixedRectSetEmpty(&kidBox);
    if (kind == StructElem_K) {
      int32_t sub = -1;
      NestedBox(kid, &kidBox, &sub, walk, depth + 1);
      if (*page == -1) *page = sub;
    } else if (kind == MC_K) {
      if (container) PDFEditRead_ElementGetBBox(container, &kidBox);
    } else if (kind == OBJR_K) {
      AnnotBox(kid, &kidBox);
    }
    if (!FixedRectEmpty(&kidBox)) FixedRectUnion(box, box, &kidBox);
  }
  MI_HANDLER
  if (key) walk->boxes.erase(key);
  MI_RERAISE();
  MI_END_HANDLER
}

// Measures in a frame of its own: answers the raised code, or 0. From nothing, the result is
// kept in the walk; otherwise the element's kids add to *box and *page.
LSErrorCode Measure(KelObj element, LSFixedRect* box, int32_t* page, StructWalk* walk,
                    bool fromNothing) {
  MI_DURING
  if (fromNothing) {
    NestedBox(element, box, page, walk, 0);
  } else {
    uint64_t key = KeyOf(element);
    if (key) LibraryStep([&] { walk->boxes[key] = BoxEntry{false, -1, *box}; });
    KidsBox(element, box, page, walk, 0, key);
    if (key) walk->boxes.erase(key);
  }
  MI_HANDLER
  return MI_ERRORCODE;
  MI_END_HANDLER
  return 0;
}

bool WholeDocument(PDDoc doc, int32_t fromPage, int32_t toPage) {
  return fromPage == 0 && toPage == PDModel_DocGetNumPages(doc) - 1;
}

// InPageRange with the walk's boxes; raises what measuring raised.
bool InRange(KelObj element, AccStructCheckData* data, StructWalk* walk) {
  if (WholeDocument(data->pDoc, data->iFromPage, data->iToPage)) return true;
  int32_t page = -1;
  LSFixedRect box;
  FixedRectSetEmpty(&box);
  if (LSErrorCode err = Measure(element, &box, &page, walk, true)) Core_Raise(err);
  return data->iFromPage <= page && page <= data->iToPage;
}

// The parent of e (PDSRead 8). A /P chain that loops or nests too deeply, which the host
// refuses, is recorded in the record and answers kBroken, so that the element and its kids
// are still checked; other host errors are raised again.
enum ParentAnswer { kNoParent, kParent, kBroken };
ParentAnswer ParentOf(KelObj e, KelObj* parent, AccStructCheckData* data) {
  volatile ParentAnswer answer = kNoParent;
  MI_DURING
  LSBool isRoot = 1;
  if (PDSRead_StructElementGetParent(e, parent, &isRoot) && !isRoot) answer = kParent;
  MI_HANDLER
  if (MI_ERRORCODE != LSErrStructTreeShape) MI_RERAISE();
  data->bParentsBroken = 1;
  answer = kBroken;
  MI_END_HANDLER
  return answer;
}

// An element's base type, asked of the host at most once by the checks of the element.
struct BaseType {
  KelObj element;
  LSAtom type;
  bool known;
  LSAtom Get() {
    if (!known) {
      type = GetBaseType(element);
      known = true;
    }
    return type;
  }
};

void CheckAltText(KelObj e, BaseType* type, int32_t n, AccStructCheckData* data, StructWalk* walk) {
  if (!HasValidAlt(e)) {
    if (type->Get() == Figure_K && InRange(e, data, walk)) Append(data->pFigureNoAlt, e);
    return;
  }
  bool content = false;
  for (int32_t i = 0; i < n && !content; ++i)
    content = PDSRead_StructElementGetKidKind(e, i, nullptr, nullptr, nullptr) == MC_K;
  if (!content) Append(data->pAltNoContent, e);
  // The host refuses a /P chain that loops; the bound keeps the walk finite all the same.
  KelObj at = e;
  for (int32_t steps = 0; steps < kAccStructMaxDepth; ++steps) {
    KelObj parent;
    if (ParentOf(at, &parent, data) != kParent) return;
    if (HasValidAlt(parent)) {
      if (InRange(e, data, walk)) Append(data->pNestedAlt, e);
      return;
    }
    at = parent;
  }
}

// Whether two handles are of one object: the host gives an object the same handle each time.
bool SameHandle(KelObj x, KelObj y) {
  return x.a == y.a && x.b == y.b;
}

// `from` is the element whose kid e was reached as, whose base type e's parent takes when it is
// that element.
void CheckNesting(KelObj e, BaseType* baseType, BaseType* from, AccStructCheckData* data,
                  StructWalk* walk) {
  KelObj parent;
  ParentAnswer answer = ParentOf(e, &parent, data);
  // An element whose parents the host refuses has no parent to be checked against.
  if (answer == kBroken) return;
  LSAtom parentType = LSAtomNull;
  if (answer == kParent)
    parentType = from && SameHandle(parent, from->element) ? from->Get() : GetBaseType(parent);
  LSAtom type = baseType->Get();
  DynamicArray<KelObj>* list = nullptr;
  if (type == TR_K) {
    if (parentType != Table_K && parentType != THead_K && parentType != TFoot_K &&
        parentType != TBody_K)
      list = data->pMisplacedTR;
  } else if (type == TH_K || type == TD_K) {
    if (parentType != TR_K) list = data->pMisplacedTHTD;
  } else if (type == LI_K) {
    if (parentType != L_K) list = data->pMisplacedLI;
  } else if (type == Lbl_K || type == LBody_K) {
    if (parentType != LI_K) list = data->pMisplacedLblLBody;
  }
  if (list && InRange(e, data, walk)) Append(list, e);
}

// CheckElement within a walk, e reached as a kid of `from` (null for none). A host error
// abandons the element and its subtree.
void CheckIn(KelObj e, LSAtom kidType, AccStructCheckData* data, StructWalk* walk, int32_t depth,
             BaseType* from) {
  // Counting the kids of marked content or an object reference would raise and abandon the
  // rest of the parent's kids: only elements are looked at.
  if (kidType != StructElem_K || Cancelled()) return;
  if (depth >= kAccStructMaxDepth) {
    uint64_t key = KeyOf(e);
    if (!key) walk->tooDeepDirect = true;
    if (key) LibraryStep([&] { walk->tooDeep.insert(key); });
    return;
  }
  MI_DURING
  uint64_t key = KeyOf(e);
  bool first = true;
  if (key) LibraryStep([&] { first = walk->checked.insert(key).second; });
  if (first) {
    int32_t n = PDSRead_StructElementGetNumKids(e);
    BaseType type = {e, LSAtomNull, false};
    if (data->bCheckAltText) CheckAltText(e, &type, n, data, walk);
    if (data->bCheckValidStruct) CheckNesting(e, &type, from, data, walk);
    for (int32_t i = 0; i < n; ++i) {
      KelObj kid;
      LSAtom kind = PDSRead_StructElementGetKid(e, i, &kid, nullptr, nullptr, nullptr);
      CheckIn(kid, kind, data, walk, depth + 1, &type);
    }
  }
  MI_HANDLER
  MI_END_HANDLER
}

// After a walk: whether an element it met too deep was never checked.
void NoteTooDeep(const StructWalk& walk, AccStructCheckData* data) {
  bool unchecked = walk.tooDeepDirect;
  for (uint64_t key : walk.tooDeep)
    unchecked = unchecked || !walk.checked.count(key);
  if (unchecked) data->bTreeTooDeep = 1;
}

void RunPass(AccStructCheckData* data, StructWalk* walk) {
  MI_DURING
  KelObj root;
  AccTreeState state = AccStructTreeRoot(data->pDoc, &root);
  if (state == kAccLoopingTree) data->bTreeLoops = 1;
  if (state != kAccNoTree) {
    int32_t n = PDSRead_StructTreeRootGetNumKids(root);
    for (int32_t i = 0; i < n; ++i) {
      KelObj kid;
      PDSRead_StructTreeRootGetKid(root, i, &kid);
      CheckIn(kid, StructElem_K, data, walk, 0, nullptr);
    }
    StructCheckAnnotations(data);
  }
  MI_HANDLER
  MI_END_HANDLER
}

void CheckAnnot(PDPage page, int32_t index, AccStructCheckData* data) {
  MI_DURING
  KelObj obj = PDModel_AnnotGetKelObj(PDModel_PageGetAnnot(page, index));
  KelObj owner = PDSRead_AnnotGetStructElement(obj);
  KelObj found;
  if (Kel_GetType(owner) != KelNull && AncestorHasAlt(owner, &found) && data->pAltHidesAnnots)
    AddToSet(data->pAltHidesAnnots, found);
  MI_HANDLER
  if (MI_ERRORCODE == LSErrStructTreeShape) data->bParentsBroken = 1;
  MI_END_HANDLER
}

} // namespace

AccTreeState AccStructTreeRoot(PDDoc doc, KelObj* root) {
  if (PDSRead_GetStructTreeRoot(doc, root)) return kAccValidTree;
  KelObj catalog = Kel_Catalog(PDModel_DocGetKelDoc(doc));
  KelObj found =
      Kel_GetType(catalog) == KelDict ? Kel_DictGet(catalog, Core_Atom("StructTreeRoot")) : *root;
  if (Kel_GetType(found) != KelDict) return kAccNoTree;
  *root = found;
  return kAccLoopingTree;
}

void AccCheckStructTree(AccCheckResults* results, PDDoc doc) {
  KelObj root;
  AccTreeState state = AccStructTreeRoot(doc, &root);
  results->bHasValidStructure = state != kAccNoTree ? 1 : 0;
  results->bStructTreeLoops = state == kAccLoopingTree ? 1 : 0;
  if (state != kAccValidTree) results->bHasProblems = 1;
}

void AccessibilityCheckValidStructure(AccStructCheckData* data) {
  ++gStructurePasses;
  StructWalk walk;
  RunPass(data, &walk);
  NoteTooDeep(walk, data);
}

uint32_t AccCheckStructurePasses() {
  return gStructurePasses;
}

void AccStructSetCancel(LVCancelProc proc, void* client) {
  gCancel = PassCancel{};
  gCancel.proc = proc;
  gCancel.client = client;
}

LSBool AccStructCancelled() {
  return gCancel.cancelled ? 1 : 0;
}

void CheckElement(KelObj element, LSAtom kidType, AccStructCheckData* data) {
  StructWalk walk;
  CheckIn(element, kidType, data, &walk, 0, nullptr);
  NoteTooDeep(walk, data);
}

void StructCheckAnnotations(AccStructCheckData* data) {
  CSmartPDPage page;
  for (int32_t p = data->iFromPage; p <= data->iToPage && !Cancelled(); ++p) {
    page = nullptr;
    page = PDModel_DocAcquirePage(data->pDoc, p);
    MI_DURING
    int32_t n = PDModel_PageGetNumAnnots(page);
    for (int32_t i = 0; i < n; ++i)
      CheckAnnot(page, i, data);
    MI_HANDLER
    MI_END_HANDLER
  }
}

LSBool InPageRange(KelObj element, PDDoc doc, int32_t fromPage, int32_t toPage) {
  if (WholeDocument(doc, fromPage, toPage)) return true;
  int32_t page = -1;
  LSFixedRect box;
  FixedRectSetEmpty(&box);
  LSErrorCode err;
  {
    StructWalk walk;
    err = Measure(element, &box, &page, &walk, true);
  }
  if (err) Core_Raise(err);
  return fromPage <= page && page <= toPage;
}

LSBool AncestorHasAlt(KelObj element, KelObj* found) {
  KelObj at = element;
  for (int32_t steps = 0; steps <= kAccStructMaxDepth; ++steps) {
    if (HasValidAlt(at)) {
      *found = at;
      return true;
    }
    KelObj parent;
    LSBool isRoot = 1;
    if (!PDSRead_StructElementGetParent(at, &parent, &isRoot) || isRoot) return false;
    at = parent;
  }
  return false;
}

void AddToSet(DynamicArray<KelObj>* set, KelObj object) {
  uint32_t number = Kel_ObjNumber(object);
  for (uint32_t i = 0; i < set->GetCount(); ++i)
    if (Kel_ObjNumber((*set)[i]) == number) return;
  Append(set, object);
}

LSFixedRect PDSElementGetBBox(KelObj element, int32_t* page) {
  LSFixedRect box;
  FixedRectSetEmpty(&box);
  *page = -1;
  int_PDSElementGetBBox(element, &box, page);
  return box;
}

void int_PDSElementGetBBox(KelObj element, LSFixedRect* box, int32_t* page) {
  LSErrorCode err;
  {
    StructWalk walk;
    err = Measure(element, box, page, &walk, false);
  }
  if (err) Core_Raise(err);
}

int32_t AccStructReportBBox(KelObj element, LSFixedRect* box) {
  volatile int32_t page = -1;
  *box = LSFixedRect{0, 0, 0, 0};
  MI_DURING
  int32_t at = -1;
  LSFixedRect r = PDSElementGetBBox(element, &at);
  if (!FixedRectEmpty(&r)) *box = r;
  page = at;
  MI_HANDLER
  *box = LSFixedRect{0, 0, 0, 0};
  page = -1;
  MI_END_HANDLER
  return page;
}

LSBool FixedRectEmpty(const LSFixedRect* r) {
  return r->left >= r->right || r->bottom >= r->top;
}

void FixedRectSetEmpty(LSFixedRect* r) {
  if (!r) return;
  r->left = 0x7FFFFFFF;
  r->top = INT32_MIN;
  r->right = INT32_MIN;
  r->bottom = 0x7FFFFFFF;
}

void FixedRectUnion(LSFixedRect* out, const LSFixedRect* a, const LSFixedRect* b) {
  LSFixedRect r;
  if (FixedRectEmpty(a))
    r = FixedRectEmpty(b) ? *a : *b;
  else if (FixedRectEmpty(b))
    r = *a;
  else
    r = {std::min(a->left, b->left), std::max(a->top, b->top), std::max(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  *out = r;
}
