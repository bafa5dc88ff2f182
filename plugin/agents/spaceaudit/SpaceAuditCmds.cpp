/*
 * Offers the audit to the host as a command and carries out its runs. The handler record gives the
 * host the procedures for parameters, properties and work. A run walks the document's objects from
 * the catalog with a SpaceAuditAgent registered on the traversal, then shows the agent's results
 * in the dialog or writes them as a command report. Parameters are kept in the command itself; the
 * shared state is the cab of defaults, which init makes and term destroys. A raise in a guarded
 * step of a run becomes an error code, and the run ends with a failed status and an error report.
 */
#include "plugin/agents/spaceaudit/SpaceAuditCmds.h"

#include "plugin/agents/agentrun.h"
#include "plugin/agents/spaceaudit/SpaceAuditAgent.h"
#include "plugin/agents/spaceaudit/SpaceAuditUI.h"
#include "plugin/framework/frelterhft.h"
#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miZStrings.h"
#include "plugin/util/miStrings.h"

namespace {
// Messages.
const StrIDS kGroupTitle = IDS_AGENTS_GROUP;
const StrIDS kExamining = IDS_SCANNING;
const StrIDS kCleaningUp = IDS_CLEANING_UP;
const StrIDS kCanceling = IDS_CANCELING;
const StrIDS kCommandTitle = IDS_SPACEAUDIT_BATCH_NAME;
const StrIDS kReportSummary = IDS_SPACEAUDIT_REPORT_HEADER;
const StrIDS kNeedsFullSave = IDS_SPACEAUDIT_DOC_NEEDS_FULL_SAVE;
const StrIDS kAuditFailed = IDS_SPACEAUDIT_AUDIT_ERROR;
const StrIDS kAppendSaved = IDS_SPACEAUDIT_APPENDSAVE_WARN;

const int32_t kStepsBetweenChecks = 70;
const uint32_t kRegisterFlags = VantorinClassify;
const int32_t kUnsavedChanges = PDDocUnsavedChanges;
const int32_t kLinearized = PDDocLinearized;
} // namespace

// Indexed by result row, in the same order as s_SpaceAuditLabelCounts in the dialog. A row added
// or moved in one must change in the other and in the agent's counts too, or figures appear beside
// the wrong text.
const uint16_t piSpaceAuditReportProcStrIDs[22] = {
    IDS_SPACEAUDIT_THUMBNAILS,     IDS_SPACEAUDIT_IMAGES,        IDS_SPACEAUDIT_OUTLINES,
    IDS_SPACEAUDIT_CONTENTSTREAMS, IDS_SPACEAUDIT_FONTS,         IDS_SPACEAUDIT_STRUCTURE,
    IDS_SPACEAUDIT_LUDOFORMS,      IDS_SPACEAUDIT_LINK_ANNOTS,   IDS_SPACEAUDIT_ANNOTS,
    IDS_SPACEAUDIT_NAMEDDESTS,     IDS_SPACEAUDIT_WEBCAPINFO,    IDS_SPACEAUDIT_DOC_OVERHEAD,
    IDS_SPACEAUDIT_COLORSPACES,    IDS_SPACEAUDIT_XOBJFORMS,     IDS_SPACEAUDIT_PATTERNS,
    IDS_SPACEAUDIT_SHADINGS,       IDS_SPACEAUDIT_EXTGSTATE,     IDS_SPACEAUDIT_PIECE_INFO,
    IDS_SPACEAUDIT_XREF,           IDS_SPACEAUDIT_EMBEDDEDFILES, IDS_SPACEAUDIT_UNKNOWN,
    IDS_SPACEAUDIT_TOTAL,
};

