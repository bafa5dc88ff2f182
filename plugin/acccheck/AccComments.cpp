#include "AccComments.h"

#include "AccCheckDocTests.h"
#include "AccReportWriter.h"
#include "AccStructChecks.h"

#include "plugin/script/miAnnotUtils.h"
#include "plugin/shell/miHFT.h"
#include "plugin/talm/talmexception.h"
#include "plugin/talm/talmludoerrors.h"
#include "plugin/util/miColor.h"
#include "plugin/util/miMVStr.h"
#include "plugin/util/miZStrings.h"
#include "hostapi/fixed.h"

#include <cstdint>
#include <vector>

namespace {

const char kMarkerKey[] = "VettlersAccCheck";

template <class F> auto host(F&& f) -> decltype(f()) {
  return TALMGuardedHostCall(std::forward<F>(f));
}

// The rectangle of a finding's annotation; false for a bad one (no rectangle, or no dictionary
// at all), which gets no comment: the others still do. A lack of memory still passes.
bool AnnotRect(KelObj o, LSFixedRect* rect) {
  try {
    host([&] { PDModel_AnnotGetRect(PDModel_AnnotFromKelObj(o), rect); });
    return true;
  } catch (const TALMLudoException&) {
    return false;
  }
}

PDColorValue Rgb(LSFixed r, LSFixed g, LSFixed b) {
  PDColorValue c;
  LFPDColorValueSet(&c, PDColorSpaceRGB, r, g, b, 0);
  return c;
}

const LSFixed kOne = LSFixedOne;
const PDColorValue kMagenta = Rgb(kOne, 0, kOne);
const PDColorValue kRed = Rgb(kOne, 0, 0);
const PDColorValue kYellow = Rgb(kOne, kOne, 0);
const PDColorValue kOrange = Rgb(kOne, 0xAAAA, 0x5555);

// A page reference, released on every way out.
struct PageRef {
  PDPage page;
  PageRef(PDDoc doc, int32_t index)
      : page(host([&] { return PDModel_DocAcquirePage(doc, index); })) {}
  ~PageRef() {
    PDPage p = page;
    TALMHostCallNoThrow([&] { PDModel_PageRelease(p); });
  }
  PageRef(const PageRef&) = delete;
  PageRef& operator=(const PageRef&) = delete;
};

// An encoded string of a message, deleted with the scope.
struct Msg {
  MVStr s;
  explicit Msg(StrIDS id) : s(host([&] { return MVStrNewFromIDImpl(id); })) {}
  explicit Msg(MVStr made) : s(made) {}
  ~Msg() {
    MVStr m = s;
    TALMHostCallNoThrow([&] { MVStrDelete(m); });
  }
  Msg(const Msg&) = delete;
  Msg& operator=(const Msg&) = delete;
};

LSAtom MarkerKey() {
  return host([] { return Core_Atom(kMarkerKey); });
}

// Removes the checker's comments of the kind (the marker's value) from the page.
void RemoveOwn(PDPage page, LSAtom kind) {
  LSAtom key = MarkerKey();
  int32_t i = host([&] { return PDModel_PageGetNumAnnots(page); });
  while (--i >= 0) {
    int32_t n = host([&] { return PDModel_PageGetNumAnnots(page); });
    if (i >= n) continue; // the host took a pop-up with its parent
    bool own = host([&] {
      KelObj o = PDModel_AnnotGetKelObj(PDModel_PageGetAnnot(page, i));
      // A bad entry of the page's annotations (no dictionary) is no comment of the checker's.
      if (Kel_GetType(o) != KelDict || !Kel_DictKnown(o, key)) return false;
      KelObj v = Kel_DictGet(o, key);
      return Kel_GetType(v) == KelName && Kel_NameValue(v) == kind;
    });
    if (own) host([&] { PDModel_PageRemoveAnnot(page, i); });
  }
}

// Makes one comment from the map and marks what the engine added to the page (the comment
// and its pop-up). A comment the engine refuses is left out.
void Make(PDDoc doc, int32_t pageIndex, CAgg& map, LSAtom kind) {
  if (pageIndex < 0) return;
  int32_t pages = host([&] { return PDModel_DocGetNumPages(doc); });
  if (pageIndex >= pages) return;
  PageRef ref(doc, pageIndex);
  PDPage page = ref.page;
  int32_t before = host([&] { return PDModel_PageGetNumAnnots(page); });
  try {
    CreateAnnot(doc, map);
  } catch (const TALMExceptionBase&) {
    return;
  }
  int32_t after = host([&] { return PDModel_PageGetNumAnnots(page); });
  LSAtom key = MarkerKey();
  for (int32_t i = before; i < after; ++i) {
    host([&] {
      KelObj o = PDModel_AnnotGetKelObj(PDModel_PageGetAnnot(page, i));
      Kel_DictPut(o, key, Kel_NewName(Kel_GetDoc(o), 0, kind));
    });
  }
}

LSFixedRect PopupAt(LSFixed x, LSFixed y) {
  return LSFixedRect{x, y, x + 200 * kOne, y - 100 * kOne};
}

void newTextNote(PDDoc doc, int32_t page, const LSFixedPoint* point, uint16_t popupOpen,
                 MVStr title, MVStr contents, LSAtom kind) {
  CAgg map;
  PrepareAnnotCAgg(map, page, 0);
  SetCAggAnnotContents(map, contents, title);
  SetCAggAnnotColors(map, &kMagenta, nullptr);
  LSFixedRect popup = PopupAt(point->h, point->v);
  SetCAggAnnotPopup(map, &popup, popupOpen);
  SetCAggTextAnnot(map, point);
  Make(doc, page, map, kind);
}

void newHighlight(PDDoc doc, int32_t page, const LSFixedPoint* point, int32_t count,
                  const LSFixedQuad* quads, MVStr title, MVStr contents, const PDColorValue* colour,
                  LSAtom kind) {
  CAgg map;
  PrepareAnnotCAgg(map, page, 0);
  SetCAggAnnotContents(map, contents, title);
  SetCAggAnnotColors(map, colour, nullptr);
  LSFixedRect popup = PopupAt(point->h, point->v);
  SetCAggAnnotPopup(map, &popup, 0);
  SetCAggHighlightAnnot(map, quads, count);
  Make(doc, page, map, kind);
}

void newSquare(PDDoc doc, int32_t page, const LSFixedRect* rect, MVStr title, MVStr contents,
               const PDColorValue* colour, LSAtom kind) {
  CAgg map;
  PrepareAnnotCAgg(map, page, 0);
  SetCAggAnnotContents(map, contents, title);
  SetCAggAnnotColors(map, colour, nullptr);
  LSFixedRect popup = PopupAt(rect->left, rect->top);
  SetCAggAnnotPopup(map, &popup, 0);
  SetCAggSquareAnnot(map, rect);
  Make(doc, page, map, kind);
}

bool IsEmptyRect(const LSFixedRect& r) {
  return r.left >= r.right || r.bottom >= r.top;
}

// A square on a structure element's box; an element without content (no page, no box) gets
// none, as a comment needs a page.
void CreatePDSAnnot(KelObj element, PDDoc doc, MVStr contents, MVStr title,
                    const PDColorValue* colour, LSAtom kind) {
  int32_t page = -1;
  LSFixedRect box = host([&] { return PDSElementGetBBox(element, &page); });
  if (page < 0 || IsEmptyRect(box)) return;
  newSquare(doc, page, &box, title, contents, colour, kind);
}

void LSFixedRectToQuad(LSFixedQuad* quad, const LSFixedRect* rect) {
  quad->tl = {rect->left, rect->top};
  quad->tr = {rect->right, rect->top};
  quad->bl = {rect->left, rect->bottom};
  quad->br = {rect->right, rect->bottom};
}

bool Has(const void* list) {
  return list != nullptr;
}
template <class T> uint32_t Count(const DynamicArray<T>* list) {
  return list ? list->GetCount() : 0;
}

bool Allowed(const AccCheckResults* results) {
  if (results && results->bCannotAnnotate) return false;
  return CanAnnotate() && gMVHFT;
}

} // namespace

