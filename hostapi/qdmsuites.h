// The dialog manager's suites: tables of procedures that the suite service (LudoViewLarkwort 1)
// hands out by name and version. A suite is an array of procedures indexed by entry number;
// each suite's entries are listed once below as X(Suite, entry, Name, return type, (parameters)),
// the same scheme as the host tables (hft.h), so the library's calls and the host's fillings are
// generated from one list.
#ifndef HOSTAPI_QDMSUITES_H
#define HOSTAPI_QDMSUITES_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Host references of the dialog manager, passed by value; the host owns what they name. */
typedef struct _Opaque_QDMDialog* QDMDialog;
// The struct tags behind these handles are only declared here, so a client can store, compare and
// pass a handle but not look inside it or copy what it names. Each handle has its own pointer
// type, which lets the compiler reject a QDMItem where a QDMDialog is wanted.
typedef struct _Opaque_QDMItem* QDMItem;
// A list is reached from the item that shows it (QDMItem entry 25), and QDMList entry 2 leads back
// to that item.
typedef struct _Opaque_QDMList* QDMList;
// An entry of a flat QDMList. It is a different type from QDMListEntry, which belongs to a
// hierarchy list, and the two have separate suites with different entry numbers.
typedef struct _Opaque_QDMEntry* QDMEntry;
// One level of a tree: an entry of it may lead to a further list of the same type (QDMListEntry
// 6), and ParentEntry (QDMHierarchyList 54) leads back up.
typedef struct _Opaque_QDMHierarchyList* QDMHierarchyList;
typedef struct _Opaque_QDMListEntry* QDMListEntry;
// Handed to notify procedures. The receiver learns what happened by asking IsType about one type
// name after another, since the notifier suite lists no entry that answers the type itself.
typedef struct _Opaque_QDMNotifier* QDMNotifier;
// Handed to track procedures, which read the action first and the key only for a key press.
typedef struct _Opaque_QDMTracker* QDMTracker;
// A drawer reaches the client in three ways: as the argument of a draw procedure, from QDMDrawer
// Create over a port, or from QDMImage BeginDrawing. Only the one from Create is paired with
// QDMDrawer Dispose; the one from BeginDrawing is ended through its image with EndDrawing.
typedef struct _Opaque_QDMDrawer* QDMDrawer;
typedef struct _Opaque_QDMImage* QDMImage;
// Obtained for a platform window with QDMDrawer 63 and given back with entry 64, which wants the
// same window again, so a holder has to keep both values.
typedef struct _Opaque_QDMPort* QDMPort;
// Comes from an item (QDMItem 74) and goes into a drawer (QDMDrawer 21 or 59), so that text is
// measured or drawn in the font the item uses.
typedef struct _Opaque_QDMFont* QDMFont;
// The toolkit's view of an item. QDMUITConversionSuite 0 and 1 translate between UITItem and
// QDMItem; a cast between the two is not a substitute, as they are unrelated types.
typedef struct _Opaque_UITItem* UITItem;
// The part of a toolkit item that carries its rectangles and visibility. It is fetched from a
// UITItem with UITItemSuite 0, which writes it through a pointer instead of returning it.
typedef struct _Opaque_UITVisualObject* UITVisualObject;
typedef struct _t_LWPlugin* LWPlugin; /* the plug-in reference (LudoViewLarkwort 2) */
// Being a plain void pointer, this type gives no compile-time protection: another object pointer
// passed in its place is accepted silently.
typedef void* LSPlatformWindow;       /* a platform window handle */
// This is only another name for int32_t. In the ModalRun and BuildDialog parameter lists it stands
// right after resID, also an int32_t, so swapping the two arguments compiles without a warning.
typedef int32_t QDMDialogStyle;

/* A rectangle: left, top, right, bottom. */
typedef struct _t_LSRect {
  // The last two fields are edges, not a size: the initializer {10, 20, 110, 50} sets right to 110
  // and bottom to 50. The field order matters to such initializers and to the host, which reads
  // and writes the same struct through pointers.
  int32_t left, top, right, bottom;
} LSRect;
typedef struct _t_LSPoint {
  // The horizontal value comes first. Unlike LSRect, which the suites take by pointer, a point is
  // passed by value (QDMDrawer DrawImage).
  int32_t h, v;
} LSPoint;

