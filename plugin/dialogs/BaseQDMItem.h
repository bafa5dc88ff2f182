// Item objects bound to the host's item callbacks. An item object lives in the host's user-data
// word of its item; the static callbacks read it back and call its virtual operations inside a
// host exception frame.
#ifndef PLUGIN_DIALOGS_BASEQDMITEM_H
#define PLUGIN_DIALOGS_BASEQDMITEM_H

#include "qdmSuites.h"

#include "plugin/util/miMemory.h"

class BaseQDMItem : public IQDMItem, public CmiAlloc {
public:
  // Wraps an item: puts this object into its user data and installs the callbacks. A null item
  // is only stored.
  BaseQDMItem(IQDMItem item = IQDMItem(), void* owner = nullptr);

  virtual LSErrorCode Init();
  virtual void Draw(IQDMDrawer drawer);
  virtual int32_t Track(IQDMTracker tracker);
  virtual void Notify(IQDMNotifier notifier);
  // What the draw callback calls; a subclass replaces it to draw around or instead of Draw.
  virtual void BaseDraw(IQDMDrawer drawer);
  virtual ~BaseQDMItem();
  // Asks the host for a new item of that type in the dialog, bound to this object; answers it,
  // or null when the host made none.
  virtual QDMItem Create(QDMDialog dialog, const IQDMRect& rect, const char* type, int number);

  static LSErrorCode InitProc(QDMItem item);
  static void DrawProc(QDMItem item, QDMDrawer drawer);
  static int32_t TrackProc(QDMItem item, QDMTracker tracker);
  static void NotifyProc(QDMItem item, QDMNotifier notifier);
  static void DestroyProc(QDMItem item);

  void* fOwner;

private:
  void InstallCallbacks();
};

#endif
