/*
 * Keeps the page views and selections of viewer documents in maps keyed by document serial, with
 * no screen behind them. Page view calls go from the handle to its record, which also proves that
 * the document is still open. Drawing calls are added to a log, and the highlight is worked out
 * later by replaying that log. Selection changes go through the registered servers' procedures,
 * which may call back in here, so state is updated before a procedure runs and looked up again
 * after it.
 */
#include "pageviews.h"

#include "host/core/atoms.h"
#include "host/core/error.h"
#include "host/core/fixed.h"
#include "host/core/frames.h"
#include "host/core/host.h"
#include "host/core/thunk.h"
#include "host/kel/document.h"
#include "host/pdmodel/pages.h"
#include "hostapi/ludoview.h"

#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <map>
#include <memory>

// The opaque handle the library holds. It carries just the serial, which leads back to the record
// that owns it.
struct _t_LVPageView {
  uint32_t serial; // the document's
};

namespace host {
namespace view {
namespace {

// What one page view remembers. `page` is where the view was sent; `shown` and `shownIndex`
// describe the page last acquired, and can lag behind until the page is asked for again.
struct PageViewRec {
  std::unique_ptr<_t_LVPageView> handle;
  int32_t page = 0;
  int32_t mode = 1;
  int32_t drawValue = -1;
  PDPage shown = nullptr; // the reference the page view holds on its page
  int32_t shownIndex = -1;
  std::vector<DrawCall> draws;
};

struct Selection {
  LSAtom type = LSAtomNull;
  void* data = nullptr;
};

// `servers` and `serverTypes` run in parallel: entry i of one belongs to entry i of the other, so
// both must grow together. A document without an entry in `selections` has an empty selection,
// while an entry with null data still counts as one.
struct State {
  std::map<uint32_t, PageViewRec> views;
  std::vector<LVSelectionServerRec> servers;
  std::vector<LSAtom> serverTypes;
  std::map<uint32_t, Selection> selections;
};
State& S() {
  static State s;
  return s;
}

// Accepts a handle when the record under its serial owns that very pointer and the document is
// still open. The reference returned points into the map and ends when the view is closed.
PageViewRec& pv(LVPageView v) {
  if (v) {
    auto it = S().views.find(v->serial);
    if (it != S().views.end() && it->second.handle.get() == v) {
      if (!kel::findDocument(v->serial))
        throw HostError(LSErrBadHandle, "the page view of a closed document");
      return it->second;
    }
  }
  throw HostError(LSErrBadHandle, "a page view that does not exist");
}

kel::Document& docOf(LVPageView v) {
  // This raises for a closed document, which is why the lookup below can be dereferenced without a
  // test.
  pv(v);
  return *kel::findDocument(v->serial);
}

int32_t pageCount(kel::Document& d) {
  return kel::guardQpdf(d, [&] { return static_cast<int32_t>(d.qpdf->getAllPages().size()); });
}

// The crop box of page `index`, in 16.16 points; a page without one counts as US Letter.
LSFixedRect cropBox(kel::Document& d, int32_t index) {
  return kel::guardQpdf(d, [&] {
    // Left 0, top 792, right 612, bottom 0. The shifts turn whole points into 16.16. A page index
    // out of range gets this box as well.
    LSFixedRect r{0, 792 << 16, 612 << 16, 0};
    const std::vector<QPDFObjectHandle>& pages = d.qpdf->getAllPages();
    if (index < 0 || static_cast<std::size_t>(index) >= pages.size()) return r;
    QPDFObjectHandle b =
        QPDFPageObjectHelper(pages[static_cast<std::size_t>(index)]).getCropBox(false, false);
    if (!b.isRectangle()) return r;
    // The corners of a PDF rectangle may come in either order, so [612 792 0 0] has to give left
    // 0, right 612, bottom 0 and top 792.
    QPDFObjectHandle::Rectangle q = b.getArrayAsRectangle();
    r.left = fixedFromDouble(std::min(q.llx, q.urx));
    r.right = fixedFromDouble(std::max(q.llx, q.urx));
    r.bottom = fixedFromDouble(std::min(q.lly, q.ury));
    r.top = fixedFromDouble(std::max(q.lly, q.ury));
    return r;
  });
}

// Gives back the page reference if one is held. The fields are cleared first, so a failing release
// cannot leave the record pointing at a page it no longer holds, and the failure does not stop the
// caller's own work.
void releaseShown(PageViewRec& r) {
  if (!r.shown) return;
  PDPage p = r.shown;
  r.shown = nullptr;
  r.shownIndex = -1;
  try {
    pdmodel::releasePage(p);
  } catch (const HostError&) {
  }
}

// The pointer leads into a vector that a new registration can move, so it must not be kept across
// a call into a library.
const LVSelectionServerRec* serverOf(LSAtom type) {
  State& s = S();
  for (std::size_t i = 0; i < s.servers.size(); ++i)
    if (s.serverTypes[i] == type) return &s.servers[i];
  return nullptr;
}

// The server's losingSelection, guarded; a raise comes back out when `rethrow`.
void tellLosing(LVDoc doc, const Selection& sel, LSBool highlight, bool rethrow) {
  const LVSelectionServerRec* server = serverOf(sel.type);
  if (!server || !server->losingSelection) return;
  // Copied out because the procedure may register a server and so move the record it came from.
  LVSelLosingProc proc = server->losingSelection;
  void* data = sel.data;
  try {
    guarded([&] { proc(doc, data, highlight); });
  } catch (const HostError&) {
    if (rethrow) throw;
  }
}

int32_t deviceOf(LSFixed v) {
  return LSFixedRoundToInt(v);
}

// ---- LudoView ----

LVPageView lvDocGetPageView(LVDoc doc) {
  kel::Document& d = kel::documentOf(doc);
  // The first request creates the record and its handle; later ones get the same handle until the
  // view is closed.
  PageViewRec& r = S().views[d.serial];
  if (!r.handle) r.handle = std::make_unique<_t_LVPageView>(_t_LVPageView{d.serial});
  return r.handle.get();
}

LVDoc lvPageViewGetLVDoc(LVPageView v) {
  return kel::lvDocOf(docOf(v));
}

PDPage lvPageViewGetPage(LVPageView v) {
  kel::Document& d = docOf(v);
  PageViewRec& r = pv(v);
  // Repeated calls for the same page return the reference already held and take no new one. After
  // a move the old page is released here, not when the move was made.
  if (r.shown && r.shownIndex == r.page) return r.shown;
  releaseShown(r);
  // The return type is spelled out so that the lambda gives back a reference; a deduced type would
  // copy the whole vector.
  const std::vector<QPDFObjectHandle>& pages = kel::guardQpdf(
      d, [&]() -> const std::vector<QPDFObjectHandle>& { return d.qpdf->getAllPages(); });
  // The document may have lost pages since the last move, so the stored index is checked again and
  // null is the answer when it no longer fits.
  if (r.page < 0 || static_cast<std::size_t>(r.page) >= pages.size()) return nullptr;
  r.shown = pdmodel::acquirePage(d.serial, pages[static_cast<std::size_t>(r.page)].getObjGen());
  r.shownIndex = r.page;
  return r.shown;
}

int32_t lvPageViewGetMode(LVPageView v) {
  return pv(v).mode;
}
int32_t lvPageViewGetPageNum(LVPageView v) {
  return pv(v).page;
}

// Page indexes start at 0, so a document of 10 pages accepts 0 to 9. A refused index leaves the
// view where it was.
void lvPageViewGoTo(LVPageView v, int32_t page) {
  kel::Document& d = docOf(v);
  int32_t n = pageCount(d);
  if (page < 0 || page >= n)
    throw HostError(LSErrBadParameter, d.label() + ": page index " + std::to_string(page) +
                                           " is out of range (the document has " +
                                           std::to_string(n) + " pages)");
  pv(v).page = page;
}

LSBool lvPageViewIsPageShown(LVPageView v, int32_t page) {
  return pv(v).page == page ? 1 : 0;
}

// Stores the value and answers the one before it, which lets a caller put the old one back. The
// first call on a new view answers -1.
int32_t lvPageViewSetDrawPage(LVPageView v, int32_t value) {
  PageViewRec& r = pv(v);
  int32_t old = r.drawValue;
  r.drawValue = value;
  return old;
}

void record(LVPageView v, const char* what, const LVRect* rect) {
  if (!rect) throw HostError(LSErrBadParameter, "no rectangle");
  PageViewRec& r = pv(v);
  DrawCall c;
  c.what = what;
  // The page is stored with the call, so a later move does not change which page the drawing
  // belongs to.
  c.page = r.page;
  c.rect = *rect;
  r.draws.push_back(c);
}
void lvPageViewScrollToRect(LVPageView v, const LVRect* rect, LSBool, LSBool, int32_t) {
  record(v, "scroll", rect);
}
void lvPageViewEraseRect(LVPageView v, const LVRect* rect) {
  record(v, "erase", rect);
}
void lvPageViewDrawRect(LVPageView v, const LVRect* rect, LSBool) {
  record(v, "draw", rect);
}

// The page is shown at 1 device unit a point, its crop box's top left corner at the origin.
void lvPageViewRectToDevice(LVPageView v, const LSFixedRect* rect, LVRect* out) {
  if (!rect || !out) throw HostError(LSErrBadParameter, "no rectangle");
  kel::Document& d = docOf(v);
  LSFixedRect box = cropBox(d, pv(v).page);
  // Page coordinates grow upwards and device ones downwards, so vertical edges are measured from
  // the top of the crop box. With box left 0 and top 792, left 72, right 144, top 720 and bottom
  // 700 become left 72, right 144, top 72 and bottom 92. Each edge is rounded before the
  // subtraction, and highlightOf rounds the box the same way to undo it.
  int32_t x0 = deviceOf(rect->left) - deviceOf(box.left);
  int32_t x1 = deviceOf(rect->right) - deviceOf(box.left);
  int32_t y0 = deviceOf(box.top) - deviceOf(rect->top);
  int32_t y1 = deviceOf(box.top) - deviceOf(rect->bottom);
  out->left = std::min(x0, x1);
  out->right = std::max(x0, x1);
  out->top = std::min(y0, y1);
  out->bottom = std::max(y0, y1);
}

void lvPageViewPointToInfo(LVPageView v, const LSFixedPoint* point, LSFixedPoint* out) {
  if (!point || !out) throw HostError(LSErrBadParameter, "no point");
  kel::Document& d = docOf(v);
  LSFixedRect box = cropBox(d, pv(v).page);
  LSFixedPoint p = *point;
  // Also measured from the crop box's top left corner, but kept in 16.16 without rounding. With
  // box left 36 and top 756, the point (100, 700) becomes (64, 56).
  out->h = p.h - box.left;
  out->v = box.top - p.v;
}

void lvRegisterSelectionServer(const LVSelectionServerRec* rec) {
  if (!rec || rec->size != sizeof(LVSelectionServerRec) || !rec->getType)
    throw HostError(LSErrBadParameter, "a selection server record of the wrong size");
  LVSelGetTypeProc getType = rec->getType;
  // The type is asked for before the lists are touched, so a raise here registers nothing.
  LSAtom type = guarded([&] { return getType(); });
  State& s = S();
  for (std::size_t i = 0; i < s.servers.size(); ++i)
    if (s.serverTypes[i] == type) {
      // A type registered again replaces its record in place, which keeps the two lists aligned
      // and selections of that type valid.
      s.servers[i] = *rec;
      return;
    }
  s.servers.push_back(*rec);
  s.serverTypes.push_back(type);
}

// Replaces the document's selection. An unregistered type is refused before the old selection is
// touched. The old entry is removed before its server is told, and the new one is stored before
// its server is told, so both servers see the current state if they ask.
void lvDocSetSelection(LVDoc doc, LSAtom type, void* data, LSBool highlight) {
  kel::Document& d = kel::documentOf(doc);
  const LVSelectionServerRec* server = serverOf(type);
  if (!server) throw HostError(LSErrBadParameter, "a selection of a type no server registered");
  auto it = S().selections.find(d.serial);
  if (it != S().selections.end()) {
    Selection old = it->second;
    S().selections.erase(it);
    tellLosing(doc, old, highlight, false);
  }
  S().selections[d.serial] = Selection{type, data};
  // Looked up again, because the losing server's procedure may have registered another server and
  // moved the records.
  server = serverOf(type);
  if (server && server->gettingSelection) {
    LVSelGettingProc proc = server->gettingSelection;
    // A raise from here reaches the caller with the new selection already in place.
    guarded([&] { proc(doc, data, highlight); });
  }
}

void lvDocClearSelection(LVDoc doc, LSBool highlight) {
  kel::Document& d = kel::documentOf(doc);
  auto it = S().selections.find(d.serial);
  if (it == S().selections.end()) return;
  Selection old = it->second;
  // Removed before the server hears of it, so the selection is gone even when the procedure
  // raises, and that raise is passed on to the caller.
  S().selections.erase(it);
  tellLosing(doc, old, highlight, true);
}

LSBool lvDocSelectionIsEmpty(LVDoc doc) {
  return S().selections.count(kel::documentOf(doc).serial) ? 0 : 1;
}

} // namespace

int32_t currentPage(LVDoc doc) {
  // Goes through the creating call, so a document that had no page view gets one at page 0.
  return pv(lvDocGetPageView(doc)).page;
}
void setPageMode(LVDoc doc, int32_t mode) {
  pv(lvDocGetPageView(doc)).mode = mode;
}
const std::vector<DrawCall>& drawCalls(LVDoc doc) {
  return pv(lvDocGetPageView(doc)).draws;
}

Highlight highlightOf(LVDoc doc) {
  Highlight h;
  LVPageView v = lvDocGetPageView(doc);
  const std::vector<DrawCall>& draws = pv(v).draws;
  // The log is replayed in order and each drawing replaces the one before. An erase counts when
  // its four edges equal the drawn ones: draw A, erase B leaves A, while draw A, draw B, erase B
  // leaves nothing.
  for (const DrawCall& c : draws) {
    if (c.what == "draw") {
      h.shown = true;
      h.page = c.page;
      h.device = c.rect;
    } else if (c.what == "erase" && h.shown && c.rect.left == h.device.left &&
               c.rect.top == h.device.top && c.rect.right == h.device.right &&
               c.rect.bottom == h.device.bottom) {
      h.shown = false;
    }
  }
  if (h.shown) {
    // The crop box is read for the page of the drawing, which need not be the page shown now. With
    // box left 0 and top 792, device top 72 and bottom 92 go back to 720 and 700.
    LSFixedRect box = cropBox(docOf(v), h.page);
    // Device units to whole points, held to the 16.16 range as the library holds the edges it
    // reads: past the largest edge the nearest end, never a wrapped value.
    h.rect.left = LSFixedFromInt(int64_t(deviceOf(box.left)) + h.device.left);
    h.rect.right = LSFixedFromInt(int64_t(deviceOf(box.left)) + h.device.right);
    h.rect.top = LSFixedFromInt(int64_t(deviceOf(box.top)) - h.device.top);
    h.rect.bottom = LSFixedFromInt(int64_t(deviceOf(box.top)) - h.device.bottom);
  }
  return h;
}

std::string selectionType(LVDoc doc) {
  auto it = S().selections.find(kel::documentOf(doc).serial);
  if (it == S().selections.end()) return "";
  const char* t = atomText(it->second.type);
  return t ? t : "";
}
void* selectionData(LVDoc doc) {
  // Null means either no selection or one whose data is null; selectionType tells the two apart
  // when the type has a text.
  auto it = S().selections.find(kel::documentOf(doc).serial);
  return it == S().selections.end() ? nullptr : it->second.data;
}

void dropSelection(LVDoc doc) {
  auto it = S().selections.find(kel::documentOf(doc).serial);
  if (it == S().selections.end()) return;
  Selection old = it->second;
  S().selections.erase(it);
  // Unlike a clear asked for by a library, a raise is swallowed here so that closing can go on.
  tellLosing(doc, old, 1, false);
}

void dropAllSelections() {
  while (!S().selections.empty()) {
    // Each round starts again from the first entry, since a server's procedure may add or remove
    // selections and make a kept iterator useless. An entry whose document is gone is dropped
    // without a call.
    auto it = S().selections.begin();
    uint32_t serial = it->first;
    Selection old = it->second;
    S().selections.erase(it);
    kel::Document* d = kel::findDocument(serial);
    if (d) tellLosing(kel::lvDocOf(*d), old, 1, false);
  }
}

void closePageView(LVDoc doc) {
  // The selection goes first, so its server can still use the page view while it is told.
  dropSelection(doc);
  uint32_t serial = kel::documentOf(doc).serial;
  auto it = S().views.find(serial);
  if (it == S().views.end()) return;
  // The record holds the page as a plain pointer, so erasing the record alone would not give the
  // reference back.
  releaseShown(it->second);
  S().views.erase(it);
}

void resetPageViews() {
  // Frees the handles as well, so page views handed out earlier end here. No server is called.
  S() = State{};
}

} // namespace view

void fillPageViewTables(HostTable& t) {
  // Servers registered before this call are forgotten, so registration has to follow it.
  view::resetPageViews();
  HOST_FILL(t, LudoView, DocGetPageView, view::lvDocGetPageView);
  HOST_FILL(t, LudoView, DocSetSelection, view::lvDocSetSelection);
  HOST_FILL(t, LudoView, DocClearSelection, view::lvDocClearSelection);
  HOST_FILL(t, LudoView, PageViewGetLVDoc, view::lvPageViewGetLVDoc);
  HOST_FILL(t, LudoView, PageViewGetPage, view::lvPageViewGetPage);
  HOST_FILL(t, LudoView, PageViewGetMode, view::lvPageViewGetMode);
  HOST_FILL(t, LudoView, PageViewGetPageNum, view::lvPageViewGetPageNum);
  HOST_FILL(t, LudoView, PageViewGoTo, view::lvPageViewGoTo);
  HOST_FILL(t, LudoView, PageViewIsPageShown, view::lvPageViewIsPageShown);
  HOST_FILL(t, LudoView, PageViewSetDrawPage, view::lvPageViewSetDrawPage);
  HOST_FILL(t, LudoView, DocSelectionIsEmpty, view::lvDocSelectionIsEmpty);
  HOST_FILL(t, LudoView, RegisterSelectionServer, view::lvRegisterSelectionServer);
  HOST_FILL(t, LudoView, PageViewScrollToRect, view::lvPageViewScrollToRect);
  HOST_FILL(t, LudoView, PageViewEraseRect, view::lvPageViewEraseRect);
  HOST_FILL(t, LudoView, PageViewDrawRect, view::lvPageViewDrawRect);
  HOST_FILL(t, LudoView, PageViewRectToDevice, view::lvPageViewRectToDevice);
  HOST_FILL(t, LudoView, PageViewPointToInfo, view::lvPageViewPointToInfo);
}

} // namespace host