/* Callbacks the client installs. Init procedures answer a host error code, 0 for success. */
typedef LSErrorCode (*QDMDialogInitProc)(QDMDialog dialog);
// The arguments match QDMDialog DefaultDraw (entry 7), so a procedure can pass both straight on to
// get the standard drawing and add its own before or after it.
typedef void (*QDMDialogDrawProc)(QDMDialog dialog, QDMDrawer drawer);
// The return type is that of DefaultTrack (QDMDialog 10), so a procedure that does not handle an
// event itself can return the default's answer unchanged.
typedef int32_t (*QDMDialogTrackProc)(QDMDialog dialog, QDMTracker tracker);
// Installed with QDMDialog 13; DefaultNotify (entry 15) takes the same two arguments for
// notifications the procedure leaves to the standard handling.
typedef void (*QDMDialogNotifyProc)(QDMDialog dialog, QDMNotifier notifier);
// Receives nothing but the dialog, so client state that has to be freed here must be reachable
// from it, for example through GetUserData (QDMDialog 24). There is no default counterpart among
// the listed entries, unlike for drawing, tracking and notifying.
typedef void (*QDMDialogDestroyProc)(QDMDialog dialog);
// Passed to QDMItem Create together with the user data pointer. Its answer follows the same rule
// as the dialog's init procedure: 0 for success, otherwise a host error code.
typedef LSErrorCode (*QDMItemInitProc)(QDMItem item);
typedef void (*QDMItemDrawProc)(QDMItem item, QDMDrawer drawer);
// As with dialogs, the result type equals that of the default (QDMItem 7), whose answer can be
// returned as it is.
typedef int32_t (*QDMItemTrackProc)(QDMItem item, QDMTracker tracker);
typedef void (*QDMItemNotifyProc)(QDMItem item, QDMNotifier notifier);
// Set with QDMItem 16. Items live until their dialog is destroyed, so item data must stay valid
// for the whole modal run and not just while the item is in use.
typedef void (*QDMItemDestroyProc)(QDMItem item);
// The entry procedures are installed on the QDMList (entries 7, 9, 11 and 13), not on single
// entries. One procedure therefore serves a whole list, and the entry argument, with its index or
// user data, tells which row is meant.
typedef void (*QDMEntryDrawProc)(QDMEntry entry, QDMDrawer drawer);
typedef int32_t (*QDMEntryTrackProc)(QDMEntry entry, QDMTracker tracker);
typedef void (*QDMEntryNotifyProc)(QDMEntry entry, QDMNotifier notifier);
// Called with an entry rather than the list. Data kept per entry with QDMEntry 10 can be fetched
// here with QDMEntry 11.
typedef void (*QDMEntryDestroyProc)(QDMEntry entry);

#ifdef __cplusplus
}
#endif

/* Notification type names (QDMNotifier IsType). */
#define QDM_USER_CHANGED_NOTIFIER "QDM User Changed Notifier"
// These strings are the values handed to IsType, so their spelling is part of the interface. This
// one does not end in "Notifier" as its neighbours do; changing it to match would still compile
// but would name a different type.
#define QDM_WINDOW_MOVED_NOTIFIER "QDM Window Moved By Drag"
#define QDM_BOUNDS_CHANGED_NOTIFIER "QDM Bounds Changed Notifier"

/* Tracker action of a key press; the key then names the key. */
#define QDM_TRACK_KEY_DOWN (-15)
// Key values are to be compared with QDMTracker 9 only after QDMTracker 1 has answered
// QDM_TRACK_KEY_DOWN; for other actions the key does not name a key press.
#define QDM_KEY_HELP 14
// The same number as the ASCII escape character.
#define QDM_KEY_ESCAPE 27

/* The suites the library acquires, in the order it acquires them: X(Token, name, version).
   The library keeps each in s<Token> and reads it through get<Token>(). */
