// Dialog objects bound to the host's dialog callbacks, and the modal runner.
//
// A dialog object lives in the host's user-data word of its dialog. The static callbacks read it
// back and call the object's virtual operations inside a host exception frame, so a host error
// raised in the library's code never unwinds into the dialog manager.
#ifndef PLUGIN_DIALOGS_BASEQDMDIALOG_H
#define PLUGIN_DIALOGS_BASEQDMDIALOG_H

#include "qdmSuites.h"

#include "hostapi/ludoview.h"
#include "plugin/util/miMemory.h"

#include <list>
#include <memory>

// The resource ids of the open modal dialogs, process-wide. No other library of this process
// defines it, so this one does. Its allocator is the library's own type only so that the list's
// code stays inside the library instead of being exported with the standard library's
// visibility.
template <class T> struct DialogIdAllocator : std::allocator<T> {
  template <class U> struct rebind { using other = DialogIdAllocator<U>; };
  DialogIdAllocator() = default;
  template <class U> DialogIdAllocator(const DialogIdAllocator<U>&) {}
};
typedef std::list<int, DialogIdAllocator<int>> DialogIdList;
extern DialogIdList dialog_id_list;

// Acquires the dialog-manager suites; every modal opener calls it before building a dialog.
void AcquireQDMSuitesHelper2();

// Lists a resource id as open for the life of a modal run, and takes it off the list when the
// run ends, normally or by a raise passing through (it is its own exception frame, as the page
// holder is). On the older path it also puts the saved parent window back.
class StQDMOpenDialog {
public:
  // Answers false, listing nothing, when the id is non-zero and already open.
  static bool IsOpen(int resID);
  explicit StQDMOpenDialog(int resID);
  ~StQDMOpenDialog();
  StQDMOpenDialog(const StQDMOpenDialog&) = delete;
  StQDMOpenDialog& operator=(const StQDMOpenDialog&) = delete;

  void SetParentWindow(LSPlatformWindow parent);
  void RestoreParentWindow();

  static void _ra_handleRaise(void* guard);

private:
  void Undo();

  int fResID;
  bool fPopped;
  bool fParentSet;
  LSPlatformWindow fSavedParent;
};

class BaseQDMDialog : public IQDMDialog, public CmiAlloc {
public:
  enum eDialogType { kConversionDialog = 0, kOlderDialog = 1 };

  BaseQDMDialog();
  virtual LSErrorCode Init();
  virtual void Draw(IQDMDrawer drawer);
  virtual int32_t Track(IQDMTracker tracker);
  virtual void Notify(IQDMNotifier notifier);
  virtual void Destroy();
  virtual ~BaseQDMDialog();
  virtual int32_t DisplayAsModal();

  // Runs this dialog modally from the layout with that resource id; answers the host's result,
  // or 2 at once when a dialog with that id is open. The object must outlive the call.
  template <class Parent>
  int Modal(eDialogType type, LWPlugin plugin, Parent parent, const char* name, int resID,
            QDMDialogStyle style, int options);

  LSPlatformWindow GetAppropriateParentWindow(LVDoc doc) const;
  LSPlatformWindow GetAppropriateParentWindow(_t_LVWindow* window) const;

  static LSErrorCode InitProc(QDMDialog dialog);
  static void DrawProc(QDMDialog dialog, QDMDrawer drawer);
  static int32_t TrackProc(QDMDialog dialog, QDMTracker tracker);
  static void NotifyProc(QDMDialog dialog, QDMNotifier notifier);
  static void DestroyProc(QDMDialog dialog);

  int32_t fModal;       // set by Modal: the destroy callback then only detaches the object
  void* fSpare;         // never read by the framework; a subclass or its opener may use it
  int32_t fConversion;  // built through the layout-conversion suite
  int32_t fInitialised; // Init has returned inside the init callback
};

template <class Parent>
int BaseQDMDialog::Modal(eDialogType type, LWPlugin plugin, Parent parent, const char* name,
                         int resID, QDMDialogStyle style, int options) {
  if (StQDMOpenDialog::IsOpen(resID)) return 2;
  StQDMOpenDialog open(resID);
  AcquireQDMSuitesHelper2();
  fModal = 1;
  fConversion = type == kConversionDialog ? 1 : 0;
  LSPlatformWindow parentWindow = GetAppropriateParentWindow(parent);
  int answer;
  if (type == kConversionDialog) {
    answer = QDMUITConversionSuite_ModalRun(plugin, name, resID, style, &BaseQDMDialog::InitProc,
                                            this, options, parentWindow);
  } else {
    open.SetParentWindow(parentWindow);
    answer =
        QDMDialog_ModalRun(plugin, name, resID, style, &BaseQDMDialog::InitProc, this, options);
    open.RestoreParentWindow();
  }
  return answer;
}

#endif
