/*
 * Ties list-entry objects to the host's entry callbacks. An object wraps an existing entry or
 * makes a new one, and Bind then links the two; from there the static callbacks find the object in
 * the entry's user data and call its virtual methods. The object and its entry end together,
 * whichever side is destroyed first.
 */
#include "BaseQDMEntry.h"

#include "CLudoQDMDialog.h"

#include "plugin/shell/miFrame.h"

BaseQDMEntry::BaseQDMEntry() : fList(nullptr), fOwner(nullptr) {}

// Wrapping also takes over the entry's life, since the destructor destroys it. An entry that
// reports no list is stored but not bound, because the callbacks are installed on the list.
BaseQDMEntry::BaseQDMEntry(IQDMEntry entry, void* owner)
    : IQDMEntry(entry), fList(nullptr), fOwner(owner) {
  CLudoQDMDialog::AcquireQDMSuites();
  if (fEntry) fList = QDMEntry_List(fEntry);
  if (fEntry && fList) Bind();
}

BaseQDMEntry::BaseQDMEntry(IQDMList list, void* owner) : fList(list), fOwner(owner) {
  CLudoQDMDialog::AcquireQDMSuites();
  if (fList) fEntry = QDMEntry_Create(fList);
  if (fEntry) Bind();
}

// For an object built with the default constructor. Init does not run on this path, as
// QDMEntry_Create is given no init callback.
QDMEntry BaseQDMEntry::Create(QDMList list, void* owner) {
  CLudoQDMDialog::AcquireQDMSuites();
  fOwner = owner;
  fList = list;
  if (fList) fEntry = QDMEntry_Create(fList);
  if (fEntry) Bind();
  return fEntry;
}

// Only the user data belongs to the single entry; binding a second entry of the same list just
// sets the same four procs again. They cast the user data of whichever entry they get, so entries
// of such a list must hold a BaseQDMEntry or null there.
void BaseQDMEntry::Bind() {
  QDMEntry_SetUserData(fEntry, this);
  QDMList_SetEntryDrawProc(fList, &BaseQDMEntry::DrawProc);
  QDMList_SetEntryTrackProc(fList, &BaseQDMEntry::TrackProc);
  QDMList_SetEntryNotifyProc(fList, &BaseQDMEntry::NotifyProc);
  QDMList_SetEntryDestroyProc(fList, &BaseQDMEntry::DestroyProc);
}

LSErrorCode BaseQDMEntry::Init() {
  return 0;
}

void BaseQDMEntry::Draw(IQDMDrawer drawer) {
  QDMEntry_DefaultDraw(fEntry, drawer);
}

int32_t BaseQDMEntry::Track(IQDMTracker tracker) {
  return QDMEntry_DefaultTrack(fEntry, tracker);
}

void BaseQDMEntry::Notify(IQDMNotifier notifier) {
  QDMEntry_DefaultNotify(fEntry, notifier);
}

void BaseQDMEntry::BaseDraw(IQDMDrawer drawer) {
  Draw(drawer);
}

BaseQDMEntry::~BaseQDMEntry() {
  fOwner = nullptr;
  // Volatile so that the value survives a raise inside the frame. When DestroyProc deletes the
  // object, fEntry is null already and the host is not called.
  volatile QDMEntry entry = fEntry;
  fEntry = nullptr;
  if (!entry) return;
  MI_DURING
  if (getQDMEntry()) {
    // Unbound first: destroying the entry calls the list's destroy callback, which must not
    // find this object, already on its way out, and delete it again.
    QDMEntry_SetUserData(entry, nullptr);
    QDMEntry_Destroy(entry);
  }
  MI_HANDLER
  MI_END_HANDLER
}

LSErrorCode BaseQDMEntry::InitProc(QDMEntry entry) {
  volatile LSErrorCode answer = kQDMInitFailed;
  MI_DURING
  BaseQDMEntry* self = static_cast<BaseQDMEntry*>(QDMEntry_GetUserData(entry));
  if (self) {
    // Stored before Init, so that an override can already use fEntry.
    self->fEntry = entry;
    answer = self->Init();
  }
  MI_HANDLER
  answer = kQDMInitFailed;
  MI_END_HANDLER
  return answer;
}

void BaseQDMEntry::DrawProc(QDMEntry entry, QDMDrawer drawer) {
  MI_DURING
  BaseQDMEntry* self = static_cast<BaseQDMEntry*>(QDMEntry_GetUserData(entry));
  // Goes through BaseDraw rather than Draw, which lets a subclass wrap the drawing without
  // replacing it.
  if (self) self->BaseDraw(IQDMDrawer(drawer));
  MI_HANDLER
  MI_END_HANDLER
}

int32_t BaseQDMEntry::TrackProc(QDMEntry entry, QDMTracker tracker) {
  // Changed inside the frame and read after it, hence volatile; an entry without an object, or a
  // raise, answers 0.
  volatile int32_t answer = 0;
  MI_DURING
  BaseQDMEntry* self = static_cast<BaseQDMEntry*>(QDMEntry_GetUserData(entry));
  if (self) answer = self->Track(IQDMTracker(tracker));
  MI_HANDLER
  answer = 0;
  MI_END_HANDLER
  return answer;
}

void BaseQDMEntry::NotifyProc(QDMEntry entry, QDMNotifier notifier) {
  MI_DURING
  BaseQDMEntry* self = static_cast<BaseQDMEntry*>(QDMEntry_GetUserData(entry));
  if (self) self->Notify(IQDMNotifier(notifier));
  MI_HANDLER
  MI_END_HANDLER
}

// Has no modal exception as dialogs do: a bound entry object is deleted here, so it must come from
// new and must not be used once the host has destroyed the entry.
void BaseQDMEntry::DestroyProc(QDMEntry entry) {
  MI_DURING
  BaseQDMEntry* self = static_cast<BaseQDMEntry*>(QDMEntry_GetUserData(entry));
  if (self) {
    // The host is destroying the entry: the object lets go of it rather than destroy it again.
    self->fEntry = nullptr;
    delete self;
  }
  MI_HANDLER
  MI_END_HANDLER
}