#define QDM_SUITES(X)                                                                              \
  X(QDMBasic, "QDM Basic Suite", 8)                                                                \
  X(QDMHost, "QDM Host Suite", 6)                                                                  \
  X(QDMDialog, "QDM Dialog Suite", 9)                                                              \
  X(QDMItem, "QDM Item Suite", 9)                                                                  \
  X(QDMList, "QDM List Suite", 4)                                                                  \
  X(QDMEntry, "QDM Entry Suite", 6)                                                                \
  X(QDMImage, "QDM Image Suite", 2)                                                                \
  X(QDMDrawer, "QDM Drawer Suite", 5)                                                              \
  X(QDMNotifier, "QDM Notifier Suite", 2)                                                          \
  X(QDMTracker, "QDM Tracker Suite", 1)                                                            \
  X(QDMHierarchyList, "QDM Hierarchy List Suite", 5)                                               \
  X(QDMListEntry, "QDM List Entry Suite", 4)                                                       \
  X(UITCheckBoxSuite, "UIT CheckBox Suite", 3)                                                     \
  X(UITEnvironSuite, "UIT Environ Suite", 1)                                                       \
  X(UITEventTranslatorSuite, "UIT Event Suite", 2)                                                 \
  X(UITGroupBoxSuite, "UIT GroupBox Suite", 2)                                                     \
  X(UITHierarchyListBoxSuite, "UIT HierarchyListBox Suite", 3)                                     \
  X(UITIDSuite, "UIT ID Suite", 1)                                                                 \
  X(UITImageSuite, "UIT Image Suite", 2)                                                           \
  X(UITItemSuite, "UIT Item Suite", 3)                                                             \
  X(UITMultiColumnListViewSuite, "UIT Multi Column List View Suite", 3)                            \
  X(UITPaneSuite, "UIT Pane Suite", 2)                                                             \
  X(UITPicturePushButtonSuite, "UIT PicturePushButton Suite", 3)                                   \
  X(UITPictureStaticSuite, "UIT PictureStatic Suite", 2)                                           \
  X(UITPopupListSuite, "UIT PopupList Suite", 2)                                                   \
  X(UITPushButtonSuite, "UIT PushButton Suite", 2)                                                 \
  X(UITRadioButtonGroupSuite, "UIT RadioButtonGroup Suite", 1)                                     \
  X(UITRadioButtonSuite, "UIT RadioButton Suite", 2)                                               \
  X(UITScrollingViewSuite, "UIT ScrollingView Suite", 2)                                           \
  X(UITSliderSuite, "UIT Slider Suite", 2)                                                         \
  X(UITTabGroupSuite, "UIT TabGroup Suite", 2)                                                     \
  X(UITTabSuite, "UIT Tab Suite", 2)                                                               \
  X(UITTextControlSuite, "UIT TextControl Suite", 3)                                               \
  X(UITTextEditPopupSuite, "UIT TextEditPopup Suite", 2)                                           \
  X(UITVersionSuite, "UIT Version Suite", 2)                                                       \
  X(UITVisualObjectSuite, "UIT VisualObject Suite", 1)                                             \
  X(UITWindowSuite, "UIT Window Suite", 3)                                                         \
  X(QDMUITConversionSuite, "QDM UIT Conversion Suite", 2)                                          \
  X(QDMIcon, "QDM Icon Suite", 2)

/* The host's suite for the parent window of new dialogs. The library reads it from
   sUnixHostSuite, which the library itself acquires with the others. */
#define QDM_UNIX_HOST_SUITE_NAME "QDM Unix Host Suite"
// This suite has no row in QDM_SUITES, so whatever is generated from that list leaves it out. Its
// name, version, entry list and prototypes are each written out separately, and a change to the
// generating scheme has to be repeated for it.
#define QDM_UNIX_HOST_SUITE_VERSION 1

/* Raises and ownership, for every suite entry: a dialog, item, list, entry, drawer or image handle
   the dialog manager does not know raises LSErrBadHandle; a missing pointer or a value out of
   range raises LSErrBadParameter; an entry this host does not fill raises LSErrNotImplemented
   ("not implemented: SUITE entry N"). The dialog manager owns every dialog and item: they live
   until the dialog is destroyed (at the end of its modal run), and texts are copied into the
   caller's buffers, cut to their size. QDMDialog ModalRun and QDMUITConversionSuite ModalRun
   raise LSErrDialogNoLayout for a resource id without a layout and LSErrDialogLayout for a
   layout that cannot be read; they answer the id that ended the run. Suites themselves are
   released through the suite service they came from. */
/* ---- entries: X(Suite, entry, Name, return type, (parameters)) ---- */

