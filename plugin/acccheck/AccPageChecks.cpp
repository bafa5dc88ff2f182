#include "AccPageChecks.h"
#include "AccComments.h"

#include "plugin/shell/PIMain.h"
#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// A field hierarchy deeper than this is taken as one without a description.
const int kMaxFieldDepth = 256;

bool IsNull(KelObj o) {
  return Kel_Equal(o, Kel_GetNull()) != 0;
}

bool InList(const int32_t* list, int32_t type) {
  for (; *list != kEndOfElementTypes; ++list)
    if (*list == type) return true;
  return false;
}

template <class T> void Append(DynamicArray<T>* list, const T& item) {
  AccRaiseLibraryErrors([&] { list->Append(item); });
}

// The string's length in bytes, -1 for an object that is not a string.
int32_t StringLength(KelObj o) {
  if (Kel_GetType(o) != KelString) return -1;
  int32_t n = 0;
  Kel_StringValue(o, &n);
  return n;
}

bool HasDict(PDEElement container, KelObj* dict) {
  return PDFEditRead_ContainerGetDict(container, dict, nullptr) != 0;
}

// The structure element owning the container's marked content into *owner; null for none
// or on a host error.
void OwnerOf(KelObj pageObject, PDEElement container, KelObj* owner) {
  *owner = Kel_GetNull();
  MI_DURING
  *owner = PDSRead_MarkedContentGetStructElement(pageObject, container);
  MI_HANDLER
  MI_END_HANDLER
}

// The walk's enclosing containers, nearest first: levels of kind 2 on the stack.
struct Containers {
  const ContentStack* stack;
  uint32_t at;
  explicit Containers(const ContentStack* s) : stack(s), at(ContentStackCount(s)) {}
  PDEElement Next() {
    while (at > 0) {
      const tagContentState* level = ContentStackLevel(stack, --at);
      if (level->element && level->kind == kContentContainer) return level->element;
    }
    return nullptr;
  }
};

// From the owning element upward: 1 when an element has a language, 0 when none has one.
// A host error (a parent chain the host finds looping) counts as none.
uint16_t OwnerChainHasLang(KelObj start) {
  volatile uint16_t found = 0;
  MI_DURING
  KelObj e = start;
  while (!IsNull(e)) {
    if (PDSRead_StructElementHasLang(e)) {
      found = 1;
      break;
    }
    KelObj parent = Kel_GetNull();
    LSBool isRoot = 1;
    PDSRead_StructElementGetParent(e, &parent, &isRoot);
    if (isRoot) break;
    e = parent;
  }
  MI_HANDLER
  MI_END_HANDLER
  return found;
}

// From the owning element upward: 1 has alternate text, 2 needs none (inside a Table or TR),
// 0 undecided; *figure takes the nearest Figure when it is still null. A host error counts
// as undecided.
int OwnerChainAlt(KelObj start, KelObj* figure) {
  volatile int answer = 0;
  MI_DURING
  KelObj e = start;
  while (!IsNull(e)) {
    if (HasValidAlt(e)) {
      answer = 1;
      break;
    }
    if (ChildrenDontNeedAlt(e)) {
      answer = 2;
      break;
    }
    if (IsNull(*figure) && GetBaseType(e) == Figure_K) *figure = e;
    KelObj parent = Kel_GetNull();
    LSBool isRoot = 1;
    PDSRead_StructElementGetParent(e, &parent, &isRoot);
    if (isRoot) break;
    e = parent;
  }
  MI_HANDLER
  MI_END_HANDLER
  return answer;
}

// What one enclosing container says of a check: decided (the element's answer is this
// container's), or not, and then the containers farther out decide.
struct Verdict {
  uint8_t decided;
  uint8_t value;  // 1: the element has it (a language, alternate text, a place in the tree)
  uint8_t needed; // when decided: 0 when the element needs none
  uint8_t figure; // alternate text, undecided: a Figure element was met on the way
};

const Verdict kUndecided = {0, 0, 1, 0};

