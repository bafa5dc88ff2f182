// Texts of dialog items, list entries and dialog titles; list filling and selection; and
// SetTextAndResize, which sets an item's text and lays the dialog out again around it.
#ifndef PLUGIN_DIALOGS_QDMUTILS_H
#define PLUGIN_DIALOGS_QDMUTILS_H

#include "qdmSuites.h"

typedef struct _t_LSText _t_LSTextRec;
struct _MVStrRec;

// Property-key blocks of the toolkit, filled on first use: one word for visual objects; two
// for items, the second the key of an object's bounds.
struct CUITVisualObject {
  static uint32_t Constants[1];
};
struct CUITItem {
  static uint32_t Constants[2];
};

namespace QDMUtils {

// List kinds of iGetListType.
enum { kPopupList = 1, kListBox = 2, kTextEditPopup = 3 };

void SetLSText(IQDMItem item, const _t_LSTextRec* text);
void SetLSText(IQDMEntry entry, const _t_LSTextRec* text);
void SetLSText(IQDMListEntry entry, const _t_LSTextRec* text);
void SetLSText(IQDMDialog dialog, const _t_LSTextRec* text);
void SetMVStrText(IQDMItem item, _MVStrRec* text);
void SetMVStrText(IQDMEntry entry, _MVStrRec* text);
void SetMVStrText(IQDMListEntry entry, _MVStrRec* text);
void SetMVStrText(IQDMDialog dialog, _MVStrRec* text);
// The numbered user-interface string (low 16 bits of the id) as the item's text or the title.
void SetItemText(IQDMItem item, int32_t messageID);
void SetDialogText(IQDMDialog dialog, int32_t messageID);

void GetLSText(IQDMDialog dialog, _t_LSTextRec* fill);
void GetLSText(IQDMItem item, _t_LSTextRec* fill);
void GetLSText(IQDMEntry entry, _t_LSTextRec* fill);
void GetLSText(IQDMListEntry entry, _t_LSTextRec* fill);
// A new host text; the caller destroys it.
_t_LSTextRec* GetLSText(IQDMDialog dialog);
_t_LSTextRec* GetLSText(IQDMItem item);
_t_LSTextRec* GetLSText(IQDMEntry entry);
_t_LSTextRec* GetLSText(IQDMListEntry entry);
// A new encoded string; null when the host made no text. The caller deletes it.
_MVStrRec* GetMVStrText(IQDMItem item);
_MVStrRec* GetMVStrText(IQDMEntry entry);
_MVStrRec* GetMVStrText(IQDMListEntry entry);

void ResizeItemToFitText(IQDMItem item, const _t_LSTextRec* text);
void ResizeItemToFitText(IQDMItem item, _MVStrRec* text);
// Sets the item's text, fits its height to the text (hiding it when the text is empty), moves
// the items below by the change and, with growDialog, the dialog's bottom. ignore is a list of
// item ids ended by 0 (or null) that never move; a shrink moves nothing when allowShrink is 0.
void SetTextAndResize(IQDMItem item, const _t_LSTextRec* text, int* ignore,
                      unsigned short allowShrink, unsigned short growDialog);
void SetTextAndResize(IQDMItem item, _MVStrRec* text, int* ignore, uint32_t allowShrink,
                      uint32_t growDialog);

IQDMEntry InsertStringToItemList(IQDMItem item, const _t_LSTextRec* text, int select, int id);
IQDMEntry InsertStringToItemList(IQDMItem item, const unsigned short* text, int select, int id);
IQDMEntry InsertStringToItemList(IQDMItem item, int32_t messageID, int select, int id);
IQDMEntry AddStringToItemList(IQDMItem item, const _t_LSTextRec* text, int select, int id);
IQDMEntry AddStringToItemList(IQDMItem item, const unsigned short* text, int select, int id);
IQDMEntry AddStringToItemList(IQDMItem item, _MVStrRec* text, int select, int id);
IQDMEntry AddStringToItemList(IQDMItem item, int32_t messageID, int select, int id);
IQDMListEntry AddStringToItemHierarchyList(IQDMHierarchyList list, const _t_LSTextRec* text,
                                           int select, int id);
void AddSeparatorToItemList(IQDMItem item);
int iGetListType(IQDMItem& item);
IQDMEntry GetSelectedEntry(IQDMItem item);
int32_t GetIndexOfSelectedEntry(IQDMItem item);
void GetTextOfSelectedEntry(IQDMItem item, _t_LSTextRec* fill);
void SetSelectedEntryByIndex(IQDMItem item, int32_t index);
void SetSelectedEntryByText(IQDMItem item, const _t_LSTextRec* text);
void RemoveAllEntries(IQDMItem item);
void RemoveAllEntriesFromHierarchy(IQDMHierarchyList list);
int SelectAllEntries(IQDMItem item, int select);
void SmartSelect(IQDMEntry entry, int select);
void SmartSelect(IQDMListEntry entry, int select);

bool IsQDMAvailable();

} // namespace QDMUtils

