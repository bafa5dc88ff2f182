/*
 * Forwards view operations to the host through function tables that are cached in statics and
 * shared by the wrappers. The constructors fetch a table when it is still null, SetView attaches a
 * view, and each operation then checks fView before its table call. A death procedure registered
 * with the wrapper as client data clears fView when the host's view dies, so SetView, the callback
 * and the destructor must keep that registration and fView in step.
 */
#include "CLVBaseView.h"

#include "plugin/shell/miFrame.h"

HFT CLVBaseView::s_LVBaseViewFTab = nullptr;
HFT CLVHTMLView::s_LVHTMLViewFTab = nullptr;
const LVRect CLVBaseView::s_TheDefaultRect = {0, 0, 0, 0};

namespace {

// The cast is unchecked: P must be the prototype of the entry at sel, and a constructor must
// already have filled the table.
template <class P> P base(int sel) {
  return reinterpret_cast<P>(CLVBaseView::s_LVBaseViewFTab[sel]);
}
template <class P> P html(int sel) {
  return reinterpret_cast<P>(CLVHTMLView::s_LVHTMLViewFTab[sel]);
}

// Building both names from one word keeps prototype and selector matched: BASE(Show) pairs
// LVBaseView_Show_proto with LVBaseView_Show_sel.
#define BASE(name) base<LVBaseView_##name##_proto>(LVBaseView_##name##_sel)
#define HTML(name) html<LVHTMLView_##name##_proto>(LVHTMLView_##name##_sel)

} // namespace

CLVBaseView::CLVBaseView() : fView(nullptr) {
  if (!s_LVBaseViewFTab) s_LVBaseViewFTab = LudoViewUserInterface_BaseViewTable();
}

// A raise ends here: it must not leave a destructor.
CLVBaseView::~CLVBaseView() {
  if (!fView) return;
  // Left registered, the procedure would still carry a pointer to this wrapper after its
  // destruction.
  MI_DURING
  LudoViewUserInterface_ViewRemoveDeathProc(fView, 1, &CLVBaseView::MarkDeadCallback, this);
  MI_HANDLER
  MI_END_HANDLER
  fView = nullptr;
}

void CLVBaseView::SetView(LVView view) {
  // Setting the view already held stops here, so its death procedure is not registered a second
  // time.
  if (view == fView) return;
  if (fView)
    LudoViewUserInterface_ViewRemoveDeathProc(fView, 1, &CLVBaseView::MarkDeadCallback, this);
  fView = view;
  if (fView) LudoViewUserInterface_ViewAddDeathProc(fView, 1, &CLVBaseView::MarkDeadCallback, this);
}

int32_t CLVBaseView::MarkDeadCallback(int32_t value, void* view, void* wrapper) {
  CLVBaseView* self = static_cast<CLVBaseView*>(wrapper);
  // A notice about a view other than the one held leaves the wrapper as it is; value is returned
  // unchanged either way.
  if (self && self->fView && self->fView == view) {
    LudoViewUserInterface_ViewRemoveDeathProc(self->fView, 1, &CLVBaseView::MarkDeadCallback, self);
    self->fView = nullptr;
  }
  return value;
}

void CLVBaseView::InvalidateRect(const LVRect* rect) {
  if (fView) BASE(InvalidateRect)(fView, rect);
}
LVRect CLVBaseView::GetParentRect() const {
  return fView ? BASE(GetParentRect)(fView) : s_TheDefaultRect;
}
LVRect CLVBaseView::GetAperture() const {
  return fView ? BASE(GetAperture)(fView) : s_TheDefaultRect;
}
LVRect CLVBaseView::GetClientRect() const {
  return fView ? BASE(GetClientRect)(fView) : s_TheDefaultRect;
}
void CLVBaseView::Show(uint16_t show) {
  if (fView) BASE(Show)(fView, show);
}
LSBool CLVBaseView::IsSetVisible() const {
  return fView ? BASE(IsSetVisible)(fView) : 0;
}
LSBool CLVBaseView::IsVisible() const {
  return fView ? BASE(IsVisible)(fView) : 0;
}
void CLVBaseView::Enable(uint16_t enable) {
  if (fView) BASE(Enable)(fView, enable);
}
LSBool CLVBaseView::IsEnabled() const {
  return fView ? BASE(IsEnabled)(fView) : 0;
}
LSBool CLVBaseView::IsSetEnabled() const {
  return fView ? BASE(IsSetEnabled)(fView) : 0;
}
void CLVBaseView::Select(uint16_t select) {
  if (fView) BASE(Select)(fView, select);
}
LSBool CLVBaseView::IsSelected() const {
  return fView ? BASE(IsSelected)(fView) : 0;
}
LSBool CLVBaseView::ForwardClickToParent() const {
  return fView ? BASE(ForwardClickToParent)(fView) : 0;
}
LSBool CLVBaseView::ForwardRightClickToParent() const {
  return fView ? BASE(ForwardRightClickToParent)(fView) : 0;
}
void CLVBaseView::SetWantsHiddenDisabledScrollbars(uint16_t hidden, uint16_t disabled) {
  if (fView) BASE(SetWantsHiddenDisabledScrollbars)(fView, hidden, disabled);
}
void CLVBaseView::Reparent(LVView parent, const LVRect* rect) {
  if (fView) BASE(Reparent)(fView, parent, rect);
}
void CLVBaseView::SetScrollAmounts(int32_t h, int32_t v, int32_t pageH, int32_t pageV) {
  if (fView) BASE(SetScrollAmounts)(fView, h, v, pageH, pageV);
}
void CLVBaseView::ScrollTo(int32_t h, int32_t v) {
  if (fView) BASE(ScrollTo)(fView, h, v);
}
LVView CLVBaseView::GetParent() {
  return fView ? BASE(GetParent)(fView) : nullptr;
}
LSBool CLVBaseView::HasFocus() {
  return fView ? BASE(HasFocus)(fView) : 0;
}
// The host's entry takes the reason first and the view second.
void CLVBaseView::SetFocus(LVFocusReason reason) {
  if (fView) BASE(SetFocus)(reason, fView);
}

CLVHTMLView::CLVHTMLView() {
  // The base constructor has already run, so an HTML view has both tables from here on.
  if (!s_LVHTMLViewFTab) s_LVHTMLViewFTab = LudoViewUserInterface_HTMLViewTable();
}

void CLVHTMLView::SetHandleHTMLLink(LVHTMLLinkProc proc, void* client, uint16_t flag) {
  // The table calls this entry SetLinkHandler, so the macro takes that name and not the method's.
  if (fView) HTML(SetLinkHandler)(fView, proc, client, flag);
}
void CLVHTMLView::GoToURL(const char* address) {
  if (fView) HTML(GoToURL)(fView, address);
}
void CLVHTMLView::GoToFile(LSPathName path) {
  if (fView) HTML(GoToFile)(fView, path);
}
void CLVHTMLView::GoToStream(LSStm stream) {
  if (fView) HTML(GoToStream)(fView, stream);
}

// The next constructor of each class fetches its table again. Until then a wrapper that still
// holds a view must not be used, since its calls would index a null table.
void CLVViewsForgetTables() {
  CLVBaseView::s_LVBaseViewFTab = nullptr;
  CLVHTMLView::s_LVHTMLViewFTab = nullptr;
}
