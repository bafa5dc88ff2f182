/*
 * Ties dialog-item objects to the host's item callbacks, either by wrapping an existing item or by
 * having the host create one. The callbacks fetch the object from the item's user data and forward
 * to its virtual methods, and raises stop there. Object and item end together: each side's
 * destruction detaches the other first.
 */
#include "BaseQDMItem.h"

#include "CLudoQDMDialog.h"

#include "plugin/shell/miFrame.h"

// Wrapping makes the object responsible for the item, which its destructor destroys. Init is not
// called here; it runs only through InitProc.
BaseQDMItem::BaseQDMItem(IQDMItem item, void* owner) : IQDMItem(item), fOwner(owner) {
  if (!fItem) return;
  QDMItem_SetUserData(fItem, this);
  InstallCallbacks();
}

void BaseQDMItem::InstallCallbacks() {
  QDMItem_SetDrawProc(fItem, &BaseQDMItem::DrawProc);
  QDMItem_SetTrackProc(fItem, &BaseQDMItem::TrackProc);
  QDMItem_SetNotifyProc(fItem, &BaseQDMItem::NotifyProc);
  QDMItem_SetDestroyProc(fItem, &BaseQDMItem::DestroyProc);
}

LSErrorCode BaseQDMItem::Init() {
  return 0;
}

void BaseQDMItem::Draw(IQDMDrawer drawer) {
  QDMItem_DefaultDraw(fItem, drawer);
}

int32_t BaseQDMItem::Track(IQDMTracker tracker) {
  return QDMItem_DefaultTrack(fItem, tracker);
}

void BaseQDMItem::Notify(IQDMNotifier notifier) {
  QDMItem_DefaultNotify(fItem, notifier);
}

// The step between the draw callback and Draw; BaseQDMImageItem overrides it to put an offscreen
// image in between.
void BaseQDMItem::BaseDraw(IQDMDrawer drawer) {
  Draw(drawer);
}

BaseQDMItem::~BaseQDMItem() {
  // The handle is kept in a volatile local so that it survives a raise, and is null when
  // DestroyProc started the deletion.
  volatile QDMItem item = fItem;
  fItem = nullptr;
  if (!item) return;
  MI_DURING
  if (getQDMItem()) {
    // Unbinding comes before the destroy call; otherwise the host's destroy callback would find
    // this object and delete it a second time.
    QDMItem_SetUserData(item, nullptr);
    QDMItem_SetDrawProc(item, nullptr);
    QDMItem_SetNotifyProc(item, nullptr);
    QDMItem_SetDestroyProc(item, nullptr);
    QDMItem_Destroy(item);
  }
  MI_HANDLER
  // A destructor cannot report; the host keeps what it could not destroy.
  MI_END_HANDLER
}

QDMItem BaseQDMItem::Create(QDMDialog dialog, const IQDMRect& rect, const char* type, int number) {
  CLudoQDMDialog::AcquireQDMSuites();
  // The object is passed along so that InitProc can read it back from the user data during
  // creation. The other callbacks are installed only afterwards, so Init has run before they can
  // reach the object.
  fItem = QDMItem_Create(dialog, number, type, &rect, &BaseQDMItem::InitProc, this, 0);
  if (fItem) InstallCallbacks();
  return fItem;
}

LSErrorCode BaseQDMItem::InitProc(QDMItem item) {
  // Failure is the starting answer, so an item without an object, or an Init that raises, is
  // reported as failed.
  volatile LSErrorCode answer = kQDMInitFailed;
  MI_DURING
  BaseQDMItem* self = static_cast<BaseQDMItem*>(QDMItem_GetUserData(item));
  if (self) {
    // Init may use fItem, although Create has not yet received the handle from the host.
    self->fItem = item;
    answer = self->Init();
  }
  MI_HANDLER
  answer = kQDMInitFailed;
  MI_END_HANDLER
  return answer;
}

void BaseQDMItem::DrawProc(QDMItem item, QDMDrawer drawer) {
  MI_DURING
  BaseQDMItem* self = static_cast<BaseQDMItem*>(QDMItem_GetUserData(item));
  if (self) self->BaseDraw(IQDMDrawer(drawer));
  MI_HANDLER
  MI_END_HANDLER
}

int32_t BaseQDMItem::TrackProc(QDMItem item, QDMTracker tracker) {
  // Stays 0 when no object is bound or when Track raises, and is volatile because it changes
  // inside the frame.
  volatile int32_t answer = 0;
  MI_DURING
  BaseQDMItem* self = static_cast<BaseQDMItem*>(QDMItem_GetUserData(item));
  if (self) answer = self->Track(IQDMTracker(tracker));
  MI_HANDLER
  answer = 0;
  MI_END_HANDLER
  return answer;
}

void BaseQDMItem::NotifyProc(QDMItem item, QDMNotifier notifier) {
  MI_DURING
  BaseQDMItem* self = static_cast<BaseQDMItem*>(QDMItem_GetUserData(item));
  if (self) self->Notify(IQDMNotifier(notifier));
  MI_HANDLER
  MI_END_HANDLER
}

// The delete goes through the virtual destructor, so subclass parts such as an offscreen image are
// released too. The object must have been made with new, and pointers to it are dead afterwards.
void BaseQDMItem::DestroyProc(QDMItem item) {
  MI_DURING
  BaseQDMItem* self = static_cast<BaseQDMItem*>(QDMItem_GetUserData(item));
  if (self) {
    // The host is destroying the item: the object lets go of it rather than destroy it again.
    self->fItem = nullptr;
    delete self;
  }
  MI_HANDLER
  MI_END_HANDLER
}