void AccRemovePageComments(AccCheckResults* results, PDPage page) {
  if (!Allowed(results)) return;
  LSAtom kind = host([] { return Core_Atom("Page"); });
  RemoveOwn(page, kind);
}

void AccRemoveStructComments(AccCheckResults* results, PDDoc doc) {
  if (!Allowed(results)) return;
  LSAtom kind = host([] { return Core_Atom("Structure"); });
  int32_t pages = host([&] { return PDModel_DocGetNumPages(doc); });
  for (int32_t p = 0; p < pages; ++p) {
    PageRef ref(doc, p);
    RemoveOwn(ref.page, kind);
  }
}

bool AccIsOwnComment(KelObj annot) {
  return Kel_DictKnown(annot, Core_Atom(kMarkerKey)) != 0;
}

namespace {

enum Shape { kShapeSquareEach, kShapeHighlightEach, kShapeNoteEach, kShapeHighlightAll };

// Where a page's comments go and what they are made with.
struct PageComments {
  PDDoc doc;
  int32_t page;
  LSFixedRect pageBox;
  LSAtom kind;
};

LSFixedRect ElementBox(PDEElement e) {
  LSFixedRect box;
  host([&] { PDFEditRead_ElementGetBBox(e, &box); });
  return box;
}

// The comments of a list of content elements: a square on each one's box, or a highlight of it
// with its pop-up at the box's top left.
void Comment(const PageComments& at, const DynamicArray<PDEElement>* list, AccSource, Shape shape,
             const PDColorValue* colour, const Msg& title, const Msg& contents) {
  for (uint32_t i = 0; i < Count(list); ++i) {
    LSFixedRect box = ElementBox((*list)[i]);
    if (shape == kShapeHighlightEach) {
      LSFixedQuad quad;
      LSFixedRectToQuad(&quad, &box);
      LSFixedPoint corner{box.left, box.top};
      newHighlight(at.doc, at.page, &corner, 1, &quad, title.s, contents.s, colour, at.kind);
    } else {
      newSquare(at.doc, at.page, &box, title.s, contents.s, colour, at.kind);
    }
  }
}

// The comments of a list of structure elements (a square on each one's box and page), or of
// comments and fields (a square on each one's rectangle, or a closed note at its top left; a bad
// one gets none).
void Comment(const PageComments& at, const DynamicArray<KelObj>* list, AccSource source,
             Shape shape, const PDColorValue* colour, const Msg& title, const Msg& contents) {
  for (uint32_t i = 0; i < Count(list); ++i) {
    KelObj o = (*list)[i];
    if (source == kAccSourceStructElem) {
      CreatePDSAnnot(o, at.doc, contents.s, title.s, colour, at.kind);
      continue;
    }
    LSFixedRect rect;
    if (!AnnotRect(o, &rect)) continue;
    if (shape == kShapeNoteEach) {
      LSFixedPoint corner{rect.left, rect.top};
      newTextNote(at.doc, at.page, &corner, 0, title.s, contents.s, at.kind);
    } else {
      newSquare(at.doc, at.page, &rect, title.s, contents.s, colour, at.kind);
    }
  }
}

// One highlight of every quadrilateral of the list, each widened by 2 units across and 5 up
// and down; its pop-up near the page's top left.
void Comment(const PageComments& at, const DynamicArray<LSFixedQuad>* list, AccSource, Shape,
             const PDColorValue* colour, const Msg& title, const Msg& contents) {
  const uint32_t n = Count(list);
  if (!n) return;
  std::vector<LSFixedQuad> quads(list->GetData(), list->GetData() + n);
  const LSFixed dh = 2 * kOne, dv = 5 * kOne;
  for (LSFixedQuad& q : quads) {
    q.tl.h -= dh, q.tl.v += dv;
    q.tr.h += dh, q.tr.v += dv;
    q.bl.h -= dh, q.bl.v -= dv;
    q.br.h += dh, q.br.v -= dv;
  }
  LSFixedPoint corner{at.pageBox.left + 50 * kOne, at.pageBox.top - 10 * kOne};
  newHighlight(at.doc, at.page, &corner, static_cast<int32_t>(n), quads.data(), title.s, contents.s,
               colour, at.kind);
}

// A page list's comments, as its row says (AccCheckList.h).
struct ListComments {
  int order;
  AccPageKind kind;
};
const ListComments kListComments[] = {
#define ACC_ROW(Kind, Type, Member, Source, Line, NoPage, Order, ...) {Order, kAccPage##Kind},
    ACC_PAGE_LIST(ACC_ROW)
#undef ACC_ROW
};

void CommentList(const PageComments& at, const AccCheckData* data, AccPageList list) {
  switch (list) {
#define ACC_ROW(Kind, Type, Member, Source, Line, NoPage, Order, Shape, Colour, Title, Contents)   \
  case kAccList_##Member: {                                                                        \
    Msg title(Title), contents(Contents);                                                          \
    Comment(at, data->Member, kAccSource##Source, kShape##Shape, &k##Colour, title, contents);     \
    break;                                                                                         \
  }
    ACC_PAGE_LIST(ACC_ROW)
#undef ACC_ROW
  default:
    break;
  }
}

// The structure kinds' comments: titles and contents, NoText for a kind that has none.
struct StructComments {
  StrIDS title, contents;
};
const StructComments kStructComments[] = {
#define ACC_ROW(Member, Switch, Heading, Stem, Also, Hint, Line, NoPage, Title, Contents, After)   \
  {Title, Contents},
    ACC_STRUCT_KIND_LIST(ACC_ROW)
#undef ACC_ROW
};

} // namespace

