/*
 * Shows the audit's figures in a modal dialog and asks the full-save question. The dialog works
 * directly on the caller's arrays: InitSelf first moves the unknown row into the overhead row,
 * then fills label, percentage and byte items row by row. The modal result decides whether the
 * virus check command runs afterwards. Raises are held back until the dialog object is gone and
 * then passed to the caller.
 */
#include "plugin/agents/spaceaudit/SpaceAuditUI.h"

#include "plugin/dialogs/qdmUtils.h"
#include "plugin/shell/PIMain.h"
#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/plugin.h"
#include "plugin/util/miZStrings.h"

#include <cstdio>

// Indexed by result row, like the arrays the dialog is given; DoLabel looks up the text for the
// key.
const char* const CSpaceAuditQDMReportDialog::s_SpaceAuditLabelCounts[22] = {
    "$$$/Dialogs/SpaceAuditResults/Thumbnails", "$$$/Dialogs/SpaceAuditResults/Images",
    "$$$/Dialogs/SpaceAuditResults/Outlines",   "$$$/Dialogs/SpaceAuditResults/ContentStreams",
    "$$$/Dialogs/SpaceAuditResults/Fonts",      "$$$/Dialogs/SpaceAuditResults/Structure",
    "$$$/Dialogs/SpaceAuditResults/LudoForms",  "$$$/Dialogs/SpaceAuditResults/LinkAnnots",
    "$$$/Dialogs/SpaceAuditResults/Annots",     "$$$/Dialogs/SpaceAuditResults/NamedDests",
    "$$$/Dialogs/SpaceAuditResults/WebCapInfo", "$$$/Dialogs/SpaceAuditResults/PageOverhead",
    "$$$/Dialogs/SpaceAuditResults/ColorSpace", "$$$/Dialogs/SpaceAuditResults/XObjForms",
    "$$$/Dialogs/SpaceAuditResults/Patterns",   "$$$/Dialogs/SpaceAuditResults/Shadings",
    "$$$/Dialogs/SpaceAuditResults/ExtGState",  "$$$/Dialogs/SpaceAuditResults/PieceInfo",
    "$$$/Dialogs/SpaceAuditResults/XRef",       "$$$/Dialogs/SpaceAuditResults/EmbeddedFiles",
    "$$$/Dialogs/SpaceAuditResults/Unknown",    "$$$/Dialogs/SpaceAuditResults/Total",
};

namespace {
const uint32_t kRowUnknown = 20;
const uint32_t kRowOverhead = 11;
const uint32_t kRows = 22;
} // namespace

// Only the pointers are stored, so both arrays must stay valid and writable while the dialog runs.
CSpaceAuditQDMReportDialog::CSpaceAuditQDMReportDialog(uint32_t percentCount, float* percents,
                                                       uint32_t countCount, uint32_t* counts,
                                                       LSBool mayChange)
    : CLudoQDMDialog(nullptr), fCounts(counts), fCountCount(countCount), fPercents(percents),
      fPercentCount(percentCount), fMayChange(mayChange), fNextRow(0) {}

CSpaceAuditQDMReportDialog::~CSpaceAuditQDMReportDialog() {}

LSErrorCode CSpaceAuditQDMReportDialog::InitSelf() {
  // The dialog shows what the estimate left unexplained as document overhead.
  if (fCounts && fCountCount > kRowUnknown) {
    // With 1000 bytes of overhead and 250 unknown, row 11 becomes 1250 and row 20 becomes 0. The
    // sum of the rows is unchanged, so the total still fits, and clearing the source keeps a
    // second InitSelf from adding it again.
    fCounts[kRowOverhead] += fCounts[kRowUnknown];
    fCounts[kRowUnknown] = 0;
  }
  if (fPercents && fPercentCount > kRowUnknown) {
    fPercents[kRowOverhead] += fPercents[kRowUnknown];
    fPercents[kRowUnknown] = 0;
  }
  // Item numbers are counted from here, so a repeated InitSelf fills the same items again.
  fNextRow = 0;
  for (int32_t row = 0; row < static_cast<int32_t>(kRows); ++row)
    DoUIRow(row);
  // The button stays off: nothing ends the run through it.
  if (QDMItem remove = QDMDialog_ItemByID(fDialog, kSpaceAuditRemoveItem)) QDMItem_Show(remove, 0);
  return 0;
}

