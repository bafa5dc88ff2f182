/*
 * Implements the procedures behind the accessibility check command: parameters, titles and
 * description, options dialog, reset, and the steps around a batch sequence. The command carries
 * three cabinets: the parameters, a cached description of them, and the state of the current run.
 * Setting parameters or accepting the dialog replaces the first and drops the second, so the
 * description is rebuilt when next asked for. Missing parameters are filled from defaults that
 * AccessibilityCheckInit builds and AccessibilityCheckTerm frees. The set of report names taken is
 * shared by the whole library and is emptied at both ends of a sequence.
 */
#include "AccCheckCmd.h"

#include "AccCheckData.h"
#include "AccCheckDocTests.h"
#include "AccCheckKeys.h"
#include "AccCheckDialog.h"

#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/talm/streambase.h"
#include "plugin/talm/talmcaught.h"
#include "plugin/talm/talmexception.h"
#include "plugin/talm/talmludoerrors.h"
#include "plugin/util/miZStrings.h"
#include "hostapi/errors.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

// Null before AccessibilityCheckInit and after AccessibilityCheckTerm, so code that merges from it
// tests it first.
LSCab defaultAccessibilityCheckParams = nullptr;

#define ROW(key, type, value)                                                                      \
  { key, static_cast<uint16_t>(type), 0, value, 0 }
// Each entry of ACC_CHECK_LIST becomes a boolean row with default 1, so a check added to that list
// is on by default without an edit here.
#define ACC_CHECK_ROW(Name, option, key, item, line, desc, note) ROW(key, LSCabBool, 1),
// The row with the null key ends the table; AccessibilityCheckInit passes no count.
const LSCabDefault defaultAccessibilityCheckParamsDesc[] = {
    ROW(ACC_PARAM_ATTACH_ANNOTS, LSCabBool, 0),
    ROW(ACC_PARAM_OUTPUT_OUR_LOG, LSCabBool, 1),
    ROW(ACC_PARAM_CHOSEN_PATH, LSCabNull, 0),
    ROW(ACC_PARAM_LOG_FILE_PATH, LSCabNull, 0),
    ACC_CHECK_LIST(ACC_CHECK_ROW) ROW(ACC_PARAM_PAGES, LSCabInt, 0),
    ROW(ACC_PARAM_FROM_PAGE, LSCabNull, 0),
    ROW(ACC_PARAM_TO_PAGE, LSCabNull, 0),
    ROW(ACC_PARAM_IS_BATCH, LSCabBool, 0),
    ROW(ACC_PARAM_WORD_FINDER, LSCabNull, 0),
    ROW(ACC_PARAM_HINTS, LSCabBool, 1),
    {nullptr, 0, 0, 0, 0},
};
#undef ACC_CHECK_ROW
#undef ROW

// The entries are positional and must follow the field order of LVCmdHandlerRec. The null entries
// keep the later procedures in their own slots.
const LVCmdHandlerRec AccessibilityCheckHandler = {
    sizeof(LVCmdHandlerRec),
    &AccessibilityCheckInit,
    &AccessibilityCheckTerm,
    &AccessibilityCheckRegisterCommands,
    &AccessibilityCheckCreated,
    &AccessibilityCheckDestroy,
    &AccessibilityCheckSetParams,
    &AccessibilityCheckGetParams,
    &AccessibilityCheckGetProps,
    &AccessibilityCheckShowDialog,
    &AccessibilityCheckWork,
    &AccessibilityCheckCancel,
    &AccessibilityCheckReset,
    &AccessibilityCheckPreflightSequence,
    nullptr,
    nullptr,
    &AccessibilityCheckPostflightSequence,
    nullptr,
};

