/*
 * Runs the content detector as a host command. The callbacks in VirusCheckHandler share the
 * command's own cabinets: "Params" holds the settings, "ParamsDesc" a cached description of them,
 * "State" the mark of an open dialog. VirusCheckInit builds the defaults that fill whatever a
 * caller left out. Code that replaces "Params" also clears "ParamsDesc", which was built from it.
 * VirusCheckShowDialog settles the choice, and VirusCheckWork steps a VirusCheck through the
 * document and then finishes or deletes it.
 */
#include "VirusCheckCmds.h"

#include "VirusCheck.h"
#include "VirusCheckOptions.h"
#include "VirusCheckPIUIStrings.h"
#include "VirusCheckUI.h"

#include "plugin/agents/agentrun.h"
#include "plugin/framework/frelterhft.h"
#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miFrame.h"
#include "plugin/util/miStrings.h"

namespace {

const char* const kProgMon = "ProgMon";
const char* const kProgMonData = "ProgMonData";
const char* const kInDialogAlready = "InDialogAlready";
const int32_t kWaitCursor = LV_CURSOR_WAIT;
const unsigned long kStepsPerBatch = 70;

// Text from message bytes, in the encoding the message functions give them in.
LSText TextOf(const char* bytes) {
  LSText text = LSExtra_TextNew();
  LSExtra_TextSetEncoded(text, bytes, LudoView_UIEncoding());
  return text;
}

// Passed through the enumeration of the chosen options: the description to fill and the number
// that becomes the next line's key.
struct DescState {
  LSCab desc;
  uint32_t counter;
};

// The results go to the results dialog when the run has a viewer document and its user takes
// part; a run without the user reports to the command's own procedure.
bool WithUser(LVCommand command) {
  return LudoView_CommandLVDoc(command) != nullptr &&
         LudoView_CommandUIPolicy(command) < LVCmdUINone;
}

} // namespace

// The 6 under kVCKeyNumOptions must match the number of keyed rows in hDefaultSelectedOptionsDesc.
// The selected options are null here because VirusCheckInit puts their cabinet in.
LSCabDefault hDefaultVirusCheckParamsDesc[] = {
    {kProgMon, LSCabNull, 0, 0, 0.0},
    {kProgMonData, LSCabNull, 0, 0, 0.0},
    {kVCKeyShouldRepair, LSCabBool, 0, 0, 0.0},
    {kVCKeyNumOptions, LSCabInt, 0, 6, 0.0},
    {kVCKeySelectedOptions, LSCabNull, 0, 0, 0.0},
    {nullptr, 0xFFFF, 0, 0, 0.0},
};

// The default choice: every kind the options dialog ticks at first. "All Comments" locks the
// attachments box ticked, and comments do not take in the document's embedded files, so the
// attachments option is chosen with it.
LSCabDefault hDefaultSelectedOptionsDesc[] = {
    {ConfigNames[0], LSCabInt, 0, 1, 0.0}, {ConfigNames[1], LSCabInt, 0, 3, 0.0},
    {ConfigNames[3], LSCabInt, 0, 5, 0.0}, {ConfigNames[2], LSCabInt, 0, 6, 0.0},
    {ConfigNames[4], LSCabInt, 0, 7, 0.0}, {ConfigNames[6], LSCabInt, 0, 14, 0.0},
    {nullptr, 0xFFFF, 0, 0, 0.0},
};

// Owned here, and null before VirusCheckInit and after VirusCheckTerm, so its users test it first.
LSCab pDefaultVirusCheckParamsCab = nullptr;

