// "LudoView": the viewer: documents, commands, menus, notifications, alerts and preferences.
#ifndef HOSTAPI_LUDOVIEW_H
#define HOSTAPI_LUDOVIEW_H

#include "records.h"
#include "views.h"

#define HFT_LudoView_NAME "LudoView"
#define HFT_LudoView_VERSION 0x60000u

#ifdef __cplusplus
extern "C" {
#endif

/* Icon bundles: a record with a tag, a version and a handler whose procedures measure the
   icon, open a read stream of one of its states, tell its flags and release it. The host
   makes bundles from image streams (LudoView 520); a library may make its own. */
#define LV_ICON_BUNDLE_TAG0 0x4C564943u /* "LVIC" */
#define LV_ICON_BUNDLE_TAG1 0x4F4E4255u /* "ONBU" */
#define LV_ICON_BUNDLE_VERSION 0x60000u
typedef struct _t_LVIconBundle LVIconBundle;
typedef struct _t_LVIconBundleHandler {
  uint32_t size; /* sizeof(LVIconBundleHandler) */
  uint32_t reserved;
  void (*measure)(LVIconBundle* bundle, int32_t* width, int32_t* height);
  LSStm (*openStm)(LVIconBundle* bundle, int16_t state);
  uint32_t (*getFlags)(LVIconBundle* bundle);
  void (*release)(LVIconBundle* bundle);
} LVIconBundleHandler;
struct _t_LVIconBundle {
  uint32_t tag[2];
  uint32_t version;
  const LVIconBundleHandler* handler;
  void* data;
};
/* An icon of the viewer. The icons this host hands out are the bundles it makes (LudoView 520),
   so an icon's data (LudoViewUserInterface 524) is its bundle record. */
typedef struct _t_LVIcon* LVIcon;
/* One image of a bundle: its stream (the bundle takes it over) and the state it shows. */
typedef struct _t_LVIconBundleEntry {
  LSStm stream;
  uint16_t variant;
} LVIconBundleEntry;

/* The host command protocol. Work answers one of these. */
#define LVCmdStatusAgain 1
#define LVCmdStatusDone 2
#define LVCmdStatusCancelled 3
#define LVCmdStatusFailed 4

/* User-interface policies (LudoView 320): below LVCmdUINone the user may see dialogs. */
#define LVCmdUIFull 0
#define LVCmdUIDialogsOnly 1
#define LVCmdUINone 2

typedef LSBool (*LVCmdInitProc)(uint16_t flags);
typedef void (*LVCmdTermProc)(uint16_t flags);
typedef void (*LVCmdRegisterProc)(uint16_t flags);
typedef void (*LVCmdCreatedProc)(LVCommand cmd);
typedef void (*LVCmdDestroyProc)(LVCommand cmd);
typedef int32_t (*LVCmdSetParamsProc)(LVCommand cmd, LSCab params);
typedef void (*LVCmdGetParamsProc)(LVCommand cmd, LSCab params);
typedef void (*LVCmdGetPropsProc)(LVCommand cmd, LSCab props);
typedef int32_t (*LVCmdShowDialogProc)(LVCommand cmd);
typedef int32_t (*LVCmdWorkProc)(LVCommand cmd);
typedef int32_t (*LVCmdCancelProc)(LVCommand cmd);
typedef int32_t (*LVCmdResetProc)(LVCommand cmd);
typedef int32_t (*LVCmdSequenceProc)(LVCommand cmd);

/* A command's handler: the procedures the host calls; an empty slot is not implemented. */
typedef struct _t_LVCmdHandlerRec {
  uint32_t size; /* sizeof(LVCmdHandlerRec) */
  LVCmdInitProc init;
  LVCmdTermProc term;
  LVCmdRegisterProc registerCommands;
  LVCmdCreatedProc created;
  LVCmdDestroyProc destroy;
  LVCmdSetParamsProc setParams;
  LVCmdGetParamsProc getParams;
  LVCmdGetPropsProc getProps;
  LVCmdShowDialogProc showDialog;
  LVCmdWorkProc work;
  LVCmdCancelProc cancel;
  LVCmdResetProc reset;
  LVCmdSequenceProc preflightSequence;
  void* reserved14;
  void* reserved15;
  LVCmdSequenceProc postflightSequence;
  void* reserved17;
} LVCmdHandlerRec;

/* Severities of a command's report. */
#define LVReportInformation 0
#define LVReportWarning 1
#define LVReportError 2

/* The report procedure of a command (LudoView 323). It takes over the summary, the details
   text and the details cabinet. */
typedef void (*LVCmdReportProc)(uint16_t severity, LSErrorCode code, LSText summary, LSText details,
                                LSCab detailsCab, void* client);
/* The cancel procedure (LudoView 325): non-zero when the user asked to stop. */
typedef LSBool (*LVCancelProc)(void* client);

/* A progress monitor: procedures each called with the client data last. The text procedure
   stands in two slots (5 and 7), as callers look for it in either. */
typedef void (*LSProgressBeginProc)(void* client);
typedef void (*LSProgressEndProc)(void* client);
typedef void (*LSProgressSetValueProc)(int32_t value, void* client);
typedef void (*LSProgressSetTextProc)(LSText text, void* client);
typedef struct _t_LSProgressMonitorRec {
  uint32_t size;
  LSProgressBeginProc begin;           /* 1 */
  LSProgressEndProc end;               /* 2 */
  LSProgressSetValueProc setDuration;  /* 3 */
  LSProgressSetValueProc setCurrValue; /* 4 */
  LSProgressSetTextProc setText;       /* 5 */
  void* reserved6;
  LSProgressSetTextProc setText7; /* 7 */
} LSProgressMonitorRec;
typedef LSProgressMonitorRec* LSProgressMonitor;

/* Menu item procedures (LudoView 99 and 100), made into callbacks with Core 8. */
typedef void (*LVExecuteProc)(void* client);
typedef LSBool (*LVComputeEnabledProc)(void* client);

typedef struct _t_LVCursor* LVCursor;

/* The folder dialog (LudoView 491): size, kind (1: choose a folder), a reserved word, the
   title; the rest is the host's. */
typedef struct _t_LVFolderDialogRec {
  uint32_t size; /* sizeof(LVFolderDialogRec) */
  uint32_t kind;
  LVDoc doc; /* the document the chooser belongs to, or null */
  LSText title;
  void* hostData[5];
} LVFolderDialogRec;

typedef struct _t_LVWindow* LVWindow; /* a viewer window */
typedef void (*LVIdleProc)(void* client);
#ifdef __cplusplus
}
#endif