#define QDMSUITE_QDMDialog_LIST(X)                                                                 \
  X(QDMDialog, 1, ModalRun, int32_t,                                                               \
    (LWPlugin plugin, const char* name, int32_t resID, QDMDialogStyle style,                       \
     QDMDialogInitProc init, void* userData, int32_t options))                                     \
  X(QDMDialog, 3, RunModal, int32_t, (QDMDialog dialog))                                           \
  X(QDMDialog, 4, Destroy, void, (QDMDialog dialog))                                               \
  X(QDMDialog, 5, SetDrawProc, void, (QDMDialog dialog, QDMDialogDrawProc proc))                   \
  X(QDMDialog, 7, DefaultDraw, void, (QDMDialog dialog, QDMDrawer drawer))                         \
  X(QDMDialog, 8, SetTrackProc, void, (QDMDialog dialog, QDMDialogTrackProc proc))                 \
  X(QDMDialog, 10, DefaultTrack, int32_t, (QDMDialog dialog, QDMTracker tracker))                  \
  X(QDMDialog, 13, SetNotifyProc, void, (QDMDialog dialog, QDMDialogNotifyProc proc))              \
  X(QDMDialog, 15, DefaultNotify, void, (QDMDialog dialog, QDMNotifier notifier))                  \
  X(QDMDialog, 19, SetDestroyProc, void, (QDMDialog dialog, QDMDialogDestroyProc proc))            \
  X(QDMDialog, 23, SetUserData, void, (QDMDialog dialog, void* data))                              \
  X(QDMDialog, 24, GetUserData, void*, (QDMDialog dialog))                                         \
  X(QDMDialog, 28, PlatformWindow, LSPlatformWindow, (QDMDialog dialog))                           \
  X(QDMDialog, 30, Style, QDMDialogStyle, (QDMDialog dialog))                                      \
  X(QDMDialog, 31, Show, void, (QDMDialog dialog, int32_t show))                                   \
  X(QDMDialog, 38, GetFrameBounds, void, (QDMDialog dialog, LSRect * out))                         \
  X(QDMDialog, 39, SetBounds, void, (QDMDialog dialog, const LSRect* bounds))                      \
  X(QDMDialog, 40, GetBounds, void, (QDMDialog dialog, LSRect * out))                              \
  X(QDMDialog, 41, MoveTo, void, (QDMDialog dialog, int32_t left, int32_t top))                    \
  X(QDMDialog, 55, SetTitle, void, (QDMDialog dialog, const uint16_t* units))                      \
  X(QDMDialog, 57, GetTitle, int32_t, (QDMDialog dialog, uint16_t * buffer, int32_t limit))        \
  X(QDMDialog, 59, TitleLength, int32_t, (QDMDialog dialog))                                       \
  X(QDMDialog, 72, ItemByID, QDMItem, (QDMDialog dialog, int32_t id))                              \
  X(QDMDialog, 75, NextItem, QDMItem, (QDMDialog dialog, QDMItem item))                            \
  X(QDMDialog, 81, EndModal, void, (QDMDialog dialog, int32_t result, int32_t reserved))           \
  X(QDMDialog, 93, SetLayoutFlag, void, (QDMDialog dialog, int32_t flag))                          \
  X(QDMDialog, 94, GetLayoutFlag, int32_t, (QDMDialog dialog))

// The numbers are positions in the host's procedure array, so they must not be renumbered to close
// gaps: with HierarchyList at 131, the array needs at least 132 slots. Each parameter list stands
// in its own parentheses so that its commas do not split it into several macro arguments. SetText
// takes no length, so the end of the text has to be marked in the units themselves; GetText gets a
// limit, and TextLength lets a caller size the buffer first.
#define QDMSUITE_QDMItem_LIST(X)                                                                   \
  X(QDMItem, 0, Create, QDMItem,                                                                   \
    (QDMDialog dialog, int32_t id, const char* type, const LSRect* bounds, QDMItemInitProc init,   \
     void* userData, int32_t reserved))                                                            \
  X(QDMItem, 1, Destroy, void, (QDMItem item))                                                     \
  X(QDMItem, 2, SetDrawProc, void, (QDMItem item, QDMItemDrawProc proc))                           \
  X(QDMItem, 4, DefaultDraw, void, (QDMItem item, QDMDrawer drawer))                               \
  X(QDMItem, 5, SetTrackProc, void, (QDMItem item, QDMItemTrackProc proc))                         \
  X(QDMItem, 7, DefaultTrack, int32_t, (QDMItem item, QDMTracker tracker))                         \
  X(QDMItem, 10, SetNotifyProc, void, (QDMItem item, QDMItemNotifyProc proc))                      \
  X(QDMItem, 12, DefaultNotify, void, (QDMItem item, QDMNotifier notifier))                        \
  X(QDMItem, 16, SetDestroyProc, void, (QDMItem item, QDMItemDestroyProc proc))                    \
  X(QDMItem, 20, SetUserData, void, (QDMItem item, void* data))                                    \
  X(QDMItem, 21, GetUserData, void*, (QDMItem item))                                               \
  X(QDMItem, 22, ID, int32_t, (QDMItem item))                                                      \
  X(QDMItem, 23, Dialog, QDMDialog, (QDMItem item))                                                \
  X(QDMItem, 25, List, QDMList, (QDMItem item))                                                    \
  X(QDMItem, 30, TypeName, const char*, (QDMItem item))                                            \
  X(QDMItem, 32, Style, int32_t, (QDMItem item))                                                   \
  X(QDMItem, 33, Show, void, (QDMItem item, int32_t show))                                         \
  X(QDMItem, 35, Enable, void, (QDMItem item, int32_t enable))                                     \
  X(QDMItem, 36, IsEnabled, LSBool, (QDMItem item))                                                \
  X(QDMItem, 37, SetChosen, void, (QDMItem item, int32_t chosen))                                  \
  X(QDMItem, 43, SetBounds, void, (QDMItem item, const LSRect* bounds))                            \
  X(QDMItem, 44, GetBounds, void, (QDMItem item, LSRect * out))                                    \
  X(QDMItem, 74, Font, QDMFont, (QDMItem item))                                                    \
  X(QDMItem, 76, SetText, void, (QDMItem item, const uint16_t* units))                             \
  X(QDMItem, 78, GetText, int32_t, (QDMItem item, uint16_t * buffer, int32_t limit))               \
  X(QDMItem, 80, TextLength, int32_t, (QDMItem item))                                              \
  X(QDMItem, 92, SetValue, void, (QDMItem item, int32_t value))                                    \
  X(QDMItem, 93, GetValue, int32_t, (QDMItem item))                                                \
  X(QDMItem, 131, HierarchyList, QDMHierarchyList, (QDMItem item))

