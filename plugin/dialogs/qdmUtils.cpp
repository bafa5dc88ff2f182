/*
 * Moves texts between the library's string types and dialog items, fits items to their text, and
 * fills, searches and selects in item lists. The text setters work on copies and take null as
 * empty text, and temporary texts run through withText, which destroys them on a raise too.
 * SetTextAndResize resizes one item and shifts what lies below it, walking the toolkit's item tree
 * or, when the item has no toolkit node, the dialog's own items. Newly added entries are selected
 * through SmartSelect, which first clears the other selections of a single-selection list.
 */
#include "qdmUtils.h"

#include "plugin/shell/miFrame.h"
#include "plugin/util/miMVStr.h"
#include "plugin/util/miMemory.h"
#include "plugin/util/miZStrings.h"

#include <cstring>

// Both key arrays start at zero and are filled by EnsureKeys, which must run before Constants[1]
// of CUITItem is passed to a rectangle call.
uint32_t CUITVisualObject::Constants[1] = {0};
uint32_t CUITItem::Constants[2] = {0, 0};

namespace {

constexpr uint16_t kUTF16 = 1;
const uint16_t kEmptyUnits[1] = {0};

// The host calls take a non-const text; the uses here only duplicate, compare or test it for
// emptiness, so the caller's text is not changed.
LSText mutableText(const _t_LSTextRec* text) {
  return const_cast<LSText>(text);
}

// Sets a target's text the way dialog items take it: a display copy in a new UTF-16 block.
template <class Set> void setTextWith(Set set, const _t_LSTextRec* text) {
  if (!text) {
    set(kEmptyUnits);
    return;
  }
  uint16_t* units = nullptr;
  LSText copy = LSExtra_TextDup(mutableText(text));
  if (copy) {
    LSExtra_TextForDisplay(copy);
    units = static_cast<uint16_t*>(LSExtra_TextUnicodeCopy(copy, kUTF16));
    LSExtra_TextDestroy(copy);
  }
  if (!units) {
    set(kEmptyUnits);
    return;
  }
  // The block is freed after set returns and also on a raise, which is then passed on, so set must
  // not keep the pointer.
  uint16_t* volatile held = units;
  MI_DURING
  set(units);
  MI_HANDLER
  LudoSupport_Free(held);
  MI_RERAISE();
  MI_END_HANDLER
  LudoSupport_Free(held);
}

// Reads a target's text into a host text; a failure to read leaves it empty.
template <class Length, class Read> void getTextWith(Length length, Read read, LSText fill) {
  LSExtra_TextMakeEmpty(fill);
  const int32_t units = length();
  if (units <= 0) return;
  // Room for two units more than the reported length, counted in 64 bits so that the sum cannot
  // wrap: 10 units take 24 bytes, and the read is told 12.
  const uint64_t bytes = static_cast<uint64_t>(units) * 2 + 4;
  void* volatile buffer = nullptr;
  MI_DURING
  if (bytes > UINT32_MAX) Core_Raise(LSErrNoMemory);
  buffer = LSSureCalloc(static_cast<uint32_t>(bytes), 1);
  read(static_cast<uint16_t*>(buffer), units + 2);
  LSExtra_TextSetUnicode(fill, buffer, kUTF16);
  MI_HANDLER
  LSExtra_TextSetBytes(fill, "");
  MI_END_HANDLER
  LSIfNotNullFree(buffer);
}

// The caller owns the new text and must destroy it.
template <class Target> LSText newTextOf(Target target) {
  LSText t = LSExtra_TextNew();
  QDMUtils::GetLSText(target, t);
  return t;
}

// Gives a new entry its text from a host text through the copy's own UTF-16 form.
void setEntryText(QDMEntry entry, const _t_LSTextRec* text) {
  if (!text) {
    QDMEntry_SetText(entry, kEmptyUnits);
    return;
  }
  LSText copy = LSExtra_TextDup(mutableText(text));
  if (!copy) {
    QDMEntry_SetText(entry, kEmptyUnits);
    return;
  }
  LSExtra_TextForDisplay(copy);
  volatile LSText held = copy;
  MI_DURING
  QDMEntry_SetText(entry, LSExtra_TextUnicode(copy));
  MI_HANDLER
  LSExtra_TextDestroy(held);
  MI_RERAISE();
  MI_END_HANDLER
  LSExtra_TextDestroy(held);
}

// Runs f with a temporary host text and destroys the text afterwards, also when a raise
// passes through on its way out.
template <class F> void withText(LSText t, F f) {
  volatile LSText held = t;
  MI_DURING
  f(t);
  MI_HANDLER
  LSExtra_TextDestroy(held);
  MI_RERAISE();
  MI_END_HANDLER
  LSExtra_TextDestroy(held);
}

// A new host text of a numbered string (the low 16 bits of the id) read into a buffer of that
// size, in the user-interface encoding.
template <std::size_t N> LSText messageText(int32_t messageID) {
  char buffer[N];
  buffer[0] = 0;
  mdGetString(static_cast<StrIDS>(messageID & 0xFFFF), buffer, static_cast<uint16_t>(N));
  return LSExtra_TextFromEncoded(buffer, LudoView_UIEncoding());
}

// A string that gives no host text sets an empty text instead of leaving the old one.
template <class Target> void setMVStrText(Target target, MVStr text) {
  LSText t = LSTextFromMVStr(text);
  if (!t) {
    QDMUtils::SetLSText(target, nullptr);
    return;
  }
  withText(t, [&](LSText x) { QDMUtils::SetLSText(target, x); });
}

// Null means that no host text could be had; made is volatile because it is set inside the guarded
// block and read after it.
template <class Target> MVStr getMVStrText(Target target) {
  LSText t = QDMUtils::GetLSText(target);
  if (!t) return nullptr;
  MVStr volatile made = nullptr;
  withText(t, [&](LSText x) { made = MVStrNewFromLSText(x); });
  return made;
}

} // namespace

