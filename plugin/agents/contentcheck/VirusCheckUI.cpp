/*
 * Runs the options dialog and the results dialog and prepares what passes between the command and
 * its report. VirusCheckShowConfigDialog can run the command again and again from one dialog
 * object. DisplayResults turns the result lines into a cabinet through MakeMoreInfoCab, builds one
 * summary string and hands both to a report procedure. VirusCheckCmdReportProc fits that role and
 * destroys whatever it is given. These three functions catch raises so that their objects are
 * released first; the report procedure ends a raise there, the other two raise it again.
 */
#include "VirusCheckUI.h"

#include "ConfigDialog.h"
#include "VirusCheckPIUIStrings.h"
#include "VirusCheckReportDlgUI.h"

#include "plugin/framework/listobj.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/plugin.h"
#include "plugin/util/miStrings.h"

namespace {

bool endsWithChoice(int32_t answer) {
  return answer == kVCItemRemove || answer == kVCItemAnalyze;
}

int32_t RunOptions(CVirusCheckConfigDialog* dialog) {
  return dialog->Modal(
      BaseQDMDialog::kConversionDialog, reinterpret_cast<LWPlugin>(LudoViewLarkwort_PluginRef()),
      static_cast<LVDoc>(nullptr), kVirusCheckOptionsLayout, kVirusCheckOptionsResID, 0, 0);
}

} // namespace

int32_t VirusCheckShowConfigDialog(LVCommand command, LSCab settings, unsigned short interactive) {
  // Locals set in the guarded body and read after it are volatile, so their last values survive a
  // raise.
  volatile int32_t answer = kVCItemClose;
  CVirusCheckConfigDialog* volatile dialog = nullptr;
  tagVCConfigRecord record{command, settings, interactive};
  volatile LSErrorCode failed = 0;
  MI_DURING
  StQDMResourceContext context(static_cast<uintptr_t>(0));
  dialog = new CVirusCheckConfigDialog(command);
  // The record lives in this call's frame, so the dialog that points to it must be gone before the
  // function returns.
  dialog->fSpare = &record;
  int32_t result = RunOptions(dialog);
  // Only Remove and Analyze go on: Close, the window's close box, Escape, an id already open
  // or any other answer ends the dialog without running anything more.
  while (endsWithChoice(result) && interactive == 1) {
    answer = result;
    LudoView_CommandRun(command);
    result = RunOptions(dialog);
  }
  // With interactive at 1 the loop ends only on another answer, so this gives kVCItemClose;
  // otherwise the loop is skipped and a first Remove or Analyze goes back to the caller.
  answer = endsWithChoice(result) ? result : kVCItemClose;
  MI_HANDLER
  failed = MI_ERRORCODE;
  MI_END_HANDLER
  delete dialog;
  if (failed) Core_Raise(failed);
  return answer;
}

LSCab MakeMoreInfoCab(GenericList* lines) {
  LSCab more = LSExtra_CabNew();
  for (uint32_t i = 0; lines && i < lines->GetCount(); ++i) {
    const char* line = static_cast<const char*>(lines->GetItemByIndex(i));
    if (!line) continue;
    char key[24];
    miSnprintfSAFE(key, sizeof key, "%ld", static_cast<long>(i) + 10);
    LSText text = LSExtra_TextNew();
    LSExtra_TextSetEncoded(text, line, LudoView_UIEncoding());
    LSExtra_CabPutText(more, key, text);
  }
  LSCab details = LSExtra_CabNew();
  LSExtra_CabPutCab(details, "MoreText", more);
  return details;
}

void DisplayResults(GenericList* lines, unsigned short allRemoved, unsigned short repair,
                    VirusCheckReportProc reportProc, void* data) {
  // Stays LVReportError until the guarded body has run to its end, which the test before the
  // report relies on.
  volatile uint16_t severity = LVReportError;
  LSCab volatile details = nullptr;
  char* volatile summary = nullptr;
  volatile LSErrorCode failed = 0;
  MI_DURING
  details = MakeMoreInfoCab(lines);
  char title[80], separator[16], message[256];
  if (!mdGetString(kVCMsgGenericTitle, title, sizeof title)) title[0] = 0;
  if (!mdGetString(kVCMsgSeparator, separator, sizeof separator)) separator[0] = 0;
  // The order of the tests matters: without repair the answer is kVCMsgAnalysisDone whatever
  // allRemoved says. Two lines with repair set and allRemoved 0 give kVCMsgSomeRemoved, the one
  // case reported as a warning.
  StrIDS id = !lines || lines->GetCount() == 0 ? kVCMsgNoneFound
              : !repair                        ? kVCMsgAnalysisDone
              : allRemoved                     ? kVCMsgAllRemoved
                                               : kVCMsgSomeRemoved;
  if (!mdGetString(id, message, sizeof message)) message[0] = 0;
  uint32_t length = miStrlen(title) + miStrlen(separator) + miStrlen(message) + 2;
  summary = static_cast<char*>(LudoSupport_Malloc(length));
  if (!summary) Core_Raise(LSErrNoMemory);
  miSnprintfSAFE(summary, length, "%s%s%s", title, separator, message);
  severity = id == kVCMsgSomeRemoved ? LVReportWarning : LVReportInformation;
  MI_HANDLER
  failed = MI_ERRORCODE;
  MI_END_HANDLER
  // The report procedure takes the text and the details over; when there is none to hand
  // them to, they go here.
  if (reportProc && summary && severity != LVReportError && !failed) {
    LSText text = LSExtra_TextNew();
    LSExtra_TextSetEncoded(text, summary, LudoView_UIEncoding());
    // Both locals are emptied before the call, so the cleanup below cannot destroy what the report
    // procedure now owns.
    LSCab handed = details;
    details = nullptr;
    LudoSupport_Free(summary);
    summary = nullptr;
    reportProc(severity, 0, text, nullptr, handed, data);
  }
  if (details) LSExtra_CabDestroy(details);
  if (summary) LudoSupport_Free(summary);
  if (failed) Core_Raise(failed);
}

void VirusCheckCmdReportProc(uint16_t severity, LSErrorCode code, LSText summary, LSText details,
                             LSCab detailsCab, void*) {
  LSText volatile text = summary;
  CVirusCheckReportDialog* volatile dialog = nullptr;
  MI_DURING
  if (!text && code) {
    char buffer[512];
    buffer[0] = 0;
    LudoSupport_ErrorMessage(code, buffer, sizeof buffer);
    text = LSExtra_TextNew();
    LSExtra_TextSetEncoded(text, buffer, LudoView_UIEncoding());
  }
  if (text && details) LSExtra_TextAppend(text, details);
  StQDMResourceContext context(static_cast<uintptr_t>(0));
  dialog = new CVirusCheckReportDialog(static_cast<int16_t>(severity), text, detailsCab);
  dialog->Modal(
      BaseQDMDialog::kOlderDialog, reinterpret_cast<LWPlugin>(LudoViewLarkwort_PluginRef()),
      static_cast<LVDoc>(nullptr), kVirusCheckResultsLayout, kVirusCheckResultsResID, 0, 0);
  MI_HANDLER
  MI_END_HANDLER
  delete dialog;
  // The texts and the cabinet go after the dialog, which was built on them.
  if (text) LSExtra_TextDestroy(text);
  if (details) LSExtra_TextDestroy(details);
  if (detailsCab) LSExtra_CabDestroy(detailsCab);
}
