// The content detector's results dialog: one hierarchical list whose top entry is the run's
// summary, marked by its severity, with the result lines below it.
#ifndef PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKREPORTDLGUI_H
#define PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKREPORTDLGUI_H

#include "plugin/dialogs/BaseQDMItem.h"
#include "plugin/dialogs/CLudoQDMDialog.h"

// The list item's id: 'Strs'.
const int32_t kVCItemResultsList = 0x53747273;

class CErrorsHierListBox : public BaseQDMItem {
public:
  explicit CErrorsHierListBox(IQDMItem item);
  ~CErrorsHierListBox() override;

  // A new top entry with the severity's picture and the text; the "MoreText" entries of
  // details become its children.
  QDMListEntry AppendError(int16_t severity, LSText text, LSCab details);
  static LSBool MoreTextEnumProc(LSCab cab, const char* key, int16_t type, void* childList);
  // The picture of a severity: 0, 1, 2 give 17000, 17001, 17002; any other none.
  static int32_t SeverityPicture(int16_t severity);

  QDMHierarchyList fList;
};

class CVirusCheckReportDialog : public CLudoQDMDialog {
public:
  CVirusCheckReportDialog(int16_t severity, LSText summary, LSCab details);
  ~CVirusCheckReportDialog() override;

  LSErrorCode InitSelf() override;
  LSBool ValidateAndSave() override { return 1; }
  void DestroySelf() override;

  CErrorsHierListBox* fListItem;
  uint16_t fSeverity;
  LSText fSummary;
  LSCab fDetails;
};

#endif
