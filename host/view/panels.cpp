/*
 * Models panels and their views without a display: views are records in a vector, and panels tie a
 * document and a type to a container and the view a library made in it. Showing a panel calls the
 * library's create procedure; closing it calls destroy and then ends the view and its container,
 * running their death procedures. Two function tables, made when the panel tables are filled, let
 * libraries work on the views. Since library procedures may call back in and move the vectors,
 * records are fetched again after such calls.
 */
#include "panels.h"

#include "host/core/atoms.h"
#include "host/core/error.h"
#include "host/core/frames.h"
#include "host/core/host.h"
#include "host/core/thunk.h"
#include "host/files/paths.h"
#include "host/files/streams.h"
#include "host/kel/document.h"
#include "host/text/text.h"
#include "hostapi/ludoviewuserinterface.h"

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

// The opaque handle of a view: its position in both `views` and `handles`.
struct _t_LVView {
  std::size_t index;
};

namespace host {
namespace view {
namespace {

struct DeathProc {
  int32_t value;
  LVViewDeathProc proc;
  void* client;
};

// The state of one view. The visible and enabled flags are the view's own setting; whether it
// really shows or reacts also depends on its parents. `loaded` is a history in which the last
// entry is what an HTML view shows now.
struct ViewRec {
  bool html = false;
  bool alive = true;
  LVView parent = nullptr;
  bool setVisible = true, enabled = true, selected = false, focus = false;
  bool wantsHidden = false, wantsDisabled = false;
  int32_t scrollH = 0, scrollV = 0;
  int32_t amounts[4] = {0, 0, 0, 0};
  LVRect frame{0, 0, 400, 600};
  LVHTMLLinkProc link = nullptr;
  void* linkClient = nullptr;
  std::vector<std::string> loaded;
  std::vector<DeathProc> deaths;
};

struct PanelType {
  LSAtom type;
  LVPanelTypeRec rec;
  std::string title;
};

// The container is made by the host and the view by the library's create procedure.
struct Panel {
  uint32_t doc;
  LSAtom type;
  LVView container;
  LVView view; // may be null: the create procedure gave none
};

// `views` and `handles` grow together and do not shrink before a reset. A dead view keeps its
// slot, so indexes stay right and an old handle is recognised as dead.
struct State {
  std::vector<ViewRec> views;
  std::vector<std::unique_ptr<_t_LVView>> handles;
  std::vector<PanelType> types;
  std::vector<Panel> panels;
  int32_t made = 0;
  bool failNextHTML = false;
  std::map<uint32_t, int32_t> changed, shown;
};
State& S() {
  static State s;
  return s;
}

// Turns a handle into its record, raising for null, unknown and dead views. The reference is good
// until the next view is made, because that can move the vector.
ViewRec& rec(LVView v) {
  State& s = S();
  if (v && v->index < s.handles.size() && s.handles[v->index].get() == v) {
    ViewRec& r = s.views[v->index];
    if (!r.alive) throw HostError(LSErrBadHandle, "a view that died");
    return r;
  }
  throw HostError(LSErrBadHandle, "a view that does not exist");
}

LVView makeView(bool html, LVView parent) {
  State& s = S();
  ViewRec r;
  r.html = html;
  r.parent = parent;
  s.views.push_back(r);
  // The record is already in the vector, so size minus 1 is its index, and the handle lands at the
  // same index in its own vector.
  s.handles.push_back(std::make_unique<_t_LVView>(_t_LVView{s.views.size() - 1}));
  return s.handles.back().get();
}

ViewRec& htmlRec(LVView v) {
  ViewRec& r = rec(v);
  if (!r.html) throw HostError(LSErrBadParameter, "a view that is not an HTML view");
  return r;
}

// Runs the view's death procedures (each once, guarded) and ends it. A procedure may remove
// itself or others while the host walks them.
void endView(LVView v) {
  if (!viewAlive(v)) return;
  for (;;) {
    // Fetched anew in each round, since the procedure just run may have made views or changed the
    // list.
    ViewRec& r = S().views[v->index];
    if (r.deaths.empty()) break;
    DeathProc d = r.deaths.front();
    // Taken off the list before the call, so a procedure that ends the same view again does not
    // get run twice.
    r.deaths.erase(r.deaths.begin());
    try {
      guarded([&] { d.proc(d.value, v, d.client); });
    } catch (const HostError&) {
      // One owner's failure does not keep the others from hearing of the death.
    }
  }
  // The view counts as alive until its procedures have run, so they can still call the view's
  // functions.
  S().views[v->index].alive = false;
}

const PanelType* typeOf(LSAtom type) {
  for (auto& t : S().types)
    if (t.type == type) return &t;
  return nullptr;
}

Panel* panelOf(uint32_t doc, LSAtom type) {
  for (auto& p : S().panels)
    if (p.doc == doc && p.type == type) return &p;
  return nullptr;
}

// Takes down a panel that the caller has already removed from the list. The library's destroy
// procedure comes first, while the view is alive; the view ends next and its container last. A
// destroy that raises or has already ended the view does not stop the rest.
void destroyPanel(const Panel& p) {
  const PanelType* t = typeOf(p.type);
  if (t && t->rec.destroy && p.view) {
    LVPanelDestroyProc destroy = t->rec.destroy;
    LVView view = p.view;
    try {
      guarded([&] { destroy(view); });
    } catch (const HostError&) {
    }
  }
  if (p.view) endView(p.view);
  endView(p.container);
}

// ---- LudoViewUserInterface ----

void uiRegisterPanelType(LSAtom type, const LVPanelTypeRec* r, void*, LSText title, void*, void*) {
  if (!r || r->size != sizeof(LVPanelTypeRec) || !r->create)
    throw HostError(LSErrBadParameter, "a panel type record of the wrong size or without create");
  // One record per type keeps the lookup by type unambiguous.
  if (typeOf(type)) throw HostError(LSErrBadParameter, "a panel type registered twice");
  S().types.push_back(PanelType{type, *r, title ? text::toUtf8(title) : ""});
}

void uiShowPanel(LVDoc doc, LSAtom type) {
  kel::Document& d = kel::documentOf(doc);
  const PanelType* t = typeOf(type);
  if (!t) throw HostError(LSErrBadParameter, "a panel type that was never registered");
  Panel* p = panelOf(d.serial, type);
  // A document has at most one panel of a type, so showing it again just makes its container
  // visible and does not call create.
  if (p) {
    if (p->container) rec(p->container).setVisible = true;
    return;
  }
  LVView container = makeView(false, nullptr);
  // The procedure is copied out because create may register further types and move the record `t`
  // points to.
  LVPanelCreateProc create = t->rec.create;
  // Counted before create runs, so a create that raises or gives no view is included.
  ++S().made;
  LVView view = nullptr;
  try {
    // The panel is listed after create returns, so during the call the document does not have it
    // yet. On a raise the container is ended before the raise goes on.
    view = guarded([&] { return create(container, nullptr, doc); });
  } catch (...) {
    endView(container);
    throw;
  }
  if (!view) {
    // A panel without a view shows nothing: the host keeps none.
    endView(container);
    return;
  }
  S().panels.push_back(Panel{d.serial, type, container, view});
}

void uiPanelsChanged(LVDoc doc) {
  ++S().changed[kel::documentOf(doc).serial];
}
void uiPanelShown(LVDoc doc) {
  ++S().shown[kel::documentOf(doc).serial];
}

void uiViewAddDeathProc(LVView v, int32_t value, LVViewDeathProc proc, void* client) {
  if (!proc) throw HostError(LSErrBadParameter, "no view-death procedure");
  rec(v).deaths.push_back(DeathProc{value, proc, client});
}
// The match is on procedure and client; the value is not compared. The first match goes, and no
// match is not an error.
void uiViewRemoveDeathProc(LVView v, int32_t, LVViewDeathProc proc, void* client) {
  auto& ds = rec(v).deaths;
  for (auto it = ds.begin(); it != ds.end(); ++it)
    if (it->proc == proc && it->client == client) {
      ds.erase(it);
      return;
    }
}

// ---- base-view table ----

void bvInvalidateRect(LVView v, const LVRect*) {
  // There is nothing to redraw, but a bad handle still raises.
  rec(v);
}
LVRect bvGetParentRect(LVView v) {
  ViewRec& r = rec(v);
  // A view without a parent answers with its own frame.
  return r.parent ? rec(r.parent).frame : r.frame;
}
LVRect bvGetClientRect(LVView v) {
  LVRect f = rec(v).frame;
  // The frame moved to the origin: left 10, top 20, right 410, bottom 620 gives a width of 400 and
  // a height of 600.
  return LVRect{0, 0, f.right - f.left, f.bottom - f.top};
}
LVRect bvGetAperture(LVView v) {
  return bvGetClientRect(v);
}
void bvShow(LVView v, LSBool show) {
  rec(v).setVisible = show != 0;
}
LSBool bvIsSetVisible(LVView v) {
  return rec(v).setVisible ? 1 : 0;
}
LSBool bvIsVisible(LVView v) {
  // One hidden view on the way up is enough to hide this one. A parent that has died makes the
  // call raise.
  for (LVView w = v; w; w = rec(w).parent)
    if (!rec(w).setVisible) return 0;
  return 1;
}
void bvEnable(LVView v, LSBool on) {
  rec(v).enabled = on != 0;
}
LSBool bvIsSetEnabled(LVView v) {
  return rec(v).enabled ? 1 : 0;
}
LSBool bvIsEnabled(LVView v) {
  for (LVView w = v; w; w = rec(w).parent)
    if (!rec(w).enabled) return 0;
  return 1;
}
void bvSelect(LVView v, LSBool on) {
  rec(v).selected = on != 0;
}
LSBool bvIsSelected(LVView v) {
  return rec(v).selected ? 1 : 0;
}
// Clicks in a panel's views stay in them.
LSBool bvForwardClickToParent(LVView v) {
  rec(v);
  return 0;
}
LSBool bvForwardRightClickToParent(LVView v) {
  rec(v);
  return 0;
}
void bvSetWantsHiddenDisabledScrollbars(LVView v, LSBool hidden, LSBool disabled) {
  ViewRec& r = rec(v);
  r.wantsHidden = hidden != 0;
  r.wantsDisabled = disabled != 0;
}
void bvReparent(LVView v, LVView parent, const LVRect* frame) {
  // The new parent is checked before the view is changed, so a bad one leaves the view as it was.
  // Null detaches the view, and a null frame keeps the old one.
  if (parent) rec(parent);
  ViewRec& r = rec(v);
  r.parent = parent;
  if (frame) r.frame = *frame;
}
void bvSetScrollAmounts(LVView v, int32_t h, int32_t vv, int32_t ph, int32_t pv) {
  ViewRec& r = rec(v);
  r.amounts[0] = h;
  r.amounts[1] = vv;
  r.amounts[2] = ph;
  r.amounts[3] = pv;
}
void bvScrollTo(LVView v, int32_t h, int32_t vv) {
  ViewRec& r = rec(v);
  r.scrollH = h;
  r.scrollV = vv;
}
LVView bvGetParent(LVView v) {
  return rec(v).parent;
}
LSBool bvHasFocus(LVView v) {
  return rec(v).focus ? 1 : 0;
}
// The focus moves to the view: every other view loses it.
void bvSetFocus(LVFocusReason, LVView v) {
  // The handle is checked first, so a bad one does not take the focus from the view that has it.
  rec(v);
  for (auto& r : S().views)
    r.focus = false;
  S().views[v->index].focus = true;
}

// ---- HTML-view table ----

void hvSetLinkHandler(LVView v, LVHTMLLinkProc proc, void* client, LSBool) {
  ViewRec& r = htmlRec(v);
  r.link = proc;
  r.linkClient = client;
}
void hvGoToURL(LVView v, const char* address) {
  if (!address) throw HostError(LSErrBadParameter, "no address to load");
  htmlRec(v).loaded.push_back(address);
}
void hvGoToFile(LVView v, LSPathName path) {
  ViewRec& r = htmlRec(v);
  r.loaded.push_back(files::fileAddress(files::pathOf(path)));
}
void hvGoToStream(LVView v, LSStm stream) {
  ViewRec& r = htmlRec(v);
  if (!stream) throw HostError(LSErrBadParameter, "no stream to load");
  std::string bytes;
  char buf[4096];
  for (;;) {
    // Read to the end but not closed here. The bytes themselves go into the history behind
    // "stream:", so no file is needed to see what was loaded.
    std::size_t n = files::streamOf(stream).read(buf, sizeof buf);
    if (n == 0) break;
    bytes.append(buf, n);
  }
  r.loaded.push_back("stream:" + bytes);
}
LVView hvCreate(LVView container, int32_t) {
  // The container is checked before the flag, so a call with a bad one does not use up the
  // requested failure, which applies to a single creation.
  rec(container);
  if (S().failNextHTML) {
    S().failNextHTML = false;
    return nullptr;
  }
  return makeView(true, container);
}

// Declared ahead because the procedures below go into the user interface table, while the tables
// they answer with are defined further down.
HFT baseTable();
HFT htmlTable();
HFT uiBaseViewTable(void) {
  return baseTable();
}
HFT uiHTMLViewTable(void) {
  return htmlTable();
}

std::unique_ptr<HostTable> gBase, gHTML;

std::unique_ptr<HostTable> makeViewTable(const char* name, std::size_t slots) {
  return std::make_unique<HostTable>(name, 1, slots);
}

void fillViewTables() {
  // Fresh tables replace those of an earlier fill, so the handles of the earlier ones must be
  // fetched again.
  gBase = makeViewTable("LVBaseView", 22);
  HostTable& b = *gBase;
  HOST_FILL(b, LVBaseView, InvalidateRect, bvInvalidateRect);
  HOST_FILL(b, LVBaseView, GetParentRect, bvGetParentRect);
  HOST_FILL(b, LVBaseView, GetClientRect, bvGetClientRect);
  HOST_FILL(b, LVBaseView, Show, bvShow);
  HOST_FILL(b, LVBaseView, IsSetVisible, bvIsSetVisible);
  HOST_FILL(b, LVBaseView, IsVisible, bvIsVisible);
  HOST_FILL(b, LVBaseView, Enable, bvEnable);
  HOST_FILL(b, LVBaseView, IsEnabled, bvIsEnabled);
  HOST_FILL(b, LVBaseView, IsSetEnabled, bvIsSetEnabled);
  HOST_FILL(b, LVBaseView, Select, bvSelect);
  HOST_FILL(b, LVBaseView, IsSelected, bvIsSelected);
  HOST_FILL(b, LVBaseView, ForwardClickToParent, bvForwardClickToParent);
  HOST_FILL(b, LVBaseView, ForwardRightClickToParent, bvForwardRightClickToParent);
  HOST_FILL(b, LVBaseView, SetWantsHiddenDisabledScrollbars, bvSetWantsHiddenDisabledScrollbars);
  HOST_FILL(b, LVBaseView, Reparent, bvReparent);
  HOST_FILL(b, LVBaseView, SetScrollAmounts, bvSetScrollAmounts);
  HOST_FILL(b, LVBaseView, ScrollTo, bvScrollTo);
  HOST_FILL(b, LVBaseView, GetParent, bvGetParent);
  HOST_FILL(b, LVBaseView, HasFocus, bvHasFocus);
  HOST_FILL(b, LVBaseView, SetFocus, bvSetFocus);
  HOST_FILL(b, LVBaseView, GetAperture, bvGetAperture);
  gHTML = makeViewTable("LVHTMLView", 5);
  HostTable& h = *gHTML;
  HOST_FILL(h, LVHTMLView, SetLinkHandler, hvSetLinkHandler);
  HOST_FILL(h, LVHTMLView, GoToURL, hvGoToURL);
  HOST_FILL(h, LVHTMLView, GoToFile, hvGoToFile);
  HOST_FILL(h, LVHTMLView, GoToStream, hvGoToStream);
  HOST_FILL(h, LVHTMLView, Create, hvCreate);
}
// Needs fillViewTables to have run, as the pointer is null before that.
HFT baseTable() {
  return gBase->hft();
}
HFT htmlTable() {
  return gHTML->hft();
}

} // namespace

LVView panelView(LVDoc doc, const std::string& type) {
  LSAtom a;
  if (!atomExists(type.c_str(), &a)) return nullptr;
  Panel* p = panelOf(kel::documentOf(doc).serial, a);
  // A library can end a view while its panel is still listed. Then this answers null although
  // hasPanel still answers true.
  return p && p->view && viewAlive(p->view) ? p->view : nullptr;
}
bool hasPanel(LVDoc doc, const std::string& type) {
  LSAtom a;
  if (!atomExists(type.c_str(), &a)) return false;
  return panelOf(kel::documentOf(doc).serial, a) != nullptr;
}
int32_t panelsMade() {
  return S().made;
}
int32_t livePanels() {
  return static_cast<int32_t>(S().panels.size());
}

const std::vector<std::string>& loadedAddresses(LVView v) {
  return htmlRec(v).loaded;
}
bool viewVisible(LVView v) {
  return rec(v).setVisible;
}
bool viewAlive(LVView v) {
  State& s = S();
  return v && v->index < s.handles.size() && s.handles[v->index].get() == v &&
         s.views[v->index].alive;
}

bool followLink(LVView v, const std::string& url) {
  ViewRec& r = htmlRec(v);
  if (r.link) {
    // Copied out before the call, since the handler may make views and move the record `r` refers
    // to.
    LVHTMLLinkProc proc = r.link;
    void* client = r.linkClient;
    const char* u = url.c_str();
    // A nonzero answer means that the handler dealt with the link, so the history stays unchanged.
    if (guarded([&] { return proc(u, client); }) != 0) return true;
  }
  // Not handled: the view follows it. A fragment alone moves within what it shows.
  if (!url.empty() && url[0] == '#') {
    // Fetched again after the handler ran; if the handler ended the view, this raises.
    ViewRec& again = htmlRec(v);
    std::string base = again.loaded.empty() ? "" : again.loaded.back();
    std::size_t hash = base.find('#');
    // An old fragment is cut before the new one is added: "page.html#a" followed by "#b" gives
    // "page.html#b". With nothing loaded yet the result is "#b" alone.
    if (hash != std::string::npos) base.erase(hash);
    again.loaded.push_back(base + url);
  } else {
    htmlRec(v).loaded.push_back(url);
  }
  return false;
}

std::vector<std::string> linksShown(LVView v) {
  std::vector<std::string> links;
  const std::vector<std::string>& loaded = htmlRec(v).loaded;
  if (loaded.empty()) return links;
  std::string address = loaded.back();
  std::size_t hash = address.find('#');
  // The fragment names a place within the file and is no part of its path.
  if (hash != std::string::npos) address.erase(hash);
  std::string path = files::pathOfFileAddress(address);
  // An address that gives no file path has no links to list, and neither has a file that cannot be
  // opened.
  if (path.empty()) return links;
  std::ifstream f(path, std::ios::binary);
  if (!f) return links;
  std::ostringstream ss;
  ss << f.rdbuf();
  const std::string text = ss.str();
  // Attribute names are matched without regard to case, as HTML does.
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::size_t at = 0;
  // The search runs on the lowered copy and the link is cut from the original; lowering changes no
  // lengths, so positions agree. In <A HREF="Two.html"> the match is at 3, the link starts at 9
  // and its closing quote is at 17, giving Two.html with its capitals kept. A link without a
  // closing quote ends the scan.
  while ((at = lower.find("href=\"", at)) != std::string::npos) {
    std::size_t start = at + 6;
    std::size_t end = text.find('"', start);
    if (end == std::string::npos) break;
    links.push_back(text.substr(start, end - start));
    at = end + 1;
  }
  return links;
}

LVView makeWindowView(bool html) {
  // Such a view belongs to no panel, so closing panels does not end it; killView does.
  return makeView(html, nullptr);
}

void killView(LVView v) {
  // endView passes over a dead view silently, so this check is what makes a second kill raise.
  rec(v);
  endView(v);
}

void closePanels(LVDoc doc) {
  uint32_t serial = kel::documentOf(doc).serial;
  for (;;) {
    auto& ps = S().panels;
    // The search starts over after each panel, because the procedures run by destroyPanel may open
    // or close others. The panel is copied and erased first, so a nested close does not destroy it
    // twice.
    auto it = ps.begin();
    while (it != ps.end() && it->doc != serial)
      ++it;
    if (it == ps.end()) break;
    Panel p = *it;
    ps.erase(it);
    destroyPanel(p);
  }
}

void closeAllPanels() {
  while (!S().panels.empty()) {
    Panel p = S().panels.front();
    S().panels.erase(S().panels.begin());
    destroyPanel(p);
  }
}

void failNextHTMLView() {
  S().failNextHTML = true;
}
int32_t panelsChangedCalls(LVDoc doc) {
  // A document with no calls yet gets an entry of 0.
  return S().changed[kel::documentOf(doc).serial];
}
int32_t panelShownCalls(LVDoc doc) {
  return S().shown[kel::documentOf(doc).serial];
}

void resetPanels() {
  // Drops views and panels without running their destroy or death procedures; closeAllPanels has
  // to come first where libraries should hear of it.
  S() = State{};
}

} // namespace view

void fillPanelTables(HostTable& ui) {
  // Clears the registered panel types too, so libraries register theirs after this.
  view::resetPanels();
  view::fillViewTables();
  HOST_FILL(ui, LudoViewUserInterface, BaseViewTable, view::uiBaseViewTable);
  HOST_FILL(ui, LudoViewUserInterface, HTMLViewTable, view::uiHTMLViewTable);
  HOST_FILL(ui, LudoViewUserInterface, RegisterPanelType, view::uiRegisterPanelType);
  HOST_FILL(ui, LudoViewUserInterface, ShowPanel, view::uiShowPanel);
  HOST_FILL(ui, LudoViewUserInterface, PanelsChanged, view::uiPanelsChanged);
  HOST_FILL(ui, LudoViewUserInterface, PanelShown, view::uiPanelShown);
  HOST_FILL(ui, LudoViewUserInterface, ViewAddDeathProc, view::uiViewAddDeathProc);
  HOST_FILL(ui, LudoViewUserInterface, ViewRemoveDeathProc, view::uiViewRemoveDeathProc);
}

} // namespace host