Verdict Decided(uint8_t value, uint8_t needed) {
  return Verdict{1, value, needed, 0};
}

// What the owner chains of a walk found, by the structure element they start from: many
// containers of a page may have one owner. Kept in static storage, not on the stack (host
// calls made while they are used may raise); emptied when a page's walk starts.
struct ChainAnswer {
  int alt;           // OwnerChainAlt's answer, -1 when not asked yet
  uint8_t altFigure; // it met a Figure
  int lang;          // OwnerChainHasLang's answer, -1 when not asked yet
};
std::unordered_map<uint64_t, ChainAnswer> gOwnerChains;

ChainAnswer& OwnerChainOf(KelObj owner) {
  uint64_t key = (uint64_t(owner.a) << 32) | owner.b;
  return gOwnerChains.emplace(key, ChainAnswer{-1, 0, -1}).first->second;
}

// OwnerChainHasLang, asked once per owner when `remember`.
uint16_t OwnerLang(KelObj owner, bool remember) {
  if (!remember) return OwnerChainHasLang(owner);
  ChainAnswer& known = OwnerChainOf(owner);
  if (known.lang < 0) known.lang = OwnerChainHasLang(owner);
  return uint16_t(known.lang);
}

// OwnerChainAlt, asked once per owner when `remember`: *figure becomes non-null (the owner)
// when it is still null and the chain met a Figure.
int OwnerAlt(KelObj owner, KelObj* figure, bool remember) {
  if (!remember) return OwnerChainAlt(owner, figure);
  ChainAnswer& known = OwnerChainOf(owner);
  if (known.alt < 0) {
    KelObj met = Kel_GetNull();
    int alt = OwnerChainAlt(owner, &met);
    ChainAnswer& now = OwnerChainOf(owner);
    now.alt = alt;
    now.altFigure = IsNull(met) ? 0 : 1;
  }
  ChainAnswer& answer = OwnerChainOf(owner);
  if (answer.altFigure && IsNull(*figure)) *figure = owner;
  return answer.alt;
}

Verdict LangOfContainer(PDEElement c, KelObj pageObject, uint16_t hasValidStructure,
                        bool remember = false) {
  LSAtom tag = PDFEditRead_ContainerGetTag(c);
  if (tag == Artifact_K) return Decided(0, 0);
  KelObj dict = Kel_GetNull();
  if (tag == Span_K && HasDict(c, &dict) && Kel_GetType(Kel_DictGet(dict, Lang_K)) == KelString)
    return Decided(1, 1);
  if (hasValidStructure) {
    KelObj owner;
    OwnerOf(pageObject, c, &owner);
    if (OwnerLang(owner, remember)) return Decided(1, 1);
  }
  return kUndecided;
}

// *figure takes the nearest Figure met when it is still null.
Verdict AltOfContainer(PDEElement c, KelObj pageObject, uint16_t hasValidStructure, KelObj* figure,
                       bool remember = false) {
  if (PDFEditRead_ContainerGetTag(c) == Artifact_K) return Decided(0, 0);
  KelObj dict = Kel_GetNull();
  if (HasDict(c, &dict) && (StringLength(Kel_DictGet(dict, Alt_K)) > 0 ||
                            StringLength(Kel_DictGet(dict, ActualText_K)) > 0))
    return Decided(1, 1);
  if (hasValidStructure) {
    KelObj owner;
    OwnerOf(pageObject, c, &owner);
    int alt = OwnerAlt(owner, figure, remember);
    if (alt == 1) return Decided(1, 1);
    if (alt == 2) return Decided(0, 0);
  }
  Verdict v = kUndecided;
  v.figure = IsNull(*figure) ? 0 : 1;
  return v;
}

Verdict StructureOfContainer(PDEElement c) {
  if (PDEContainerHasMCID(c) || PDFEditRead_ContainerGetTag(c) == Artifact_K) return Decided(1, 1);
  return kUndecided;
}

// ---- what the containers around the walk's element decide, worked out once per container ----

