#include "AccCheckCmd.h"

#include "AccCheckData.h"
#include "AccCheckDocTests.h"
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

LSCab defaultAccessibilityCheckParams = nullptr;

#define ROW(key, type, value)                                                                      \
  { key, static_cast<uint16_t>(type), 0, value, 0 }
const LSCabDefault defaultAccessibilityCheckParamsDesc[] = {
    ROW("AttachAnnots", LSCabBool, 0), ROW("OutputOurLog", LSCabBool, 1),
    ROW("ChosenPath", LSCabNull, 0),   ROW("LogFilePath", LSCabNull, 0),
    ROW("AltText", LSCabBool, 1),      ROW("LangSpec", LSCabBool, 1),
    ROW("CharEnc", LSCabBool, 1),      ROW("CheckStruct", LSCabBool, 1),
    ROW("FieldNames", LSCabBool, 1),   ROW("ValidStruct", LSCabBool, 1),
    ROW("TabOrder", LSCabBool, 1),     ROW("Pages", LSCabInt, 0),
    ROW("FromPage", LSCabNull, 0),     ROW("ToPage", LSCabNull, 0),
    ROW("IsBatch", LSCabBool, 0),      ROW("WordFinder", LSCabNull, 0),
    ROW("Hints", LSCabBool, 1),        {nullptr, 0, 0, 0, 0},
};
#undef ROW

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

std::string Message(uint16_t id) {
  char buffer[256];
  buffer[0] = 0;
  TALMGuardedHostCall([&] { mdGetString(id, buffer, 254); });
  return buffer;
}

std::string TextBytes(LSCab cab, const char* key) {
  char buffer[256];
  buffer[0] = 0;
  TALMGuardedHostCall([&] {
    LSText t = LSExtra_CabGetText(cab, key);
    const char* b = t ? LSExtra_TextEncodedBytes(t, LudoView_UIEncoding()) : nullptr;
    std::snprintf(buffer, sizeof(buffer), "%s", b ? b : "");
  });
  return buffer;
}

void Complete(LSCab cab) {
  if (!defaultAccessibilityCheckParams) return;
  LSExtra_CabMerge(cab, defaultAccessibilityCheckParams, LSCabMergeFillMissingToo);
  LSExtra_CabMerge(cab, defaultAccessibilityCheckParams, LSCabMergeFillMissing);
}

bool Bool(LSCab p, const char* key, LSBool dflt) {
  return TALMGuardedHostCall([&] { return LSExtra_CabGetBool(p, key, dflt); }) != 0;
}

void BuildDescLines(LSCab p, LSCab d) {
  bool annots = Bool(p, "AttachAnnots", 0);
  bool log = Bool(p, "OutputOurLog", 1);
  PutLine(d, "1",
          Message(annots && log ? kMsgOutBoth
                  : annots      ? kMsgOutComments
                  : log         ? kMsgOutLog
                                : kMsgOutNone));
  if (log) {
    std::string folder = TextBytes(p, "ChosenPathText");
    PutLine(d, "2", Message(kMsgOutFolder) + (folder.empty() ? Message(kMsgAsk) : folder));
  }
  int32_t pages = TALMGuardedHostCall([&] { return LSExtra_CabGetInt(p, "Pages", 0); });
  std::string line3 = pages == 0   ? Message(kMsgAllPages)
                      : pages == 1 ? Message(kMsgCurPage)
                                   : Message(kMsgFrom) + TextBytes(p, "FromPage") +
                                         Message(kMsgTo) + TextBytes(p, "ToPage");
  if (line3.size() > 254) line3.resize(254);
  PutLine(d, "3", line3);
  const struct {
    const char* key;
    uint16_t id;
    const char* param;
  } checks[] = {{"4", IDS_ACCCHECK_DESC_ALTTEXT, "AltText"},
                {"5", IDS_ACCCHECK_DESC_LANG, "LangSpec"},
                {"6", IDS_ACCCHECK_DESC_STRUCT, "CheckStruct"},
                {"7", IDS_ACCCHECK_DESC_CHARENC, "CharEnc"},
                {"8", IDS_ACCCHECK_DESC_FIELDNAME, "FieldNames"},
                {"9", IDS_ACCCHECK_DESC_VALIDSTRUCT, "ValidStruct"},
                {"10", IDS_ACCCHECK_DESC_TABORDER, "TabOrder"},
                {"11", kMsgHints, "Hints"}};
  for (const auto& c : checks)
    PutLine(d, c.key, Message(c.id) + Message(Bool(p, c.param, 1) ? kMsgTrue : kMsgFalse));
}

// The lines of the command's parameters into d; a failure is raised once the lines' strings
// are gone.
void BuildDesc(LVCommand cmd, LSCab d) {
  LSCab p = LSExtra_CabNew();
  uint32_t code = TALMCodeOfCall([&] {
    TALMGuardedHostCall([&] { LudoView_CommandGetParams(cmd, p); });
    BuildDescLines(p, d);
  });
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
  if (LudoView_CommandFindGlobal(AccessibilityCheck_K)) return;
  LVCommand cmd = LudoView_CommandNew(AccessibilityCheck_K);
  LudoView_CommandRegisterGlobal(cmd);
}

