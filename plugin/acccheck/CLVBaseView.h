// Wrappers over the host's views: CLVBaseView for any view (the base-view table), CLVHTMLView
// for an HTML view (adds the HTML-view table). Each holds one host view, forgets it when the
// host reports the view's death, and turns each operation into one table call; without a view
// every operation does nothing and answers false, null or the empty rectangle. The wrapper never
// destroys the host's view.
#ifndef PLUGIN_ACCCHECK_CLVBASEVIEW_H
#define PLUGIN_ACCCHECK_CLVBASEVIEW_H

#include "hostapi/views.h"
#include "plugin/util/miMemory.h"

class CLVBaseView : public CmiAlloc {
public:
  CLVBaseView();
  virtual ~CLVBaseView();
  CLVBaseView(const CLVBaseView&) = delete;
  CLVBaseView& operator=(const CLVBaseView&) = delete;

  virtual void InvalidateRect(const LVRect* rect);
  virtual LVRect GetParentRect() const;
  virtual LVRect GetAperture() const;
  virtual LVRect GetClientRect() const;
  virtual void Show(uint16_t show);
  virtual LSBool IsSetVisible() const;
  virtual LSBool IsVisible() const;
  virtual void Enable(uint16_t enable);
  virtual LSBool IsEnabled() const;
  virtual LSBool IsSetEnabled() const;
  virtual void Select(uint16_t select);
  virtual LSBool IsSelected() const;
  virtual LSBool ForwardClickToParent() const;
  virtual LSBool ForwardRightClickToParent() const;
  virtual void SetWantsHiddenDisabledScrollbars(uint16_t hidden, uint16_t disabled);
  virtual void Reparent(LVView parent, const LVRect* rect);
  virtual void SetScrollAmounts(int32_t h, int32_t v, int32_t pageH, int32_t pageV);
  virtual void ScrollTo(int32_t h, int32_t v);
  virtual LVView GetParent();
  virtual LSBool HasFocus();
  virtual void SetFocus(LVFocusReason reason);

  // Holds a new view: the death procedure moves from the old view to the new one.
  void SetView(LVView view);
  LVView GetView() const { return fView; }

  // The host's view-death procedure: forgets the view when it is this wrapper's.
  static int32_t MarkDeadCallback(int32_t value, void* view, void* wrapper);

  static HFT s_LVBaseViewFTab;
  static const LVRect s_TheDefaultRect;

protected:
  LVView fView;
};

class CLVHTMLView : public CLVBaseView {
public:
  CLVHTMLView();

  virtual void SetHandleHTMLLink(LVHTMLLinkProc proc, void* client, uint16_t flag);
  virtual void GoToURL(const char* address);
  virtual void GoToFile(LSPathName path);
  virtual void GoToStream(LSStm stream);

  static HFT s_LVHTMLViewFTab;
};

// Forgets the tables of a host that is gone (tests start hosts afresh).
void CLVViewsForgetTables();

#endif