// Every container on the walk's stack, by its place on the stack, with what its chain of
// containers (it and those around it) decides of each check once worked out. An element deep
// in nested containers is so decided at once; each container's own answers are asked of the
// host once. A place is taken by another container when the element differs (elements are
// distinct while the page's content is held).
enum ChainCheck : uint8_t { kLangCheck, kAltCheck, kStructureCheck, kChainChecks };

struct ChainLevel {
  PDEElement container;
  uint8_t known[kChainChecks];
  Verdict verdict[kChainChecks];
};

// Kept in static storage, not on the stack: host calls made while they are used may raise.
std::vector<ChainLevel> gChain;
std::vector<uint32_t> gPending;

// The page object of the page being walked, asked once per walk.
PDPage gPageOfWalk = nullptr;
KelObj gPageObject;

// The stack's nearest container below place `below`, or -1.
int64_t NearestContainer(const ContentStack* stack, int64_t below) {
  while (below > 0) {
    const tagContentState* level = ContentStackLevel(stack, uint32_t(--below));
    if (level->element && level->kind == kContentContainer) return below;
  }
  return -1;
}

ChainLevel& ChainAt(const ContentStack* stack, uint32_t place) {
  if (gChain.size() <= place) gChain.resize(size_t(place) + 1);
  ChainLevel& at = gChain[place];
  PDEElement c = ContentStackLevel(stack, place)->element;
  if (at.container != c) at = ChainLevel{c, {0, 0, 0}, {}};
  return at;
}

Verdict OwnVerdict(ChainCheck check, PDEElement c, KelObj pageObject, uint16_t hasValidStructure,
                   KelObj* figure) {
  switch (check) {
  case kLangCheck:
    return LangOfContainer(c, pageObject, hasValidStructure, true);
  case kAltCheck:
    return AltOfContainer(c, pageObject, hasValidStructure, figure, true);
  default:
    return StructureOfContainer(c);
  }
}

// What the containers around the walk's current element decide of a check. Asks the
// containers from the nearest outward, as far as the first that decides or one already worked
// out, and keeps the answer of each chain it passed.
Verdict ChainVerdict(ChainCheck check, const ContentStack* stack, KelObj pageObject,
                     uint16_t hasValidStructure) {
  gPending.clear();
  Verdict outer = kUndecided;
  for (int64_t place = NearestContainer(stack, ContentStackCount(stack)); place >= 0;
       place = NearestContainer(stack, place)) {
    ChainLevel& at = ChainAt(stack, uint32_t(place));
    if (at.known[check]) {
      outer = at.verdict[check];
      break;
    }
    KelObj figure = Kel_GetNull();
    at.verdict[check] = OwnVerdict(check, at.container, pageObject, hasValidStructure, &figure);
    gPending.push_back(uint32_t(place));
    if (at.verdict[check].decided) break;
  }
  // From the outermost asked inward: a container that decides keeps its own answer; one that
  // does not takes the answer from outside it.
  for (size_t i = gPending.size(); i-- > 0;) {
    ChainLevel& at = gChain[gPending[i]];
    Verdict& v = at.verdict[check];
    if (!v.decided) {
      uint8_t figure = v.figure | outer.figure;
      v = outer;
      v.figure = figure;
    }
    at.known[check] = 1;
    outer = v;
  }
  return outer;
}

// Whether the widget, or a field above it, has a /TU string. A /Parent chain that comes back
// to a field already seen, or that is absurdly deep, has none.
bool FieldHasDescription(KelObj widget) {
  KelObj seen[kMaxFieldDepth];
  int depth = 0;
  KelObj o = widget;
  for (;;) {
    if (Kel_GetType(o) != KelDict) return false;
    for (int i = 0; i < depth; ++i)
      if (Kel_Equal(seen[i], o)) return false;
    if (depth == kMaxFieldDepth) return false;
    seen[depth++] = o;
    if (Kel_GetType(Kel_DictGet(o, TU_K)) == KelString) return true;
    o = Kel_DictGet(o, Parent_K);
  }
}