// EntryAt is matched by Count, and SelectedEntry by SelectedCount: a walk over the selection must
// run to SelectedCount, because its n is not a list index. With rows 2 and 5 of a list selected,
// for instance, SelectedCount is 2 although Count may be far larger. Insert answers the new entry,
// which is then filled through the QDMEntry suite, while Remove takes an index and not an entry.
#define QDMSUITE_QDMList_LIST(X)                                                                   \
  X(QDMList, 2, Item, QDMItem, (QDMList list))                                                     \
  X(QDMList, 3, SetUserData, void, (QDMList list, void* data))                                     \
  X(QDMList, 7, SetEntryDrawProc, void, (QDMList list, QDMEntryDrawProc proc))                     \
  X(QDMList, 9, SetEntryTrackProc, void, (QDMList list, QDMEntryTrackProc proc))                   \
  X(QDMList, 11, SetEntryNotifyProc, void, (QDMList list, QDMEntryNotifyProc proc))                \
  X(QDMList, 13, SetEntryDestroyProc, void, (QDMList list, QDMEntryDestroyProc proc))              \
  X(QDMList, 21, Insert, QDMEntry, (QDMList list, int32_t index))                                  \
  X(QDMList, 22, Remove, void, (QDMList list, int32_t index))                                      \
  X(QDMList, 24, EntryAt, QDMEntry, (QDMList list, int32_t index))                                 \
  X(QDMList, 27, ActiveEntry, QDMEntry, (QDMList list))                                            \
  X(QDMList, 28, SelectedEntry, QDMEntry, (QDMList list, int32_t n))                               \
  X(QDMList, 29, Count, int32_t, (QDMList list))                                                   \
  X(QDMList, 30, SelectedCount, int32_t, (QDMList list))

// Index and List lead from an entry back to its place, which is how an entry procedure that only
// got the handle can call the index-based QDMList entries. Text follows the QDMItem pattern:
// 16-bit units, a limit for reading, and a separate length call.
#define QDMSUITE_QDMEntry_LIST(X)                                                                  \
  X(QDMEntry, 0, Create, QDMEntry, (QDMList list))                                                 \
  X(QDMEntry, 1, Destroy, void, (QDMEntry entry))                                                  \
  X(QDMEntry, 2, DefaultDraw, void, (QDMEntry entry, QDMDrawer drawer))                            \
  X(QDMEntry, 3, DefaultTrack, int32_t, (QDMEntry entry, QDMTracker tracker))                      \
  X(QDMEntry, 4, DefaultNotify, void, (QDMEntry entry, QDMNotifier notifier))                      \
  X(QDMEntry, 6, Index, int32_t, (QDMEntry entry))                                                 \
  X(QDMEntry, 7, List, QDMList, (QDMEntry entry))                                                  \
  X(QDMEntry, 10, SetUserData, void, (QDMEntry entry, void* data))                                 \
  X(QDMEntry, 11, GetUserData, void*, (QDMEntry entry))                                            \
  X(QDMEntry, 12, Select, void, (QDMEntry entry, int32_t select))                                  \
  X(QDMEntry, 16, SetID, void, (QDMEntry entry, int32_t id))                                       \
  X(QDMEntry, 18, Activate, void, (QDMEntry entry, int32_t active))                                \
  X(QDMEntry, 22, SetSeparator, void, (QDMEntry entry, int32_t separator))                         \
  X(QDMEntry, 46, SetText, void, (QDMEntry entry, const uint16_t* units))                          \
  X(QDMEntry, 48, GetText, int32_t, (QDMEntry entry, uint16_t * buffer, int32_t limit))            \
  X(QDMEntry, 50, TextLength, int32_t, (QDMEntry entry))