// The item follows fNextRow and the content follows row. With fNextRow at 3, the label goes to
// item 303, the percentage to 103 and the bytes to 203. InitSelf passes the rows in order, so the
// two numbers agree there.
void CSpaceAuditQDMReportDialog::DoUIRow(int32_t row) {
  int32_t n = static_cast<int32_t>(fNextRow);
  DoLabel(kSpaceAuditLabelItem + n, row);
  DoPercent(kSpaceAuditPercentItem + n, row);
  DoByteCount(kSpaceAuditByteItem + n, row);
  ++fNextRow;
}

void CSpaceAuditQDMReportDialog::DoLabel(int32_t item, int32_t row) {
  // The limit is the size of the label table, whatever the lengths of the caller's arrays.
  if (row < 0 || row >= static_cast<int32_t>(kRows)) return;
  QDMItem target = QDMDialog_ItemByID(fDialog, item);
  LSText text = LSExtra_TextNew();
  MI_DURING
  miGetZStringExRaw(s_SpaceAuditLabelCounts[row], text);
  QDMUtils::SetLSText(IQDMItem(target), text);
  MI_HANDLER
  LSExtra_TextDestroy(text);
  MI_RERAISE();
  MI_END_HANDLER
  LSExtra_TextDestroy(text);
}

void CSpaceAuditQDMReportDialog::DoPercent(int32_t item, int32_t row) {
  // Without a percentage for this row the item is left as it is.
  if (!fPercents || row < 0 || static_cast<uint32_t>(row) >= fPercentCount) return;
  QDMItem target = QDMDialog_ItemByID(fDialog, item);
  LSText text = LSExtra_TextNew();
  LSText volatile sign = nullptr;
  MI_DURING
  LudoViewUserInterface_PercentToText(static_cast<double>(fPercents[row]), text);
  sign = LSExtra_TextFromCoded(" %", 0);
  LSExtra_TextAppend(text, sign);
  QDMUtils::SetLSText(IQDMItem(target), text);
  MI_HANDLER
  LSExtra_TextDestroy(text);
  MI_RERAISE();
  MI_END_HANDLER
  if (sign) LSExtra_TextDestroy(sign);
  LSExtra_TextDestroy(text);
}

void CSpaceAuditQDMReportDialog::DoByteCount(int32_t item, int32_t row) {
  if (!fCounts || row < 0 || static_cast<uint32_t>(row) >= fCountCount) return;
  QDMItem target = QDMDialog_ItemByID(fDialog, item);
  char buffer[43];
  buffer[0] = 0;
  uint32_t c = fCounts[row];
  // A count of zero leaves the buffer empty, so the item is blank instead of showing a 0. After
  // the fold this is what row 20 shows.
  if (c != 0) {
    LudoViewUserInterface_CountToText(static_cast<double>(c), buffer, sizeof buffer, 0);
    buffer[sizeof buffer - 1] = 0;
  }
  LSText text = LSExtra_TextFromEncoded(buffer, LudoView_UIEncoding());
  MI_DURING
  QDMUtils::SetTextAndResize(IQDMItem(target), text, nullptr, 1, 1);
  MI_HANDLER
  LSExtra_TextDestroy(text);
  MI_RERAISE();
  MI_END_HANDLER
  LSExtra_TextDestroy(text);
}