void AttachErrorAnnots(AccCheckResults* results, AccCheckData* data) {
  if (!Allowed(results)) return;
  PDPage pdPage = data->pPage;
  PageComments at;
  at.doc = host([&] { return PDModel_PageGetDoc(pdPage); });
  at.page = host([&] { return PDModel_PageGetNumber(pdPage); });
  at.kind = host([] { return Core_Atom("Page"); });
  RemoveOwn(pdPage, at.kind);
  host([&] { PDModel_PageGetBox(pdPage, &at.pageBox); });
  LSFixedPoint corner{at.pageBox.left, at.pageBox.top};
  const uint16_t tagged = results ? results->bHasValidStructure : 0;

  // One note for the page when every item of some check failed.
  uint16_t flags[kAccPageKindCount] = {};
  bool pageWide = false;
  for (int k = 0; k < kAccPageKindCount; ++k) {
    flags[k] = AccPageKindPageWide(*data, static_cast<AccPageKind>(k)) ? 1 : 0;
    pageWide = pageWide || flags[k];
  }
  if (pageWide) {
    uint32_t length = AccMakePageMsg(tagged, nullptr, 0, flags);
    std::vector<char> text(length + 1, 0);
    AccMakePageMsg(tagged, text.data(), length + 1, flags);
    char titleBytes[511] = {0};
    host([&] { mdGetString(IDS_ACCCHECK_GEN_DESC, titleBytes, sizeof titleBytes); });
    Msg title(host([&] { return MVStrNewImpl(titleBytes, 0); }));
    Msg contents(host([&] { return MVStrNewImpl(text.data(), 0); }));
    newTextNote(at.doc, at.page, &corner, 1, title.s, contents.s, at.kind);
  }

  // Then each list's own comments, in their order.
  AccCheckResults none;
  const AccCheckResults& run = results ? *results : none;
  for (int order = 1; order <= kAccPageListCount; ++order)
    for (int l = 0; l < kAccPageListCount; ++l)
      if (kListComments[l].order == order &&
          AccPageKindListed(run, *data, kListComments[l].kind, tagged != 0))
        CommentList(at, data, static_cast<AccPageList>(l));
}