namespace QDMUtils {

// ---- texts ----

void SetLSText(IQDMItem item, const _t_LSTextRec* text) {
  setTextWith([&](const uint16_t* u) { QDMItem_SetText(item, u); }, text);
}
void SetLSText(IQDMEntry entry, const _t_LSTextRec* text) {
  setTextWith([&](const uint16_t* u) { QDMEntry_SetText(entry, u); }, text);
}
void SetLSText(IQDMListEntry entry, const _t_LSTextRec* text) {
  setTextWith([&](const uint16_t* u) { QDMListEntry_SetText(entry, u); }, text);
}
void SetLSText(IQDMDialog dialog, const _t_LSTextRec* text) {
  setTextWith([&](const uint16_t* u) { QDMDialog_SetTitle(dialog, u); }, text);
}

void SetMVStrText(IQDMItem item, _MVStrRec* text) {
  setMVStrText(item, text);
}
void SetMVStrText(IQDMEntry entry, _MVStrRec* text) {
  setMVStrText(entry, text);
}
void SetMVStrText(IQDMListEntry entry, _MVStrRec* text) {
  setMVStrText(entry, text);
}
void SetMVStrText(IQDMDialog dialog, _MVStrRec* text) {
  setMVStrText(dialog, text);
}

// The text of a message id, in the user-interface encoding, as an item's or a dialog's text.
template <class Target> void setMessageText(Target target, int32_t messageID) {
  // A null target is ignored before any text is made. The buffer here is 4096 bytes, while the
  // list functions read a message into 512.
  if (!target) return;
  char buffer[4096];
  buffer[0] = 0;
  mdGetString(static_cast<StrIDS>(messageID & 0xFFFF), buffer, sizeof buffer);
  LSText t = LSExtra_TextNew();
  withText(t, [&](LSText x) {
    LSExtra_TextSetEncoded(x, buffer, LudoView_UIEncoding());
    SetLSText(target, x);
  });
}

void SetItemText(IQDMItem item, int32_t messageID) {
  setMessageText(item, messageID);
}

void SetDialogText(IQDMDialog dialog, int32_t messageID) {
  setMessageText(dialog, messageID);
}

void GetLSText(IQDMDialog dialog, _t_LSTextRec* fill) {
  getTextWith([&] { return QDMDialog_TitleLength(dialog); },
              [&](uint16_t* b, int32_t n) { QDMDialog_GetTitle(dialog, b, n); }, fill);
}
void GetLSText(IQDMItem item, _t_LSTextRec* fill) {
  getTextWith([&] { return QDMItem_TextLength(item); },
              [&](uint16_t* b, int32_t n) { QDMItem_GetText(item, b, n); }, fill);
}
void GetLSText(IQDMEntry entry, _t_LSTextRec* fill) {
  getTextWith([&] { return QDMEntry_TextLength(entry); },
              [&](uint16_t* b, int32_t n) { QDMEntry_GetText(entry, b, n); }, fill);
}
void GetLSText(IQDMListEntry entry, _t_LSTextRec* fill) {
  getTextWith([&] { return QDMListEntry_TextLength(entry); },
              [&](uint16_t* b, int32_t n) { QDMListEntry_GetText(entry, b, n); }, fill);
}
_t_LSTextRec* GetLSText(IQDMDialog dialog) {
  return newTextOf(dialog);
}
_t_LSTextRec* GetLSText(IQDMItem item) {
  return newTextOf(item);
}
_t_LSTextRec* GetLSText(IQDMEntry entry) {
  return newTextOf(entry);
}
_t_LSTextRec* GetLSText(IQDMListEntry entry) {
  return newTextOf(entry);
}

_MVStrRec* GetMVStrText(IQDMItem item) {
  return getMVStrText(item);
}
_MVStrRec* GetMVStrText(IQDMEntry entry) {
  return getMVStrText(entry);
}
_MVStrRec* GetMVStrText(IQDMListEntry entry) {
  return getMVStrText(entry);
}

// ---- resizing ----

void ResizeItemToFitText(IQDMItem item, const _t_LSTextRec* text) {
  IQDMRect bounds{};
  QDMItem_GetBounds(item, &bounds);
  int32_t height = 0;
  if (text && !LSExtra_TextIsEmpty(mutableText(text))) {
    LSText copy = LSExtra_TextDup(mutableText(text));
    if (copy) {
      QDMDialog dialog = QDMItem_Dialog(item);
      LSPlatformWindow window = QDMDialog_PlatformWindow(dialog);
      // The text is measured with the item's own font on the window's port. The drawer built on
      // that port must be disposed of before the port is released.
      QDMPort port = QDMDrawer_GetPort(window);
      QDMFont font = QDMItem_Font(item);
      QDMDrawer drawer = QDMDrawer_Create(port, &bounds, font, 0);
      QDMDrawer_SetFont(drawer, font);
      height = QDMDrawer_WrappedTextHeight(drawer, static_cast<int16_t>(bounds.right - bounds.left),
                                           LSExtra_TextUnicode(copy));
      QDMDrawer_Dispose(drawer);
      QDMDrawer_ReleasePort(window, port);
      LSExtra_TextDestroy(copy);
    }
  }
  const int16_t fitted = static_cast<int16_t>(height);
  // An item that already fits is left alone, which spares it a needless SetBounds.
  if (fitted == bounds.bottom - bounds.top) return;
  bounds.bottom = bounds.top + fitted;
  QDMItem_SetBounds(item, &bounds);
}

// A string that gives no host text leaves the size as it is, whereas the host-text overload
// collapses the item on null. The text is put in its display form before measuring, as it will be
// when set.
void ResizeItemToFitText(IQDMItem item, _MVStrRec* text) {
  LSText t = LSTextFromMVStr(text);
  if (!t) return;
  withText(t, [&](LSText x) {
    LSExtra_TextForDisplay(x);
    ResizeItemToFitText(item, x);
  });
}

void SetTextAndResize(IQDMItem item, _MVStrRec* text, int* ignore, uint32_t allowShrink,
                      uint32_t growDialog) {
  LSText t = LSTextFromMVStr(text);
  // Only the low 16 bits of the two switches count, so 0x10000 means off.
  const unsigned short shrink = static_cast<unsigned short>(allowShrink & 0xFFFF);
  const unsigned short grow = static_cast<unsigned short>(growDialog & 0xFFFF);
  if (!t) {
    SetTextAndResize(item, static_cast<const _t_LSTextRec*>(nullptr), ignore, shrink, grow);
    return;
  }
  withText(t, [&](LSText x) { SetTextAndResize(item, x, ignore, shrink, grow); });
}

namespace {

using namespace SetLSTextAndResizeHelpers;

// Walks the tree twice, first to count the items and then to record each node with its top, and
// moves items only once both walks are done. The filter leaves out the resized item and those in
// ignore.
void moveToolkitItems(UITItem root, int32_t resizedID, const int* ignore, int32_t oldBottom,
                      int32_t delta) {
  ItemFilter<ItemCounter> counter(resizedID, ignore, ItemCounter());
  preorder_uit_tree_walk(root, counter);
  const int32_t count = counter.fFunctor.fCount;
  if (count <= 0) return;
  // One pair per item, of the pair's real size (a node pointer and a top).
  ItemPair* volatile pairs =
      static_cast<ItemPair*>(LSSureCalloc(static_cast<uint32_t>(count), sizeof(ItemPair)));
  MI_DURING
  ItemFilter<ItemArray> collect(resizedID, ignore, ItemArray(pairs, count));
  preorder_uit_tree_walk(root, collect);
  for (int32_t i = 0; i < collect.fFunctor.fSize; ++i) {
    const ItemPair& pair = pairs[i];
    UITVisualObject object = nullptr;
    UITItemSuite_VisualObject(pair.node, &object);
    EnsureKeys();
    IQDMRect r{};
    UITVisualObjectSuite_GetRect(object, CUITItem::Constants[1], &r);
    QDMItem item = QDMUITConversionSuite_DialogItem(pair.node);
    // An item whose top no longer matches the recorded one is skipped, so one already shifted by
    // an earlier move in this loop is not shifted twice.
    if (!item || QDMItem_ID(item) == 0 || r.top != pair.top) continue;
    // The edges are tested apart, so an item that spans the old bottom stretches while one below
    // it moves whole. With oldBottom 40 and delta 12, an item from 50 to 70 goes to 62 to 82, and
    // a group from 10 to 90 becomes 10 to 102.
    if (r.top >= oldBottom && r.top != kNeverMoved) r.top += delta;
    if (r.bottom >= oldBottom && r.bottom != kNeverMoved) r.bottom += delta;
    // A negative delta can lift the bottom above a top that stays: 30 to 40 with delta -20 would
    // end at 20, so the bottom is held at 30.
    if (r.bottom < r.top) r.bottom = r.top;
    UITVisualObjectSuite_SetRect(object, CUITItem::Constants[1], &r);
  }
  MI_HANDLER
  LudoSupport_Free(pairs);
  MI_RERAISE();
  MI_END_HANDLER
  LudoSupport_Free(pairs);
}

} // namespace

// Sets the text, fits the item to it and moves what lies below by the change in height. Empty text
// hides the item and closes its gap. ignore names items to leave in place, allowShrink permits a
// negative change, and growDialog applies the same change to the dialog's height.
void SetTextAndResize(IQDMItem item, const _t_LSTextRec* text, int* ignore,
                      unsigned short allowShrink, unsigned short growDialog) {
  QDMDialog dialog = QDMItem_Dialog(item);
  UITItem node = QDMUITConversionSuite_ToolkitItem(item);
  UITItem root = node ? getRootItem(node) : nullptr;
  IQDMRect bounds{};
  QDMItem_GetBounds(item, &bounds);
  // Taken before anything is resized: the old bottom is the line that decides which edges move.
  const int32_t top = bounds.top;
  const int32_t oldBottom = bounds.bottom;
  const int32_t resizedID = QDMItem_ID(item);

  int32_t delta;
  if (!text || LSExtra_TextIsEmpty(mutableText(text))) {
    QDMItem_Show(item, 0);
    ItemFilter<FindNextItemTop> find(resizedID, ignore, FindNextItemTop(oldBottom));
    if (node)
      preorder_uit_tree_walk(root, find);
    else
      old_world_item_walk(dialog, find);
    int32_t next = find.fFunctor.fBest;
    if (next == kNoItemBelow) next = oldBottom;
    // The item below moves up to the hidden item's top: with top 20, bottom 40 and the next item
    // at 46, delta is -26. With nothing below, the old bottom stands in and delta is -20.
    delta = top - next;
  } else {
    QDMItem_Show(item, 1);
    ResizeItemToFitText(item, text);
    IQDMRect now{};
    QDMItem_GetBounds(item, &now);
    // The item has its new height by now: an old bottom of 40 and a new one of 52 give 12.
    delta = now.bottom - oldBottom;
  }

  // The neighbours stay put here, but the item itself has already been hidden or resized above.
  if (delta == 0 || (delta < 0 && allowShrink == 0)) {
    SetLSText(item, text);
    return;
  }
  if (growDialog) {
    // This also makes the dialog smaller when delta is negative.
    IQDMRect d{};
    QDMDialog_GetBounds(dialog, &d);
    d.bottom += delta;
    QDMDialog_SetBounds(dialog, &d);
  }
  // The layout flag is off while items are moved one by one, and the saved value is put back on a
  // raise as well.
  const int32_t saved = QDMDialog_GetLayoutFlag(dialog);
  QDMDialog_SetLayoutFlag(dialog, 0);
  MI_DURING
  if (!node) {
    ItemFilter<OldWorldItemMover> mover(resizedID, ignore, OldWorldItemMover(oldBottom, delta));
    old_world_item_walk(dialog, mover);
  } else {
    moveToolkitItems(root, resizedID, ignore, oldBottom, delta);
  }
  MI_HANDLER
  QDMDialog_SetLayoutFlag(dialog, saved);
  MI_RERAISE();
  MI_END_HANDLER
  QDMDialog_SetLayoutFlag(dialog, saved);
  SetLSText(item, text);
}

// ---- lists ----

namespace {

// Gives the entry its id and text before selecting it. The selection goes through SmartSelect, so
// a single-selection list loses its earlier choice.
QDMEntry insertAt(IQDMItem item, int32_t index, const _t_LSTextRec* text, int select, int id) {
  QDMList list = QDMItem_List(item);
  QDMEntry entry = QDMList_Insert(list, index);
  QDMEntry_SetID(entry, id);
  setEntryText(entry, text);
  if (select) SmartSelect(IQDMEntry(entry), 1);
  return entry;
}

// Deselects the selected entries of a list until none is; the count must fall each time, so a
// list whose count and entries disagree cannot hold the loop.
template <class Count, class First, class Deselect>
void deselectAll(Count count, First first, Deselect deselect) {
  int32_t n = count();
  for (int32_t rounds = n; n > 0 && rounds >= 0; --rounds) {
    auto selected = first();
    if (!selected) return;
    deselect(selected);
    const int32_t m = count();
    if (m >= n) return;
    n = m;
  }
}

} // namespace

// Keeps a sorted list sorted by inserting before the first entry that compares greater, so an
// equal text goes after those already there. With Apple and Pear in the list, Fig gets index 1.
// Null text goes to index 0, and a null item gives a null entry.
IQDMEntry InsertStringToItemList(IQDMItem item, const _t_LSTextRec* text, int select, int id) {
  if (!item) return IQDMEntry();
  int32_t index = 0;
  if (text) {
    QDMList list = QDMItem_List(item);
    const int32_t count = QDMList_Count(list);
    for (; index < count; ++index) {
      LSText entryText = GetLSText(IQDMEntry(QDMList_EntryAt(list, index)));
      const int32_t order = LSExtra_TextCompare(entryText, mutableText(text));
      // GetLSText made this text for us, so it is destroyed on each turn of the loop.
      LSExtra_TextDestroy(entryText);
      if (order > 0) break;
    }
  }
  return IQDMEntry(insertAt(item, index, text, select, id));
}

// Null units become an empty text and not a null one, so the entry still finds its place by
// comparison.
IQDMEntry InsertStringToItemList(IQDMItem item, const unsigned short* text, int select, int id) {
  IQDMEntry entry;
  withText(LSExtra_TextFromUnicode(text ? text : kEmptyUnits, kUTF16),
           [&](LSText x) { entry = InsertStringToItemList(item, x, select, id); });
  return entry;
}

IQDMEntry InsertStringToItemList(IQDMItem item, int32_t messageID, int select, int id) {
  IQDMEntry entry;
  withText(messageText<512>(messageID),
           [&](LSText x) { entry = InsertStringToItemList(item, x, select, id); });
  return entry;
}

// A string that gives no host text still adds an entry, with empty text, so ids and positions stay
// in step with the caller's calls.
IQDMEntry AddStringToItemList(IQDMItem item, _MVStrRec* text, int select, int id) {
  LSText t = LSTextFromMVStr(text);
  if (!t) return AddStringToItemList(item, static_cast<const _t_LSTextRec*>(nullptr), select, id);
  IQDMEntry entry;
  withText(t, [&](LSText x) { entry = AddStringToItemList(item, x, select, id); });
  return entry;
}

IQDMEntry AddStringToItemList(IQDMItem item, int32_t messageID, int select, int id) {
  IQDMEntry entry;
  withText(messageText<512>(messageID),
           [&](LSText x) { entry = AddStringToItemList(item, x, select, id); });
  return entry;
}

IQDMEntry AddStringToItemList(IQDMItem item, const _t_LSTextRec* text, int select, int id) {
  if (!item) return IQDMEntry();
  return IQDMEntry(insertAt(item, -1, text, select, id));
}

// Hands the caller's units straight to the entry, without the display conversion that the
// host-text overload makes.
IQDMEntry AddStringToItemList(IQDMItem item, const unsigned short* text, int select, int id) {
  if (!item) return IQDMEntry();
  QDMEntry entry = QDMList_Insert(QDMItem_List(item), -1);
  QDMEntry_SetText(entry, text ? text : kEmptyUnits);
  QDMEntry_SetID(entry, id);
  if (select) SmartSelect(IQDMEntry(entry), 1);
  return IQDMEntry(entry);
}

// Appends to the given level only; selecting the entry clears selections across the whole
// hierarchy when the item takes just one.
IQDMListEntry AddStringToItemHierarchyList(IQDMHierarchyList list, const _t_LSTextRec* text,
                                           int select, int id) {
  QDMListEntry entry = QDMHierarchyList_Insert(list, -1);
  SetLSText(IQDMListEntry(entry), text);
  QDMListEntry_SetID(entry, id);
  if (select) SmartSelect(IQDMListEntry(entry), 1);
  return IQDMListEntry(entry);
}

void AddSeparatorToItemList(IQDMItem item) {
  QDMEntry entry = QDMList_Insert(QDMItem_List(item), -1);
  QDMEntry_SetSeparator(entry, 1);
}

// Decided by the host's type name; a null or unlisted name counts as a popup list.
int iGetListType(IQDMItem& item) {
  const char* type = QDMItem_TypeName(item);
  if (!type) return kPopupList;
  if (!std::strcmp(type, "QDM List Box Type")) return kListBox;
  if (!std::strcmp(type, "QDM Text Edit Popup Type") ||
      !std::strcmp(type, "QDM Text Edit Scrolling Popup Type"))
    return kTextEditPopup;
  return kPopupList;
}

// A list box is asked for its first selected entry, the popup kinds for their active one, so with
// several entries selected only the first is returned.
IQDMEntry GetSelectedEntry(IQDMItem item) {
  QDMList list = QDMItem_List(item);
  if (iGetListType(item) == kListBox) return IQDMEntry(QDMList_SelectedEntry(list, 0));
  return IQDMEntry(QDMList_ActiveEntry(list));
}

// Answers -1 when nothing is selected.
int32_t GetIndexOfSelectedEntry(IQDMItem item) {
  IQDMEntry entry = GetSelectedEntry(item);
  return entry ? QDMEntry_Index(entry) : -1;
}

// With no entry chosen, a text-edit popup gives the text of the item itself. For the other kinds
// fill is left untouched, so the caller must prepare it.
void GetTextOfSelectedEntry(IQDMItem item, _t_LSTextRec* fill) {
  IQDMEntry entry = GetSelectedEntry(item);
  if (entry)
    GetLSText(entry, fill);
  else if (iGetListType(item) == kTextEditPopup)
    GetLSText(item, fill);
}

// An index for which the list has no entry is ignored and the present selection stays.
void SetSelectedEntryByIndex(IQDMItem item, int32_t index) {
  QDMEntry entry = QDMList_EntryAt(QDMItem_List(item), index);
  if (!entry) return;
  if (iGetListType(item) == kListBox)
    SmartSelect(IQDMEntry(entry), 1);
  else
    QDMEntry_Activate(entry, 1);
}

// Takes the first entry that compares equal; when none does, the selection is not changed.
void SetSelectedEntryByText(IQDMItem item, const _t_LSTextRec* text) {
  QDMList list = QDMItem_List(item);
  const int32_t count = QDMList_Count(list);
  for (int32_t i = 0; i < count; ++i) {
    LSText entryText = GetLSText(IQDMEntry(QDMList_EntryAt(list, i)));
    const int32_t order = LSExtra_TextCompare(entryText, mutableText(text));
    LSExtra_TextDestroy(entryText);
    if (order == 0) {
      SetSelectedEntryByIndex(item, i);
      return;
    }
  }
}

// The count is read once beforehand because the list shrinks as it goes: with 3 entries, index 0
// is removed three times while the rest move up. The item's hierarchy list is emptied as well.
void RemoveAllEntries(IQDMItem item) {
  QDMList list = QDMItem_List(item);
  const int32_t count = QDMList_Count(list);
  for (int32_t i = 0; i < count; ++i)
    QDMList_Remove(list, 0);
  RemoveAllEntriesFromHierarchy(IQDMHierarchyList(QDMItem_HierarchyList(item)));
}

void RemoveAllEntriesFromHierarchy(IQDMHierarchyList list) {
  const int32_t count = QDMHierarchyList_Count(list);
  for (int32_t i = 0; i < count; ++i)
    QDMHierarchyList_Remove(list, 0);
}

// Sets each entry directly, since SmartSelect would clear the earlier ones in a single-selection
// list. The answer is the number of entries, not of those that changed.
int SelectAllEntries(IQDMItem item, int select) {
  QDMList list = QDMItem_List(item);
  const int32_t count = QDMList_Count(list);
  for (int32_t i = 0; i < count; ++i)
    QDMEntry_Select(QDMList_EntryAt(list, i), select);
  return count;
}

// Deselecting touches only this entry. When selecting, a clear low bit in the item's style means
// one selection at a time, so the others are cleared first.
void SmartSelect(IQDMEntry entry, int select) {
  if (!select) {
    QDMEntry_Select(entry, 0);
    return;
  }
  QDMList list = QDMEntry_List(entry);
  if ((QDMItem_Style(QDMList_Item(list)) & 1) == 0)
    deselectAll([&] { return QDMList_SelectedCount(list); },
                [&] { return QDMList_SelectedEntry(list, 0); },
                [&](QDMEntry e) { QDMEntry_Select(e, 0); });
  QDMEntry_Select(entry, 1);
}

// In a single-selection hierarchy the old choice may sit in another branch, so the clearing starts
// from the top list and not from the entry's own.
void SmartSelect(IQDMListEntry entry, int select) {
  if (!select) {
    QDMListEntry_Select(entry, 0);
    return;
  }
  QDMHierarchyList list = QDMListEntry_List(entry);
  if ((QDMItem_Style(QDMHierarchyList_Item(list)) & 1) == 0) {
    QDMHierarchyList top = list;
    // Climb to the top list; a bound keeps a host with a cycle of lists from holding us.
    for (int depth = 0; depth < 1024; ++depth) {
      QDMListEntry parent = QDMHierarchyList_ParentEntry(top);
      if (!parent) break;
      top = QDMListEntry_List(parent);
    }
    deselectAll([&] { return QDMHierarchyList_SelectedCount(top); },
                [&] { return QDMHierarchyList_SelectedEntry(top, 0); },
                [&](QDMListEntry e) { QDMListEntry_Select(e, 0); });
  }
  QDMListEntry_Select(entry, 1);
}

// Only looks the host's table up and calls nothing through it, so it can be asked before any suite
// is used.
bool IsQDMAvailable() {
  return Core_TableByAtom(Core_Atom("LudoViewLarkwort"), 0x50000) != nullptr;
}

} // namespace QDMUtils