// Building a tree alternates between this suite and QDMListEntry: Insert answers an entry,
// ChildList of that entry gives the next level's list, and Insert on that list adds below it.
// Indexes and counts are given per list, so code that covers a whole tree has to descend level by
// level.
#define QDMSUITE_QDMHierarchyList_LIST(X)                                                          \
  X(QDMHierarchyList, 2, Item, QDMItem, (QDMHierarchyList list))                                   \
  X(QDMHierarchyList, 25, SetColumnWidth, void, (QDMHierarchyList list, int32_t width))            \
  X(QDMHierarchyList, 26, SetIndent, void, (QDMHierarchyList list, int32_t indent))                \
  X(QDMHierarchyList, 38, Insert, QDMListEntry, (QDMHierarchyList list, int32_t index))            \
  X(QDMHierarchyList, 39, Remove, void, (QDMHierarchyList list, int32_t index))                    \
  X(QDMHierarchyList, 48, SelectedEntry, QDMListEntry, (QDMHierarchyList list, int32_t n))         \
  X(QDMHierarchyList, 50, Count, int32_t, (QDMHierarchyList list))                                 \
  X(QDMHierarchyList, 52, SelectedCount, int32_t, (QDMHierarchyList list))                         \
  X(QDMHierarchyList, 54, ParentEntry, QDMListEntry, (QDMHierarchyList list))                      \
  X(QDMHierarchyList, 71, SetFlags, void, (QDMHierarchyList list, uint32_t flags))                 \
  X(QDMHierarchyList, 73, GetFlags, uint32_t, (QDMHierarchyList list))

// List is the list that holds the entry and ChildList the one beneath it; both answer the same
// type, so mixing them up compiles but moves the work to another level. The numbers differ from
// QDMEntry for like-named entries: SetText is 51 here and 46 there.
#define QDMSUITE_QDMListEntry_LIST(X)                                                              \
  X(QDMListEntry, 4, List, QDMHierarchyList, (QDMListEntry entry))                                 \
  X(QDMListEntry, 6, ChildList, QDMHierarchyList, (QDMListEntry entry))                            \
  X(QDMListEntry, 8, Expand, void, (QDMListEntry entry, int32_t expand))                           \
  X(QDMListEntry, 24, Select, void, (QDMListEntry entry, int32_t select))                          \
  X(QDMListEntry, 27, SetID, void, (QDMListEntry entry, int32_t id))                               \
  X(QDMListEntry, 44, SetPicture, void, (QDMListEntry entry, int32_t picture, int32_t reserved))   \
  X(QDMListEntry, 51, SetText, void, (QDMListEntry entry, const uint16_t* units))                  \
  X(QDMListEntry, 53, GetText, int32_t, (QDMListEntry entry, uint16_t * buffer, int32_t limit))    \
  X(QDMListEntry, 55, TextLength, int32_t, (QDMListEntry entry))                                   \
  X(QDMListEntry, 72, SetStyle, void, (QDMListEntry entry, int32_t style))

// Measuring text outside a draw procedure nests two pairs: GetPort, Create, WrappedTextHeight,
// then Dispose, ReleasePort. The width and the height are 16-bit while LSRect fields are 32-bit,
// so a width taken from a rectangle has to fit in 32767; 40000 would usually arrive as -25536.
#define QDMSUITE_QDMDrawer_LIST(X)                                                                 \
  X(QDMDrawer, 2, GetBounds, void, (QDMDrawer drawer, LSRect * out))                               \
  X(QDMDrawer, 21, SetFont, void, (QDMDrawer drawer, QDMFont font))                                \
  X(QDMDrawer, 27, PrepareImageDrawer, void, (QDMDrawer imageDrawer, const LSRect* bounds))        \
  X(QDMDrawer, 59, Create, QDMDrawer,                                                              \
    (QDMPort port, const LSRect* bounds, QDMFont font, int32_t reserved))                          \
  X(QDMDrawer, 60, Dispose, void, (QDMDrawer drawer))                                              \
  X(QDMDrawer, 61, DrawImage, void, (QDMDrawer drawer, QDMImage image, LSPoint at))                \
  X(QDMDrawer, 63, GetPort, QDMPort, (LSPlatformWindow window))                                    \
  X(QDMDrawer, 64, ReleasePort, void, (LSPlatformWindow window, QDMPort port))                     \
  X(QDMDrawer, 70, WrappedTextHeight, int16_t,                                                     \
    (QDMDrawer drawer, int16_t width, const uint16_t* units))