namespace {

const uint16_t kMsgGroupTitle = IDS_ACCCHECK_GROUP;
const uint16_t kMsgGenericTitle = IDS_ACCCHECK_CMDNAME_GENERIC;
const uint16_t kMsgAsk = IDS_ACCCHECK_ASK;
const uint16_t kMsgFolderTitle = IDS_ACCCHECK_OUTPUTFOLDER_BATCH;
const uint16_t kMsgOutComments = IDS_ACCCHECK_DESC_NOLOG;
const uint16_t kMsgOutBoth = IDS_ACCCHECK_DESC_ANNOTATE;
const uint16_t kMsgOutLog = IDS_ACCCHECK_DESC_NOANNOTATE;
const uint16_t kMsgOutNone = IDS_ACCCHECK_DESC_NONE;
const uint16_t kMsgOutFolder = IDS_ACCCHECK_DESC_LOGLOC;
const uint16_t kMsgHints = IDS_ACCCHECK_DESC_HINTS;
const uint16_t kMsgAllPages = IDS_ACCCHECK_DESC_ALLPAGES;
const uint16_t kMsgCurPage = IDS_ACCCHECK_DESC_CURPAGE;
const uint16_t kMsgFrom = IDS_ACCCHECK_DESC_SELPAGE1;
const uint16_t kMsgTo = IDS_ACCCHECK_DESC_SELPAGE2;
const uint16_t kMsgTrue = IDS_ACCCHECK_DESC_TRUE;
const uint16_t kMsgFalse = IDS_ACCCHECK_DESC_FALSE;

// Names are compared byte by byte, so two spellings of one file count as two names.
std::set<std::string>& ReportNames() {
  static std::set<std::string> names;
  return names;
}

// A new text of the message, in the user-interface encoding.
LSText MessageText(uint16_t id) {
  char buffer[256];
  mdGetString(id, buffer, 254);
  LSText t = LSExtra_TextNew();
  LSExtra_TextSetEncoded(t, buffer, LudoView_UIEncoding());
  return t;
}

// The description lines are built with C++ strings: every host call below runs guarded, so a
// raise comes back as a library exception and never jumps over one of them.
void PutLine(LSCab desc, const char* key, const std::string& line) {
  const char* bytes = line.c_str();
  TALMGuardedHostCall([&] {
    LSText t = LSExtra_TextNew();
    LSExtra_TextSetEncoded(t, bytes, LudoView_UIEncoding());
    LSExtra_CabPutText(desc, key, t);
  });
}

// The first byte is zeroed so that a message that writes nothing comes back as an empty string.
// The string itself is built after the guarded call has ended.
std::string Message(uint16_t id) {
  char buffer[256];
  buffer[0] = 0;
  TALMGuardedHostCall([&] { mdGetString(id, buffer, 254); });
  return buffer;
}

// The bytes are copied into the local buffer inside the guard, cut to 255 plus the ending zero. A
// missing text gives an empty string, which BuildDescLines takes to mean that no folder is set.
std::string TextBytes(LSCab cab, AccTextKey key) {
  char buffer[256];
  buffer[0] = 0;
  TALMGuardedHostCall([&] {
    LSText t = AccGet(cab, key);
    const char* b = t ? LSExtra_TextEncodedBytes(t, LudoView_UIEncoding()) : nullptr;
    std::snprintf(buffer, sizeof(buffer), "%s", b ? b : "");
  });
  return buffer;
}

// Without defaults the cabinet is left as it came, so callers cannot count on every key being
// present and still pass their own default when reading.
void Complete(LSCab cab) {
  if (!defaultAccessibilityCheckParams) return;
  LSExtra_CabMerge(cab, defaultAccessibilityCheckParams, LSCabMergeFillMissingToo);
  LSExtra_CabMerge(cab, defaultAccessibilityCheckParams, LSCabMergeFillMissing);
}

bool Bool(LSCab p, AccBoolKey key, LSBool dflt) {
  return TALMGuardedHostCall([&] { return AccGet(p, key, dflt); }) != 0;
}

// The description line of each check, in line order.
struct CheckLine {
  int line;
  uint16_t label;
  AccBoolKey key;
};
// The entry's desc becomes the label message, and its line becomes the key the text is stored
// under.
#define ACC_CHECK_LINE(Name, option, key, item, line, desc, note) {line, desc, AccParams::k##Name},
const CheckLine kCheckLines[] = {ACC_CHECK_LIST(ACC_CHECK_LINE)};
#undef ACC_CHECK_LINE

void BuildDescLines(LSCab p, LSCab d) {
  bool annots = Bool(p, AccParams::kAttachAnnots, 0);
  bool log = Bool(p, AccParams::kOutputOurLog, 1);
  PutLine(d, "1",
          Message(annots && log ? kMsgOutBoth
                  : annots      ? kMsgOutComments
                  : log         ? kMsgOutLog
                                : kMsgOutNone));
  if (log) {
    std::string folder = TextBytes(p, AccParams::kChosenPathText);
    PutLine(d, "2", Message(kMsgOutFolder) + (folder.empty() ? Message(kMsgAsk) : folder));
  }
  // 0 means all pages and 1 the current page; another value describes a range. With 2, from "3"
  // and to "7", the line is the kMsgFrom text, 3, the kMsgTo text, 7.
  int32_t pages = TALMGuardedHostCall([&] { return AccGet(p, AccParams::kPages, 0); });
  std::string line3 = pages == 0   ? Message(kMsgAllPages)
                      : pages == 1 ? Message(kMsgCurPage)
                                   : Message(kMsgFrom) + TextBytes(p, AccParams::kFromPage) +
                                         Message(kMsgTo) + TextBytes(p, AccParams::kToPage);
  // The range line joins four pieces of up to 255 bytes each, so the result is cut to 254 bytes.
  if (line3.size() > 254) line3.resize(254);
  PutLine(d, "3", line3);
  auto flag = [&](uint16_t label, AccBoolKey key) {
    return Message(label) + Message(Bool(p, key, 1) ? kMsgTrue : kMsgFalse);
  };
  // The checks' lines follow "3" in line order, then the hints' line.
  auto putCheck = [&](int line) {
    // The search goes by line number, not by table position, so the order of ACC_CHECK_LIST does
    // not matter. If two entries share a number, the first one is used.
    for (const CheckLine& c : kCheckLines)
      if (c.line == line) {
        PutLine(d, std::to_string(line).c_str(), flag(c.label, c.key));
        return true;
      }
    return false;
  };
  int line = 4;
  // Stops at the first number without a check, so the checks' lines must run from 4 without a gap.
  // If they filled 4 to 6, 7 would not be found and the hints' line would take key "7".
  while (putCheck(line))
    ++line;
  PutLine(d, std::to_string(line).c_str(), flag(kMsgHints, AccParams::kHints));
}

// The lines of the command's parameters into d; a failure is raised once the lines' strings
// are gone.
void BuildDesc(LVCommand cmd, LSCab d) {
  LSCab p = LSExtra_CabNew();
  uint32_t code = TALMCodeOfCall([&] {
    TALMGuardedHostCall([&] { LudoView_CommandGetParams(cmd, p); });
    BuildDescLines(p, d);
  });
  // The cabinet is destroyed on both paths, before a failure is raised again, because the raise
  // does not come back here.
  LSExtra_CabDestroy(p);
  if (code) Core_Raise(code);
}

} // namespace

