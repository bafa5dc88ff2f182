/*
 * Connects the space reduction agent to the host's command system: a handler table gives the host
 * callbacks that set up defaults, store and describe parameters, show the options and run the job.
 * Parameters live in the command's "Params" cabinet, whose "State" entry carries per-run data such
 * as the progress monitor, and missing keys are filled from one shared defaults cabinet. A run
 * goes from permission check to agent, page pass, object walk, clean-up and then results.
 * SpaceReductionCmdInit has to come before commands are created, because the defaults exist only
 * between it and SpaceReductionCmdShutdown.
 */
#include "SpaceReductionCmds.h"

#include "SpaceReductionUI.h"

#include "plugin/agents/agentrun.h"
#include "plugin/framework/frelterhft.h"
#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miMemory.h"
#include "plugin/util/miStrings.h"
#include "plugin/util/miZStrings.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const uint16_t kMsgGroupTitle = IDS_AGENTS_GROUP;
const uint16_t kMsgCleaningUp = IDS_CLEANING_UP;
const uint16_t kMsgExaminingBookmarks = IDS_KILLING_BKMKS;
const uint16_t kMsgExaminingDests = IDS_NAMED_DESTS;
const uint16_t kMsgExaminingBoth = IDS_BKMKS_AND_NAMED_DESTS;
const uint16_t kMsgCanceling = IDS_CANCELING;
const uint16_t kMsgRemove = IDS_REMOVE;
const uint16_t kMsgIgnore = IDS_IGNORE;
const uint16_t kMsgDoNothing = IDS_DO_NOTHING;
const uint16_t kMsgTitle = IDS_SPACEREDUCTION_BATCH_NAME;
const uint16_t kMsgReportHeader = IDS_SPACEREDUCTION_REPORT_HEADER;
const uint16_t kMsgUnknown = IDS_SPACEREDUCTION_UNKOWN;

const int32_t kWaitCursor = LV_CURSOR_WAIT;
const uint32_t kWalkFlags = VantorinClassify;
const int kWalkCountdown = 70;

#define kParamsCab "Params"
#define kStateCab "State"
#define kParamsDescCab "ParamsDesc"
#define kProgMonKey "ProgMon"
#define kProgMonDataKey "ProgMonData"
#define kShowResultsKey "ShowResultsDialog"

// The caller owns the returned text: it must either destroy it, as AppendMessage does, or hand it
// to a cabinet, as PutMessage does.
LSText NewMessageText(uint16_t id) {
  LSText text = LSExtra_TextNew();
  miGetLSText(id, text);
  return text;
}

// The message's text appended to text.
void AppendMessage(LSText text, uint16_t id) {
  LSText more = NewMessageText(id);
  LSExtra_TextAppend(text, more);
  LSExtra_TextDestroy(more);
}

void PutMessage(LSCab props, const char* key, uint16_t id) {
  LSExtra_CabPutText(props, key, NewMessageText(id));
}

// A property is wanted when the host named its key in the cabinet, or when the cabinet arrived
// empty, which asks for everything.
bool Wanted(LSCab props, bool all, const char* key) {
  return all || LSExtra_CabKnown(props, key);
}

// "State" of the parameters replaced by an empty one.
void ResetState(LVCommand cmd) {
  // A command without "Params" has no state to reset, so nothing is created for it here.
  LSCab params = LudoView_CommandGetCab(cmd, kParamsCab, 0);
  if (!params) return;
  LSExtra_CabRemove(params, kStateCab);
  LSExtra_CabPutCab(params, kStateCab, LSExtra_CabNew());
}

} // namespace

LSCab pSpaceReductionDefaultParams = nullptr;

// Every option is on by default and the conversion is 'remv', so untouched parameters only remove
// and never rewrite references. The row with the null key ends the table and must stay last.
const LSCabDefault pSpaceReductionDefaultParamsDesc[] = {
    {kSRKillBookmarksKey, static_cast<uint16_t>(LSCabBool), 0, 1, 0},
    {kSRKillLinkAnnotsKey, static_cast<uint16_t>(LSCabBool), 0, 1, 0},
    {kSRKillUnusedDestsKey, static_cast<uint16_t>(LSCabBool), 0, 1, 0},
    {kSRConversionTypeKey, static_cast<uint16_t>(LSCabInt), 0, SRCode("remv"), 0},
    {nullptr, 0xFFFF, 0, 0, 0},
};