void AttachStructErrorAnnots(AccCheckResults* results, AccStructCheckData* sdata) {
  // The document's refusal holds for these comments too, although the run record is
  // otherwise not needed here.
  if (!Allowed(results)) return;
  PDDoc doc = sdata->pDoc;
  LSAtom kind = host([] { return Core_Atom("Structure"); });
  int32_t pages = host([&] { return PDModel_DocGetNumPages(doc); });
  for (int32_t p = 0; p < pages; ++p) {
    PageRef ref(doc, p);
    RemoveOwn(ref.page, kind);
  }
  for (int k = 0; k < kAccStructKindCount; ++k) {
    const DynamicArray<KelObj>* list = AccStructKindList(*sdata, static_cast<AccStructKind>(k));
    const StructComments& row = kStructComments[k];
    if (!Has(list) || list->GetCount() == 0 || row.title == NoText) continue;
    Msg title(row.title), contents(row.contents);
    for (uint32_t i = 0; i < list->GetCount(); ++i)
      CreatePDSAnnot((*list)[i], doc, contents.s, title.s, &kRed, kind);
  }
}

void UserRectToInfo(LVPageView view, LSFixedRect* rect) {
  LSFixedPoint corner{rect->left, rect->top};
  LSFixedPoint info{0, 0};
  LudoView_PageViewPointToInfo(view, &corner, &info);
  rect->left = info.h;
  rect->top = info.v;
  corner = LSFixedPoint{rect->right, rect->bottom};
  LudoView_PageViewPointToInfo(view, &corner, &info);
  rect->right = info.h;
  rect->bottom = info.v;
}
