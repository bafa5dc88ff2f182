/*
 * Shows a content check result as a hierarchical list with one top entry and optional child lines.
 * The dialog keeps the severity, summary and details from its constructor, and InitSelf passes
 * them to a list wrapper it creates around the dialog's item. The wrapper is deleted in
 * DestroySelf or, failing that, in the destructor.
 */
#include "VirusCheckReportDlgUI.h"

#include "plugin/shell/miHFT.h"

// Without an item fList stays null, and AppendError then does nothing.
CErrorsHierListBox::CErrorsHierListBox(IQDMItem item)
    : BaseQDMItem(item, nullptr), fList(item ? QDMItem_HierarchyList(item) : nullptr) {
  if (!fList) return;
  QDMHierarchyList_SetIndent(fList, 100);
  QDMHierarchyList_SetColumnWidth(fList, 400);
  uint32_t flags = QDMHierarchyList_GetFlags(fList);
  // Clears one flag bit and sets another, leaving the rest as the list had them.
  QDMHierarchyList_SetFlags(fList, (flags & ~2u) | 16u);
}

CErrorsHierListBox::~CErrorsHierListBox() = default;

int32_t CErrorsHierListBox::SeverityPicture(int16_t severity) {
  return severity >= 0 && severity <= 2 ? 17000 + severity : 0;
}

// Returns 1 even when a value has no text or an insert fails, so one bad line does not stop the
// others.
LSBool CErrorsHierListBox::MoreTextEnumProc(LSCab cab, const char* key, int16_t, void* childList) {
  auto list = static_cast<QDMHierarchyList>(childList);
  LSText text = LSExtra_CabGetText(cab, key);
  if (!text) return 1;
  QDMListEntry child = QDMHierarchyList_Insert(list, -1);
  if (!child) return 1;
  QDMListEntry_SetText(child, LSExtra_TextUnicode(text));
  QDMListEntry_SetStyle(child, 2);
  return 1;
}

// Returns null when there is no list or the insert fails. A null text still gives an entry with
// its picture.
QDMListEntry CErrorsHierListBox::AppendError(int16_t severity, LSText text, LSCab details) {
  if (!fList) return nullptr;
  QDMListEntry entry = QDMHierarchyList_Insert(fList, -1);
  if (!entry) return nullptr;
  QDMListEntry_SetStyle(entry, 6);
  QDMListEntry_SetPicture(entry, SeverityPicture(severity), 0);
  if (text) QDMListEntry_SetText(entry, LSExtra_TextUnicode(text));
  if (details && LSExtra_CabKnown(details, "MoreText"))
    if (LSCab more = LSExtra_CabGetCab(details, "MoreText")) {
      if (QDMHierarchyList children = QDMListEntry_ChildList(entry))
        LSExtra_CabEnum(more, &MoreTextEnumProc, children);
      QDMListEntry_Expand(entry, 1);
    }
  return entry;
}

CVirusCheckReportDialog::CVirusCheckReportDialog(int16_t severity, LSText summary, LSCab details)
    : CLudoQDMDialog(nullptr), fListItem(nullptr), fSeverity(static_cast<uint16_t>(severity)),
      fSummary(summary), fDetails(details) {}

CVirusCheckReportDialog::~CVirusCheckReportDialog() {
  delete fListItem;
  fListItem = nullptr;
}

LSErrorCode CVirusCheckReportDialog::InitSelf() {
  fListItem = new CErrorsHierListBox(IQDMItem(QDMDialog_ItemByID(fDialog, kVCItemResultsList)));
  fListItem->AppendError(static_cast<int16_t>(fSeverity), fSummary, fDetails);
  return 0;
}

void CVirusCheckReportDialog::DestroySelf() {
  delete fListItem;
  // Cleared so that the destructor's delete does nothing afterwards.
  fListItem = nullptr;
}