/* Cursor ids of selector 159. */
#define LV_CURSOR_DEFAULT 0
#define LV_CURSOR_WAIT 1112

/* Notifications of selector 41. Handlers of 116 take their client data alone; those of 59
   take (PDDoc, client) and those of 56 (PDDoc, PDDocSaveParams, client). The handler is the
   procedure itself or a callback made of it (Core 8). */
#define LV_NOTIFY_APP_WILL_TERMINATE 116
#define LV_NOTIFY_DOC_WILL_CLOSE 59 /* a PDF document is about to be closed */
#define LV_NOTIFY_DOC_WILL_SAVE 56  /* a PDF document is about to be saved */
#ifdef __cplusplus
extern "C" {
#endif
typedef struct _t_PDDocSaveParamsRec {
  uint32_t size;    /* sizeof(PDDocSaveParamsRec) */
  const char* path; /* the file the document is saved to (UTF-8) */
} PDDocSaveParamsRec, *PDDocSaveParams;
typedef void (*LVDocWillCloseProc)(PDDoc doc, void* client);
typedef void (*LVDocWillSaveProc)(PDDoc doc, PDDocSaveParams params, void* client);
#ifdef __cplusplus
}
#endif

/* Raises and ownership. Documents, menu items, commands, windows and cursors belong to the host;
   the lines say which the caller releases.
   AlertNote, AlertConfirm, Alert  LSErrBadParameter without a message or for a record of the
                   wrong size; AlertConfirm and Alert answer the button chosen.
   CancelProc, AppProgressMonitor, CommandReportProc/ProgressMonitor/CancelProc  the host's
                   procedures (and their data through the out-pointer); no raise.
   GetActiveDoc    the front document, or null.  DocGetPDDoc  its PDF document, owned by it.
   OpenDoc         a viewer document the host keeps open until it stops.
   RegisterIdle, RegisterNotification  LSErrBadParameter without a procedure; the host keeps
                   idle procedures until UnregisterIdle, notification handlers until
                   UnregisterNotification or the host stops.
   UnregisterIdle, UnregisterNotification  forget one registration with the same arguments;
                   nothing when there is none.
   MenuItemNew     a menu item the caller releases with MenuItemRelease (a named item already
                   made is answered again, with one more reference); LSErrBadParameter without
                   a name.
   MenuItemSetExecute, MenuItemSetEnabled  the item keeps the callback.
   CursorByID, CursorSet, CursorCurrent  cursors of the host; no raise.
   WindowCreate, WindowDestroy, WindowShow/Hide/Place/Placed  windows of the host; WindowCreate
                   raises when the window cannot be made.
   CommandNew      a command the host keeps; LSErrBadParameter for a name without an atom.
   CommandGetCab   the command's own cabinet (made when create is true), or null.
   CommandPutCab   the command takes the cabinet over; LSErrBadParameter for an empty name or
                   a cabinet the command already holds under another name.
   CommandSetConfig  the command keeps a copy; the caller keeps its cabinet.
   CommandSetParams, CommandGetParams, CommandGetConfig  copy between the command and the
                   caller's cabinet; LSErrBadParameter for a command without parameters or no
                   cabinet.
   CommandExecute, CommandRun  the command's status (LVCmdStatus...); a raise in the handler
                   comes back out.
   CommandRegisterHandler  LSErrBadParameter without a record, for a record of the wrong size or
                   a name without an atom; LSErrGeneral when the handler's start fails.
   CommandRegisterGlobal, CommandFindGlobal  the host keeps the command; null when none.
   PrefGetInt      LSErrBadParameter without a section or key; the default when unset.
   PrefGetCab      a copy the caller destroys (LSExtra CabDestroy), or null; LSErrBadParameter
                   without a section or key.
   UIEncoding      no raise.
   DocGetPageView  the document's page view, made on first request; the host keeps it while the
                   document is open.  PageViewGetLVDoc  its document.
   PageViewGetPage the page shown, held by the page view (the caller acquires its own with
                   PDModel 84); null for a document without pages.
   PageViewGoTo    LSErrBadParameter for a page outside the document.
   PageViewSetDrawPage  answers the value it replaces (docs/views.md).
   DocSetSelection LSErrBadParameter for a type no server registered; the old selection's
                   server hears losingSelection first. The host owns the data until it calls
                   losingSelection. A raise in a server's procedure comes back out.
   DocClearSelection, DocSelectionIsEmpty  no raise beyond the rule.
   RegisterSelectionServer  the host copies the record; LSErrBadParameter for a record of the
                   wrong size or without getType.
   PageViewScrollToRect, PageViewEraseRect, PageViewDrawRect, PageViewRectToDevice
                   LSErrBadParameter without a rectangle.
   PageViewPointToInfo  the page point as the viewer's info shows it: from the top-left corner
                   of the page's crop box, downward (16.16); LSErrBadParameter without a point,
                   LSErrBadHandle for a page view that does not exist.
   SetWorkInterval the seconds a command's work call means to take before the host's next
                   idle processing; the host keeps the value; no raise.
   OpenFileDialog  false when cancelled; else the chosen paths in a block of host memory the
                   caller frees (LudoSupport 3), each path released with LudoSupport 25;
                   LSErrBadParameter for a record of the wrong size or a missing out-pointer.
   MenuBar         the menu bar, or null when the viewer shows none.
   MenuBarAcquireMenuByName, MenuBarAcquireItemByName  the menu or item of that name, or null;
                   the caller releases it (MenuRelease, MenuItemRelease).
   MenuGetItemIndex  the item's place in the menu, -1 when it is not there.
   MenuAddItemAt   inserts the item before the one at the index (an index past the end appends;
                   the menu keeps the item); LSErrBadParameter without a menu or item.
   MenuItemIsMarked, MenuItemExecute  the item's check mark / runs it as a click does.
   MenuItemGetParentMenu  the item's menu, or null; the caller releases it (MenuRelease).
   DefaultFolder   (kind, 4, 1, fs, path) answers 0 with a folder the caller releases
                   (LudoSupport PathRelease), non-zero when there is none.
   FolderDialog    non-zero with the chosen folder (the caller releases it) when the user chose
                   one; 0 when cancelled. LSErrBadParameter for a record of the wrong size.
   AlertButtons    the button chosen (1 to 3); LSErrBadParameter without a message.
   PageViewGetMode, PageViewGetPageNum, PageViewIsPageShown  LSErrBadHandle for a page view that
                   does not exist or whose document was closed; no other raise.
   TimeRecDisplayText  the text in host memory the caller frees (LudoSupport Free);
                   LSErrBadParameter without a record, LSErrNoMemory.
   CommandWorkCalls, CommandUIPolicy, CommandLVDoc, CommandPDDoc  LSErrBadHandle for a command
                   that does not exist; the documents are the host's (null when there is none).
   PrefGetString   a copy in host memory the caller frees (LudoSupport Free), or null when
                   unset; LSErrBadParameter without a section or key, LSErrNoMemory.
   ShowHelp        keeps nothing the caller gave; no raise.
   IconBundleNew   a bundle the caller releases through its handler's release procedure; the
                   host reads each entry's stream to its end and closes it (the streams are
                   the host's from then on); LSErrBadParameter for a negative count or no
                   entries. */