bool AccCheckReportNameTaken(const char* path) {
  return ReportNames().count(path) != 0;
}
void AccCheckTakeReportName(const char* path) {
  ReportNames().insert(path);
}
void AccCheckForgetReportNames() {
  ReportNames().clear();
}

LSBool AccessibilityCheckInit(uint16_t) {
  defaultAccessibilityCheckParams = LSExtra_CabNewFromDefaults(defaultAccessibilityCheckParamsDesc);
  return 1;
}

void AccessibilityCheckTerm(uint16_t) {
  if (defaultAccessibilityCheckParams) LSExtra_CabDestroy(defaultAccessibilityCheckParams);
  defaultAccessibilityCheckParams = nullptr;
}

void AccessibilityCheckRegisterCommands(uint16_t) {
  // A command already registered under this name is kept, so a repeated call does not register a
  // second one.
  if (LudoView_CommandFindGlobal(AccessibilityCheck_K)) return;
  LVCommand cmd = LudoView_CommandNew(AccessibilityCheck_K);
  LudoView_CommandRegisterGlobal(cmd);
}

void AccessibilityCheckCreated(LVCommand cmd) {
  LudoView_CommandSetParams(cmd, LSExtra_CabNew());
}

void AccessibilityCheckDestroy(LVCommand) {}

int32_t AccessibilityCheckSetParams(LVCommand cmd, LSCab params) {
  // The caller keeps its own cabinet; the completed duplicate is handed to the command.
  LSCab copy = LSExtra_CabDup(params);
  Complete(copy);
  LudoView_CommandPutCab(cmd, kAccParamsCab, copy);
  LudoView_CommandPutCab(cmd, kAccParamsDescCab, nullptr);
  return 0;
}

void AccessibilityCheckGetParams(LVCommand cmd, LSCab out) {
  LSCab p = LudoView_CommandGetCab(cmd, kAccParamsCab, 1);
  // Emptied first so that keys the caller left in the cabinet do not mix with the answer. The
  // command's own values go in next, and defaults then fill only what is still missing.
  LSExtra_CabMakeEmpty(out);
  LSExtra_CabMerge(out, p, LSCabMergeCopyAll);
  if (defaultAccessibilityCheckParams)
    LSExtra_CabMerge(out, defaultAccessibilityCheckParams, LSCabMergeFillMissing);
}