// SpaceReductionGetProps walks these rows to describe the parameters. It singles out the 'unud'
// row by its code, because that one is described by its conversion type instead of a plain remove
// or ignore.
const SpaceReductionParamDesc pSpaceReductionKillParamDescs[3] = {
    {SRCode("bkmk"), IDS_SPACEREDUCTION_KILL_BOOKMARKS, kSRKillBookmarksKey, "0"},
    {SRCode("blan"), IDS_SPACEREDUCTION_KILL_LANNOTS, kSRKillLinkAnnotsKey, "1"},
    {SRCode("unud"), IDS_SPACEREDUCTION_PARAMS_TITLE, kSRKillUnusedDestsKey, "2"},
};

// Row 0 is also the fallback text for a stored code that matches no row, so 'remv' has to stay
// first.
const SpaceReductionConvertDesc pSpaceReductionConvertParamDescs[3] = {
    {SRCode("remv"), IDS_SPACEREDUCTION_REMOVE_ONLY},
    {SRCode("fltn"), IDS_SPACEREDUCTION_FLATTEN},
    {SRCode("flna"), IDS_SPACEREDUCTION_FLATTEN_ALL},
};

// Indexed by the row number of GetCounts, so the order here must match the order in which the
// agent fills its arrays; a swapped pair would put the wrong label beside a count.
const uint16_t piSpaceReductionResultsStrIDs[kSpaceReductionNumCounts] = {
    IDS_SPACEREDUCTION_DESTS_TOTAL_RESULTS,     IDS_SPACEREDUCTION_DESTS_REMOVED_RESULTS,
    IDS_SPACEREDUCTION_DESTS_USED_RESULTS,      IDS_SPACEREDUCTION_BKMARKS_TOTAL_RESULTS,
    IDS_SPACEREDUCTION_BKMARKS_REMOVED_RESULTS, IDS_SPACEREDUCTION_BKMARKS_VALID_RESULTS,
    IDS_SPACEREDUCTION_LANNOTS_TOTAL_RESULTS,   IDS_SPACEREDUCTION_LANNOTS_REMOVED_RESULTS,
    IDS_SPACEREDUCTION_LANNOTS_VALID_RESULTS};

