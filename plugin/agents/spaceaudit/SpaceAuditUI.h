// Space Audit's results dialog: one line per result row with its description, its bytes and
// its share of the file; and the confirmation the full-save check asks for.
#ifndef PLUGIN_AGENTS_SPACEAUDIT_SPACEAUDITUI_H
#define PLUGIN_AGENTS_SPACEAUDIT_SPACEAUDITUI_H

#include "plugin/dialogs/CLudoQDMDialog.h"

#include <cstdint>

// The dialog's layout resource and its items.
const int kSpaceAuditResultsResID = 4;
const int32_t kSpaceAuditPercentItem = 100; // + row: the percentages
const int32_t kSpaceAuditByteItem = 200;    // + row: the byte counts
const int32_t kSpaceAuditLabelItem = 300;   // + row: the row labels
const int32_t kSpaceAuditRemoveItem = ('r' << 24) | ('m' << 16) | ('v' << 8) | 'e';

class CSpaceAuditQDMReportDialog : public CLudoQDMDialog {
public:
  // The arrays stay the caller's; InitSelf folds row 20 (unknown) into row 11 in them.
  CSpaceAuditQDMReportDialog(uint32_t percentCount, float* percents, uint32_t countCount,
                             uint32_t* counts, LSBool mayChange);
  ~CSpaceAuditQDMReportDialog() override;

  void Notify(IQDMNotifier notifier) override;
  LSErrorCode InitSelf() override;
  LSBool ValidateAndSave() override;
  void DestroySelf() override;
  virtual void CallVirusCheck() const;

  void DoUIRow(int32_t row);
  void DoLabel(int32_t item, int32_t row);
  void DoPercent(int32_t item, int32_t row);
  void DoByteCount(int32_t item, int32_t row);

  // The dictionary key of each row's label.
  static const char* const s_SpaceAuditLabelCounts[22];

private:
  uint32_t* fCounts;
  uint32_t fCountCount;
  float* fPercents;
  uint32_t fPercentCount;
  LSBool fMayChange;
  uint32_t fNextRow;
};

// Runs the dialog modally over the caller's arrays (22 percentages, 23 counts); answers 1.
// When a dialog of the same layout is already open, nothing is shown.
LSBool SpaceAuditShowResults(uint32_t percentCount, float* percents, uint32_t countCount,
                             uint32_t* counts, LSBool mayChange);

// The host's confirmation with the text of a numbered message; true when the user confirms.
LSBool SpaceAuditLocalizedLVAlertConfirm(int16_t id);

#endif