void AccessibilityCheckGetProps(LVCommand cmd, LSCab props) {
  // An empty cabinet asks for every property. This has to be read before the first put, because
  // each property added makes the count non-zero.
  bool all = LSExtra_CabNumKeys(props) == 0;
  auto wanted = [&](const char* key) { return all || LSExtra_CabKnown(props, key); };
  if (wanted("GenericTitle"))
    LSExtra_CabPutText(props, "GenericTitle", MessageText(kMsgGenericTitle));
  if (wanted("Title")) {
    LudoView_CommandGetCab(cmd, kAccParamsCab, 1);
    LSExtra_CabPutText(props, "Title", MessageText(kMsgGenericTitle));
  }
  if (wanted("GroupTitle")) LSExtra_CabPutText(props, "GroupTitle", MessageText(kMsgGroupTitle));
  for (const char* key : {"CanBatch", "CanShowDialog", "CanDescribeParams"})
    if (wanted(key)) LSExtra_CabPutBool(props, key, 1);
  if (!wanted("ParamsDesc")) return;
  LSCab cached = LudoView_CommandGetCab(cmd, kAccParamsDescCab, 0);
  if (!cached) {
    // The cabinet belongs to this procedure until LudoView_CommandPutCab hands it to the command.
    // If building raises, the handler destroys it and raises the same code again, so no half-built
    // description is cached.
    LSCab volatile made = LSExtra_CabNew();
    MI_DURING
    BuildDesc(cmd, made);
    LudoView_CommandPutCab(cmd, kAccParamsDescCab, made);
    MI_HANDLER
    LSErrorCode code = MI_ERRORCODE;
    LSExtra_CabDestroy(made);
    Core_Raise(code);
    MI_END_HANDLER
    cached = made;
  }
  // The command keeps the cached cabinet, so props gets a duplicate of its own.
  LSExtra_CabPutCab(props, "ParamsDesc", LSExtra_CabDup(cached));
}

int32_t AccessibilityCheckShowDialog(LVCommand cmd) {
  LSCab p = LudoView_CommandGetCab(cmd, kAccParamsCab, 1);
  LSCab copy = LSExtra_CabDup(p);
  // A command without a document is taken as a batch run, and the dialog is told so.
  uint16_t isBatch = LudoView_CommandLVDoc(cmd) ? 0 : 1;
  AccPut(copy, AccParams::kIsBatch, isBatch);
  Complete(copy);
  // The dialog edits the copy, so cancelling discards it and leaves the command's parameters and
  // cached description untouched.
  if (!AccCheckShowOptionsDialog(copy, isBatch)) {
    LSExtra_CabDestroy(copy);
    return LVCmdStatusCancelled;
  }
  LudoView_CommandPutCab(cmd, kAccParamsCab, copy);
  LudoView_CommandPutCab(cmd, kAccParamsDescCab, nullptr);
  return 0;
}

int32_t AccessibilityCheckCancel(LVCommand cmd) {
  return StdAccessibilityCheckReset(cmd, defaultAccessibilityCheckParams, LVCmdStatusCancelled);
}

int32_t AccessibilityCheckReset(LVCommand cmd) {
  return StdAccessibilityCheckReset(cmd, defaultAccessibilityCheckParams, 0);
}

// Ends a run for both cancel and reset; the status passed in is answered unchanged. Either cabinet
// may be absent: without a state there is no monitor, cursor or partial report to deal with.
int32_t StdAccessibilityCheckReset(LVCommand cmd, LSCab defaults, int32_t status) {
  LSCab p = LudoView_CommandGetCab(cmd, kAccParamsCab, 0);
  LSCab s = LudoView_CommandGetCab(cmd, kAccStateCab, 0);
  if (s) {
    LVCursor cursor = AccGet(s, AccState::kCursor);
    LSProgressMonitor pm = AccGet(s, AccState::kProgMon);
    if (pm && pm->end) pm->end(cmd);
    if (cursor) LudoView_CursorSet(cursor);
    // The results record and the panel's toggle are the run's: an ended run gives them back.
    AccCheckEndRunState(cmd, s);
  }
  // A report still being written has no summary and no end: it goes with the run.
  bool partial = s && AccGet(s, AccState::kLogFileWriteStream);
  if (p && defaults) LSExtra_CabMerge(p, defaults, LSCabMergeFillMissing);
  // This drops the state that holds the report's stream, so it comes before the file is deleted,
  // and s must not be used after it.
  LudoView_CommandPutCab(cmd, kAccStateCab, nullptr);
  if (partial && p) {
    LSFileSys fs = nullptr;
    LSPathName path = nullptr;
    if (AccGet(p, AccParams::kLogFilePath, &fs, &path) && path) {
      LudoSupport_FileDelete(fs, path);
      LudoSupport_PathRelease(fs, path);
      // With the file deleted, the stored path is removed too, so the parameters do not point to a
      // report that is gone.
      AccRemove(p, AccParams::kLogFilePath);
    }
  }
  return status;
}