namespace SetLSTextAndResizeHelpers {

constexpr int32_t kNeverMoved = 32767;
constexpr int32_t kNoItemBelow = 100000;

void EnsureKeys();

// Shows the walks' items to a functor, leaving out the resized item and the ignored ids.
template <class F> struct ItemFilter {
  ItemFilter(int32_t resizedID, const int* ignore, F functor)
      : fResizedID(resizedID), fIgnore(ignore), fFunctor(functor) {}
  bool shouldIgnore(int32_t id) const {
    if (id == fResizedID) return true;
    if (fIgnore)
      for (const int* p = fIgnore; *p; ++p)
        if (*p == id) return true;
    return false;
  }
  void operator()(QDMItem item, UITItem node) { fFunctor(item, node); }
  int32_t fResizedID;
  const int* fIgnore;
  F fFunctor;
};

// The smallest top at or below the threshold (the resized item's old bottom).
struct FindNextItemTop {
  explicit FindNextItemTop(int32_t threshold) : fBest(kNoItemBelow), fThreshold(threshold) {}
  void operator()(QDMItem item, UITItem node);
  int32_t fBest;
  int32_t fThreshold;
};

struct OldWorldItemMover {
  OldWorldItemMover(int32_t threshold, int32_t delta) : fThreshold(threshold), fDelta(delta) {}
  void operator()(QDMItem item, UITItem node);
  int32_t fThreshold;
  int32_t fDelta;
};

struct ItemCounter {
  ItemCounter() : fCount(0) {}
  void operator()(QDMItem, UITItem) { ++fCount; }
  int32_t fCount;
};

struct ItemPair {
  UITItem node;
  int32_t top;
};

// Collects toolkit nodes with their tops into a host-memory array of `capacity` pairs.
struct ItemArray {
  ItemArray(ItemPair* pairs, int32_t capacity) : fPairs(pairs), fCapacity(capacity), fSize(0) {}
  void operator()(QDMItem item, UITItem node);
  ItemPair* fPairs;
  int32_t fCapacity;
  int32_t fSize;
};

UITItem getRootItem(UITItem node);

template <class F> void preorder_uit_tree_walk(UITItem node, ItemFilter<F>& filter) {
  if (!node) return;
  EnsureKeys();
  QDMItem item = QDMUITConversionSuite_DialogItem(node);
  if (item && !filter.shouldIgnore(QDMItem_ID(item))) filter(item, node);
  int32_t count = 0;
  UITItemSuite_ChildCount(node, &count);
  for (int32_t i = 0; i < count; ++i) {
    UITItem child = nullptr;
    UITItemSuite_Child(node, i, &child);
    preorder_uit_tree_walk(child, filter);
  }
}

bool IsItemGroup(QDMItem item);

template <class F> void old_world_item_walk(QDMDialog dialog, ItemFilter<F>& filter) {
  for (QDMItem item = QDMDialog_ItemByID(dialog, -1); item;
       item = QDMDialog_NextItem(dialog, item)) {
    const int32_t id = QDMItem_ID(item);
    if (id > 0 && !IsItemGroup(item) && !filter.shouldIgnore(id)) filter(item, nullptr);
  }
}

} // namespace SetLSTextAndResizeHelpers

#endif