const LVCmdHandlerRec VirusCheckHandler = {
    sizeof(LVCmdHandlerRec),
    &VirusCheckInit,
    &VirusCheckTerm,
    &VirusCheckRegisterCommands,
    &VirusCheckCreated,
    nullptr,
    &VirusCheckSetParams,
    &VirusCheckGetParams,
    &VirusCheckGetProps,
    &VirusCheckShowDialog,
    &VirusCheckWork,
    &VirusCheckCancel,
    &VirusCheckReset,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

LSBool VirusCheckInit(uint16_t) {
  if (pDefaultVirusCheckParamsCab) LSExtra_CabDestroy(pDefaultVirusCheckParamsCab);
  pDefaultVirusCheckParamsCab = nullptr;
  LSCab options = LSExtra_CabNewFromDefaults(hDefaultSelectedOptionsDesc);
  pDefaultVirusCheckParamsCab = LSExtra_CabNewFromDefaults(hDefaultVirusCheckParamsDesc);
  LSExtra_CabPutCab(pDefaultVirusCheckParamsCab, kVCKeySelectedOptions, options);
  return 1;
}

void VirusCheckTerm(uint16_t) {
  if (pDefaultVirusCheckParamsCab) LSExtra_CabDestroy(pDefaultVirusCheckParamsCab);
  pDefaultVirusCheckParamsCab = nullptr;
}

void VirusCheckRegisterCommands(uint16_t) {
  if (LudoView_CommandFindGlobal(VirusCheck_K)) return;
  LVCommand command = LudoView_CommandNew(VirusCheck_K);
  if (command) LudoView_CommandRegisterGlobal(command);
}

void VirusCheckCreated(LVCommand command) {
  if (pDefaultVirusCheckParamsCab) LudoView_CommandSetParams(command, pDefaultVirusCheckParamsCab);
}

// Works on a duplicate, so the caller keeps its own cabinet and may destroy it afterwards. Null
// stands for no settings at all, which leaves everything to the defaults.
int32_t VirusCheckSetParams(LVCommand command, LSCab given) {
  LSCab copy = given ? LSExtra_CabDup(given) : LSExtra_CabNew();
  if (pDefaultVirusCheckParamsCab) {
    LSExtra_CabMerge(copy, pDefaultVirusCheckParamsCab, LSCabMergeFillMissing);
    LSExtra_CabMerge(copy, pDefaultVirusCheckParamsCab, LSCabMergeFillMissingToo);
  }
  LudoView_CommandPutCab(command, "Params", copy);
  LudoView_CommandPutCab(command, "ParamsDesc", nullptr);
  return 0;
}

void VirusCheckGetParams(LVCommand command, LSCab out) {
  LSCab params = LudoView_CommandGetCab(command, "Params", 1);
  LSExtra_CabMakeEmpty(out);
  LSExtra_CabMerge(out, params, LSCabMergeCopyAll);
  if (pDefaultVirusCheckParamsCab)
    LSExtra_CabMerge(out, pDefaultVirusCheckParamsCab, LSCabMergeFillMissing);
}

// Shared by cancel and reset, which differ only in the answer passed through. Settings already
// chosen stay; the defaults fill only the gaps.
int32_t StdVirusCheckReset(LVCommand command, LSCab defaults, int16_t answer) {
  LSCab params = LudoView_CommandGetCab(command, "Params", 0);
  if (params && defaults) LSExtra_CabMerge(params, defaults, LSCabMergeFillMissing);
  return answer;
}

int32_t VirusCheckCancel(LVCommand command) {
  return StdVirusCheckReset(command, pDefaultVirusCheckParamsCab, LVCmdStatusCancelled);
}

int32_t VirusCheckReset(LVCommand command) {
  return StdVirusCheckReset(command, pDefaultVirusCheckParamsCab, 0);
}

// Adds one line for each chosen option. Key "0" is taken by the "Remove:" or "Analyze:" line, so
// the six default options become "1" to "6". An entry that is not an integer is skipped without
// using up a number.
LSBool BuildDescEnumProc(LSCab cab, const char* key, int16_t type, void* state) {
  auto* s = static_cast<DescState*>(state);
  if (type != LSCabInt) return 1;
  int32_t option = LSExtra_CabGetInt(cab, key, static_cast<int32_t>(kVCOptionNone));
  char text[513];
  // A negative number would turn into a huge unsigned one, so it is read as no option, whose text
  // is empty.
  GetVCOptionString(option < 0 ? kVCOptionNone : static_cast<uint32_t>(option), text, sizeof text);
  char number[16];
  miSnprintfSAFE(number, sizeof number, "%u", s->counter);
  LSExtra_CabPutText(s->desc, number, TextOf(text));
  ++s->counter;
  return 1;
}

void VirusCheckGetProps(LVCommand command, LSCab props) {
  // An empty cabinet asks for every property; otherwise its keys are the question. This is settled
  // before the first put, because the cabinet fills up as answers go in.
  bool all = LSExtra_CabNumKeys(props) == 0;
  auto wanted = [&](const char* key) { return all || LSExtra_CabKnown(props, key); };
  auto putMessage = [&](const char* key, StrIDS id) {
    LSText text = LSExtra_TextNew();
    miGetLSText(id, text);
    LSExtra_CabPutText(props, key, text);
  };
  if (wanted("GenericTitle")) putMessage("GenericTitle", kVCMsgGenericTitle);
  if (wanted("Title")) {
    LSCab params = LudoView_CommandGetCab(command, "Params", 1);
    bool repair = LSExtra_CabGetBool(params, kVCKeyShouldRepair, 0) != 0;
    putMessage("Title", repair ? kVCMsgTitleRepair : kVCMsgTitleCheck);
  }
  if (wanted("GroupTitle")) putMessage("GroupTitle", kVCMsgGroupTitle);
  if (wanted("CanBatch")) LSExtra_CabPutBool(props, "CanBatch", 0);
  if (wanted("CanShowDialog")) LSExtra_CabPutBool(props, "CanShowDialog", 1);
  if (wanted("CanDescribeParams")) LSExtra_CabPutBool(props, "CanDescribeParams", 1);
  if (!wanted("ParamsDesc")) return;
  if (LSCab cached = LudoView_CommandGetCab(command, "ParamsDesc", 0)) {
    LSExtra_CabPutCab(props, "ParamsDesc", LSExtra_CabDup(cached));
    return;
  }
  LSCab params = LSExtra_CabNew();
  LudoView_CommandGetParams(command, params);
  LSCab desc = LSExtra_CabNew();
  char text[513];
  GetRepairString(LSExtra_CabGetBool(params, kVCKeyShouldRepair, 0), text, sizeof text);
  LSExtra_CabPutText(desc, "0", TextOf(text));
  if (LSExtra_CabKnown(params, kVCKeySelectedOptions))
    if (LSCab selected = LSExtra_CabGetCab(params, kVCKeySelectedOptions)) {
      DescState state{desc, 1};
      LSExtra_CabEnum(selected, &BuildDescEnumProc, &state);
    }
  LSExtra_CabPutCab(props, "ParamsDesc", LSExtra_CabDup(desc));
  // The original goes to the command as the cache and the caller got a duplicate, so only params
  // is destroyed below.
  LudoView_CommandPutCab(command, "ParamsDesc", desc);
  LSExtra_CabDestroy(params);
}

// Lets the dialog work on a copy of the settings and stores that copy as "Params" once the dialog
// has closed. An error before that leaves the old settings in place.
int32_t VirusCheckShowDialog(LVCommand command) {
  // Volatile, because these are set inside MI_DURING and read after an error may have jumped out
  // of it.
  volatile int32_t answer = LVCmdStatusFailed;
  LSCab volatile state = nullptr;
  LSCab volatile copy = nullptr;
  MI_DURING
  state = LudoView_CommandGetCab(command, "State", 1);
  answer = 0;
  // A run the dialog itself starts comes here while the dialog is down: it goes straight on.
  if (LSExtra_CabGetBool(state, kInDialogAlready, 0)) MI_RETURN(0);
  // Taken back both after the dialog closes and in the handler; a mark left behind would make the
  // next call skip the dialog.
  LSExtra_CabPutBool(state, kInDialogAlready, 1);
  LSCab params = LudoView_CommandGetCab(command, "Params", 1);
  answer = LVCmdStatusCancelled;
  copy = LSExtra_CabDup(params);
  if (pDefaultVirusCheckParamsCab) {
    LSExtra_CabMerge(copy, pDefaultVirusCheckParamsCab, LSCabMergeFillMissingToo);
    LSExtra_CabMerge(copy, pDefaultVirusCheckParamsCab, LSCabMergeFillMissing);
  }
  bool interactive = LudoView_CommandLVDoc(command) != nullptr;
  int32_t ended = VirusCheckShowConfigDialog(command, copy, interactive ? 1 : 0);
  LSExtra_CabPutBool(state, kInDialogAlready, 0);
  if (interactive) {
    // The monitor entries are pointers of this session and mean nothing in saved preferences.
    LSExtra_CabRemove(copy, kProgMon);
    LSExtra_CabRemove(copy, kProgMonData);
    LudoViewUserInterface_PrefPutCab(kVCPrefsSection, kVCPrefsKey, LSExtra_CabDup(copy));
  }
  LudoView_CommandPutCab(command, "Params", copy);
  // The command holds the cabinet now, so the cleanup below must not destroy it. After an earlier
  // error copy is still set and is destroyed there.
  copy = nullptr;
  LudoView_CommandPutCab(command, "ParamsDesc", nullptr);
  // With the user, every run was made from the dialog: closing it asks for nothing more.
  // Without, the dialog only chose: Remove or Analyze runs the work, anything else does not.
  answer = !interactive && (ended == 2500 || ended == 2501) ? 0 : LVCmdStatusCancelled;
  MI_HANDLER
  // A dialog that cannot be shown says why, and leaves the command able to show it again.
  LSErrorCode code = MI_ERRORCODE;
  answer = LVCmdStatusFailed;
  if (state) LSExtra_CabPutBool(state, kInDialogAlready, 0);
  if (LVCmdReportProc report = LudoView_CommandReportProc(command))
    report(LVReportError, code, nullptr, nullptr, nullptr, command);
  MI_END_HANDLER
  if (copy) LSExtra_CabDestroy(copy);
  return answer;
}

// Steps the run to its end and hands it to VirusCheckFinish for the report. A cancelled or failed
// run is not finished: the code at the bottom ends its monitor and deletes it.
int32_t VirusCheckWork(LVCommand command) {
  volatile int32_t answer = LVCmdStatusDone;
  LVCursor saved = LudoView_CursorCurrent();
  uint16_t policy = static_cast<uint16_t>(LudoView_CommandUIPolicy(command));
  if (policy < LVCmdUINone) LudoView_CursorSet(LudoView_CursorByID(kWaitCursor));
  LSCab params = LudoView_CommandGetCab(command, "Params", 0);
  if (!params) {
    if (policy < LVCmdUINone) LudoView_CursorSet(saved);
    return LVCmdStatusFailed;
  }
  // While monitor or run is non-null, this method still has to end the one or delete the other.
  // Each is cleared as that duty passes on.
  LSProgressMonitor volatile monitor = nullptr;
  void* volatile monitorData = nullptr;
  VirusCheck* volatile run = nullptr;
  MI_DURING
  PDDoc doc = LudoView_CommandPDDoc(command);
  if (!doc) Core_Raise(LSErrNoDocument);
  // Only a run that removes changes the document; an analysis needs no permission to change
  // it.
  if (LSExtra_CabGetBool(params, kVCKeyShouldRepair, 0) &&
      PDModel_DocPermRequest(doc, PDPermDocument, PDPermModify, PDPermNoDetail) != PDPermGranted)
    Core_Raise(LSErrDocNoModify);
  AgentMonitor found = AgentFindMonitor(command, params, kProgMon, kProgMonData);
  monitor = found.monitor;
  monitorData = found.data;
  if (monitor) {
    // The range is the document's object count, against which the loop sets the number of distinct
    // indirect objects visited so far.
    AgentMonitorBegin(monitor, monitorData, CoreTool_ObjectCount(PDModel_DocGetKelDoc(doc)));
    AgentMonitorText(monitor, monitorData, kVCMsgAnalyzing, kAgentTextSlot7ElseSlot5);
  }
  LVCancelProc cancel = LudoView_CommandCancelProc(command);
  run = VirusCheckCreate(params, doc, monitor, monitorData, cancel, command);
  if (!run) Core_Raise(LSErrNoMemory);
  VirusCheckStart(run, doc);
  while (!run->Step(kStepsPerBatch)) {
    if (cancel && cancel(command)) {
      answer = LVCmdStatusCancelled;
      break;
    }
    if (monitor && monitor->setCurrValue && run->GetTraversal())
      monitor->setCurrValue(
          static_cast<int32_t>(Vantorin_VantorinGetNumUniqueIndirectsVisited(run->GetTraversal())),
          monitorData);
  }
  // The run was given the cancel procedure too and may have stopped by itself, which ends the loop
  // with the answer still set to done.
  if (run->Cancelled()) answer = LVCmdStatusCancelled;
  if (answer != LVCmdStatusCancelled) {
    // The monitor is ended before the results are reported, and clearing it skips the canceling
    // text below.
    if (monitor && monitor->end) monitor->end(monitorData);
    monitor = nullptr;
    VirusCheckReportProc report =
        WithUser(command) ? &VirusCheckCmdReportProc : LudoView_CommandReportProc(command);
    VirusCheck* finishing = run;
    // Cleared before the call, since VirusCheckFinish takes the run over: if it raises, the
    // cleanup below must not delete the same run again.
    run = nullptr;
    VirusCheckFinish(&finishing, report, 1, command);
  }
  MI_HANDLER
  LSErrorCode code = MI_ERRORCODE;
  if (LVCmdReportProc report = LudoView_CommandReportProc(command))
    report(LVReportError, code, nullptr, nullptr, nullptr, command);
  answer = LVCmdStatusFailed;
  MI_END_HANDLER
  if (monitor) {
    // Reached only after a cancel or an error. A further error here is swallowed, so the run is
    // still deleted and the answer kept.
    MI_DURING
    AgentMonitorText(monitor, monitorData, kVCMsgCanceling, kAgentTextSlot7ElseSlot5);
    if (monitor->end) monitor->end(monitorData);
    MI_HANDLER
    MI_END_HANDLER
  }
  if (run) {
    VirusCheck* leftover = run;
    run = nullptr;
    delete leftover;
  }
  if (policy < LVCmdUINone) LudoView_CursorSet(saved);
  return answer;
}

void VirusCheckCommandsInit() {
  LudoView_CommandRegisterHandler(VirusCheck_K, &VirusCheckHandler);
}