// Settles the output folder before a sequence starts. A folder already in the parameters is kept
// without asking; otherwise it comes from Feat when that is running, or from a folder dialog.
// Closing the dialog without a folder answers LVCmdStatusFailed.
int32_t AccessibilityCheckPreflightSequence(LVCommand cmd) {
  AccCheckForgetReportNames();
  LSCab p = LudoView_CommandGetCab(cmd, kAccParamsCab, 0);
  if (p) {
    LSFileSys fs = nullptr;
    LSPathName chosen = nullptr;
    if (AccGet(p, AccParams::kChosenPath, &fs, &chosen) && chosen) {
      // AccGet hands out a path the caller must release; only its presence matters here.
      LudoSupport_PathRelease(fs, chosen);
      return 0;
    }
  } else {
    p = LudoView_CommandGetCab(cmd, kAccParamsCab, 1);
  }
  LSCab s = LudoView_CommandGetCab(cmd, kAccStateCab, 1);
  if (IsFeatRunning()) {
    LSPathName folder = Feat_OutputFolder();
    LSFileSys fs = LudoSupport_DefaultFileSys();
    // Each cabinet gets its own copy of the folder path, and the path Feat answered is released
    // afterwards.
    AccPut(p, AccParams::kChosenPath, fs, LudoSupport_PathCopy(fs, folder));
    AccPut(s, AccState::kChosenPath, fs, LudoSupport_PathCopy(fs, folder));
    LudoSupport_PathRelease(fs, folder);
    return 0;
  }
  LVFolderDialogRec rec;
  // Zeroing the record leaves the fields not set below null.
  std::memset(&rec, 0, sizeof(rec));
  rec.size = sizeof(rec);
  rec.kind = 1;
  char title[256];
  mdGetString(kMsgFolderTitle, title, 254);
  rec.title = LSExtra_TextFromEncoded(title, LudoView_UIEncoding());
  LSFileSys fs = nullptr;
  LSPathName path = nullptr;
  LSBool chose = LudoView_FolderDialog(&rec, &fs, &path);
  LSExtra_TextDestroy(rec.title);
  if (!chose || !path) return LVCmdStatusFailed;
  // The state gets a copy and the parameters get the dialog's path itself, so nothing is left to
  // release here.
  AccPut(s, AccState::kChosenPath, fs, LudoSupport_PathCopy(fs, path));
  AccPut(p, AccParams::kChosenPath, fs, path);
  return 0;
}

// Removes the folder from both cabinets, so the next sequence settles it afresh.
int32_t AccessibilityCheckPostflightSequence(LVCommand cmd) {
  AccCheckForgetReportNames();
  LSCab p = LudoView_CommandGetCab(cmd, kAccParamsCab, 0);
  if (p) AccRemove(p, AccParams::kChosenPath);
  LSCab s = LudoView_CommandGetCab(cmd, kAccStateCab, 1);
  AccRemove(s, AccState::kChosenPath);
  return 0;
}

void AccessibilityCheckCommandsInit() {
  // The record is a constant with static storage, so the pointer given to the host stays valid
  // while the library is loaded.
  LudoView_CommandRegisterHandler(AccessibilityCheck_K, &AccessibilityCheckHandler);
}

void FreeSeekableWriteStream(void* stream) {
  // The host calls this from its own frame; a library exception must not pass back to it.
  try {
    static_cast<SeekableWriteStream*>(stream)->KillMe();
  } catch (...) {
  }
}

void FreeWordFinder(void* finder) {
  PDModel_WordFinderDestroy(static_cast<PDWordFinder>(finder));
}
