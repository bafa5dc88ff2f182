// List-entry objects bound to the host's entry callbacks, which a list installs for all its
// entries; the object lives in the entry's user-data word.
#ifndef PLUGIN_DIALOGS_BASEQDMENTRY_H
#define PLUGIN_DIALOGS_BASEQDMENTRY_H

#include "qdmSuites.h"

#include "plugin/util/miMemory.h"

class BaseQDMEntry : public IQDMEntry, public CmiAlloc {
public:
  BaseQDMEntry();
  // Wraps an entry of a list.
  BaseQDMEntry(IQDMEntry entry, void* owner);
  // Makes a new entry in the list.
  BaseQDMEntry(IQDMList list, void* owner);

  virtual LSErrorCode Init();
  virtual void Draw(IQDMDrawer drawer);
  virtual int32_t Track(IQDMTracker tracker);
  virtual void Notify(IQDMNotifier notifier);
  virtual void BaseDraw(IQDMDrawer drawer);
  virtual ~BaseQDMEntry();
  // Makes a new entry in the list bound to this object; answers it, or null.
  virtual QDMEntry Create(QDMList list, void* owner);

  static LSErrorCode InitProc(QDMEntry entry);
  static void DrawProc(QDMEntry entry, QDMDrawer drawer);
  static int32_t TrackProc(QDMEntry entry, QDMTracker tracker);
  static void NotifyProc(QDMEntry entry, QDMNotifier notifier);
  static void DestroyProc(QDMEntry entry);

  QDMList fList;
  void* fOwner;

private:
  void Bind();
};

#endif