namespace SetLSTextAndResizeHelpers {

// A zero first element means the array has not been filled; once it is set, later calls cost only
// the two tests.
void EnsureKeys() {
  if (CUITVisualObject::Constants[0] == 0)
    UITVisualObjectSuite_FillKeys(CUITVisualObject::Constants, 1,
                                  static_cast<int32_t>(sizeof CUITVisualObject::Constants));
  if (CUITItem::Constants[0] == 0)
    UITItemSuite_FillKeys(CUITItem::Constants, 1, static_cast<int32_t>(sizeof CUITItem::Constants));
}

// An item that touches the resized one (its top at the old bottom) is the next item below: the
// gap closes to it, and the items below it move by the resized item's height, no more.
void FindNextItemTop::operator()(QDMItem item, UITItem) {
  IQDMRect r{};
  QDMItem_GetBounds(item, &r);
  // Keeps the smallest top at or below the threshold line: with 40 as threshold, tops 30, 60 and
  // 46 leave 46.
  if (r.top >= fThreshold && r.top < fBest) fBest = r.top;
}

// The same edge rule as in moveToolkitItems, for dialogs whose items have no toolkit node;
// fThreshold is the resized item's old bottom.
void OldWorldItemMover::operator()(QDMItem item, UITItem) {
  IQDMRect r{};
  QDMItem_GetBounds(item, &r);
  if (r.bottom >= fThreshold && r.bottom != kNeverMoved) r.bottom += fDelta;
  if (r.top >= fThreshold && r.top != kNeverMoved) r.top += fDelta;
  QDMItem_SetBounds(item, &r);
}

// Runs on the second walk and stops at the count taken by the first, so it cannot write past the
// array. The top is recorded for the later check against double moves.
void ItemArray::operator()(QDMItem, UITItem node) {
  if (!node || fSize >= fCapacity) return;
  UITVisualObject object = nullptr;
  UITItemSuite_VisualObject(node, &object);
  EnsureKeys();
  IQDMRect r{};
  UITVisualObjectSuite_GetRect(object, CUITItem::Constants[1], &r);
  fPairs[fSize].node = node;
  fPairs[fSize].top = r.top;
  ++fSize;
}

// Climbs until a node has no parent. The bound ends the climb if the parents form a cycle, and a
// null node gives null.
UITItem getRootItem(UITItem node) {
  for (int depth = 0; node && depth < 1024; ++depth) {
    UITItem parent = nullptr;
    UITItemSuite_Parent(node, &parent);
    if (!parent) break;
    node = parent;
  }
  return node;
}

bool IsItemGroup(QDMItem item) {
  const char* type = QDMItem_TypeName(item);
  return type && !std::strcmp(type, "QDM Item Group Type");
}

} // namespace SetLSTextAndResizeHelpers