uint64_t KeyOf(KelObj o) {
  return (uint64_t(o.a) << 32) | o.b;
}

// The annotations of the run's list, for finding one at once: the list it indexes and how many
// of its items it holds. Only CheckedOnAnEarlierPage adds to a run's list; a list it does not
// know (a new run) is indexed afresh. Kept in static storage, not on the stack (host calls
// made while they are used may raise).
std::unordered_set<uint64_t> gRunIndex;
const DynamicArray<KelObj>* gRunIndexed = nullptr;
uint32_t gRunIndexedCount = 0;

// Whether an earlier page of the run checked the annotation (several pages may list one); the
// first time, it is recorded.
bool CheckedOnAnEarlierPage(DynamicArray<KelObj>* run, KelObj annot) {
  if (!run) return false;
  bool known = false;
  AccRaiseLibraryErrors([&] {
    if (gRunIndexed != run || gRunIndexedCount != run->GetCount()) {
      gRunIndex.clear();
      for (uint32_t i = 0; i < run->GetCount(); ++i)
        gRunIndex.insert(KeyOf((*run)[i]));
      gRunIndexed = run;
      gRunIndexedCount = run->GetCount();
    }
    known = gRunIndex.count(KeyOf(annot)) != 0;
  });
  if (known) return true;
  Append(run, annot);
  AccRaiseLibraryErrors([&] {
    gRunIndex.insert(KeyOf(annot));
    ++gRunIndexedCount;
  });
  return false;
}

// The annotations the page lists before the one being checked: a page that lists an
// annotation twice has it checked once. Emptied for each page.
std::unordered_set<uint64_t> gListedBefore;

// Whether an earlier entry of the page's list is this annotation; it is one from now on.
bool ListedBefore(KelObj annot) {
  bool listed = false;
  AccRaiseLibraryErrors([&] { listed = !gListedBefore.insert(KeyOf(annot)).second; });
  return listed;
}

} // namespace

const int32_t ElementsNeedingLangSpec[] = {PDEText, kEndOfElementTypes};
const int32_t ElementsNeedingAltText[] = {PDEPath, PDEImage, PDEXObject, kEndOfElementTypes};
const int32_t ElementsNeedingStruct[] = {PDEText, PDEImage, kEndOfElementTypes};

bool AccessibilityCheckOnePage(AccCheckData* data) {
  volatile bool ok = false;
  volatile uint32_t code = 0;
  MI_DURING
  ok = CheckAnnotations(data) != 0;
  if (ok) ok = CheckCharMaps(data) != 0;
  if (ok) ok = CheckTabOrder(data) != 0;
  if (ok) ok = PDPageTraverseContent(data->pPage, &ContentCheck, data, gExtensionID) != 0;
  MI_HANDLER
  code = MI_ERRORCODE;
  MI_END_HANDLER
  if (code) {
    if (LSErrorLow(code) == LSErrLowNoModify) return false;
    Core_Raise(code);
  }
  return ok;
}

uint16_t CheckAnnotations(AccCheckData* data) {
  PDPage page = data->pPage;
  int32_t n = PDModel_PageGetNumAnnots(page);
  bool structure = data->bCheckStruct && data->bHasValidStructure;
  if (n <= 0 || !(structure || data->bCheckFieldNames)) return 1;
  gListedBefore.clear();
  for (int32_t i = 0; i < n; ++i) {
    PDAnnot annot = PDModel_PageGetAnnot(page, i);
    KelObj object = PDModel_AnnotGetKelObj(annot);
    // Set once the annotation is settled for the structure list, so that an error later in
    // its checks does not list it a second time.
    volatile bool structSettled = false;
    volatile bool failed = false;
    MI_DURING
    if (AccIsOwnComment(object)) {
      // A comment an earlier run attached for a finding is no finding itself.
      structSettled = true;
    } else if (ListedBefore(object)) {
      structSettled = true;
    } else if (Kel_IsIndirect(object) && CheckedOnAnEarlierPage(data->pRunAnnots, object)) {
      structSettled = true;
    } else {
      LSAtom subtype = PDModel_AnnotGetSubtype(annot);
      if (data->bCheckStruct && subtype != Popup_K) {
        if (!IsNull(PDSRead_AnnotGetStructElement(object)))
          data->bNothingInStruct = 0;
        else
          Append(data->pStructAnnots, object);
      }
      structSettled = true;
      if (data->bCheckFieldNames && subtype == Widget_K) {
        if (FieldHasDescription(object))
          data->bNoFieldHasDesc = 0;
        else
          Append(data->pFieldAnnots, object);
      }
    }
    MI_HANDLER
    failed = !structSettled;
    MI_END_HANDLER
    if (failed && data->pStructAnnots) Append(data->pStructAnnots, object);
  }
  return 1;
}

