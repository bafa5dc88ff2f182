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

void AttachErrorAnnots(AccCheckResults* results, AccCheckData* data) {
  if (!Allowed(results)) return;
  PDPage pdPage = data->pPage;
  PDDoc doc = host([&] { return PDModel_PageGetDoc(pdPage); });
  int32_t page = host([&] { return PDModel_PageGetNumber(pdPage); });
  LSAtom kind = host([] { return Core_Atom("Page"); });
  RemoveOwn(pdPage, kind);
  LSFixedRect pageBox;
  host([&] { PDModel_PageGetBox(pdPage, &pageBox); });
  LSFixedPoint corner{pageBox.left, pageBox.top};

  const uint32_t lang = Count(data->pLangElements);
  const uint32_t alt = Count(data->pAltTextElements) + Count(data->pAltTextObjects);
  const uint32_t st = Count(data->pStructElements) + Count(data->pStructAnnots);
  const uint32_t map = Count(data->pCharMapQuads);
  const uint32_t fields = Count(data->pFieldAnnots);
  const uint16_t fLang = data->bCheckLang && data->bAllTextLacksLang && lang;
  const uint16_t fAlt = data->bCheckAltText && data->bNoImageHasAlt && alt;
  const uint16_t fStruct = data->bCheckStruct && data->bNothingInStruct && st;
  const uint16_t fMap = data->bCheckCharEnc && data->bNoTextMapped && map;
  const uint16_t fFields = data->bCheckFieldNames && data->bNoFieldHasDesc && fields;
  const uint16_t fTab = data->bCheckTabOrder && data->bTabOrderBad;
  const uint16_t tagged = results ? results->bHasValidStructure : 0;

  if (fLang || fAlt || fStruct || fMap || fFields || fTab) {
    uint32_t length = MakePageMsg(tagged, nullptr, 0, fLang, fAlt, fStruct, fMap, fFields, fTab);
    std::vector<char> text(length + 1, 0);
    MakePageMsg(tagged, text.data(), length + 1, fLang, fAlt, fStruct, fMap, fFields, fTab);
    char titleBytes[511] = {0};
    host([&] { mdGetString(IDS_ACCCHECK_GEN_DESC, titleBytes, sizeof titleBytes); });
    Msg title(host([&] { return MVStrNewImpl(titleBytes, 0); }));
    Msg contents(host([&] { return MVStrNewImpl(text.data(), 0); }));
    newTextNote(doc, page, &corner, 1, title.s, contents.s, kind);
  }

  if (data->bCheckLang && !data->bAllTextLacksLang && lang) {
    Msg title(IDS_ACCCHECK_LANG_ERROR), contents(IDS_ACCCHECK_LANG_DESC);
    for (uint32_t i = 0; i < lang; ++i) {
      PDEElement e = (*data->pLangElements)[i];
      LSFixedRect box;
      host([&] { PDFEditRead_ElementGetBBox(e, &box); });
      LSFixedQuad quad;
      LSFixedRectToQuad(&quad, &box);
      LSFixedPoint at{box.left, box.top};
      newHighlight(doc, page, &at, 1, &quad, title.s, contents.s, &kYellow, kind);
    }
  }
  if (data->bCheckAltText && alt) {
    Msg title(IDS_ACCCHECK_ALT_ERROR), contents(IDS_ACCCHECK_ALT_DESC);
    for (uint32_t i = 0; i < Count(data->pAltTextElements); ++i) {
      PDEElement e = (*data->pAltTextElements)[i];
      LSFixedRect box;
      host([&] { PDFEditRead_ElementGetBBox(e, &box); });
      newSquare(doc, page, &box, title.s, contents.s, &kRed, kind);
    }
    for (uint32_t i = 0; i < Count(data->pAltTextObjects); ++i)
      CreatePDSAnnot((*data->pAltTextObjects)[i], doc, contents.s, title.s, &kRed, kind);
  }
  if (data->bCheckStruct && tagged && !data->bNothingInStruct && st) {
    Msg title(IDS_ACCCHECK_STRUCT_ERROR), annotDesc(IDS_ACCCHECK_ANNOT_DESC),
        contents(IDS_ACCCHECK_STRUCT_DESC);
    for (uint32_t i = 0; i < Count(data->pStructAnnots); ++i) {
      LSFixedRect rect;
      if (AnnotRect((*data->pStructAnnots)[i], &rect))
        newSquare(doc, page, &rect, title.s, annotDesc.s, &kMagenta, kind);
    }
    for (uint32_t i = 0; i < Count(data->pStructElements); ++i) {
      PDEElement e = (*data->pStructElements)[i];
      LSFixedRect box;
      host([&] { PDFEditRead_ElementGetBBox(e, &box); });
      newSquare(doc, page, &box, title.s, contents.s, &kMagenta, kind);
    }
  }
  if (data->bCheckCharEnc && !data->bNoTextMapped && map) {
    Msg title(IDS_ACCCHECK_MAP_ERROR), contents(IDS_ACCCHECK_MAP_DESC);
    std::vector<LSFixedQuad> quads(data->pCharMapQuads->GetData(),
                                   data->pCharMapQuads->GetData() + map);
    const LSFixed dh = 2 * kOne, dv = 5 * kOne;
    for (LSFixedQuad& q : quads) {
      q.tl.h -= dh, q.tl.v += dv;
      q.tr.h += dh, q.tr.v += dv;
      q.bl.h -= dh, q.bl.v -= dv;
      q.br.h += dh, q.br.v -= dv;
    }
    LSFixedPoint at{pageBox.left + 50 * kOne, pageBox.top - 10 * kOne};
    newHighlight(doc, page, &at, static_cast<int32_t>(map), quads.data(), title.s, contents.s,
                 &kOrange, kind);
  }
  if (data->bCheckFieldNames && !data->bNoFieldHasDesc && fields) {
    Msg title(IDS_ACCCHECK_FIELDNAME_ERROR), contents(IDS_ACCCHECK_FIELDNAME_DESC);
    for (uint32_t i = 0; i < fields; ++i) {
      LSFixedRect rect;
      if (!AnnotRect((*data->pFieldAnnots)[i], &rect)) continue;
      LSFixedPoint at{rect.left, rect.top};
      newTextNote(doc, page, &at, 0, title.s, contents.s, kind);
    }
  }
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
  struct Row {
    DynamicArray<KelObj>* list;
    StrIDS title, contents;
  };
  const Row rows[] = {
      {sdata->pFigureNoAlt, IDS_ACCCHECK_ALT_ERROR, IDS_ACCCHECK_ALT_DESC},
      {sdata->pNestedAlt, IDS_ACCCHECK_NESTEDALT_ERROR, IDS_ACCCHECK_NESTEDALT_DESC},
      {sdata->pAltHidesAnnots, IDS_ACCCHECK_ANNOTHIDDEN_ERROR, IDS_ACCCHECK_ANNOTHIDDEN_DESC},
      {sdata->pMisplacedTR, IDS_ACCCHECK_TR_ERROR, IDS_ACCCHECK_TR_DESC},
      {sdata->pMisplacedTHTD, IDS_ACCCHECK_THTD_ERROR, IDS_ACCCHECK_THTD_DESC},
      {sdata->pMisplacedLI, IDS_ACCCHECK_LI_ERROR, IDS_ACCCHECK_LI_DESC},
      {sdata->pMisplacedLblLBody, IDS_ACCCHECK_LBL_ERROR, IDS_ACCCHECK_LBL_DESC},
  };
  for (const Row& row : rows) {
    if (!Has(row.list) || row.list->GetCount() == 0) continue;
    Msg title(row.title), contents(row.contents);
    for (uint32_t i = 0; i < row.list->GetCount(); ++i)
      CreatePDSAnnot((*row.list)[i], doc, contents.s, title.s, &kRed, kind);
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