#define HFT_LudoView_LIST(X)                                                                       \
  X(LudoView, 4, AlertButtons, int32_t,                                                            \
    (int32_t icon, const char* text, const char* button1, const char* button2,                     \
     const char* button3, LSBool beep))                                                            \
  X(LudoView, 5, AlertNote, void, (const char* message))                                           \
  X(LudoView, 6, AlertConfirm, LSBool, (const char* message))                                      \
  X(LudoView, 10, CancelProc, LVCancelProc, (void** data))                                         \
  X(LudoView, 12, GetActiveDoc, LVDoc, (void))                                                     \
  X(LudoView, 15, AppProgressMonitor, LSProgressMonitor, (void** clientOut))                       \
  X(LudoView, 16, MenuBar, LVMenuBar, (void))                                                      \
  X(LudoView, 39, RegisterIdle, void, (LVIdleProc proc, void* client, int32_t period))             \
  X(LudoView, 40, UnregisterIdle, void, (LVIdleProc proc, void* client))                           \
  X(LudoView, 41, RegisterNotification, void,                                                      \
    (int32_t notification, uint32_t extensionID, LSProc handler, void* client))                    \
  X(LudoView, 42, UnregisterNotification, void,                                                    \
    (int32_t notification, uint32_t extensionID, LSProc handler, void* client))                    \
  X(LudoView, 48, DocGetPDDoc, PDDoc, (LVDoc doc))                                                 \
  X(LudoView, 49, DocGetPageView, LVPageView, (LVDoc doc))                                         \
  X(LudoView, 58, DocSetSelection, void, (LVDoc doc, LSAtom type, void* data, LSBool highlight))   \
  X(LudoView, 60, DocClearSelection, void, (LVDoc doc, LSBool highlight))                          \
  X(LudoView, 71, MenuBarAcquireMenuByName, LVMenu, (LVMenuBar bar, const char* name))             \
  X(LudoView, 74, MenuBarAcquireItemByName, LVMenuItem, (LVMenuBar bar, const char* name))         \
  X(LudoView, 80, MenuRelease, void, (LVMenu menu))                                                \
  X(LudoView, 86, MenuGetItemIndex, int32_t, (LVMenu menu, LVMenuItem item))                       \
  X(LudoView, 89, MenuAddItemAt, void, (LVMenu menu, LVMenuItem item, int32_t index))              \
  X(LudoView, 90, MenuItemNew, LVMenuItem,                                                         \
    (const char* title, const char* name, void* a, void* b, void* c, void* d, void* e,             \
     uint32_t extensionID))                                                                        \
  X(LudoView, 92, MenuItemRelease, void, (LVMenuItem item))                                        \
  X(LudoView, 99, MenuItemSetExecute, void, (LVMenuItem item, LSCallback proc, void* client))      \
  X(LudoView, 100, MenuItemSetEnabled, void, (LVMenuItem item, LSCallback proc, void* client))     \
  X(LudoView, 104, MenuItemIsMarked, LSBool, (LVMenuItem item))                                    \
  X(LudoView, 105, MenuItemExecute, void, (LVMenuItem item))                                       \
  X(LudoView, 106, MenuItemGetParentMenu, LVMenu, (LVMenuItem item))                               \
  X(LudoView, 107, PageViewGetLVDoc, LVDoc, (LVPageView view))                                     \
  X(LudoView, 109, PageViewGetPage, PDPage, (LVPageView view))                                     \
  X(LudoView, 111, PageViewGetMode, int32_t, (LVPageView view))                                    \
  X(LudoView, 112, PageViewGetPageNum, int32_t, (LVPageView view))                                 \
  X(LudoView, 117, PageViewGoTo, void, (LVPageView view, int32_t page))                            \
  X(LudoView, 159, CursorByID, LVCursor, (int32_t id))                                             \
  X(LudoView, 160, CursorSet, void, (LVCursor cursor))                                             \
  X(LudoView, 161, CursorCurrent, LVCursor, (void))                                                \
  X(LudoView, 184, WindowDestroy, void, (LVWindow window))                                         \
  X(LudoView, 187, WindowShow, void, (LVWindow window))                                            \
  X(LudoView, 188, WindowHide, void, (LVWindow window))                                            \
  X(LudoView, 221, PageViewIsPageShown, LSBool, (LVPageView view, int32_t page))                   \
  X(LudoView, 222, PageViewSetDrawPage, int32_t, (LVPageView view, int32_t value))                 \
  X(LudoView, 270, TimeRecDisplayText, char*, (const LSTimeRec* rec))                              \
  X(LudoView, 303, CommandNew, LVCommand, (LSAtom name))                                           \
  X(LudoView, 306, CommandWorkCalls, int32_t, (LVCommand cmd))                                     \
  X(LudoView, 307, CommandGetCab, LSCab, (LVCommand cmd, const char* name, LSBool create))         \
  X(LudoView, 308, CommandPutCab, void, (LVCommand cmd, const char* name, LSCab cab))              \
  X(LudoView, 309, CommandSetParams, void, (LVCommand cmd, LSCab params))                          \
  X(LudoView, 310, CommandGetParams, void, (LVCommand cmd, LSCab params))                          \
  X(LudoView, 314, CommandSetConfig, void, (LVCommand cmd, LSCab config))                          \
  X(LudoView, 315, CommandGetConfig, void, (LVCommand cmd, LSCab config))                          \
  X(LudoView, 316, CommandExecute, int32_t, (LVCommand cmd))                                       \
  X(LudoView, 320, CommandUIPolicy, int32_t, (LVCommand cmd))                                      \
  X(LudoView, 321, CommandLVDoc, LVDoc, (LVCommand cmd))                                           \
  X(LudoView, 322, CommandPDDoc, PDDoc, (LVCommand cmd))                                           \
  X(LudoView, 323, CommandReportProc, LVCmdReportProc, (LVCommand cmd))                            \
  X(LudoView, 324, CommandProgressMonitor, LSProgressMonitor, (LVCommand cmd))                     \
  X(LudoView, 325, CommandCancelProc, LVCancelProc, (LVCommand cmd))                               \
  X(LudoView, 326, CommandRegisterHandler, void, (LSAtom name, const LVCmdHandlerRec* handler))    \
  X(LudoView, 328, CommandRegisterGlobal, void, (LVCommand cmd))                                   \
  X(LudoView, 329, CommandFindGlobal, LVCommand, (LSAtom name))                                    \
  X(LudoView, 331, CommandRun, int32_t, (LVCommand cmd))                                           \
  X(LudoView, 335, DefaultFolder, LSBool,                                                          \
    (int32_t kind, int32_t a, int32_t b, LSFileSys * fs, LSPathName * path))                       \
  X(LudoView, 357, WindowPlace, void, (LVWindow window))                                           \
  X(LudoView, 361, DocSelectionIsEmpty, LSBool, (LVDoc doc))                                       \
  X(LudoView, 363, PrefGetInt, int32_t, (const char* section, const char* key, int32_t dflt))      \
  X(LudoView, 366, PrefGetString, char*, (const char* section, const char* key))                   \
  X(LudoView, 368, PrefGetCab, LSCab, (const char* section, const char* key))                      \
  X(LudoView, 370, Alert, int32_t, (LVAlertRec * rec))                                             \
  X(LudoView, 380, PageViewPointToInfo, void,                                                      \
    (LVPageView view, const LSFixedPoint* point, LSFixedPoint* out))                               \
  X(LudoView, 384, UIEncoding, LSHostEncoding, (void))                                             \
  X(LudoView, 391, SetWorkInterval, void, (double seconds))                                        \
  X(LudoView, 392, WindowPlaced, void, (LVWindow window))                                          \
  X(LudoView, 405, RegisterSelectionServer, void, (const LVSelectionServerRec* rec))               \
  X(LudoView, 407, PageViewScrollToRect, void,                                                     \
    (LVPageView view, const LVRect* rect, LSBool h, LSBool v, int32_t margin))                     \
  X(LudoView, 408, PageViewEraseRect, void, (LVPageView view, const LVRect* rect))                 \
  X(LudoView, 409, PageViewDrawRect, void, (LVPageView view, const LVRect* rect, LSBool filled))   \
  X(LudoView, 413, PageViewRectToDevice, void,                                                     \
    (LVPageView view, const LSFixedRect* rect, LVRect* out))                                       \
  X(LudoView, 445, WindowCreate, LVWindow,                                                         \
    (int32_t layer, uint32_t flags, int32_t reserved, uint32_t extensionID, void* platformWindow)) \
  X(LudoView, 466, ShowHelp, void, (void* reserved, const char* helpID))                           \
  X(LudoView, 485, OpenDoc, LVDoc, (LSPathName path, LSFileSys fs, int32_t flags))                 \
  X(LudoView, 489, OpenFileDialog, LSBool,                                                         \
    (const LVOpenDialogRec* rec, LSFileSys* fsOut, LSPathName** pathsOut, uint16_t* countOut,      \
     uint16_t* filterOut))                                                                         \
  X(LudoView, 491, FolderDialog, LSBool,                                                           \
    (LVFolderDialogRec * rec, LSFileSys * fs, LSPathName * path))                                  \
  X(LudoView, 520, IconBundleNew, LVIconBundle*,                                                   \
    (uint16_t bundleFlag, const LVIconBundleEntry* entries, int32_t count))

#endif