uint16_t CheckCharMaps(AccCheckData* data) {
  if (!data->bCheckCharEnc) return 1;
  if (!PDModel_PageGetDoc(data->pPage) || !data->pWordFinder) return 0;
  int32_t number = PDModel_PageGetNumber(data->pPage);
  LSCallback proc = Core_CallbackCreate(
      gExtensionID, reinterpret_cast<LSProc>(static_cast<PDWordProc>(&CheckPage)));
  uint32_t code = 0;
  MI_DURING
  PDModel_WordFinderEnumWords(data->pWordFinder, number, proc, data);
  MI_HANDLER
  code = MI_ERRORCODE;
  MI_END_HANDLER
  Core_CallbackDestroy(proc);
  if (code) Core_Raise(code);
  return 1;
}

LSBool CheckPage(PDWordFinder, PDWord word, int32_t, void* client) {
  auto* data = static_cast<AccCheckData*>(client);
  if (CoreTool_WordGetCharTypes(word) & PDWordUnmappedChar) {
    int16_t n = PDModel_WordGetNumQuads(word);
    for (int16_t i = 0; i < n; ++i) {
      LSFixedQuad quad{};
      PDModel_WordGetQuad(word, i, &quad);
      Append(data->pCharMapQuads, quad);
    }
  } else {
    data->bNoTextMapped = 0;
  }
  return 1;
}

uint16_t CheckTabOrder(AccCheckData* data) {
  if (!data->bCheckTabOrder || !data->bHasValidStructure ||
      PDModel_PageGetNumAnnots(data->pPage) <= 0) {
    data->bTabOrderBad = 0;
    return 1;
  }
  KelObj page = PDModel_PageGetKelObj(data->pPage);
  if (Kel_GetType(page) != KelDict) return 1;
  KelObj tabs = Kel_DictGet(page, Tabs_K);
  if (Kel_GetType(tabs) == KelName && Kel_NameValue(tabs) == S_K) data->bTabOrderBad = 0;
  return 1;
}

uint16_t ContentCheck(const tagContentState* current, const ContentStack* stack, void* client) {
  auto* data = static_cast<AccCheckData*>(client);
  // The page's own list, with nothing around it, is visited before each of its elements (the
  // first visit starts a walk): what was worked out for the elements before is not asked again.
  if (ContentStackCount(stack) == 0) {
    gChain.clear();
    if (current->index == 0) {
      gOwnerChains.clear();
      gPageOfWalk = nullptr;
    }
  }
  if (!current->element) return 1;
  PDEElement e = current->element;
  bool applied = false;
  if (gPageOfWalk != data->pPage) {
    gPageObject = PDModel_PageGetKelObj(data->pPage);
    gPageOfWalk = data->pPage;
  }
  KelObj pageObject = gPageObject;
  if (data->bCheckAltText && NeedsAltText(e)) {
    applied = true;
    Verdict v = ChainVerdict(kAltCheck, stack, pageObject, data->bHasValidStructure);
    if (v.decided && v.value) {
      data->bNoImageHasAlt = 0;
    } else {
      // Undecided, an image needs alternate text; anything else only inside a Figure.
      uint16_t needed = v.decided ? v.needed : PDFEditRead_ElementGetType(e) == 3 ? 1 : v.figure;
      if (!v.figure && needed) Append(data->pAltTextElements, e);
    }
  }
  if (data->bCheckLang && NeedsLangSpec(e)) {
    applied = true;
    Verdict v = ChainVerdict(kLangCheck, stack, pageObject, data->bHasValidStructure);
    if (v.value)
      data->bAllTextLacksLang = 0;
    else if (v.needed)
      Append(data->pLangElements, e);
  }
  if (data->bCheckStruct && NeedsStructure(e)) {
    applied = true;
    if (ChainVerdict(kStructureCheck, stack, pageObject, data->bHasValidStructure).value)
      data->bNothingInStruct = 0;
    else
      Append(data->pStructElements, e);
  }
  return applied ? 0 : 1;
}

