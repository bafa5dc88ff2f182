// The viewer's views: base views and HTML views (their function tables come from
// LudoViewUserInterface 158 and 500), page views, panels and selections. docs/views.md has the
// host's choices.
#ifndef HOSTAPI_VIEWS_H
#define HOSTAPI_VIEWS_H

#include "qdmsuites.h"
#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif
typedef LSRect LVRect;            /* device rectangle: y grows downward */
typedef struct _t_LVView* LVView; /* a view of a window: a panel's container, an HTML view */
typedef struct _t_LVPageView* LVPageView; /* the page view of a viewer document */
typedef int32_t LVFocusReason;

/* An HTML view's link procedure (HTML-view entry 0): non-zero when it handled the link, so the
   view does not follow it. */
typedef LSBool (*LVHTMLLinkProc)(const char* url, void* client);
/* A view-death procedure (LudoViewUserInterface 483): gets the value given at registration,
   the dying view and the client data; answers the value. */
typedef int32_t (*LVViewDeathProc)(int32_t value, void* view, void* client);

/* A panel type (LudoViewUserInterface 316). The host calls create when a document shows the
   type and has no panel of it (container: the view the panel lives in; other: null); create
   answers the panel's view, or null when it has none. destroy comes when the panel goes. */
typedef LVView (*LVPanelCreateProc)(LVView container, LVView other, LVDoc doc);
typedef void (*LVPanelDestroyProc)(LVView view);
typedef struct _t_LVPanelTypeRec {
  uint32_t size; /* sizeof(LVPanelTypeRec) */
  LVPanelCreateProc create;
  LVPanelDestroyProc destroy;
} LVPanelTypeRec;

/* A selection server (LudoView 405). The document's selection is (server type, data); the
   host owns the data from LudoView 58 until it calls losingSelection, which frees it. Slots
   not named here are null. */
typedef LSAtom (*LVSelGetTypeProc)(void);
typedef void (*LVSelGettingProc)(LVDoc doc, void* data, LSBool highlight);
typedef void (*LVSelLosingProc)(LVDoc doc, void* data, LSBool highlight);
typedef void (*LVSelHighlightProc)(LVDoc doc, void* data);
typedef struct _t_LVSelectionServerRec {
  uint32_t size;                         /* sizeof(LVSelectionServerRec) */
  LVSelGetTypeProc getType;              /* word 1 */
  LVSelGettingProc gettingSelection;     /* word 2 */
  void* reserved3;                       /* word 3 */
  LVSelLosingProc losingSelection;       /* word 4 */
  void* reserved5[16];                   /* words 5 to 20 */
  LVSelHighlightProc highlightSelection; /* word 21 */
  void* reserved22[11];                  /* words 22 to 32 */
} LVSelectionServerRec;

/* The open-file dialog (LudoView 489). A filter names a description and the file types it
   shows; a file type is a zero-ended extension at the start of its entry. */
typedef struct _t_LVFileType {
  char extension[40];
} LVFileType;
typedef struct _t_LVFileFilterRec {
  LSText description;
  LVFileType* types;
  uint16_t typeCount;
} LVFileFilterRec;
typedef struct _t_LVOpenDialogRec {
  uint32_t size;  /* sizeof(LVOpenDialogRec) */
  uint32_t flags; /* 1: one file */
  void* reserved1;
  LSText title;
  void* reserved2[2];
  LSFileSys fileSys; /* where the dialog starts */
  void* reserved3[2];
  LVFileFilterRec** filters;
  uint16_t filterCount;
  void* reserved4[3];
} LVOpenDialogRec;
#ifdef __cplusplus
}
#endif

/* Base-view table (LudoViewUserInterface 158): every entry takes the view first, but for
   SetFocus, which takes the reason first and the view second.
   Raises and ownership: LSErrBadHandle for a view that died or was never made; a null view is
   refused the same way. Views are the host's; rectangles are answered by value, and GetParent
   answers the host's view (null for none). */
#define HFT_LVBaseView_LIST(X)                                                                     \
  X(LVBaseView, 0, InvalidateRect, void, (LVView view, const LVRect* rect))                        \
  X(LVBaseView, 1, GetParentRect, LVRect, (LVView view))                                           \
  X(LVBaseView, 2, GetClientRect, LVRect, (LVView view))                                           \
  X(LVBaseView, 3, Show, void, (LVView view, LSBool show))                                         \
  X(LVBaseView, 4, IsSetVisible, LSBool, (LVView view))                                            \
  X(LVBaseView, 5, IsVisible, LSBool, (LVView view))                                               \
  X(LVBaseView, 6, Enable, void, (LVView view, LSBool enable))                                     \
  X(LVBaseView, 7, IsEnabled, LSBool, (LVView view))                                               \
  X(LVBaseView, 8, IsSetEnabled, LSBool, (LVView view))                                            \
  X(LVBaseView, 9, Select, void, (LVView view, LSBool select))                                     \
  X(LVBaseView, 10, IsSelected, LSBool, (LVView view))                                             \
  X(LVBaseView, 11, ForwardClickToParent, LSBool, (LVView view))                                   \
  X(LVBaseView, 12, ForwardRightClickToParent, LSBool, (LVView view))                              \
  X(LVBaseView, 13, SetWantsHiddenDisabledScrollbars, void,                                        \
    (LVView view, LSBool hidden, LSBool disabled))                                                 \
  X(LVBaseView, 14, Reparent, void, (LVView view, LVView parent, const LVRect* rect))              \
  X(LVBaseView, 15, SetScrollAmounts, void,                                                        \
    (LVView view, int32_t h, int32_t v, int32_t pageH, int32_t pageV))                             \
  X(LVBaseView, 16, ScrollTo, void, (LVView view, int32_t h, int32_t v))                           \
  X(LVBaseView, 17, GetParent, LVView, (LVView view))                                              \
  X(LVBaseView, 18, HasFocus, LSBool, (LVView view))                                               \
  X(LVBaseView, 20, SetFocus, void, (LVFocusReason reason, LVView view))                           \
  X(LVBaseView, 21, GetAperture, LVRect, (LVView view))

/* HTML-view table (LudoViewUserInterface 500). Raises and ownership: the base views' rule, and
   LSErrBadParameter for a view that is not an HTML view.
   SetLinkHandler  the view keeps the procedure until it dies (null removes it).
   GoToURL, GoToFile, GoToStream  the view loads the address (LSErrBadParameter for none); the
                   caller keeps the path and the stream.
   Create          a new HTML view in the container, or null when the host cannot make one;
                   the host owns it and removes it with its container. */
#define HFT_LVHTMLView_LIST(X)                                                                     \
  X(LVHTMLView, 0, SetLinkHandler, void,                                                           \
    (LVView view, LVHTMLLinkProc proc, void* client, LSBool flag))                                 \
  X(LVHTMLView, 1, GoToURL, void, (LVView view, const char* address))                              \
  X(LVHTMLView, 2, GoToFile, void, (LVView view, LSPathName path))                                 \
  X(LVHTMLView, 3, GoToStream, void, (LVView view, LSStm stream))                                  \
  X(LVHTMLView, 4, Create, LVView, (LVView container, int32_t zero))

HFT_LVBaseView_LIST(HFT_PROTO) HFT_LVHTMLView_LIST(HFT_PROTO)

#endif
