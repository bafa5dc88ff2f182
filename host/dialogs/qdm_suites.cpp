// The dialog manager's suites: every entry the library calls, filled from the lists of
// hostapi/qdmsuites.h, and offered through the suite service.
#include "model.h"

#include "host/core/host.h"
#include "host/core/suites.h"
#include "host/core/table.h"
#include "host/core/thunk.h"

#include <algorithm>
#include <map>
#include <memory>

namespace host {
namespace dialogs {
namespace {

// Property keys of the toolkit: the item block {class, bounds}, the visual-object block {class}.
constexpr uint32_t kItemClassKey = 0x6974656Du;   // 'item'
// Goes out in the item key block and comes back as the key of the rectangle property, so the
// filling and the checking must use the same value.
constexpr uint32_t kBoundsKey = 0x626E6473u;      // 'bnds'
constexpr uint32_t kVisualClassKey = 0x766F626Au; // 'vobj'
// The largest side is inclusive: 16384 is accepted and 16385 is refused.
constexpr int32_t kMaxImageSide = 16384;

// A short name for the shared model, used by the lookups below.
Model& M() {
  return model();
}
// The lookups from here to IM share one contract: a null handle gives null, and a handle that is
// not live raises LSErrBadHandle with the kind in its message. Callers therefore test for null
// alone, and most entries then do nothing or return a neutral value.
DialogRec* D(QDMDialog h) {
  return M().dialogs.find(h, "dialog");
}
ItemRec* I(QDMItem h) {
  return M().items.find(h, "dialog item");
}
ListRec* L(QDMList h) {
  return M().lists.find(h, "list");
}
EntryRec* E(QDMEntry h) {
  return M().entries.find(h, "list entry");
}
HListRec* HL(QDMHierarchyList h) {
  return M().hlists.find(h, "hierarchy list");
}
LEntryRec* LE(QDMListEntry h) {
  return M().lentries.find(h, "hierarchy list entry");
}
// Takes an untyped pointer because toolkit items and visual objects both resolve to the same node
// records.
NodeRec* N(const void* h) {
  return M().nodes.find(h, "toolkit item");
}
DrawerRec* DR(QDMDrawer h) {
  return M().drawers.find(h, "drawer");
}
ImageRec* IM(QDMImage h) {
  return M().images.find(h, "image");
}
// The reverse of the lookups: the record's address becomes the handle. A null record gives a null
// handle, so optional links such as an item's list can be passed straight through.
template <class R, class T> R handle(T* p) {
  return reinterpret_cast<R>(p);
}

// Being noreturn, it lets a caller use a pointer or index right after the check that calls it.
[[noreturn]] void bad(const std::string& what) {
  throw HostError(LSErrBadParameter, what);
}

// Copies UTF-16 units up to the terminating zero. A null pointer gives an empty string, so setting
// a null text clears the text.
std::u16string units(const uint16_t* p) {
  std::u16string s;
  if (p)
    for (; *p; ++p)
      s.push_back(static_cast<char16_t>(*p));
  return s;
}

// The limit counts the terminator, and the result counts the units copied without it. With
// "Cancel" and a limit of 4, n is min(6, 3) = 3, so the buffer gets "Can" and a zero, and 3 is
// returned. A null buffer or a limit of 0 or less writes nothing and returns 0.
int32_t copyOut(const std::u16string& s, uint16_t* buffer, int32_t limit) {
  if (!buffer || limit <= 0) return 0;
  // The test above has ruled out a limit below 1; without it the conversion to an unsigned size
  // would turn a negative limit into a huge one.
  std::size_t n = std::min<std::size_t>(s.size(), static_cast<std::size_t>(limit) - 1);
  for (std::size_t i = 0; i < n; ++i)
    buffer[i] = s[i];
  buffer[n] = 0;
  return static_cast<int32_t>(n);
}

// Counts UTF-16 units without the terminator, the same unit copyOut works in, so a buffer for the
// whole text needs this plus one. A character outside the basic plane counts as two here, unlike
// in textChars.
int32_t length(const std::u16string& s) {
  return static_cast<int32_t>(s.size());
}

// ---- modal runs ----

int32_t runAndDestroy(DialogRec* d) {
  // Runs a dialog that belongs to this call: it is destroyed whether the run returns or throws,
  // and the result is kept aside because the record is gone by the time it is returned.
  int32_t result = 0;
  try {
    result = runModal(d);
  } catch (...) {
    // The dialog may have been destroyed while the run was being unwound. Only a record that is
    // still live may be touched.
    if (M().dialogs.has(d)) {
      d->running = false;
      destroyDialog(d);
    }
    // Passes the original error on once the dialog has been cleaned up.
    throw;
  }
  destroyDialog(d);
  return result;
}

// Build, init, run and destroy in one call. The client gets no handle back, only the result of the
// run. The init step lies outside runAndDestroy because initDialog destroys the dialog itself when
// it fails.
int32_t dlgModalRun(LWPlugin plugin, const char* name, int32_t resID, QDMDialogStyle style,
                    QDMDialogInitProc init, void* userData, int32_t options) {
  (void)options;
  DialogRec* d = buildDialog(plugin, name, resID, style, init, userData, false, currentParent());
  initDialog(d);
  return runAndDestroy(d);
}
// The same sequence as dlgModalRun, but the dialog is marked as a conversion dialog and its parent
// window comes from the caller instead of from currentParent.
int32_t cvModalRun(LWPlugin plugin, const char* name, int32_t resID, QDMDialogStyle style,
                   QDMDialogInitProc init, void* userData, int32_t options,
                   LSPlatformWindow parent) {
  (void)options;
  DialogRec* d = buildDialog(plugin, name, resID, style, init, userData, true, parent);
  initDialog(d);
  return runAndDestroy(d);
}
// Builds and initialises without running. The dialog stays alive after the call, so the client has
// to run it, destroy it, or both, through the returned handle.
QDMDialog cvBuildDialog(LWPlugin plugin, const char* name, int32_t resID, QDMDialogStyle style,
                        QDMDialogInitProc init, void* userData, int32_t, int32_t) {
  DialogRec* d = buildDialog(plugin, name, resID, style, init, userData, true, currentParent());
  initDialog(d);
  return handle<QDMDialog>(d);
}
// Runs a dialog that was built earlier. Unlike the one-call runs, it leaves the dialog alive
// afterwards, so its items can still be read, unless destroyAfterRun is set. A null handle is an
// error here, since there would be no result to return.
int32_t dlgRunModal(QDMDialog h) {
  DialogRec* d = D(h);
  if (!d) bad("no dialog to run");
  // The result is saved first because the next step may end the record.
  int32_t result = runModal(d);
  if (d->destroyAfterRun) destroyDialog(d);
  return result;
}
// A null handle is ignored, while one that is no longer live raises in the lookup.
void dlgDestroy(QDMDialog h) {
  DialogRec* d = D(h);
  if (d) destroyDialog(d);
}

// ---- dialogs ----

void dlgSetDrawProc(QDMDialog h, QDMDialogDrawProc p) {
  if (DialogRec* d = D(h)) d->draw = p;
}
void dlgSetTrackProc(QDMDialog h, QDMDialogTrackProc p) {
  if (DialogRec* d = D(h)) d->track = p;
}
void dlgSetNotifyProc(QDMDialog h, QDMDialogNotifyProc p) {
  if (DialogRec* d = D(h)) d->notify = p;
}
void dlgSetDestroyProc(QDMDialog h, QDMDialogDestroyProc p) {
  if (DialogRec* d = D(h)) d->destroy = p;
}
// The default handlers record an event and do nothing more, so a callback that delegates to them
// leaves a trace in the log. The drawer is not looked at.
void dlgDefaultDraw(QDMDialog h, QDMDrawer) {
  if (DialogRec* d = D(h)) logEvent("dialog " + dialogName(d) + " default draw");
}
// Returns 0 whether or not there is a dialog; the tracker is not consulted.
int32_t dlgDefaultTrack(QDMDialog h, QDMTracker) {
  if (DialogRec* d = D(h)) logEvent("dialog " + dialogName(d) + " default track");
  return 0;
}
void dlgDefaultNotify(QDMDialog h, QDMNotifier) {
  if (DialogRec* d = D(h)) logEvent("dialog " + dialogName(d) + " default notify");
}
void dlgSetUserData(QDMDialog h, void* data) {
  if (DialogRec* d = D(h)) d->userData = data;
}
void* dlgGetUserData(QDMDialog h) {
  DialogRec* d = D(h);
  return d ? d->userData : nullptr;
}
// The window is the address of a byte inside the record, so it is unique among live dialogs and
// ends with the dialog. It serves as an identity to compare or look up, and nothing can be drawn
// through it.
LSPlatformWindow dlgPlatformWindow(QDMDialog h) {
  DialogRec* d = D(h);
  return d ? static_cast<LSPlatformWindow>(&d->windowToken) : nullptr;
}
QDMDialogStyle dlgStyle(QDMDialog h) {
  DialogRec* d = D(h);
  return d ? d->style : 0;
}
void dlgShow(QDMDialog h, int32_t show) {
  if (DialogRec* d = D(h)) {
    d->visible = show != 0;
    logEvent("dialog " + dialogName(d) + (show ? " shown" : " hidden"));
  }
}
// The output pointer is checked before the handle, so a missing rectangle raises even for a null
// dialog. With a null dialog the rectangle is zeroed and not left as it was.
void dlgGetBounds(QDMDialog h, LSRect* out) {
  if (!out) bad("no rectangle to fill");
  DialogRec* d = D(h);
  *out = d ? d->bounds : LSRect{};
}
// Replaces the stored rectangle as given, without ordering its sides or touching the items.
void dlgSetBounds(QDMDialog h, const LSRect* r) {
  if (!r) bad("no rectangle");
  if (DialogRec* d = D(h)) d->bounds = *r;
}
// Moves the dialog and keeps its size. Bounds of left 10, top 20, right 110, bottom 70 moved to
// 0,0 become 0, 0, 100, 50.
void dlgMoveTo(QDMDialog h, int32_t left, int32_t top) {
  if (DialogRec* d = D(h)) {
    LSRect& b = d->bounds;
    // The new rectangle is complete before it is assigned, so the width and height still come from
    // the old sides although b is also the target.
    b = LSRect{left, top, left + (b.right - b.left), top + (b.bottom - b.top)};
  }
}
void dlgSetTitle(QDMDialog h, const uint16_t* u) {
  if (DialogRec* d = D(h)) d->title = units(u);
}
// A null dialog reads as an empty title, which still writes a terminator into a usable buffer.
int32_t dlgGetTitle(QDMDialog h, uint16_t* buffer, int32_t limit) {
  DialogRec* d = D(h);
  return d ? copyOut(d->title, buffer, limit) : copyOut(u"", buffer, limit);
}
int32_t dlgTitleLength(QDMDialog h) {
  DialogRec* d = D(h);
  return d ? length(d->title) : 0;
}
// The id -1 is reserved for "the first item", which makes it the start of a walk that dlgNextItem
// continues. Any other id is searched in item order, so of two items with the same id the earlier
// one is found.
QDMItem dlgItemByID(QDMDialog h, int32_t id) {
  DialogRec* d = D(h);
  if (!d) return nullptr;
  if (id == -1) return d->items.empty() ? nullptr : handle<QDMItem>(d->items.front());
  for (ItemRec* it : d->items)
    if (it->id == id) return handle<QDMItem>(it);
  return nullptr;
}
// Finds the item by a linear search and gives the one after it. The result is null after the last
// item and also for an item of another dialog, so a walk ends on null.
QDMItem dlgNextItem(QDMDialog h, QDMItem ih) {
  DialogRec* d = D(h);
  ItemRec* it = I(ih);
  if (!d || !it) return nullptr;
  auto pos = std::find(d->items.begin(), d->items.end(), it);
  // The order of the tests matters: the iterator may be advanced only when the item was found, and
  // the advanced iterator must be tested before it is read.
  if (pos == d->items.end() || ++pos == d->items.end()) return nullptr;
  return handle<QDMItem>(*pos);
}
// Hands the result to endRun; the last argument is ignored.
void dlgEndModal(QDMDialog h, int32_t result, int32_t) {
  if (DialogRec* d = D(h)) endRun(d, result);
}
void dlgSetLayoutFlag(QDMDialog h, int32_t flag) {
  if (DialogRec* d = D(h)) d->layoutFlag = flag;
}
int32_t dlgGetLayoutFlag(QDMDialog h) {
  DialogRec* d = D(h);
  return d ? d->layoutFlag : 0;
}

// ---- items ----

QDMItem itCreate(QDMDialog dh, int32_t id, const char* type, const LSRect* bounds,
                 QDMItemInitProc init, void* userData, int32_t) {
  // Creates an item, gives it its user data and lets the client's init callback accept or refuse
  // it. A null result means the callback failed, whereas a missing dialog or type name raises.
  DialogRec* d = D(dh);
  if (!d) bad("an item needs a dialog");
  if (!type) bad("an item needs a type name");
  // Missing bounds become an empty rectangle at 0,0.
  ItemRec* it = createItem(d, id, type, bounds ? *bounds : LSRect{});
  // Set before the callback runs, so that init can already read its user data through the item.
  it->userData = userData;
  logEvent("item " + itemName(it) + " created");
  if (init) {
    QDMItem h = handle<QDMItem>(it);
    // Both ways of failing, a returned code and a raise, are brought down to this one value. The
    // caller sees a null item and not the code.
    LSErrorCode code = 0;
    logEvent("item " + itemName(it) + " init");
    try {
      code = guarded([&] { return init(h); });
    } catch (const HostError& e) {
      // An error carrying the code 0 would look like success below, so it is replaced by a general
      // error.
      code = e.code() ? e.code() : LSErrGeneral;
    }
    if (code != 0) {
      // The callback may have destroyed its own item before failing, so it is destroyed here only
      // if it is still live.
      if (M().items.has(it)) destroyItem(it);
      return nullptr;
    }
  }
  return handle<QDMItem>(it);
}
void itDestroy(QDMItem h) {
  if (ItemRec* it = I(h)) destroyItem(it);
}
void itSetDrawProc(QDMItem h, QDMItemDrawProc p) {
  if (ItemRec* it = I(h)) it->draw = p;
}
void itSetTrackProc(QDMItem h, QDMItemTrackProc p) {
  if (ItemRec* it = I(h)) it->track = p;
}
void itSetNotifyProc(QDMItem h, QDMItemNotifyProc p) {
  if (ItemRec* it = I(h)) it->notify = p;
}
void itSetDestroyProc(QDMItem h, QDMItemDestroyProc p) {
  if (ItemRec* it = I(h)) it->destroy = p;
}
// As with dialogs, the default draw and track of an item only log.
void itDefaultDraw(QDMItem h, QDMDrawer) {
  if (ItemRec* it = I(h)) logEvent("item " + itemName(it) + " default draw");
}
int32_t itDefaultTrack(QDMItem h, QDMTracker) {
  if (ItemRec* it = I(h)) logEvent("item " + itemName(it) + " default track");
  return 0;
}
// Needs both the item and the notifier: if either is null, nothing is logged or done. Unlike the
// dialog's default notify, this one goes on to defaultItemNotify.
void itDefaultNotify(QDMItem h, QDMNotifier nh) {
  ItemRec* it = I(h);
  NotifierRec* n = M().notifiers.find(nh, "notifier");
  if (!it || !n) return;
  logEvent("item " + itemName(it) + " default notify");
  defaultItemNotify(it, n);
}
void itSetUserData(QDMItem h, void* data) {
  if (ItemRec* it = I(h)) it->userData = data;
}
// Gives back the client's pointer as it was stored; the record never reads through it here.
void* itGetUserData(QDMItem h) {
  ItemRec* it = I(h);
  return it ? it->userData : nullptr;
}
int32_t itID(QDMItem h) {
  ItemRec* it = I(h);
  return it ? it->id : 0;
}
// Follows the item's back pointer to the dialog it was created in.
QDMDialog itDialog(QDMItem h) {
  ItemRec* it = I(h);
  return it ? handle<QDMDialog>(it->dialog) : nullptr;
}
// Null for an item without a plain list, so a client can use this to tell whether there is one.
QDMList itList(QDMItem h) {
  ItemRec* it = I(h);
  return it ? handle<QDMList>(it->list) : nullptr;
}
// The pointer leads into the record's own string, so it must not be kept beyond the life of the
// item. A null item gives an empty string and not null.
const char* itTypeName(QDMItem h) {
  ItemRec* it = I(h);
  return it ? it->type.c_str() : "";
}
int32_t itStyle(QDMItem h) {
  ItemRec* it = I(h);
  return it ? it->style : 0;
}
// Sets the flag on the item and on its node, so that both suites report the same state. voShow
// does the same from the node's side.
void itShow(QDMItem h, int32_t show) {
  if (ItemRec* it = I(h)) {
    it->visible = show != 0;
    // An item may have no node.
    if (it->node) it->node->visible = it->visible;
  }
}
void itEnable(QDMItem h, int32_t enable) {
  if (ItemRec* it = I(h)) it->enabled = enable != 0;
}
// The && binds tighter than the conditional, so a null item reads as disabled.
LSBool itIsEnabled(QDMItem h) {
  ItemRec* it = I(h);
  return it && it->enabled ? 1 : 0;
}
void itSetChosen(QDMItem h, int32_t chosen) {
  if (ItemRec* it = I(h)) it->chosen = chosen != 0;
}
// Goes through setItemBounds, which setNodeBounds matches on the node's side, instead of storing
// the rectangle directly as dlgSetBounds does.
void itSetBounds(QDMItem h, const LSRect* r) {
  if (!r) bad("no rectangle");
  if (ItemRec* it = I(h)) setItemBounds(it, *r);
}
void itGetBounds(QDMItem h, LSRect* out) {
  if (!out) bad("no rectangle to fill");
  ItemRec* it = I(h);
  *out = it ? it->bounds : LSRect{};
}
// All items share the default font. The lookup is there for its check alone: a handle that is not
// live still raises. The cast drops const only to fit the handle type.
QDMFont itFont(QDMItem h) {
  (void)I(h);
  return reinterpret_cast<QDMFont>(const_cast<FontRec*>(defaultFont()));
}
void itSetText(QDMItem h, const uint16_t* u) {
  if (ItemRec* it = I(h)) it->text = units(u);
}
int32_t itGetText(QDMItem h, uint16_t* buffer, int32_t limit) {
  ItemRec* it = I(h);
  return copyOut(it ? it->text : u"", buffer, limit);
}
int32_t itTextLength(QDMItem h) {
  ItemRec* it = I(h);
  return it ? length(it->text) : 0;
}
// Goes through setItemValue rather than storing the value, so changes to an item's value share one
// path.
void itSetValue(QDMItem h, int32_t value) {
  if (ItemRec* it = I(h)) setItemValue(it, value);
}
int32_t itGetValue(QDMItem h) {
  ItemRec* it = I(h);
  return it ? it->value : 0;
}
// The counterpart of itList for hierarchy lists; it is null when the item has none.
QDMHierarchyList itHierarchyList(QDMItem h) {
  ItemRec* it = I(h);
  return it ? handle<QDMHierarchyList>(it->hlist) : nullptr;
}

// ---- lists and their entries ----

QDMItem lsItem(QDMList h) {
  ListRec* l = L(h);
  return l ? handle<QDMItem>(l->item) : nullptr;
}
void lsSetUserData(QDMList h, void* data) {
  if (ListRec* l = L(h)) l->userData = data;
}
// Entry callbacks are set per list, so this also covers entries that were inserted earlier.
void lsSetEntryDrawProc(QDMList h, QDMEntryDrawProc p) {
  if (ListRec* l = L(h)) l->draw = p;
}
void lsSetEntryTrackProc(QDMList h, QDMEntryTrackProc p) {
  if (ListRec* l = L(h)) l->track = p;
}
void lsSetEntryNotifyProc(QDMList h, QDMEntryNotifyProc p) {
  if (ListRec* l = L(h)) l->notify = p;
}
void lsSetEntryDestroyProc(QDMList h, QDMEntryDestroyProc p) {
  if (ListRec* l = L(h)) l->destroy = p;
}
// Makes an empty entry at an index. -1 appends, 0 puts it first, and an index past the end is cut
// back to the end: in a list of 3, index 7 gives min(3, 7) = 3. Anything below -1 raises.
EntryRec* insertEntry(ListRec* l, int32_t index) {
  // Checked before the record is made, so a refused index leaves no entry in the pool without a
  // list.
  if (index < -1) bad("an entry index below -1");
  EntryRec* e = M().entries.make();
  e->list = l;
  // The -1 case must be split off first, because as an unsigned size it would be a huge number.
  std::size_t at = index == -1 ? l->entries.size()
                               : std::min(l->entries.size(), static_cast<std::size_t>(index));
  // Entries at and after this position move up by one, so indexes a client remembers may change
  // while entry handles stay valid.
  l->entries.insert(l->entries.begin() + static_cast<std::ptrdiff_t>(at), e);
  return e;
}
QDMEntry lsInsert(QDMList h, int32_t index) {
  ListRec* l = L(h);
  return l ? handle<QDMEntry>(insertEntry(l, index)) : nullptr;
}
// Stricter than lsInsert and lsEntryAt: an index outside the list raises here instead of being cut
// back or answered with null.
void lsRemove(QDMList h, int32_t index) {
  ListRec* l = L(h);
  if (!l) return;
  if (index < 0 || static_cast<std::size_t>(index) >= l->entries.size())
    bad("the list has no entry " + std::to_string(index));
  removeEntry(l->entries[static_cast<std::size_t>(index)]);
}
// An index outside the list gives null, so a loop may simply run until it gets one.
QDMEntry lsEntryAt(QDMList h, int32_t index) {
  ListRec* l = L(h);
  if (!l || index < 0 || static_cast<std::size_t>(index) >= l->entries.size()) return nullptr;
  return handle<QDMEntry>(l->entries[static_cast<std::size_t>(index)]);
}
QDMEntry lsActiveEntry(QDMList h) {
  ListRec* l = L(h);
  return l ? handle<QDMEntry>(l->active) : nullptr;
}
// Finds the n-th selected entry, counting from 0. With three entries of which the second and third
// are selected, n = 1 passes the second, where n drops to 0, and returns the third. The && keeps
// unselected entries from using up n. A negative n only moves further from 0 and gives null.
QDMEntry lsSelectedEntry(QDMList h, int32_t n) {
  ListRec* l = L(h);
  if (!l) return nullptr;
  for (EntryRec* e : l->entries)
    if (e->selected && n-- == 0) return handle<QDMEntry>(e);
  return nullptr;
}
int32_t lsCount(QDMList h) {
  ListRec* l = L(h);
  return l ? static_cast<int32_t>(l->entries.size()) : 0;
}
// Counted afresh on each call, since the selected flags on the entries are the only record of the
// selection.
int32_t lsSelectedCount(QDMList h) {
  ListRec* l = L(h);
  if (!l) return 0;
  return static_cast<int32_t>(
      std::count_if(l->entries.begin(), l->entries.end(), [](EntryRec* e) { return e->selected; }));
}

// The same as lsInsert at -1: the new entry goes to the end.
QDMEntry enCreate(QDMList h) {
  ListRec* l = L(h);
  return l ? handle<QDMEntry>(insertEntry(l, -1)) : nullptr;
}
// Uses the same removal path as lsRemove, reached through the entry instead of its index.
void enDestroy(QDMEntry h) {
  if (EntryRec* e = E(h)) removeEntry(e);
}
void enDefaultDraw(QDMEntry h, QDMDrawer) {
  if (E(h)) logEvent("entry default draw");
}
int32_t enDefaultTrack(QDMEntry h, QDMTracker) {
  if (E(h)) logEvent("entry default track");
  return 0;
}
void enDefaultNotify(QDMEntry h, QDMNotifier) {
  if (E(h)) logEvent("entry default notify");
}
// Searches for the entry in its list, so the answer is right after insertions and removals before
// it. The cost grows with the length of the list. -1 stands for a null entry or one that is in no
// list.
int32_t enIndex(QDMEntry h) {
  EntryRec* e = E(h);
  if (!e || !e->list) return -1;
  auto& v = e->list->entries;
  auto pos = std::find(v.begin(), v.end(), e);
  return pos == v.end() ? -1 : static_cast<int32_t>(pos - v.begin());
}
QDMList enList(QDMEntry h) {
  EntryRec* e = E(h);
  return e ? handle<QDMList>(e->list) : nullptr;
}
void enSetUserData(QDMEntry h, void* data) {
  if (EntryRec* e = E(h)) e->userData = data;
}
void* enGetUserData(QDMEntry h) {
  EntryRec* e = E(h);
  return e ? e->userData : nullptr;
}
// Changes this entry alone. Other selected entries stay selected, so a client wanting a single
// selection has to clear them itself.
void enSelect(QDMEntry h, int32_t select) {
  if (EntryRec* e = E(h)) e->selected = select != 0;
}
void enSetID(QDMEntry h, int32_t id) {
  if (EntryRec* e = E(h)) e->id = id;
}
// A list has at most one active entry, kept as a pointer on the list, so activating one replaces
// the former. Deactivating an entry that is not the active one changes nothing, which keeps a late
// call from clearing another entry's state. Activation does not select.
void enActivate(QDMEntry h, int32_t active) {
  EntryRec* e = E(h);
  if (!e || !e->list) return;
  if (active)
    e->list->active = e;
  else if (e->list->active == e)
    e->list->active = nullptr;
}
// Only a mark on the entry: a separator still takes up an index and is counted by lsCount.
void enSetSeparator(QDMEntry h, int32_t separator) {
  if (EntryRec* e = E(h)) e->separator = separator != 0;
}
void enSetText(QDMEntry h, const uint16_t* u) {
  if (EntryRec* e = E(h)) e->text = units(u);
}
int32_t enGetText(QDMEntry h, uint16_t* buffer, int32_t limit) {
  EntryRec* e = E(h);
  return copyOut(e ? e->text : u"", buffer, limit);
}
int32_t enTextLength(QDMEntry h) {
  EntryRec* e = E(h);
  return e ? length(e->text) : 0;
}

// ---- hierarchy lists ----
// Selection counts and the n-th selected entry both look at the list and everything below it,
// in pre-order, so a loop that deselects "the first selected" until the count is 0 ends.

void selectedBelow(HListRec* h, std::vector<LEntryRec*>& out) {
  // Adds an entry before the entries below it. If A and its child A1 are selected and then B, the
  // order is A, A1, B. The expanded flag is not looked at, so selected entries under a collapsed
  // parent are found too.
  for (LEntryRec* e : h->entries) {
    if (e->selected) out.push_back(e);
    if (e->child) selectedBelow(e->child, out);
  }
}

// For a nested list this is the item of the whole hierarchy, because leChildList copies it down.
QDMItem hlItem(QDMHierarchyList h) {
  HListRec* l = HL(h);
  return l ? handle<QDMItem>(l->item) : nullptr;
}
void hlSetColumnWidth(QDMHierarchyList h, int32_t w) {
  if (HListRec* l = HL(h)) l->columnWidth = w;
}
void hlSetIndent(QDMHierarchyList h, int32_t w) {
  if (HListRec* l = HL(h)) l->indent = w;
}
// Follows the index rules of insertEntry: -1 appends, a larger index is cut back to the end, and
// below -1 raises before a record is made. The entry starts without a child list.
QDMListEntry hlInsert(QDMHierarchyList h, int32_t index) {
  HListRec* l = HL(h);
  if (!l) return nullptr;
  if (index < -1) bad("an entry index below -1");
  LEntryRec* e = M().lentries.make();
  e->list = l;
  std::size_t at = index == -1 ? l->entries.size()
                               : std::min(l->entries.size(), static_cast<std::size_t>(index));
  l->entries.insert(l->entries.begin() + static_cast<std::ptrdiff_t>(at), e);
  return handle<QDMListEntry>(e);
}
// Raises for an index outside this level; entries of nested lists are not counted.
void hlRemove(QDMHierarchyList h, int32_t index) {
  HListRec* l = HL(h);
  if (!l) return;
  if (index < 0 || static_cast<std::size_t>(index) >= l->entries.size())
    bad("the hierarchy list has no entry " + std::to_string(index));
  removeListEntry(l->entries[static_cast<std::size_t>(index)]);
}
// Collects the selected entries and picks the n-th, counting from 0. The switch
// topLevelSelectionOnly limits the search to this list's own entries; otherwise nested ones take
// part in pre-order.
QDMListEntry hlSelectedEntry(QDMHierarchyList h, int32_t n) {
  HListRec* l = HL(h);
  if (!l || n < 0) return nullptr;
  std::vector<LEntryRec*> sel;
  if (topLevelSelectionOnly()) {
    for (LEntryRec* e : l->entries)
      if (e->selected) sel.push_back(e);
  } else {
    selectedBelow(l, sel);
  }
  // The test for a negative n above makes this conversion to an unsigned index sound.
  return static_cast<std::size_t>(n) < sel.size()
             ? handle<QDMListEntry>(sel[static_cast<std::size_t>(n)])
             : nullptr;
}
// Counts this level only, in contrast to the selected count, which goes down into nested lists.
int32_t hlCount(QDMHierarchyList h) {
  HListRec* l = HL(h);
  return l ? static_cast<int32_t>(l->entries.size()) : 0;
}
int32_t hlSelectedCount(QDMHierarchyList h) {
  HListRec* l = HL(h);
  if (!l) return 0;
  std::vector<LEntryRec*> sel;
  selectedBelow(l, sel);
  return static_cast<int32_t>(sel.size());
}
// Leads from a nested list back up to the entry it belongs to. It is null where no parent entry is
// recorded, which ends an upward walk.
QDMListEntry hlParentEntry(QDMHierarchyList h) {
  HListRec* l = HL(h);
  return l ? handle<QDMListEntry>(l->parent) : nullptr;
}
void hlSetFlags(QDMHierarchyList h, uint32_t flags) {
  if (HListRec* l = HL(h)) l->flags = flags;
}
uint32_t hlGetFlags(QDMHierarchyList h) {
  HListRec* l = HL(h);
  return l ? l->flags : 0;
}

// Gives the list the entry stands in; the list below it comes from leChildList.
QDMHierarchyList leList(QDMListEntry h) {
  LEntryRec* e = LE(h);
  return e ? handle<QDMHierarchyList>(e->list) : nullptr;
}
// Creates the nested list on the first request and returns the same one after that. Asking is
// therefore not a neutral query: an entry that had no child list has an empty one afterwards.
QDMHierarchyList leChildList(QDMListEntry h) {
  LEntryRec* e = LE(h);
  if (!e) return nullptr;
  if (!e->child) {
    e->child = M().hlists.make();
    // The new list takes over the item of the list above and remembers its entry, so that hlItem
    // and hlParentEntry work at any depth.
    e->child->item = e->list->item;
    e->child->parent = e;
  }
  return handle<QDMHierarchyList>(e->child);
}
// Stores the flag without requiring or making a child list.
void leExpand(QDMListEntry h, int32_t expand) {
  if (LEntryRec* e = LE(h)) e->expanded = expand != 0;
}
void leSelect(QDMListEntry h, int32_t select) {
  if (LEntryRec* e = LE(h)) e->selected = select != 0;
}
void leSetID(QDMListEntry h, int32_t id) {
  if (LEntryRec* e = LE(h)) e->id = id;
}
// The last argument is accepted and ignored; one picture number is kept per entry.
void leSetPicture(QDMListEntry h, int32_t picture, int32_t) {
  if (LEntryRec* e = LE(h)) e->picture = picture;
}
void leSetText(QDMListEntry h, const uint16_t* u) {
  if (LEntryRec* e = LE(h)) e->text = units(u);
}
int32_t leGetText(QDMListEntry h, uint16_t* buffer, int32_t limit) {
  LEntryRec* e = LE(h);
  return copyOut(e ? e->text : u"", buffer, limit);
}
int32_t leTextLength(QDMListEntry h) {
  LEntryRec* e = LE(h);
  return e ? length(e->text) : 0;
}
void leSetStyle(QDMListEntry h, int32_t style) {
  if (LEntryRec* e = LE(h)) e->style = style;
}

// ---- drawing ----

void drGetBounds(QDMDrawer h, LSRect* out) {
  if (!out) bad("no rectangle to fill");
  DrawerRec* d = DR(h);
  *out = d ? d->bounds : LSRect{};
}
// A null font goes back to the default, so the font pointer of a drawer made here is not left
// null.
void drSetFont(QDMDrawer h, QDMFont f) {
  if (DrawerRec* d = DR(h)) d->font = f ? reinterpret_cast<const FontRec*>(f) : defaultFont();
}
// Accepts only the drawer that imBeginDrawing made, which is known by its image pointer. Null
// bounds keep the present ones, which start out as the full image.
void drPrepareImageDrawer(QDMDrawer h, const LSRect* bounds) {
  DrawerRec* d = DR(h);
  if (!d) return;
  if (!d->image) bad("only an image's drawer is prepared");
  if (bounds) d->bounds = *bounds;
  logEvent("image drawer prepared");
}
// Requires a port that is still live, so a drawer cannot be made on one already released. A null
// port raises too. The drawer keeps no link to the port, so each is given up separately.
QDMDrawer drCreate(QDMPort port, const LSRect* bounds, QDMFont font, int32_t) {
  if (!port || !M().ports.has(port)) bad("a drawer needs a port that was got");
  DrawerRec* d = M().drawers.make();
  d->bounds = bounds ? *bounds : LSRect{};
  d->font = font ? reinterpret_cast<const FontRec*>(font) : defaultFont();
  return handle<QDMDrawer>(d);
}
// Ends a drawer made by drCreate. An image's drawer is refused because the image still points to
// it; that one ends through imEndDrawing or imDispose.
void drDispose(QDMDrawer h) {
  DrawerRec* d = DR(h);
  if (!d) return;
  if (d->image) bad("an image's drawer ends with the image");
  M().drawers.kill(d);
}
// No pixels are moved: the draw is counted on the image and logged with its size and place. If
// either handle is null, neither happens.
void drDrawImage(QDMDrawer h, QDMImage ih, LSPoint at) {
  DrawerRec* d = DR(h);
  ImageRec* im = IM(ih);
  if (!d || !im) return;
  ++im->blits;
  logEvent("image " + std::to_string(im->width) + "x" + std::to_string(im->height) + " drawn at " +
           std::to_string(at.h) + "," + std::to_string(at.v));
}
// Makes a new port record on each call, even for the same window, so every port got needs its own
// release.
QDMPort drGetPort(LSPlatformWindow window) {
  if (!window) bad("a port needs a window");
  PortRec* p = M().ports.make();
  p->window = window;
  return handle<QDMPort>(p);
}
// The window must be the one the port was got for; a mismatch raises and leaves the port live. A
// null port is ignored.
void drReleasePort(LSPlatformWindow window, QDMPort h) {
  PortRec* p = M().ports.find(h, "port");
  if (!p) return;
  if (p->window != window) bad("a port released for another window");
  M().ports.kill(p);
}
// The height depends on the fixed text metrics alone, so the drawer is looked up only to raise for
// one that is not live. A null or empty text has height 0.
int16_t drWrappedTextHeight(QDMDrawer h, int16_t width, const uint16_t* u) {
  (void)DR(h);
  int32_t height = wrappedHeight(units(u), width);
  // Capped to what 16 bits hold: 2100 lines of 16 make 33600, which is returned as 32767 and would
  // otherwise come out negative.
  return static_cast<int16_t>(std::min<int32_t>(height, 32767));
}

// Also ends a drawer that is still open, so a client may dispose of an image without calling
// imEndDrawing first.
void imDispose(QDMImage h) {
  ImageRec* im = IM(h);
  if (!im) return;
  if (im->drawer) M().drawers.kill(im->drawer);
  // Logged before the kill, because the message reads the size from the record.
  logEvent("image " + std::to_string(im->width) + "x" + std::to_string(im->height) + " disposed");
  M().images.kill(im);
}
int32_t imWidth(QDMImage h) {
  ImageRec* im = IM(h);
  return im ? im->width : 0;
}
int32_t imHeight(QDMImage h) {
  ImageRec* im = IM(h);
  return im ? im->height : 0;
}
// Makes the image's drawer on the first call and returns the same one until imEndDrawing, so
// repeated calls do not nest and one end closes them all.
QDMDrawer imBeginDrawing(QDMImage h) {
  ImageRec* im = IM(h);
  if (!im) return nullptr;
  if (!im->drawer) {
    im->drawer = M().drawers.make();
    im->drawer->image = im;
    // A fresh drawer covers the whole image. Bounds set by drPrepareImageDrawer are lost when
    // drawing ends and begins again.
    im->drawer->bounds = LSRect{0, 0, im->width, im->height};
    im->drawer->font = defaultFont();
  }
  return handle<QDMDrawer>(im->drawer);
}
// Does nothing if no drawing was begun, so a second call is harmless.
void imEndDrawing(QDMImage h) {
  ImageRec* im = IM(h);
  if (im && im->drawer) {
    M().drawers.kill(im->drawer);
    // Cleared so that the next imBeginDrawing makes a new drawer and imDispose does not kill this
    // one again.
    im->drawer = nullptr;
  }
}
// A size of 0 or less, or over the largest side, gives null and a log line instead of an error, so
// the caller has to test the result.
QDMImage imCreate(int32_t width, int32_t height, int32_t options) {
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
    logEvent("image " + std::to_string(width) + "x" + std::to_string(height) + " refused");
    return nullptr;
  }
  ImageRec* im = M().images.make();
  im->width = width;
  im->height = height;
  im->options = options;
  logEvent("image " + std::to_string(width) + "x" + std::to_string(height) + " created");
  return handle<QDMImage>(im);
}

// ---- notifiers, trackers, host ----

QDMItem nfItem(QDMNotifier h) {
  NotifierRec* n = M().notifiers.find(h, "notifier");
  return n ? handle<QDMItem>(n->item) : nullptr;
}
// Notifier types are text, and this compares their characters, not the pointers. A null notifier
// or type matches nothing.
int32_t nfIsType(QDMNotifier h, const char* type) {
  NotifierRec* n = M().notifiers.find(h, "notifier");
  return n && type && n->type == type ? 1 : 0;
}
// Reads what was recorded in the tracker; a null tracker reads as action 0.
int32_t trAction(QDMTracker h) {
  TrackerRec* t = M().trackers.find(h, "tracker");
  return t ? t->action : 0;
}
int32_t trKey(QDMTracker h) {
  TrackerRec* t = M().trackers.find(h, "tracker");
  return t ? t->key : 0;
}
// Raises the shared counter and logs, so that the calls can be counted from outside.
void hsBeforeValidation(void) {
  ++beforeValidation();
  logEvent("before validation");
}

// ---- toolkit ----

QDMItem cvDialogItem(UITItem h) {
  NodeRec* n = N(h);
  return n ? handle<QDMItem>(n->item) : nullptr;
}
UITItem cvToolkitItem(QDMItem h) {
  ItemRec* it = I(h);
  return it ? handle<UITItem>(it->node) : nullptr;
}
void uiVisualObject(UITItem h, UITVisualObject* out) {
  if (!out) bad("no visual object to fill");
  // A node is its own visual object.
  *out = handle<UITVisualObject>(N(h));
}
// The size is in bytes, so it must be at least 8 for the two words. The class comes first and the
// bounds second, and any room after them is left as it was.
void uiFillKeys(uint32_t* block, int32_t, int32_t size) {
  if (!block || size < static_cast<int32_t>(2 * sizeof(uint32_t)))
    bad("the item key block holds two words");
  block[0] = kItemClassKey;
  block[1] = kBoundsKey;
}
// A null node is ignored, but a null parent is handed on to reparentNode.
void uiReparent(UITItem h, UITItem parent) {
  NodeRec* n = N(h);
  if (n) reparentNode(n, N(parent));
}
// Null marks a node without a parent and is also the answer for a null node.
void uiParent(UITItem h, UITItem* out) {
  if (!out) bad("no item to fill");
  NodeRec* n = N(h);
  *out = n ? handle<UITItem>(n->parent) : nullptr;
}
void uiChildCount(UITItem h, int32_t* out) {
  if (!out) bad("no count to fill");
  NodeRec* n = N(h);
  *out = n ? static_cast<int32_t>(n->children.size()) : 0;
}
// An index outside the children fills in null and does not raise, so a client may walk by
// uiChildCount or until null.
void uiChild(UITItem h, int32_t index, UITItem* out) {
  if (!out) bad("no item to fill");
  NodeRec* n = N(h);
  *out = n && index >= 0 && static_cast<std::size_t>(index) < n->children.size()
             ? handle<UITItem>(n->children[static_cast<std::size_t>(index)])
             : nullptr;
}
// Like uiFillKeys with a single word: at least 4 bytes, and only the first word is written.
void voFillKeys(uint32_t* block, int32_t, int32_t size) {
  if (!block || size < static_cast<int32_t>(sizeof(uint32_t)))
    bad("the visual-object key block holds one word");
  block[0] = kVisualClassKey;
}
// The key is checked before the handle, so a wrong key raises even for a null object. The change
// goes through setNodeBounds and not straight into the record.
void voSetRect(UITVisualObject h, uint32_t key, const LSRect* r) {
  if (key != kBoundsKey) bad("the only rectangle property is the bounds");
  if (!r) bad("no rectangle");
  if (NodeRec* n = N(h)) setNodeBounds(n, *r);
}
// The mirror of itShow: the flag is set on the node and, if there is one, on its item.
void voShow(UITVisualObject h, int32_t show) {
  if (NodeRec* n = N(h)) {
    n->visible = show != 0;
    if (n->item) n->item->visible = n->visible;
  }
}
// Accepts the same single key as voSetRect; a null object reads as an empty rectangle.
void voGetRect(UITVisualObject h, uint32_t key, LSRect* out) {
  if (key != kBoundsKey) bad("the only rectangle property is the bounds");
  if (!out) bad("no rectangle to fill");
  NodeRec* n = N(h);
  *out = n ? n->bounds : LSRect{};
}

// This shared window becomes the parent in dlgModalRun and cvBuildDialog, which read it when they
// build. Setting it later does not go through to dialogs already built.
LSPlatformWindow uhGetParentWindow(void) {
  return currentParent();
}
void uhSetParentWindow(LSPlatformWindow w) {
  currentParent() = w;
}

// ---- the tables ----

template <class Proto, const char* const* Name, int Entry> struct SuiteStub;
// Splits an entry's function type into its result and arguments, so that call has exactly the
// signature the client calls with. The suite's name comes in as the address of a constant because
// a string literal cannot be a template argument.
template <class R, class... A, const char* const* Name, int Entry>
struct SuiteStub<R (*)(A...), Name, Entry> {
  static R call(A...) {
    // The message is noted before raising and names the suite and the entry number, so a failed
    // call shows which entry still has to be written.
    noteErrorMessage(LSErrNotImplemented,
                     std::string("not implemented: ") + *Name + " entry " + std::to_string(Entry));
    raise(LSErrNotImplemented);
  }
};

// Stands in the slots whose numbers the suite's list skips. Nothing is known about their
// signature, so it takes no arguments and can only report that the entry is outside the suite.
void gapStub() {
  noteErrorMessage(LSErrNotImplemented, "not implemented: an entry outside the suite");
  raise(LSErrNotImplemented);
}

// Gives each suite a named constant holding its name; its address is what SuiteStub takes as an
// argument.
#define QDM_SUITE_NAME_VAR(T, name, version) constexpr const char* kSuiteName_##T = name;
QDM_SUITES(QDM_SUITE_NAME_VAR)
constexpr const char* kSuiteName_UnixHostSuite = QDM_UNIX_HOST_SUITE_NAME;

// Yields a comma and the entry number, so a list expands to the tail of the braces after the 0 in
// std::max. Entries 1, 2 and 5 give max({0, 1, 2, 5}), and an empty list still leaves a valid
// max({0}).
#define QDM_ENTRY_NUMBER(T, sel, name, ret, params) , sel
#define QDM_STUB(T, sel, name, ret, params)                                                        \
  t->set(sel,                                                                                      \
         reinterpret_cast<HFTEntry>(&SuiteStub<T##_##name##_proto, &kSuiteName_##T, sel>::call));

// Keyed by the suite's token, such as "QDMDialog", and not by its public name. The tables are held
// by pointer and live as long as the program, so their addresses stay put while others are added.
std::map<std::string, std::unique_ptr<HostTable>>& tables() {
  static std::map<std::string, std::unique_ptr<HostTable>> t;
  return t;
}

// Builds a table in layers: gapStub goes into every slot, then the typed stubs go over the slots
// that the list names. With a highest entry of 5 there are 6 slots, 0 to 5. The table is moved
// into the map last, because the stubs are still set through t.
#define QDM_MAKE_SUITE(T, name, version)                                                           \
  {                                                                                                \
    const int maxEntry = std::max({0 QDMSUITE_##T##_LIST(QDM_ENTRY_NUMBER)});                      \
    auto t = std::make_unique<HostTable>(name, version, static_cast<std::size_t>(maxEntry) + 1);   \
    for (int i = 0; i <= maxEntry; ++i)                                                            \
      t->set(i, &gapStub);                                                                         \
    QDMSUITE_##T##_LIST(QDM_STUB) tables()[#T] = std::move(t);                                     \
  }

// Uses at, so a misspelt token throws instead of adding an empty slot to the map.
HostTable& table(const char* token) {
  return *tables().at(token);
}

} // namespace

// Builds the tables once and then puts the working functions over the stubs; an entry without a
// HOST_FILL line keeps its stub and raises when called. It has to run before offerSuites, which
// offers whatever tables exist.
void fillSuites() {
  // A second call returns here, so tables that were already offered are not replaced under their
  // users.
  if (!tables().empty()) return;
  // One block per suite in the list. The Unix host suite is not part of that list and gets its own
  // line after it.
  QDM_SUITES(QDM_MAKE_SUITE)
  QDM_MAKE_SUITE(UnixHostSuite, QDM_UNIX_HOST_SUITE_NAME, QDM_UNIX_HOST_SUITE_VERSION)

  HostTable& dlg = table("QDMDialog");
  HOST_FILL(dlg, QDMDialog, ModalRun, dlgModalRun);
  HOST_FILL(dlg, QDMDialog, RunModal, dlgRunModal);
  HOST_FILL(dlg, QDMDialog, Destroy, dlgDestroy);
  HOST_FILL(dlg, QDMDialog, SetDrawProc, dlgSetDrawProc);
  HOST_FILL(dlg, QDMDialog, DefaultDraw, dlgDefaultDraw);
  HOST_FILL(dlg, QDMDialog, SetTrackProc, dlgSetTrackProc);
  HOST_FILL(dlg, QDMDialog, DefaultTrack, dlgDefaultTrack);
  HOST_FILL(dlg, QDMDialog, SetNotifyProc, dlgSetNotifyProc);
  HOST_FILL(dlg, QDMDialog, DefaultNotify, dlgDefaultNotify);
  HOST_FILL(dlg, QDMDialog, SetDestroyProc, dlgSetDestroyProc);
  HOST_FILL(dlg, QDMDialog, SetUserData, dlgSetUserData);
  HOST_FILL(dlg, QDMDialog, GetUserData, dlgGetUserData);
  HOST_FILL(dlg, QDMDialog, PlatformWindow, dlgPlatformWindow);
  HOST_FILL(dlg, QDMDialog, Style, dlgStyle);
  HOST_FILL(dlg, QDMDialog, Show, dlgShow);
  // The frame and the plain bounds share one function, since a dialog here has no frame of its own
  // around its bounds.
  HOST_FILL(dlg, QDMDialog, GetFrameBounds, dlgGetBounds);
  HOST_FILL(dlg, QDMDialog, SetBounds, dlgSetBounds);
  HOST_FILL(dlg, QDMDialog, GetBounds, dlgGetBounds);
  HOST_FILL(dlg, QDMDialog, MoveTo, dlgMoveTo);
  HOST_FILL(dlg, QDMDialog, SetTitle, dlgSetTitle);
  HOST_FILL(dlg, QDMDialog, GetTitle, dlgGetTitle);
  HOST_FILL(dlg, QDMDialog, TitleLength, dlgTitleLength);
  HOST_FILL(dlg, QDMDialog, ItemByID, dlgItemByID);
  HOST_FILL(dlg, QDMDialog, NextItem, dlgNextItem);
  HOST_FILL(dlg, QDMDialog, EndModal, dlgEndModal);
  HOST_FILL(dlg, QDMDialog, SetLayoutFlag, dlgSetLayoutFlag);
  HOST_FILL(dlg, QDMDialog, GetLayoutFlag, dlgGetLayoutFlag);

  // From here on, the pattern repeats for each suite: fetch the table by its token, then fill in
  // the entries that have a function above.
  HostTable& itm = table("QDMItem");
  HOST_FILL(itm, QDMItem, Create, itCreate);
  HOST_FILL(itm, QDMItem, Destroy, itDestroy);
  HOST_FILL(itm, QDMItem, SetDrawProc, itSetDrawProc);
  HOST_FILL(itm, QDMItem, DefaultDraw, itDefaultDraw);
  HOST_FILL(itm, QDMItem, SetTrackProc, itSetTrackProc);
  HOST_FILL(itm, QDMItem, DefaultTrack, itDefaultTrack);
  HOST_FILL(itm, QDMItem, SetNotifyProc, itSetNotifyProc);
  HOST_FILL(itm, QDMItem, DefaultNotify, itDefaultNotify);
  HOST_FILL(itm, QDMItem, SetDestroyProc, itSetDestroyProc);
  HOST_FILL(itm, QDMItem, SetUserData, itSetUserData);
  HOST_FILL(itm, QDMItem, GetUserData, itGetUserData);
  HOST_FILL(itm, QDMItem, ID, itID);
  HOST_FILL(itm, QDMItem, Dialog, itDialog);
  HOST_FILL(itm, QDMItem, List, itList);
  HOST_FILL(itm, QDMItem, TypeName, itTypeName);
  HOST_FILL(itm, QDMItem, Style, itStyle);
  HOST_FILL(itm, QDMItem, Show, itShow);
  HOST_FILL(itm, QDMItem, Enable, itEnable);
  HOST_FILL(itm, QDMItem, IsEnabled, itIsEnabled);
  HOST_FILL(itm, QDMItem, SetChosen, itSetChosen);
  HOST_FILL(itm, QDMItem, SetBounds, itSetBounds);
  HOST_FILL(itm, QDMItem, GetBounds, itGetBounds);
  HOST_FILL(itm, QDMItem, Font, itFont);
  HOST_FILL(itm, QDMItem, SetText, itSetText);
  HOST_FILL(itm, QDMItem, GetText, itGetText);
  HOST_FILL(itm, QDMItem, TextLength, itTextLength);
  HOST_FILL(itm, QDMItem, SetValue, itSetValue);
  HOST_FILL(itm, QDMItem, GetValue, itGetValue);
  HOST_FILL(itm, QDMItem, HierarchyList, itHierarchyList);

  HostTable& lst = table("QDMList");
  HOST_FILL(lst, QDMList, Item, lsItem);
  HOST_FILL(lst, QDMList, SetUserData, lsSetUserData);
  HOST_FILL(lst, QDMList, SetEntryDrawProc, lsSetEntryDrawProc);
  HOST_FILL(lst, QDMList, SetEntryTrackProc, lsSetEntryTrackProc);
  HOST_FILL(lst, QDMList, SetEntryNotifyProc, lsSetEntryNotifyProc);
  HOST_FILL(lst, QDMList, SetEntryDestroyProc, lsSetEntryDestroyProc);
  HOST_FILL(lst, QDMList, Insert, lsInsert);
  HOST_FILL(lst, QDMList, Remove, lsRemove);
  HOST_FILL(lst, QDMList, EntryAt, lsEntryAt);
  HOST_FILL(lst, QDMList, ActiveEntry, lsActiveEntry);
  HOST_FILL(lst, QDMList, SelectedEntry, lsSelectedEntry);
  HOST_FILL(lst, QDMList, Count, lsCount);
  HOST_FILL(lst, QDMList, SelectedCount, lsSelectedCount);

  HostTable& ent = table("QDMEntry");
  HOST_FILL(ent, QDMEntry, Create, enCreate);
  HOST_FILL(ent, QDMEntry, Destroy, enDestroy);
  HOST_FILL(ent, QDMEntry, DefaultDraw, enDefaultDraw);
  HOST_FILL(ent, QDMEntry, DefaultTrack, enDefaultTrack);
  HOST_FILL(ent, QDMEntry, DefaultNotify, enDefaultNotify);
  HOST_FILL(ent, QDMEntry, Index, enIndex);
  HOST_FILL(ent, QDMEntry, List, enList);
  HOST_FILL(ent, QDMEntry, SetUserData, enSetUserData);
  HOST_FILL(ent, QDMEntry, GetUserData, enGetUserData);
  HOST_FILL(ent, QDMEntry, Select, enSelect);
  HOST_FILL(ent, QDMEntry, SetID, enSetID);
  HOST_FILL(ent, QDMEntry, Activate, enActivate);
  HOST_FILL(ent, QDMEntry, SetSeparator, enSetSeparator);
  HOST_FILL(ent, QDMEntry, SetText, enSetText);
  HOST_FILL(ent, QDMEntry, GetText, enGetText);
  HOST_FILL(ent, QDMEntry, TextLength, enTextLength);

  HostTable& hl = table("QDMHierarchyList");
  HOST_FILL(hl, QDMHierarchyList, Item, hlItem);
  HOST_FILL(hl, QDMHierarchyList, SetColumnWidth, hlSetColumnWidth);
  HOST_FILL(hl, QDMHierarchyList, SetIndent, hlSetIndent);
  HOST_FILL(hl, QDMHierarchyList, Insert, hlInsert);
  HOST_FILL(hl, QDMHierarchyList, Remove, hlRemove);
  HOST_FILL(hl, QDMHierarchyList, SelectedEntry, hlSelectedEntry);
  HOST_FILL(hl, QDMHierarchyList, Count, hlCount);
  HOST_FILL(hl, QDMHierarchyList, SelectedCount, hlSelectedCount);
  HOST_FILL(hl, QDMHierarchyList, ParentEntry, hlParentEntry);
  HOST_FILL(hl, QDMHierarchyList, SetFlags, hlSetFlags);
  HOST_FILL(hl, QDMHierarchyList, GetFlags, hlGetFlags);

  HostTable& le = table("QDMListEntry");
  HOST_FILL(le, QDMListEntry, List, leList);
  HOST_FILL(le, QDMListEntry, ChildList, leChildList);
  HOST_FILL(le, QDMListEntry, Expand, leExpand);
  HOST_FILL(le, QDMListEntry, Select, leSelect);
  HOST_FILL(le, QDMListEntry, SetID, leSetID);
  HOST_FILL(le, QDMListEntry, SetPicture, leSetPicture);
  HOST_FILL(le, QDMListEntry, SetText, leSetText);
  HOST_FILL(le, QDMListEntry, GetText, leGetText);
  HOST_FILL(le, QDMListEntry, TextLength, leTextLength);
  HOST_FILL(le, QDMListEntry, SetStyle, leSetStyle);

  HostTable& drw = table("QDMDrawer");
  HOST_FILL(drw, QDMDrawer, GetBounds, drGetBounds);
  HOST_FILL(drw, QDMDrawer, SetFont, drSetFont);
  HOST_FILL(drw, QDMDrawer, PrepareImageDrawer, drPrepareImageDrawer);
  HOST_FILL(drw, QDMDrawer, Create, drCreate);
  HOST_FILL(drw, QDMDrawer, Dispose, drDispose);
  HOST_FILL(drw, QDMDrawer, DrawImage, drDrawImage);
  HOST_FILL(drw, QDMDrawer, GetPort, drGetPort);
  HOST_FILL(drw, QDMDrawer, ReleasePort, drReleasePort);
  HOST_FILL(drw, QDMDrawer, WrappedTextHeight, drWrappedTextHeight);

  HostTable& img = table("QDMImage");
  HOST_FILL(img, QDMImage, Dispose, imDispose);
  HOST_FILL(img, QDMImage, Width, imWidth);
  HOST_FILL(img, QDMImage, Height, imHeight);
  HOST_FILL(img, QDMImage, BeginDrawing, imBeginDrawing);
  HOST_FILL(img, QDMImage, EndDrawing, imEndDrawing);
  HOST_FILL(img, QDMImage, Create, imCreate);

  HostTable& nf = table("QDMNotifier");
  HOST_FILL(nf, QDMNotifier, Item, nfItem);
  HOST_FILL(nf, QDMNotifier, IsType, nfIsType);
  HostTable& tr = table("QDMTracker");
  HOST_FILL(tr, QDMTracker, Action, trAction);
  HOST_FILL(tr, QDMTracker, Key, trKey);
  HostTable& hs = table("QDMHost");
  HOST_FILL(hs, QDMHost, BeforeValidation, hsBeforeValidation);

  // The conversion suite's two run and build entries make conversion dialogs; its other two
  // translate between item and node handles.
  HostTable& cv = table("QDMUITConversionSuite");
  HOST_FILL(cv, QDMUITConversionSuite, DialogItem, cvDialogItem);
  HOST_FILL(cv, QDMUITConversionSuite, ToolkitItem, cvToolkitItem);
  HOST_FILL(cv, QDMUITConversionSuite, BuildDialog, cvBuildDialog);
  HOST_FILL(cv, QDMUITConversionSuite, ModalRun, cvModalRun);

  HostTable& ui = table("UITItemSuite");
  HOST_FILL(ui, UITItemSuite, VisualObject, uiVisualObject);
  HOST_FILL(ui, UITItemSuite, FillKeys, uiFillKeys);
  HOST_FILL(ui, UITItemSuite, Reparent, uiReparent);
  HOST_FILL(ui, UITItemSuite, Parent, uiParent);
  HOST_FILL(ui, UITItemSuite, ChildCount, uiChildCount);
  HOST_FILL(ui, UITItemSuite, Child, uiChild);
  // Shares its node records with the item suite above, so a handle from uiVisualObject works on
  // the same bounds and visibility.
  HostTable& vo = table("UITVisualObjectSuite");
  HOST_FILL(vo, UITVisualObjectSuite, FillKeys, voFillKeys);
  HOST_FILL(vo, UITVisualObjectSuite, SetRect, voSetRect);
  HOST_FILL(vo, UITVisualObjectSuite, Show, voShow);
  HOST_FILL(vo, UITVisualObjectSuite, GetRect, voGetRect);

  HostTable& uh = table("UnixHostSuite");
  HOST_FILL(uh, UnixHostSuite, GetParentWindow, uhGetParentWindow);
  HOST_FILL(uh, UnixHostSuite, SetParentWindow, uhSetParentWindow);
}

// Offers each table under its public name and version, in the order of the tokens in the map. If
// fillSuites has not run, the map is empty and nothing is offered.
void offerSuites() {
  for (auto& t : tables())
    suites::offer(t.second->name(), static_cast<int32_t>(t.second->version()), t.second->hft());
}

} // namespace dialogs
} // namespace host

namespace host {
// Fills the two preference-panel entries into a table that the caller owns. It sits outside the
// dialogs namespace and, unlike the suites above, neither creates nor offers a table.
void fillDialogTables(HostTable& ui) {
  HOST_FILL(ui, LudoViewUserInterface, RegisterPrefsPanel, dialogs::registerPrefsPanel);
  HOST_FILL(ui, LudoViewUserInterface, UnregisterPrefsPanel, dialogs::unregisterPrefsPanel);
}
} // namespace host