uint16_t NeedsLangSpec(PDEElement element) {
  return InList(ElementsNeedingLangSpec, PDFEditRead_ElementGetType(element));
}

uint16_t NeedsAltText(PDEElement element) {
  return InList(ElementsNeedingAltText, PDFEditRead_ElementGetType(element));
}

uint16_t NeedsStructure(PDEElement element) {
  return InList(ElementsNeedingStruct, PDFEditRead_ElementGetType(element));
}

uint16_t CheckForLangSpec(const ContentStack* stack, KelObj pageObject, uint16_t hasValidStructure,
                          uint16_t* needed) {
  *needed = 1;
  Containers containers(stack);
  while (PDEElement c = containers.Next()) {
    Verdict v = LangOfContainer(c, pageObject, hasValidStructure);
    if (v.decided) {
      *needed = v.needed;
      return v.value;
    }
  }
  return 0;
}

uint16_t CheckForAltTag(const ContentStack* stack, KelObj pageObject, uint16_t hasValidStructure,
                        PDEElement element, KelObj* figure, uint16_t* needed) {
  *figure = Kel_GetNull();
  *needed = 1;
  Containers containers(stack);
  while (PDEElement c = containers.Next()) {
    Verdict v = AltOfContainer(c, pageObject, hasValidStructure, figure);
    if (v.decided) {
      *needed = v.needed;
      return v.value;
    }
  }
  if (PDFEditRead_ElementGetType(element) != PDEImage) *needed = IsNull(*figure) ? 0 : 1;
  return 0;
}

uint16_t CheckForStructure(const ContentStack* stack) {
  Containers containers(stack);
  while (PDEElement c = containers.Next())
    if (StructureOfContainer(c).decided) return 1;
  return 0;
}

uint16_t PDEContainerHasMCID(PDEElement container) {
  KelObj dict = Kel_GetNull();
  return HasDict(container, &dict) && Kel_GetType(Kel_DictGet(dict, MCID_K)) == KelInteger;
}

uint32_t PDDocGetAccSecurity(PDDoc doc) {
  uint32_t word = 0;
  if (PDModel_DocPermRequest(doc, PDPermAnnots, PDPermCreate, PDPermNoDetail) != PDPermGranted)
    word |= kAccSecurityNoComments;
  word |= PDModel_DocPermRequest(doc, PDPermDocument, PDPermAccessibility, PDPermNoDetail) !=
                  PDPermGranted
              ? kAccSecurityRefused
              : kAccSecurityGranted;
  return word;
}

LSBool CheckFont(PDFont, PDFontFlags*, void* client) {
  *static_cast<uint16_t*>(client) = 1;
  return 0;
}

bool PDDocHasFonts(PDDoc doc) {
  uint16_t found = 0;
  int32_t pages = PDModel_DocGetNumPages(doc);
  // A document without pages has no fonts to look for (and no last page to name).
  if (pages > 0) PDModel_DocEnumFonts(doc, 0, pages - 1, &CheckFont, &found, nullptr, nullptr);
  return found != 0;
}