// The row with a null key ends the list. ShowResultsDialog is off by default, so a run that does
// not ask for the dialog ends in the command report.
const LSCabDefault pSpaceAuditDefaultParamsDesc[] = {
    {"ProgMon", LSCabNull, 0, 0, 0},
    {"ProgMonData", LSCabNull, 0, 0, 0},
    {"ShowResultsDialog", LSCabBool, 0, 0, 0},
    {nullptr, 0xFFFF, 0, 0, 0},
};
LSCab pSpaceAuditDefaultParams = nullptr;

// The values are positional: a null holds the place of each slot that has no procedure here.
const LVCmdHandlerRec SpaceAuditLVCmdHandler = {
    sizeof(LVCmdHandlerRec),
    SpaceAuditCmdInit,
    SpaceAuditCmdTerm,
    SpaceAuditRegisterCommands,
    SpaceAuditCmdCreated,
    nullptr, // destroy
    SpaceAuditSetParams,
    SpaceAuditGetParams,
    SpaceAuditGetProps,
    nullptr, // no options dialog
    SpaceAuditWork,
    SpaceAuditCancel,
    SpaceAuditReset,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// ---------------------------------------------------------------- the handler

LSBool SpaceAuditCmdInit(uint16_t) {
  pSpaceAuditDefaultParams = LSExtra_CabNewFromDefaults(pSpaceAuditDefaultParamsDesc);
  return 1;
}

// The pointer is cleared so that a second call destroys nothing and SpaceAuditSetParams skips its
// merges.
void SpaceAuditCmdTerm(uint16_t) {
  if (pSpaceAuditDefaultParams) LSExtra_CabDestroy(pSpaceAuditDefaultParams);
  pSpaceAuditDefaultParams = nullptr;
}

void SpaceAuditRegisterCommands(uint16_t) {
  // A command already registered under this name is kept, so a repeated call adds no second one.
  if (LudoView_CommandFindGlobal(SpaceAuditAgent_K)) return;
  LVCommand command = LudoView_CommandNew(SpaceAuditAgent_K);
  LudoView_CommandRegisterGlobal(command);
}

void SpaceAuditCmdCreated(LVCommand command) {
  LudoView_CommandSetParams(command, pSpaceAuditDefaultParams);
}

// The command stores a cab of its own, so the caller still has to destroy params. Null params
// start from an empty cab, which then gets the defaults.
int32_t SpaceAuditSetParams(LVCommand command, LSCab params) {
  LSCab copy = params ? LSExtra_CabDup(params) : LSExtra_CabNew();
  // The defaults only fill gaps in the copy, so the caller's values win: the menu's
  // ShowResultsDialog of 1 stays 1 although the default is 0.
  if (pSpaceAuditDefaultParams) {
    LSExtra_CabMerge(copy, pSpaceAuditDefaultParams, LSCabMergeFillMissing);
    LSExtra_CabMerge(copy, pSpaceAuditDefaultParams, LSCabMergeFillMissingToo);
  }
  LudoView_CommandPutCab(command, "Params", copy);
  return 0;
}

// The cab is emptied first, so the caller gets the command's parameters alone, or an empty cab
// when the command has none.
void SpaceAuditGetParams(LVCommand command, LSCab params) {
  LSExtra_CabMakeEmpty(params);
  if (LSCab own = LudoView_CommandGetCab(command, "Params", 0))
    LSExtra_CabMerge(params, own, LSCabMergeCopyAll);
}

void SpaceAuditGetProps(LVCommand command, LSCab props) {
  // Worked out once, before anything is put in. An empty cab asks for every property, and the
  // first one added would otherwise make the later ones look unrequested.
  bool empty = LSExtra_CabNumKeys(props) == 0;
  auto wanted = [&](const char* key) { return empty || LSExtra_CabKnown(props, key); };
  auto putMessage = [&](const char* key, StrIDS id) {
    LSText text = LSExtra_TextNew();
    miGetLSText(id, text);
    LSExtra_CabPutText(props, key, text);
  };
  if (wanted("GenericTitle")) putMessage("GenericTitle", kCommandTitle);
  if (wanted("Title")) putMessage("Title", kCommandTitle);
  if (wanted("GroupTitle")) putMessage("GroupTitle", kGroupTitle);
  if (wanted("CanBatch")) LSExtra_CabPutBool(props, "CanBatch", 0);
  // Agrees with the null options dialog slot in SpaceAuditLVCmdHandler.
  if (wanted("CanShowDialog")) LSExtra_CabPutBool(props, "CanShowDialog", 0);
  if (wanted("CanDescribeParams")) LSExtra_CabPutBool(props, "CanDescribeParams", 0);
  if (wanted("ParamsDesc"))
    if (LSCab desc = LudoView_CommandGetCab(command, "ParamsDesc", 0)) LSExtra_CabMakeEmpty(desc);
}

// Answers the status only. A running walk is stopped by the cancel procedure that SpaceAuditWork
// passes to AgentWalk.
int32_t SpaceAuditCancel(LVCommand) {
  return LVCmdStatusCancelled;
}

// Nothing is kept between runs: the agent and the traversal belong to a single SpaceAuditWork
// call.
int32_t SpaceAuditReset(LVCommand) {
  return 0;
}

void SpaceAuditInitLVCommands() {
  LudoView_CommandRegisterHandler(SpaceAuditAgent_K, &SpaceAuditLVCmdHandler);
}

void SpaceAuditTermLVCommands() {}

// ---------------------------------------------------------------- work

namespace {

// A failed run says why in an error report: "The space audit could not be completed." and
// the host's message for the code as its details.
void reportFailure(LVCommand command, LSErrorCode code) {
  // Without a report procedure the failure shows only in the status that SpaceAuditWork returns.
  LVCmdReportProc report = LudoView_CommandReportProc(command);
  if (!report) return;
  LSText summary = LSExtra_TextNew();
  miGetLSText(kAuditFailed, summary);
  char message[256];
  message[0] = 0;
  LudoSupport_ErrorMessage(code, message, sizeof message);
  LSText details = LSExtra_TextFromEncoded(message, LSEncodingUTF8);
  report(LVReportError, code, summary, details, nullptr, command);
}

} // namespace

int32_t SpaceAuditWork(LVCommand command) {
  // These locals are set inside guarded blocks and read after a raise has come back to this frame.
  // They are volatile so that they then still hold the last value assigned.
  LSProgressMonitor volatile monitor = nullptr;
  void* volatile monitorData = command;
  SpaceAuditAgent* volatile agent = nullptr;
  LSCab volatile params = nullptr;
  tagVantorin* volatile traversal = nullptr;
  volatile LSBool cancelled = 0;
  volatile LSErrorCode error = 0;
  LSBool show = LudoView_CommandUIPolicy(command) < LVCmdUINone ? 1 : 0;

  MI_DURING
  PDDoc doc = LudoView_CommandPDDoc(command);
  if (!doc) Core_Raise(LSErrNoDocument);
  params = LudoView_CommandGetCab(command, "Params", 0);
  // The parameters are needed again at the end to choose between dialog and report, so a command
  // without them fails before any walking is done.
  if (!params) Core_Raise(LSErrBadParameter);
  AgentMonitor found = AgentFindMonitor(command, params, "ProgMon", "ProgMonData");
  monitor = found.monitor;
  monitorData = found.data;
  KelDoc kelDoc = PDModel_DocGetKelDoc(doc);
  if (monitor) {
    AgentMonitorBegin(monitor, monitorData, CoreTool_ObjectCount(kelDoc));
    AgentMonitorText(monitor, monitorData, kExamining, kAgentTextSlot7);
  }
  agent = new SpaceAuditAgent(doc, show);
  if (!agent->IsValid()) Core_Raise(LSErrNoMemory);
  traversal = Vantorin_VantorinCreate(nullptr);
  // The traversal works with the agent's record from here on, so the agent has to outlive it: the
  // traversal is destroyed below before the agent is deleted.
  Vantorin_VantorinRegisterAgent(traversal, agent->GetRecord(), kRegisterFlags);
  Vantorin_VantorinSetStart(traversal, Kel_Catalog(kelDoc), kPDFTypeCatalog);
  LVCancelProc cancel = LudoView_CommandCancelProc(command);
  // A false answer counts as a cancelled run and not as an error: no results are shown and no
  // error report is written.
  if (!AgentWalk(traversal, command, cancel, kAgentCancelOnOne, monitor, monitorData,
                 kStepsBetweenChecks, 0)) {
    agent->SetShowResults(0);
    cancelled = 1;
  }
  MI_HANDLER
  if (agent) agent->SetShowResults(0);
  error = MI_ERRORCODE;
  MI_END_HANDLER

  // Ending the run: each step goes on when an earlier one failed.
  MI_DURING
  AgentMonitorText(monitor, monitorData, cancelled ? kCanceling : kCleaningUp, kAgentTextSlot7);
  MI_HANDLER
  if (!error) error = MI_ERRORCODE;
  MI_END_HANDLER
  if (agent) agent->FreeMemory();
  MI_DURING
  if (traversal) Vantorin_VantorinDestroy(traversal);
  MI_HANDLER
  if (!error) error = MI_ERRORCODE;
  MI_END_HANDLER
  MI_DURING
  if (monitor && monitor->end) monitor->end(monitorData);
  MI_HANDLER
  if (!error) error = MI_ERRORCODE;
  MI_END_HANDLER
  if (!agent) {
    if (!error) return LVCmdStatusDone;
    reportFailure(command, error);
    return LVCmdStatusFailed;
  }

  // The results are read after agent->FreeMemory() has run, so that call must leave the counts and
  // percentages in place.
  if (!cancelled && !error) {
    MI_DURING
    // Results asked for in a dialog that this run may not show go into the report instead,
    // so that they are never lost.
    if (LSExtra_CabGetBool(params, "ShowResultsDialog", 0) && show)
      agent->DisplayResults();
    else
      SpaceAuditReportResults(agent, command);
    MI_HANDLER
    error = MI_ERRORCODE;
    MI_END_HANDLER
  }
  // The agent goes last, since the dialog and the report both take their figures from it.
  delete agent;
  if (error) {
    reportFailure(command, error);
    return LVCmdStatusFailed;
  }
  return cancelled ? LVCmdStatusCancelled : LVCmdStatusDone;
}

// ---------------------------------------------------------------- the report

void SpaceAuditReportResults(SpaceAuditAgent* agent, LVCommand command) {
  LVCmdReportProc report = LudoView_CommandReportProc(command);
  float* volatile percents = nullptr;
  uint32_t* volatile counts = nullptr;
  LSCab volatile lines = nullptr;
  LSCab volatile details = nullptr;
  LSText volatile summary = nullptr;
  volatile LSErrorCode error = 0;
  MI_DURING
  uint32_t percentCount = 0, countCount = 0;
  float* p = nullptr;
  uint32_t* c = nullptr;
  if (!agent->GetCounts(percentCount, p, countCount, c)) Core_Raise(LSErrNoMemory);
  // GetCounts fills the plain locals; the volatile copies are what the cleanup frees after a
  // raise.
  percents = p;
  counts = c;
  if (percentCount != kSANumPercents) Core_Raise(LSErrBadParameter);
  lines = LSExtra_CabNew();
  for (uint32_t i = 0; i < kSANumPercents; ++i) {
    // Rows without bytes get no line. Unlike the dialog, the report does not fold unknown bytes
    // into the overhead, so they keep a line of their own.
    if (c[i] == 0) continue;
    char number[64];
    if (i < percentCount)
      miSnprintfSAFE(number, sizeof number, "%.1f%% - %u ", static_cast<double>(p[i]), c[i]);
    else
      miSnprintfSAFE(number, sizeof number, "%u ", c[i]);
    LSText line = LSExtra_TextNew();
    char key[16];
    // Row 0 gets key "11", row 1 "12" and so on, which leaves "10" free for the warning ahead of
    // them. With two digits throughout, the keys sort the same as text and as numbers.
    miSnprintfSAFE(key, sizeof key, "%u", i + 11);
    // The cab takes the line before it is filled, so a raise while filling leaves it to be
    // destroyed with the cab.
    LSExtra_CabPutText(lines, key, line);
    // A share of 12.34 and 5678 bytes give "12.3% - 5678 "; the row's description is appended
    // after the blank.
    LSExtra_TextSetEncoded(line, number, PDModel_HostEncoding());
    LSText rowText = LSExtra_TextNew();
    miGetLSText(piSpaceAuditReportProcStrIDs[i], rowText);
    LSExtra_TextAppend(line, rowText);
    LSExtra_TextDestroy(rowText);
  }
  // Asks for the finding only, with no question to the user, since the audit is already done.
  bool warn = SpaceAuditCheckIfDocNeedsFullSave(LudoView_CommandPDDoc(command), 0) == 1;
  if (warn) {
    LSText warning = LSExtra_TextNew();
    LSExtra_CabPutText(lines, "10", warning);
    miGetLSText(kAppendSaved, warning);
  }
  details = LSExtra_CabNew();
  LSExtra_CabPutCab(details, "MoreText", lines);
  // The details own the lines now, and destroying both would free them twice.
  lines = nullptr;
  summary = LSExtra_TextNew();
  miGetLSText(kReportSummary, summary);
  if (report) {
    // The report takes over the summary and the details.
    LSCab d = details;
    LSText s = summary;
    details = nullptr;
    summary = nullptr;
    report(warn ? LVReportWarning : LVReportInformation, 0, s, nullptr, d, command);
  }
  MI_HANDLER
  error = MI_ERRORCODE;
  MI_END_HANDLER
  if (summary) LSExtra_TextDestroy(summary);
  if (details) LSExtra_CabDestroy(details);
  if (lines) LSExtra_CabDestroy(lines);
  LSIfNotNullFree(percents);
  LSIfNotNullFree(counts);
  // Raised again only after everything is freed; SpaceAuditWork catches it and ends the run as
  // failed.
  if (error) Core_Raise(error);
}

// ---------------------------------------------------------------- the full-save check

LSBool SpaceAuditKelObjEnumEOFs(KelDoc, int32_t, void* counter) {
  // The answer of 1 keeps the enumeration going, so that markers after the first are counted too.
  ++*static_cast<uint32_t*>(counter);
  return 1;
}

LSBool SpaceAuditCheckIfDocNeedsFullSave(PDDoc doc, LSBool askUser) {
  volatile LSBool result = 0;
  volatile LSErrorCode error = 0;
  MI_DURING
  int32_t flags = PDModel_DocGetFlags(doc);
  bool warn = (flags & kUnsavedChanges) != 0;
  if (!warn) {
    // Counted only when there are no unsaved changes, which settle the matter alone. Two markers
    // warn in a plain file (2 > 1) but not in a linearized one (2 > 2), where it takes a third. If
    // the enumeration fails, there is no warning.
    uint32_t markers = 0;
    // One save leaves one end-of-file marker; a linearized one two.
    if (Kel_EnumEOFs(PDModel_DocGetKelDoc(doc), SpaceAuditKelObjEnumEOFs, &markers))
      warn = markers > 1u + ((flags & kLinearized) ? 1u : 0u);
  }
  if (warn) {
    if (!askUser)
      result = 1;
    else if (!SpaceAuditLocalizedLVAlertConfirm(kNeedsFullSave))
      result = 1;
  }
  MI_HANDLER
  error = MI_ERRORCODE;
  MI_END_HANDLER
  if (error) Core_Raise(error);
  return result;
}