// The entries are positional: each callback must stay in the slot of its host field, and a null
// marks a slot this command does not fill.
const LVCmdHandlerRec SpaceReductionLVCmdHandler = {
    sizeof(LVCmdHandlerRec),
    &SpaceReductionCmdInit,
    &SpaceReductionCmdTerm,
    &SpaceReductionRegisterCommands,
    &SpaceReductionCmdCreated,
    nullptr,
    &SpaceReductionSetParams,
    &SpaceReductionGetParams,
    &SpaceReductionGetProps,
    &SpaceReductionShowDialog,
    &SpaceReductionWork,
    &SpaceReductionCancel,
    &SpaceReductionReset,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// ---- the handler ----

LSBool SpaceReductionCmdInit(uint16_t) {
  pSpaceReductionDefaultParams = LSExtra_CabNewFromDefaults(pSpaceReductionDefaultParamsDesc);
  // The defaults carry an empty "State", so parameters filled from them have one even when the
  // caller gave none.
  LSExtra_CabPutCab(pSpaceReductionDefaultParams, kStateCab, LSExtra_CabNew());
  return 1;
}

void SpaceReductionCmdTerm(uint16_t) {
  SpaceReductionCmdShutdown();
}

void SpaceReductionRegisterCommands(uint16_t) {
  // A command already registered under this name is kept, so a repeated call adds no second one.
  if (LudoView_CommandFindGlobal(SpaceReductionAgent_K)) return;
  LVCommand cmd = LudoView_CommandNew(SpaceReductionAgent_K);
  LudoView_CommandRegisterGlobal(cmd);
}

void SpaceReductionCmdCreated(LVCommand cmd) {
  LudoView_CommandSetParams(cmd, pSpaceReductionDefaultParams);
}

int32_t SpaceReductionSetParams(LVCommand cmd, LSCab given) {
  // The caller's cabinet is left as given; only the duplicate is completed and stored. If a merge
  // or the store raises, the handler destroys the duplicate before passing the error on.
  LSCab volatile copy = LSExtra_CabDup(given);
  MI_DURING
  // Every key missing from the given cabinet takes its default; given keys keep their values.
  if (pSpaceReductionDefaultParams) {
    LSExtra_CabMerge(copy, pSpaceReductionDefaultParams, LSCabMergeFillMissing);
    LSExtra_CabMerge(copy, pSpaceReductionDefaultParams, LSCabMergeFillMissingToo);
  }
  LudoView_CommandPutCab(cmd, kParamsCab, copy);
  MI_HANDLER
  LSExtra_CabDestroy(copy);
  MI_RERAISE();
  MI_END_HANDLER
  return 0;
}

void SpaceReductionGetParams(LVCommand cmd, LSCab out) {
  LSExtra_CabMakeEmpty(out);
  LSExtra_CabMerge(out, LudoView_CommandGetCab(cmd, kParamsCab, 1), LSCabMergeCopyAll);
}

void SpaceReductionGetProps(LVCommand cmd, LSCab props) {
  // Read once, before anything is added: after the first property is stored the cabinet is no
  // longer empty, and a later test would wrongly drop the remaining ones.
  bool all = LSExtra_CabNumKeys(props) == 0;
  if (Wanted(props, all, "GenericTitle")) PutMessage(props, "GenericTitle", kMsgTitle);
  if (Wanted(props, all, "Title")) PutMessage(props, "Title", kMsgTitle);
  if (Wanted(props, all, "GroupTitle")) PutMessage(props, "GroupTitle", kMsgGroupTitle);
  if (Wanted(props, all, "CanBatch")) LSExtra_CabPutBool(props, "CanBatch", 0);
  if (Wanted(props, all, "CanShowDialog")) LSExtra_CabPutBool(props, "CanShowDialog", 1);
  if (Wanted(props, all, "CanDescribeParams")) LSExtra_CabPutBool(props, "CanDescribeParams", 1);
  if (!Wanted(props, all, "ParamsDesc")) return;
  LSCab desc = LudoView_CommandGetCab(cmd, kParamsDescCab, 1);
  LSCab params = LudoView_CommandGetCab(cmd, kParamsCab, 1);
  // The description cabinet is kept in the command and reused, so texts from an earlier call are
  // cleared before the rows are written.
  LSExtra_CabMakeEmpty(desc);
  for (const SpaceReductionParamDesc& row : pSpaceReductionKillParamDescs) {
    LSText text = NewMessageText(row.labelID);
    // A missing option reads as on here, in line with the defaults table.
    bool on = LSExtra_CabGetBool(params, row.paramKey, 1) != 0;
    if (row.code != SRCode("unud")) {
      AppendMessage(text, on ? kMsgRemove : kMsgIgnore);
    } else if (!on) {
      AppendMessage(text, kMsgDoNothing);
    } else {
      // For example, a stored 'fltn' matches the second row and yields its flatten message, while
      // a missing key gives 0, matches nothing and leaves the remove-only message of row 0.
      uint32_t code = static_cast<uint32_t>(LSExtra_CabGetInt(params, kSRConversionTypeKey, 0));
      uint16_t id = pSpaceReductionConvertParamDescs[0].messageID;
      for (const SpaceReductionConvertDesc& c : pSpaceReductionConvertParamDescs)
        if (c.code == code) id = c.messageID;
      AppendMessage(text, id);
    }
    LSExtra_CabPutText(desc, row.descKey, text);
  }
  // The properties get their own duplicate, since the original stays in the command's cabinet and
  // two owners must not share it.
  LSExtra_CabPutCab(props, kParamsDescCab, LSExtra_CabDup(desc));
}

int32_t SpaceReductionShowDialog(LVCommand cmd) {
  unsigned short save = LudoView_CommandLVDoc(cmd) != nullptr ? 1 : 0;
  LSCab params = LudoView_CommandGetCab(cmd, kParamsCab, 1);
  // The options dialog sees only the options: the run's state is kept aside meanwhile.
  LSCab state = LSExtra_CabGetCab(params, kStateCab);
  // Duplicated before the entry is removed, so that it can be put back on both ways out: after the
  // dialog closes and when it raises.
  LSCab volatile kept = state ? LSExtra_CabDup(state) : nullptr;
  LSExtra_CabRemove(params, kStateCab);
  volatile unsigned short answer = 0;
  MI_DURING
  unsigned short options[3] = {0, 0, 0};
  _t_kConversionType conversion = kRemoveUnused;
  // The accepted choices are taken from params; the local options and conversion are not read
  // afterwards. Only an answer of 1 stores the parameters and reports success, anything else
  // counts as cancelled.
  answer = SpaceReductionShowOptions(params, conversion, 3, options, save);
  // The command's own "Params" stored back into it: the host keeps the cabinet as it is.
  if (answer == 1) LudoView_CommandPutCab(cmd, kParamsCab, params);
  MI_HANDLER
  if (kept) LSExtra_CabPutCab(params, kStateCab, kept);
  MI_RERAISE();
  MI_END_HANDLER
  if (kept) LSExtra_CabPutCab(params, kStateCab, kept);
  return answer == 1 ? 0 : LVCmdStatusCancelled;
}

int32_t SpaceReductionCancel(LVCommand cmd) {
  ResetState(cmd);
  return LVCmdStatusCancelled;
}

int32_t SpaceReductionReset(LVCommand cmd) {
  ResetState(cmd);
  return 0;
}

// ---- the run ----

int32_t SpaceReductionWork(LVCommand cmd) {
  LVCursor cursor = LudoView_CursorCurrent();
  int32_t policy = LudoView_CommandUIPolicy(cmd);
  if (policy < LVCmdUINone) LudoView_CursorSet(LudoView_CursorByID(kWaitCursor));
  // These are volatile because they are assigned inside the protected block and read after it,
  // where an error may have jumped straight out. The clean-up relies on each being null until its
  // object exists.
  SpaceReductionAgent* volatile agent = nullptr;
  tagVantorin* volatile traversal = nullptr;
  LSProgressMonitor volatile monitor = nullptr;
  void* volatile data = nullptr;
  LSCab volatile state = nullptr;
  volatile bool cancelled = false;
  volatile LSErrorCode failed = 0;
  MI_DURING
  PDDoc doc = LudoView_CommandPDDoc(cmd);
  if (!doc) Core_Raise(LSErrNoDocument);
  if (static_cast<int16_t>(PDModel_DocPermRequest(doc, PDPermDocument, PDPermModify,
                                                  PDPermNoDetail)) == PDPermRefused)
    Core_Raise(LSErrDocNoModify);
  LSCab params = LudoView_CommandGetCab(cmd, kParamsCab, 0);
  if (!params) Core_Raise(LSErrBadParameter);
  // Borrowed from the parameters, so it is not destroyed here. It may be null, in which case no
  // results dialog is shown.
  state = LSExtra_CabGetCab(params, kStateCab);
  unsigned short options[3] = {0, 0, 0};
  _t_kConversionType conversion = CSpaceReductionQDMOptionsDialog::GetOptions(3, options, params);
  // A run with nothing to do is a parameter error, not a shortage of memory.
  if (!options[0] && !options[1] && !options[2]) Core_Raise(LSErrBadParameter);
  agent = new SpaceReductionAgent(doc, conversion, policy < LVCmdUINone ? 1 : 0, 3, options);
  // A host error met while the agent was made (no catalog) is the cause, not a lack of memory.
  if (agent->ConstructionError()) Core_Raise(agent->ConstructionError());
  if (!agent->IsValid()) Core_Raise(LSErrNoMemory);
  AgentMonitor found = AgentFindMonitor(cmd, state, kProgMonKey, kProgMonDataKey);
  monitor = found.monitor;
  data = found.data;
  // Link annotations are handled by the page pass alone, so a run with only that option needs no
  // walk, and its changes are committed further down.
  bool walk = agent->GetKillBookmarks() || agent->GetKillUnusedDests();
  int32_t pages = agent->GetKillLinkAnnots() ? PDModel_DocGetNumPages(doc) : 0;
  if (monitor) {
    // A huge object number makes the count near the top of int32_t: add in 64 bits.
    int64_t duration = pages > 0 ? pages : 0;
    // With 10 pages and 500 objects the duration is 510. The page count is passed to AgentWalk
    // too, and it is 0 when the link option is off.
    if (walk) {
      int32_t objects = CoreTool_ObjectCount(PDModel_DocGetKelDoc(doc));
      duration += objects > 0 ? objects : 0;
    }
    if (duration > INT32_MAX) duration = INT32_MAX;
    AgentMonitorBegin(monitor, data, static_cast<int32_t>(duration));
  }
  LVCancelProc cancelProc = LudoView_CommandCancelProc(cmd);
  if (agent->GetKillLinkAnnots())
    cancelled = agent->NukeBogusLinkAnnots(monitor, data, cancelProc, cmd) != 0;
  // Stays false when the walk is not needed, was skipped after a cancelled page pass, or was
  // itself cancelled; in each of these cases the recorded changes are committed explicitly.
  bool walked = false;
  if (!cancelled && walk) {
    uint16_t text = agent->GetKillBookmarks() && agent->GetKillUnusedDests() ? kMsgExaminingBoth
                    : agent->GetKillBookmarks() ? kMsgExaminingBookmarks
                                                : kMsgExaminingDests;
    AgentMonitorText(monitor, data, text, kAgentTextSlot7);
    traversal = Vantorin_VantorinCreate(nullptr);
    if (!traversal) Core_Raise(LSErrNoMemory);
    Vantorin_VantorinRegisterAgent(traversal, agent->GetRecord(), kWalkFlags);
    Vantorin_VantorinSetStart(traversal, Kel_Catalog(PDModel_DocGetKelDoc(doc)), kPDFTypeCatalog);
    // A finished walk has run the agent's clean-up.
    walked = AgentWalk(traversal, cmd, cancelProc, kAgentCancelOnTrue, monitor, data,
                       kWalkCountdown, pages > 0 ? pages : 0);
    if (!walked) {
      // A walk that did not finish is treated as cancelled, and the agent's own user interface is
      // turned off for the rest of its life.
      agent->SetShowUI(0);
      cancelled = true;
    }
  }
  // Without a finished walk nobody else makes the changes found so far: those of the page pass
  // and, after a cancelled walk, the conversions made on the way.
  if (!walked) agent->CommitChanges();
  // The error is only noted here, not passed on, so that the traversal, monitor, agent and cursor
  // are dealt with first; it is raised again at the end.
  MI_HANDLER
  failed = MI_ERRORCODE;
  MI_END_HANDLER

  // Clean-up, after a finished, cancelled or failed run.
  if (traversal) {
    // Destroyed before the agent, whose record was registered with it. An error in this step is
    // dropped, so it cannot hide the run's own error or stop the remaining clean-up.
    tagVantorin* t = traversal;
    MI_DURING
    Vantorin_VantorinDestroy(t);
    MI_HANDLER
    MI_END_HANDLER
  }
  // Kept apart from the run's error, which takes precedence when both occur.
  volatile LSErrorCode cleanupFailed = 0;
  MI_DURING
  if (monitor) {
    AgentMonitorText(monitor, data, cancelled ? kMsgCanceling : kMsgCleaningUp, kAgentTextSlot7);
    if (agent) agent->FreeMemory();
    if (monitor->end) monitor->end(data);
  }
  if (agent && !cancelled && !failed) {
    // Results go to the dialog only when it can be shown; otherwise to the report, so that a
    // run never ends with its results nowhere.
    bool dialog = state && LSExtra_CabGetBool(state, kShowResultsKey, 0) &&
                  agent->GetShowUI() == 1 && agent->GetCanceled() == 0;
    if (dialog)
      agent->DisplayResults();
    else
      SpaceReductionReportResults(agent, cmd);
  }
  MI_HANDLER
  cleanupFailed = MI_ERRORCODE;
  MI_END_HANDLER
  if (agent) {
    // Must precede the delete, so that the destructor of a failed run's agent finds its user
    // interface turned off.
    if (failed) agent->SetShowUI(0);
    delete agent; // marks the document modified when anything was removed
  }
  if (policy < LVCmdUINone) LudoView_CursorSet(cursor);

  // A document that may not be modified is answered through the report procedure and a failed
  // status, whereas other errors are raised to the caller.
  if (failed == LSErrDocNoModify) {
    if (LVCmdReportProc report = LudoView_CommandReportProc(cmd))
      report(LVReportError, LSErrDocNoModify, nullptr, nullptr, nullptr, cmd);
    return LVCmdStatusFailed;
  }
  if (failed) Core_Raise(failed);
  if (cleanupFailed) Core_Raise(cleanupFailed);
  return cancelled ? LVCmdStatusCancelled : LVCmdStatusDone;
}

void SpaceReductionReportResults(SpaceReductionAgent* agent, LVCommand cmd) {
  // May be null; the texts are then still built, and destroyed at the end.
  LVCmdReportProc report = LudoView_CommandReportProc(cmd);
  uint32_t count = 0;
  uint32_t* volatile counts = nullptr;
  uint16_t* volatile known = nullptr;
  LSCab volatile details = nullptr;
  LSText volatile summary = nullptr;
  LSText volatile line = nullptr;
  MI_DURING
  if (!agent->GetCounts(count, counts, known)) Core_Raise(LSErrNoMemory);
  details = LSExtra_CabNew();
  // Stored in details while still empty, so that from here on destroying details is enough to
  // release the lines as well.
  LSCab lines = LSExtra_CabNew();
  LSExtra_CabPutCab(details, "MoreText", lines);
  for (uint32_t i = 0; i < kSpaceReductionNumCounts; ++i) {
    // The count and a blank, or the word for an unknown count and a blank; then the label.
    char value[1100];
    if (known[i]) {
      std::snprintf(value, sizeof value, "%u ", counts[i]);
    } else {
      // The limit of 1045 is below the buffer's 1100 bytes, which leaves room for the blank
      // appended next.
      mdGetString(kMsgUnknown, value, 1045);
      miStrncatSAFE(value, " ", sizeof value);
    }
    line = LSExtra_TextNew();
    LSExtra_TextSetEncoded(line, value, PDModel_HostEncoding());
    AppendMessage(line, piSpaceReductionResultsStrIDs[i]);
    char key[16];
    // The nine rows get the keys "10" to "18": row 0 is "10" and row 8 is "18". Having two digits
    // throughout, they sort the same way as text and as numbers.
    std::snprintf(key, sizeof key, "%ld", static_cast<long>(i) + 10);
    LSText done = line;
    // Cleared before the hand-over, because the cabinet takes the text; if the call raised with
    // line still set, the handler would destroy it a second time.
    line = nullptr;
    LSExtra_CabPutText(lines, key, done);
  }
  summary = NewMessageText(kMsgReportHeader);
  if (report) {
    LSText s = summary;
    LSCab d = details;
    // Both pointers are cleared before the call for the same reason: neither the handler nor the
    // code after it may destroy what the report now owns.
    summary = nullptr;
    details = nullptr;
    report(LVReportInformation, 0, s, nullptr, d, cmd); // the report takes them over
  }
  // Releases whatever had not been handed over when the error struck, then passes it on. The
  // normal path repeats the same releases below, so a new resource has to be added in both places.
  MI_HANDLER
  if (line) LSExtra_TextDestroy(line);
  if (summary) LSExtra_TextDestroy(summary);
  if (details) LSExtra_CabDestroy(details);
  LSIfNotNullFree(counts);
  LSIfNotNullFree(known);
  MI_RERAISE();
  MI_END_HANDLER
  if (summary) LSExtra_TextDestroy(summary);
  if (details) LSExtra_CabDestroy(details);
  LSIfNotNullFree(counts);
  LSIfNotNullFree(known);
}

void SpaceReductionInitLVCommands() {
  LudoView_CommandRegisterHandler(SpaceReductionAgent_K, &SpaceReductionLVCmdHandler);
}

void SpaceReductionCmdShutdown() {
  if (!pSpaceReductionDefaultParams) return;
  LSCab defaults = pSpaceReductionDefaultParams;
  // Cleared before the destroy, so the global never points at a cabinet being torn down, and a
  // second call returns at once.
  pSpaceReductionDefaultParams = nullptr;
  LSExtra_CabDestroy(defaults);
}

void SpaceReductionCmdDestroy(LVCommand) {
  // Acts on the shared defaults, not on the command being destroyed, and does nothing once they
  // have been shut down.
  if (pSpaceReductionDefaultParams) LSExtra_CabRemove(pSpaceReductionDefaultParams, kStateCab);
}

void SpaceReductionCmdPointerDestroy(void* pointer) {
  LSIfNotNullFree(pointer);
}

// Adds one to the uint32_t behind count at each call and always answers 1; a null count is
// accepted and nothing is counted.
LSBool SpaceReductionKelObjEnumEOFs(KelDoc, int32_t, void* count) {
  if (count) ++*static_cast<uint32_t*>(count);
  return 1;
}