void AccessibilityCheckCreated(LVCommand cmd) {
  LudoView_CommandSetParams(cmd, LSExtra_CabNew());
}

void AccessibilityCheckDestroy(LVCommand) {}

int32_t AccessibilityCheckSetParams(LVCommand cmd, LSCab params) {
  LSCab copy = LSExtra_CabDup(params);
  Complete(copy);
  LudoView_CommandPutCab(cmd, kAccParamsCab, copy);
  LudoView_CommandPutCab(cmd, kAccParamsDescCab, nullptr);
  return 0;
}

void AccessibilityCheckGetParams(LVCommand cmd, LSCab out) {
  LSCab p = LudoView_CommandGetCab(cmd, kAccParamsCab, 1);
  LSExtra_CabMakeEmpty(out);
  LSExtra_CabMerge(out, p, LSCabMergeCopyAll);
  if (defaultAccessibilityCheckParams)
    LSExtra_CabMerge(out, defaultAccessibilityCheckParams, LSCabMergeFillMissing);
}

void AccessibilityCheckGetProps(LVCommand cmd, LSCab props) {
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
  LSExtra_CabPutCab(props, "ParamsDesc", LSExtra_CabDup(cached));
}

int32_t AccessibilityCheckShowDialog(LVCommand cmd) {
  LSCab p = LudoView_CommandGetCab(cmd, kAccParamsCab, 1);
  LSCab copy = LSExtra_CabDup(p);
  uint16_t isBatch = LudoView_CommandLVDoc(cmd) ? 0 : 1;
  LSExtra_CabPutBool(copy, "IsBatch", isBatch);
  Complete(copy);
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

int32_t StdAccessibilityCheckReset(LVCommand cmd, LSCab defaults, int32_t status) {
  LSCab p = LudoView_CommandGetCab(cmd, kAccParamsCab, 0);
  LSCab s = LudoView_CommandGetCab(cmd, kAccStateCab, 0);
  if (s) {
    LVCursor cursor = static_cast<LVCursor>(LSExtra_CabGetPointer(s, "Cursor", "LVCursor"));
    LSProgressMonitor pm =
        static_cast<LSProgressMonitor>(LSExtra_CabGetPointer(s, "ProgMon", "LSProgressMonitor"));
    if (pm && pm->end) pm->end(cmd);
    if (cursor) LudoView_CursorSet(cursor);
    // The results record and the panel's toggle are the run's: an ended run gives them back.
    AccCheckEndRunState(cmd, s);
  }
  // A report still being written has no summary and no end: it goes with the run.
  bool partial = s && LSExtra_CabGetPointer(s, "LogFileWriteStream", "SeekableWriteStream*");
  if (p && defaults) LSExtra_CabMerge(p, defaults, LSCabMergeFillMissing);
  LudoView_CommandPutCab(cmd, kAccStateCab, nullptr);
  if (partial && p) {
    LSFileSys fs = nullptr;
    LSPathName path = nullptr;
    if (LSExtra_CabGetPath(p, "LogFilePath", &fs, &path) && path) {
      LudoSupport_FileDelete(fs, path);
      LudoSupport_PathRelease(fs, path);
      LSExtra_CabRemove(p, "LogFilePath");
    }
  }
  return status;
}

int32_t AccessibilityCheckPreflightSequence(LVCommand cmd) {
  AccCheckForgetReportNames();
  LSCab p = LudoView_CommandGetCab(cmd, kAccParamsCab, 0);
  if (p) {
    LSFileSys fs = nullptr;
    LSPathName chosen = nullptr;
    if (LSExtra_CabGetPath(p, "ChosenPath", &fs, &chosen) && chosen) {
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
    LSExtra_CabPutPath(p, "ChosenPath", fs, LudoSupport_PathCopy(fs, folder));
    LSExtra_CabPutPath(s, "ChosenPath", fs, LudoSupport_PathCopy(fs, folder));
    LudoSupport_PathRelease(fs, folder);
    return 0;
  }
  LVFolderDialogRec rec;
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
  LSExtra_CabPutPath(s, "ChosenPath", fs, LudoSupport_PathCopy(fs, path));
  LSExtra_CabPutPath(p, "ChosenPath", fs, path);
  return 0;
}

int32_t AccessibilityCheckPostflightSequence(LVCommand cmd) {
  AccCheckForgetReportNames();
  LSCab p = LudoView_CommandGetCab(cmd, kAccParamsCab, 0);
  if (p && LSExtra_CabKnown(p, "ChosenPath")) LSExtra_CabRemove(p, "ChosenPath");
  LSCab s = LudoView_CommandGetCab(cmd, kAccStateCab, 1);
  if (LSExtra_CabKnown(s, "ChosenPath")) LSExtra_CabRemove(s, "ChosenPath");
  return 0;
}

void AccessibilityCheckCommandsInit() {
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
