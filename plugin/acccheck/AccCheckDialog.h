// The check's options dialog (layout 1, "AccessibilityChecker"): whether a report is written and
// where, repair hints, comments, the pages and the seven checks. OK ("Start Checking")
// validates the page range and the checks and writes every choice into the "Params" cabinet.
#ifndef PLUGIN_ACCCHECK_ACCCHECKDIALOG_H
#define PLUGIN_ACCCHECK_ACCCHECKDIALOG_H

#include "AccCheckList.h"

#include "plugin/dialogs/CLudoQDMDialog.h"

#include "hostapi/lsextra.h"
#include "hostapi/pdmodel.h"

#include <cstdint>

// A four-character item code, 'crlg' as 0x63726C67.
constexpr int32_t AccCode(const char (&s)[5]) {
  return static_cast<int32_t>((uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
                              (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3])));
}

const int kAccCheckOptionsResID = 1;
#define kAccCheckOptionsLayout "AccessibilityChecker"

class CAccCheckOptionsQDMDialog;

// The 'crlg' box: Browse, the folder line and the hints follow it.
class CNotifyCheckBox : public BaseQDMItem {
public:
  CNotifyCheckBox(QDMItem item, unsigned short value, CAccCheckOptionsQDMDialog* dialog);
  ~CNotifyCheckBox() override;
  void Notify(IQDMNotifier notifier) override;
};

// A page-range radio: the range fields follow the choice.
class CSelectPageRadioItem : public BaseQDMItem {
public:
  CSelectPageRadioItem(QDMItem item, CAccCheckOptionsQDMDialog* dialog);
  ~CSelectPageRadioItem() override;
  void Notify(IQDMNotifier notifier) override;
};

// The Browse button: its click goes to the dialog's Notify, which asks for the folder.
class CLogLocationButton : public BaseQDMItem {
public:
  CLogLocationButton(QDMItem item, CAccCheckOptionsQDMDialog* dialog);
  ~CLogLocationButton() override;
  void Notify(IQDMNotifier notifier) override;
};

class CAccCheckOptionsQDMDialog : public CLudoQDMDialog {
public:
  // The items, in the layout's order; the checks' boxes are kAltText, kLangSpec, ... (one per
  // row of AccCheckList.h).
  enum {
    kCrlg,
    kLglc,
    kHint,
    kAnot,
    kLoca,
#define ACC_CHECK_ITEM(Name, option, key, item, line, desc, note) k##Name,
    ACC_CHECK_LIST(ACC_CHECK_ITEM)
#undef ACC_CHECK_ITEM
        kAllp,
    kCurr,
    kSlct,
    kFrPg,
    kToPg,
    kItemCount
  };
  static const int32_t kItemIDs[kItemCount];

  explicit CAccCheckOptionsQDMDialog(LSCab params);
  ~CAccCheckOptionsQDMDialog() override;

  void Notify(IQDMNotifier notifier) override;
  LSErrorCode InitSelf() override;
  LSBool ValidateAndSave() override;
  void DestroySelf() override;
  virtual void EnableDisableItems();
  // The folder line: "Folder: " and the chosen folder, the batch's "ask" text, or the host's
  // default folder.
  void GeneratePathText(unsigned short batch);

  QDMItem ItemOf(int index) const;

  LSCab fParams;
  BaseQDMItem* fItems[kItemCount];
  LSFileSys fChosenFs;
  LSPathName fChosenPath;
  LSText fPathText;
};

// Shows the options over params; 1 when the user clicked "Start Checking" (params then holds
// every choice), 0 when cancelled or when the dialog is open already. The flag is not read: the
// dialog takes "IsBatch" from params.
uint16_t AccCheckShowOptionsDialog(LSCab params, uint16_t isBatch);

// The page index of the item's text (a page label) in page; false, page -1, when the text is
// empty or names no page of doc.
uint16_t AccCheckReadAndValidatePageNumber(PDDoc doc, IQDMItem item, long& page);
// The label of doc's current page ("1" without a page view); the caller destroys it.
LSText GetDefaultPageText(LVDoc doc);

#endif