void CSpaceAuditQDMReportDialog::Notify(IQDMNotifier notifier) {
  if (QDMNotifier_IsType(notifier, QDM_USER_CHANGED_NOTIFIER)) {
    QDMItem item = QDMNotifier_Item(notifier);
    // The item's id becomes the modal result, which RunResultsDialog compares to decide on the
    // virus check. The notification still goes to the base class afterwards.
    if (item && QDMItem_ID(item) == kSpaceAuditRemoveItem)
      QDMDialog_EndModal(fDialog, kSpaceAuditRemoveItem, 0);
  }
  CLudoQDMDialog::Notify(notifier);
}

// The dialog only displays figures, so there is nothing to check or store.
LSBool CSpaceAuditQDMReportDialog::ValidateAndSave() {
  return 1;
}

void CSpaceAuditQDMReportDialog::DestroySelf() {}

// Runs the separate virus check command on the active document: saved options become its
// parameters, and the document is passed in its configuration. Without the command or an open
// document it does nothing.
void CSpaceAuditQDMReportDialog::CallVirusCheck() const {
  LVCommand command = LudoView_CommandFindGlobal(VirusCheck_K);
  LVDoc doc = LudoView_GetActiveDoc();
  if (!command || !doc) return;
  // Without saved options the command keeps the parameters it already has.
  if (LSCab settings = LudoView_PrefGetCab("ForeignDataCheck", "Options")) {
    LudoView_CommandSetParams(command, settings);
    LSExtra_CabDestroy(settings);
  }
  LSCab config = LSExtra_CabNew();
  MI_DURING
  LudoView_CommandGetConfig(command, config);
  if (!LSExtra_CabKnown(config, "LVDoc"))
    LSExtra_CabPutPointer(config, "LVDoc", "LVDoc", doc, nullptr);
  LSExtra_CabPutPointer(config, "PDDoc", "PDDoc", LudoView_DocGetPDDoc(doc), nullptr);
  LudoView_CommandSetConfig(command, config);
  MI_HANDLER
  LSExtra_CabDestroy(config);
  MI_RERAISE();
  MI_END_HANDLER
  LSExtra_CabDestroy(config);
  LudoView_CommandExecute(command);
  // Clears the configuration after the run, so the command does not hold on to pointers to a
  // document that may be closed later.
  LudoView_CommandSetConfig(command, nullptr);
}

namespace {

// Runs the dialog and answers the code of a raise that ended the run, or 0. The dialog object
// lives in this frame, and a raise comes back to this frame's handler, so the object is always
// destroyed before the raise goes on.
LSErrorCode RunResultsDialog(uint32_t percentCount, float* percents, uint32_t countCount,
                             uint32_t* counts, LSBool mayChange) {
  CSpaceAuditQDMReportDialog dialog(percentCount, percents, countCount, counts, mayChange);
  volatile LSErrorCode error = 0;
  MI_DURING
  int result;
  {
    // The resource context covers the modal run only and ends before the virus check starts.
    StQDMResourceContext context;
    result = dialog.Modal(BaseQDMDialog::kOlderDialog, LudoViewLarkwort_PluginRef(),
                          CLudoQDMDialog::DefaultParent(), "qdmSpaceAuditResults",
                          kSpaceAuditResultsResID, 0, 0);
  }
  if (result == kSpaceAuditRemoveItem) dialog.CallVirusCheck();
  MI_HANDLER
  error = MI_ERRORCODE;
  MI_END_HANDLER
  return error;
}

} // namespace

LSBool SpaceAuditShowResults(uint32_t percentCount, float* percents, uint32_t countCount,
                             uint32_t* counts, LSBool mayChange) {
  LSErrorCode error = RunResultsDialog(percentCount, percents, countCount, counts, mayChange);
  if (error) Core_Raise(error);
  return 1;
}

LSBool SpaceAuditLocalizedLVAlertConfirm(int16_t id) {
  char text[514];
  text[0] = 0;
  // A negative id or a failed lookup leaves the text empty, but the confirmation is still shown
  // and its answer still counts.
  if (id < 0 || !mdGetString(static_cast<StrIDS>(id), text, sizeof text)) text[0] = 0;
  return LudoView_AlertConfirm(text) ? 1 : 0;
}