// An image is made with Create, drawn into through the drawer that BeginDrawing answers, closed
// with EndDrawing, which takes the image and not the drawer, and given up with Dispose. To show
// it, another drawer's DrawImage (QDMDrawer 61) takes it with a point.
#define QDMSUITE_QDMImage_LIST(X)                                                                  \
  X(QDMImage, 1, Dispose, void, (QDMImage image))                                                  \
  X(QDMImage, 2, Width, int32_t, (QDMImage image))                                                 \
  X(QDMImage, 3, Height, int32_t, (QDMImage image))                                                \
  X(QDMImage, 8, BeginDrawing, QDMDrawer, (QDMImage image))                                        \
  X(QDMImage, 9, EndDrawing, void, (QDMImage image))                                               \
  X(QDMImage, 15, Create, QDMImage, (int32_t width, int32_t height, int32_t options))

// Item tells which item the notification concerns, which lets one dialog-level procedure serve
// several controls by comparing handles or item ids.
#define QDMSUITE_QDMNotifier_LIST(X)                                                               \
  X(QDMNotifier, 0, Item, QDMItem, (QDMNotifier notifier))                                         \
  X(QDMNotifier, 2, IsType, int32_t, (QDMNotifier notifier, const char* type))

// Neither entry changes anything by its signature: both take the tracker alone and answer a
// number, to be compared with the QDM_TRACK_ and QDM_KEY_ constants above.
#define QDMSUITE_QDMTracker_LIST(X)                                                                \
  X(QDMTracker, 1, Action, int32_t, (QDMTracker tracker))                                          \
  X(QDMTracker, 9, Key, int32_t, (QDMTracker tracker))

// A single entry still keeps its real position: the host's array must reach index 21 even though
// the slots before it are not listed. The (void) fills the parameter slot of the X scheme, which
// expects five arguments.
#define QDMSUITE_QDMHost_LIST(X) X(QDMHost, 21, BeforeValidation, void, (void))

// BuildDialog answers the dialog itself, so the caller can still adjust it and then use QDMDialog
// RunModal and Destroy, whereas ModalRun answers only the id that ended the run. This ModalRun
// differs from QDMDialog 1 by its last argument, the parent window. BuildDialog has two reserved
// integers where ModalRun has options and parent, so their argument lists are not interchangeable.
#define QDMSUITE_QDMUITConversionSuite_LIST(X)                                                     \
  X(QDMUITConversionSuite, 0, DialogItem, QDMItem, (UITItem node))                                 \
  X(QDMUITConversionSuite, 1, ToolkitItem, UITItem, (QDMItem item))                                \
  X(QDMUITConversionSuite, 2, BuildDialog, QDMDialog,                                              \
    (LWPlugin plugin, const char* name, int32_t resID, QDMDialogStyle style,                       \
     QDMDialogInitProc init, void* userData, int32_t reserved1, int32_t reserved2))                \
  X(QDMUITConversionSuite, 3, ModalRun, int32_t,                                                   \
    (LWPlugin plugin, const char* name, int32_t resID, QDMDialogStyle style,                       \
     QDMDialogInitProc init, void* userData, int32_t options, LSPlatformWindow parent))

/* Toolkit property keys come in blocks the client passes to be filled: the item block has two
   words (the second is the bounds key), the visual-object block one. */
#define QDMSUITE_UITItemSuite_LIST(X)                                                              \
  X(UITItemSuite, 0, VisualObject, void, (UITItem node, UITVisualObject * out))                    \
  X(UITItemSuite, 2, FillKeys, void, (uint32_t * block, int32_t version, int32_t size))            \
  X(UITItemSuite, 3, Reparent, void, (UITItem node, UITItem parent))                               \
  X(UITItemSuite, 9, Parent, void, (UITItem node, UITItem * out))                                  \
  X(UITItemSuite, 12, ChildCount, void, (UITItem node, int32_t * out))                             \
  X(UITItemSuite, 13, Child, void, (UITItem node, int32_t index, UITItem * out))

// Keys come first: SetRect and GetRect need a key that a FillKeys call has written. To read an
// item's bounds, fill the two-word item block with UITItemSuite 2, get the visual object with
// UITItemSuite 0, then call GetRect with block[1]. The block here is one word, so a caller must
// not index it like the item block.
#define QDMSUITE_UITVisualObjectSuite_LIST(X)                                                      \
  X(UITVisualObjectSuite, 0, FillKeys, void, (uint32_t * block, int32_t version, int32_t size))    \
  X(UITVisualObjectSuite, 1, SetRect, void,                                                        \
    (UITVisualObject object, uint32_t key, const LSRect* rect))                                    \
  X(UITVisualObjectSuite, 4, Show, void, (UITVisualObject object, int32_t show))                   \
  X(UITVisualObjectSuite, 5, GetRect, void, (UITVisualObject object, uint32_t key, LSRect * out))

// Neither entry names a dialog, so the parent window is one setting shared by the dialogs made
// after it is set. Code that changes it for a single dialog should read the old value with entry 0
// first and set it back afterwards.
#define QDMSUITE_UnixHostSuite_LIST(X)                                                             \
  X(UnixHostSuite, 0, GetParentWindow, LSPlatformWindow, (void))                                   \
  X(UnixHostSuite, 1, SetParentWindow, void, (LSPlatformWindow window))

/* Suites the library acquires and releases but calls nothing in. */
#define QDMSUITE_QDMBasic_LIST(X)
// The empty lists are needed: the prototype step below forms QDMSUITE_<Token>_LIST for each row of
// QDM_SUITES, and a row without such a macro would leave an unknown name in the code and stop the
// build. An empty one expands to nothing.
#define QDMSUITE_QDMIcon_LIST(X)
#define QDMSUITE_UITCheckBoxSuite_LIST(X)
#define QDMSUITE_UITEnvironSuite_LIST(X)
#define QDMSUITE_UITEventTranslatorSuite_LIST(X)
#define QDMSUITE_UITGroupBoxSuite_LIST(X)
#define QDMSUITE_UITHierarchyListBoxSuite_LIST(X)
// The middle of the macro name must match the token in QDM_SUITES letter for letter, here
// UITIDSuite, and not the quoted suite name, which has spaces.
#define QDMSUITE_UITIDSuite_LIST(X)
#define QDMSUITE_UITImageSuite_LIST(X)
#define QDMSUITE_UITMultiColumnListViewSuite_LIST(X)
#define QDMSUITE_UITPaneSuite_LIST(X)
#define QDMSUITE_UITPicturePushButtonSuite_LIST(X)
#define QDMSUITE_UITPictureStaticSuite_LIST(X)
#define QDMSUITE_UITPopupListSuite_LIST(X)
#define QDMSUITE_UITPushButtonSuite_LIST(X)
#define QDMSUITE_UITRadioButtonGroupSuite_LIST(X)
#define QDMSUITE_UITRadioButtonSuite_LIST(X)
#define QDMSUITE_UITScrollingViewSuite_LIST(X)
#define QDMSUITE_UITSliderSuite_LIST(X)
#define QDMSUITE_UITTabGroupSuite_LIST(X)
#define QDMSUITE_UITTabSuite_LIST(X)
#define QDMSUITE_UITTextControlSuite_LIST(X)
#define QDMSUITE_UITTextEditPopupSuite_LIST(X)
#define QDMSUITE_UITVersionSuite_LIST(X)
// To call into one of these suites, give its list X rows in place of the empty body; the
// prototypes then follow from the expansion below without another edit there.
#define QDMSUITE_UITWindowSuite_LIST(X)

/* Prototypes and entry numbers of every suite: Suite_Name_proto and Suite_Name_sel. */
#define QDM_DECLARE_SUITE_PROTOS(T, name, version) QDMSUITE_##T##_LIST(HFT_PROTO)
// Each row expands in two steps: the QDMImage row becomes QDMSUITE_QDMImage_LIST(HFT_PROTO), which
// becomes one HFT_PROTO(QDMImage, entry, Name, type, parameters) per entry. The name and version
// of the row are dropped. No semicolons stand between the rows, so HFT_PROTO has to finish its own
// declarations. This must come after the handle and callback typedefs, which the parameter lists
// use.
QDM_SUITES(QDM_DECLARE_SUITE_PROTOS)
QDMSUITE_UnixHostSuite_LIST(HFT_PROTO)

#endif
