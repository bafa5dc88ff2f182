#include "AccCheckRun.h"

#include "AccCheckCmd.h"
#include "AccCheckData.h"
#include "AccCheckDocTests.h"
#include "AccCheckKeys.h"
#include "AccLogViewerPanel.h"
#include "AccPageChecks.h"
#include "AccReportWriter.h"
#include "AccStructChecks.h"
#include "AccComments.h"
#include "MoreInfoCabStream.h"

#include "plugin/shell/PIMain.h"
#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/talm/talmcaught.h"
#include "plugin/talm/talmexception.h"
#include "plugin/talm/talmludoerrors.h"
#include "plugin/talm/talmmemstoragepolicy.h"
#include "plugin/talm/talmstorage.h"
#include "plugin/util/miZStrings.h"
#include "hostapi/errors.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <new>

namespace {

const uint16_t kMsgCouldNotCheck = IDS_ACCCHECK_COULDNTCHECK;
const uint16_t kMsgFolder = IDS_ACCCHECK_FOLDER;
const int32_t kWaitCursor = LV_CURSOR_WAIT;
const uint32_t kPathBytes = 4096;

// Runs library code inside the run's frame: a library exception becomes the host code it
// stands for and is raised once the C++ scope is left.
template <class F> void CallLibrary(F&& f) {
  if (uint32_t code = TALMCodeOfCall(f)) Core_Raise(code);
}

// Whether a write into the report failed: the disk did not take it (the host's message says
// why). The run then stops and fails with the write error, which later writes into the failed
// stream would otherwise hide behind the stream's own error.
bool ReportFailed(SeekableWriteStream* stream) {
  auto* storage = dynamic_cast<StorageSeekableWriteStream*>(stream);
  return storage && storage->IsFailed();
}

void RaiseIfReportFailed(SeekableWriteStream* stream) {
  if (ReportFailed(stream)) Core_Raise(LSErrFileWrite);
}

// Whether an error met while a page is read or checked is the page's own: its content cannot be
// read (past the host's limits, a stream that cannot be decoded, content qpdf cannot read).
bool IsPageDamage(LSErrorCode code) {
  return code == LSErrContentLimit || code == LSErrContentDecode || code == LSErrPDFBadFile ||
         code == LSErrPDFBadObject;
}

// Runs a step of a page's check: answers the code when it found the page damaged
// (IsPageDamage), which then is not checked while the run goes on, else 0. Every other error is
// raised on.
template <class F> LSErrorCode PageStep(F&& f) {
  volatile LSErrorCode code = 0;
  MI_DURING
  f();
  MI_HANDLER
  code = MI_ERRORCODE;
  MI_END_HANDLER
  if (code && !IsPageDamage(code)) Core_Raise(code);
  return code;
}

// The run's choices, read from "Params" at every call: one switch per check (AccCheckList.h),
// and whether comments and repair hints are made.
struct Choices {
#define ACC_CHOICE(Name, option, key, item, line, desc, note) bool Name;
  ACC_CHECK_LIST(ACC_CHOICE)
#undef ACC_CHOICE
  bool annots, hints;
};

Choices ReadChoices(LSCab p) {
  Choices c;
#define ACC_READ(Name, option, key, item, line, desc, note)                                        \
  c.Name = AccGet(p, AccParams::k##Name, 1) != 0;
  ACC_CHECK_LIST(ACC_READ)
#undef ACC_READ
  c.annots = AccGet(p, AccParams::kAttachAnnots, 0) != 0;
  c.hints = AccGet(p, AccParams::kHints, 1) != 0;
  return c;
}

AccCheckResults* ResultsOf(LSCab s) {
  return AccGet(s, AccState::kCheckResults);
}
SeekableWriteStream* StreamOf(LSCab s) {
  return AccGet(s, AccState::kLogFileWriteStream);
}
LSProgressMonitor MonitorOf(LSCab s) {
  return AccGet(s, AccState::kProgMon);
}

// The page of a label in "Params" (user-interface bytes), -1 when no page has it; 0 when the
// key holds no text.
int32_t PageOfLabel(PDDoc d, LSCab p, AccTextKey key) {
  LSText t = AccGet(p, key);
  if (!t) return 0;
  const char* bytes = LSExtra_TextEncodedBytes(t, LudoView_UIEncoding());
  if (!bytes) return -1;
  return PDModel_PageOfLabel(d, bytes, static_cast<int32_t>(std::strlen(bytes)));
}

// What one work call knows of its run.
struct RunCall {
  LVCommand cmd;
  LSCab s, p;
  LVDoc v;
  PDDoc d;
  Choices c;
  bool first;
};

// The set-up of the first call; false for a bad page range (nothing made yet).
bool OpenRun(const RunCall& r, char* failedFolder, uint32_t failedSize) {
  const LVCommand cmd = r.cmd;
  const LVDoc v = r.v;
  const PDDoc d = r.d;
  const LSCab p = r.p, s = r.s;
  const Choices& c = r.c;
  int32_t count = PDModel_DocGetNumPages(d);
  int32_t first = 0, last = count - 1;
  int8_t pages = static_cast<int8_t>(AccGet(p, AccParams::kPages, 0));
  if (pages == 1) {
    // The page the window shows; without a window, the first.
    LVPageView view = v ? LudoView_DocGetPageView(v) : nullptr;
    first = last = view ? LudoView_PageViewGetPageNum(view) : 0;
  } else if (pages != 0) {
    first = PageOfLabel(d, p, AccParams::kFromPage);
    last = PageOfLabel(d, p, AccParams::kToPage);
    if (first < 0 || last < 0 || last < first) return false;
    if (last >= count) last = count - 1;
  }
  AccPut(s, AccState::kFromPage, first);
  AccPut(s, AccState::kToPage, last);
  CallLibrary([] { AccCheckEnsureAllocator(); });

  AccCheckResults* results = nullptr;
  CallLibrary([&] {
    results = new AccCheckResults();
    results->pCheckedAnnots = AccCheckNewAnnotList();
  });
  AccPut(s, AccState::kCheckResults, results, nullptr);
  results->pDocURL = LSExtra_TextNew();
  if (char* url = GetURL(d)) {
    LSExtra_TextSetEncoded(results->pDocURL, url, PDModel_HostEncoding());
    LudoSupport_Free(url);
  }
  results->iSecurity = PDDocGetAccSecurity(d);
  results->bCannotAnnotate =
      c.annots && ((results->iSecurity & kAccSecurityNoComments) || !CanAnnotate());
  if (results->iSecurity & kAccSecurityRefused) results->bHasProblems = 1;
  results->bHints = c.hints && !HasXFAFormFields(d);
  // A document without a structure tree cannot be read reliably: that is a problem of its own,
  // and so is a tree that loops.
  AccCheckStructTree(results, d);
  CallLibrary([&] { results->bHasFonts = PDDocHasFonts(d) ? 1 : 0; });
  if (!results->bHasFonts) results->bHasProblems = 1;
  AccPut(s, AccState::kHasValidStructure, results->bHasValidStructure);

  bool checkLang = c.LangSpec;
  if (checkLang) {
    KelObj catalog = Kel_Catalog(PDModel_DocGetKelDoc(d));
    if (Kel_GetType(catalog) == KelDict && Kel_DictKnown(catalog, Lang_K) &&
        Kel_GetType(Kel_DictGet(catalog, Lang_K)) == KelString)
      checkLang = false;
  }
  AccPut(s, AccState::kCheckLang, checkLang);

  // A word finder belongs to the document it was made for: a run never takes one over.
  AccRemove(s, AccState::kWordFinder);
  if (c.CharEnc)
    if (PDWordFinder finder = PDModel_DocCreateWordFinder(d, 0, 2, nullptr))
      AccPut(s, AccState::kWordFinder, finder, &FreeWordFinder);
  AccPut(s, AccState::kCurPage, first);

  if (AccGet(p, AccParams::kOutputOurLog, 0)) {
    LSErrorCode err = GetLogFile(p, s, d, failedFolder, failedSize);
    if (err) Core_Raise(err);
  }
  LSProgressMonitor pm = LudoView_CommandProgressMonitor(cmd);
  if (pm) {
    AccPut(s, AccState::kProgMon, pm, nullptr);
    if (pm->setDuration) pm->setDuration(last - first + 1, cmd);
    if (pm->begin) pm->begin(cmd);
    if (pm->setCurrValue) pm->setCurrValue(0, cmd);
  }
  if (v) {
    LVCursor current = LudoView_CursorCurrent();
    LVCursor wait = LudoView_CursorByID(kWaitCursor);
    if (current) AccPut(s, AccState::kCursor, current, nullptr);
    LudoView_CursorSet(wait);
    LudoView_DocClearSelection(v, 1);
  }
  return true;
}

// The summary handed to the report procedure: a text for an interactive run, a "MoreText"
// cabinet of lines for a batch run. Also writes the report's summary.
void WriteSummary(LVCommand cmd, PDDoc d, AccCheckResults* results, SeekableWriteStream* stream,
                  LSText summary, LSCab volatile* details) {
  if (LudoView_CommandUIPolicy(cmd) != LVCmdUIFull) {
    if (stream) CallLibrary([&] { StreamWriteSummary(stream, results, d, 1); });
    LSCab lines = LSExtra_CabNew();
    LSCab holder = LSExtra_CabNew();
    LSExtra_CabPutCab(holder, "MoreText", lines);
    *details = holder;
    CallLibrary([&] {
      MoreInfoCabSeekableWriteStream* more =
          MoreInfoCabSeekableWriteStream::Construct(lines, 10, '\n', 0, gpOpNewAllocator, nullptr);
      if (!more) throw TALMMemoryException();
      try {
        StreamWriteSummary(more, results, d, 0);
      } catch (...) {
        more->KillMe();
        throw;
      }
      more->CloseWrite();
      more->KillMe();
    });
    return;
  }
  char* buffer = nullptr;
  CallLibrary([&] {
    TALMRefcountPointer<TALMMemStorageStorage> memory = TALMMemStorageStorage::Construct(
        gpOpNewAllocator, nullptr,
        TALMMemStorageAllocatorQuestionAnswerer::Construct(gpOpNewAllocator, nullptr));
    StorageSeekableWriteStream* out = memory->GetWriteStream();
    try {
      StreamWriteSummary(out, results, d, 0);
      if (stream) StreamWriteSummary(stream, results, d, 1);
    } catch (...) {
      out->KillMe();
      throw;
    }
    out->CloseWrite();
    out->KillMe();
    uint32_t n = memory->GetStorageLength();
    buffer = static_cast<char*>(std::malloc(uint64_t(n) + 1));
    if (!buffer) throw TALMMemoryException();
    memory->Read(reinterpret_cast<unsigned char*>(buffer), n, 0);
    buffer[n] = 0;
  });
  // The text holds the summary's characters only: the zero byte ends it and is not part of it.
  volatile bool failed = false;
  MI_DURING
  LSExtra_TextSetUnicode(summary, buffer, LSUnicodeUTF8);
  MI_HANDLER
  failed = true;
  MI_END_HANDLER
  std::free(buffer);
  if (failed) Core_Raise(LSErrNoMemory);
}

} // namespace

void StripExtension(char* name) {
  char* dot = std::strrchr(name, '.');
  if (dot && dot != name) *dot = 0;
}

char* GetURL(PDDoc doc) {
  LSFile file = PDModel_DocGetFile(doc);
  return file ? LudoSupport_FileURL(file) : nullptr;
}

namespace {

// The path's text in buffer (cut to size), empty when the host gives none.
void PathText(LSFileSys fs, LSPathName path, char* buffer, uint32_t size) {
  buffer[0] = 0;
  if (char* t = LudoSupport_PathToDIString(fs, path, nullptr)) {
    std::snprintf(buffer, size, "%s", t);
    LudoSupport_Free(t);
  }
}

} // namespace

LSErrorCode GetLogFile(LSCab params, LSCab state, PDDoc doc, char* failedFolder, uint32_t size) {
  if (failedFolder && size) failedFolder[0] = 0;
  LSFileSys volatile docFs = nullptr;
  LSPathName volatile docPath = nullptr;
  LSFileSys volatile folderFs = nullptr;
  LSPathName volatile folder = nullptr;
  LSPathName volatile logPath = nullptr;
  LSText volatile name = nullptr;
  volatile LSErrorCode err = 0;
  MI_DURING
  LSFile f = PDModel_DocGetFile(doc);
  if (f) {
    docPath = LudoSupport_FileGetPath(f);
    if (docPath) docFs = LudoSupport_FileGetFileSys(f);
  }
  LSFileSys fs = nullptr;
  LSPathName chosen = nullptr;
  if (AccGet(params, AccParams::kChosenPath, &fs, &chosen) && chosen) {
    folderFs = fs;
    folder = chosen;
  } else if (LudoView_DefaultFolder(0, 4, 1, &fs, &chosen) == 0 && chosen) {
    folderFs = fs;
    folder = chosen;
  }
  if (f && docPath && folder) {
    char base[kPathBytes];
    name = LSExtra_TextNew();
    LudoSupport_PathLastName(docFs, docPath, name);
    const char* bytes = LSExtra_TextEncodedBytes(name, LSEncodingUTF8);
    std::snprintf(base, sizeof(base), "%s", bytes ? bytes : "");
    StripExtension(base);
    char docText[kPathBytes];
    PathText(docFs, docPath, docText, sizeof(docText));
    // A report never takes the place of the document, nor of another document's report of
    // the same sequence: such a name gets a number.
    for (int n = 1; !logPath; ++n) {
      char file[kPathBytes + 16];
      if (n == 1)
        std::snprintf(file, sizeof(file), "%s.html", base);
      else
        std::snprintf(file, sizeof(file), "%s-%d.html", base, n);
      LSExtra_TextSetEncoded(name, file, LSEncodingUTF8);
      LSPathName candidate =
          LudoSupport_PathFromData(docFs, FolderPathNameWithLSText_K, folder, name);
      char text[kPathBytes];
      PathText(docFs, candidate, text, sizeof(text));
      if ((std::strcmp(text, docText) == 0 || AccCheckReportNameTaken(text)) && n < 1000) {
        LudoSupport_PathRelease(docFs, candidate);
        continue;
      }
      logPath = candidate;
      AccCheckTakeReportName(text);
    }
    AccPut(params, AccParams::kLogFilePath, docFs, LudoSupport_PathCopy(docFs, logPath));
    SeekableWriteStream* stream = nullptr;
    LSErrorCode opened = 0;
    CallLibrary([&] { opened = CreateLogOutputStream(docFs, logPath, &stream); });
    if (stream) {
      AccPut(state, AccState::kLogFileWriteStream, stream, &FreeSeekableWriteStream);
    } else {
      // The run fails and says which folder; the choice to write reports stays for later runs.
      AccRemove(state, AccState::kLogFileWriteStream);
      AccRemove(params, AccParams::kLogFilePath);
      if (failedFolder && size) PathText(folderFs, folder, failedFolder, size);
      err = opened ? opened : LSErrGeneral;
    }
  }
  MI_HANDLER
  err = MI_ERRORCODE;
  MI_END_HANDLER
  TALMHostCallNoThrow([&] {
    if (name) LSExtra_TextDestroy(name);
    if (logPath) LudoSupport_PathRelease(docFs, logPath);
    if (docPath) LudoSupport_PathRelease(docFs, docPath);
    if (folder) LudoSupport_PathRelease(folderFs, folder);
  });
  return err;
}

void AccCheckEndRunState(LVCommand cmd, LSCab s) {
  if (AccCheckResults* results = ResultsOf(s)) {
    AccRemove(s, AccState::kCheckResults);
    if (results->pDocURL) LSExtra_TextDestroy(results->pDocURL);
    AccCheckDeleteAnnotList(results->pCheckedAnnots);
    delete results;
  }
  if (AccKnown(s, AccState::kTagAnnotsWas)) {
    LSBool was = AccGet(s, AccState::kTagAnnotsWas, 0) ? 1 : 0;
    AccRemove(s, AccState::kTagAnnotsWas);
    EnablePrimwellTagAnnots(LudoView_CommandLVDoc(cmd), was);
  }
}

namespace {

// What a run keeps in "State" between its calls; none of it outlives the run.
void ClearRunKeys(LSCab s) {
  AccRemove(s, AccState::kFromPage);
  AccRemove(s, AccState::kToPage);
  AccRemove(s, AccState::kHasValidStructure);
  AccRemove(s, AccState::kCheckLang);
  AccRemove(s, AccState::kWordFinder);
  AccRemove(s, AccState::kCurPage);
  AccRemove(s, AccState::kLogFileWriteStream);
  AccRemove(s, AccState::kProgMon);
  AccRemove(s, AccState::kCursor);
}

// The call's choices and documents; false when the call has no parameters or no document.
bool BeginCall(LVCommand cmd, RunCall* r) {
  r->cmd = cmd;
  r->s = LudoView_CommandGetCab(cmd, kAccStateCab, 1);
  r->p = LudoView_CommandGetCab(cmd, kAccParamsCab, 0);
  r->v = LudoView_CommandLVDoc(cmd);
  r->d = LudoView_CommandPDDoc(cmd);
  if (!r->p) return false;
  if (!r->d) {
    if (!r->v) return false;
    r->d = LudoView_DocGetPDDoc(r->v);
  }
  LudoView_SetWorkInterval(0.1);
  r->c = ReadChoices(r->p);
  r->first = LudoView_CommandWorkCalls(cmd) == 0;
  if (r->first) {
    // Whatever an earlier run of this command left is not this run's.
    AccCheckEndRunState(cmd, r->s);
    ClearRunKeys(r->s);
  }
  if (r->c.annots) {
    LSBool was = EnablePrimwellTagAnnots(r->v, 0);
    if (r->first) AccPut(r->s, AccState::kTagAnnotsWas, was);
  }
  return true;
}

// Checks the page "CurPage" names, when one is left: its findings go into the report, the
// comments and the totals. A page that could not be checked (its content cannot be read, or its
// checks could not run) gets a section saying so, and the run goes on with the next page.
// *more: a page remains; *ok: every page so far could be checked. After the last page, closes
// the page sections of the report. Answers the host code of an error, 0 for none; what the page
// held is given back in every case.
LSErrorCode CheckNextPage(const RunCall& r, bool* more, bool* ok) {
  *more = false;
  *ok = true;
  const LSCab s = r.s;
  const Choices& c = r.c;
  volatile LSErrorCode err = 0;
  volatile bool pageOk = true, again = false;
  AccCheckData* volatile data = nullptr;
  PDPage volatile page = nullptr;
  // The page whose content is held: the elements the checks list stay valid until the page's
  // report section and comments are made.
  PDPage volatile contentHeld = nullptr;
  MI_DURING
  int32_t cur = AccGet(s, AccState::kCurPage, -1);
  bool hvs = AccGet(s, AccState::kHasValidStructure, 0) != 0;
  bool checkLang = AccGet(s, AccState::kCheckLang, 1) != 0;
  AccCheckResults* results = ResultsOf(s);
  SeekableWriteStream* stream = StreamOf(s);
  LSProgressMonitor pm = MonitorOf(s);
  PDWordFinder finder = AccGet(s, AccState::kWordFinder);
  int32_t firstPage = AccGet(s, AccState::kFromPage, -1);
  int32_t last = AccGet(s, AccState::kToPage, -1);
  if (cur < 0 || !results) Core_Raise(LSErrGeneral);
  // A document without pages has nothing to check page by page: the run goes to its close.
  if (cur <= last) {
    page = PDModel_DocAcquirePage(r.d, cur);
    LSErrorCode damage = PageStep([&] { PagePDEContent_AcquirePageContent(page, gExtensionID); });
    if (!damage) contentHeld = page;
    // Each page kind is on with its check, when the document has the tree it needs. Language
    // is checked page by page only when the document names none of its own; without a word
    // finder the encoding check cannot run (the other checks still do).
    AccPageSwitches on;
    on.bHasValidStructure = hvs;
#define ACC_SWITCH(Kind, Choice, Switch, Flag, Total, Tree, ...)                                   \
  on.bCheck##Switch = c.Choice && (!(Tree) || hvs);
    ACC_PAGE_KIND_LIST(ACC_SWITCH)
#undef ACC_SWITCH
    on.bCheckLang = on.bCheckLang && checkLang;
    on.bCheckCharEnc = on.bCheckCharEnc && finder;
    bool checked = false;
    if (!damage) {
      CallLibrary([&] {
        data = new AccCheckData(page, on, finder);
        data->pRunAnnots = results->pCheckedAnnots;
      });
      damage = PageStep([&] { CallLibrary([&] { checked = AccessibilityCheckOnePage(data); }); });
      checked = checked && !damage;
    }
    if (checked) {
      bool e = false;
      CallLibrary([&] { e = HasAccPageContentErrors(data) != 0; });
      if (e) {
        results->bHasProblems = 1;
        if (stream) {
          CallLibrary([&] { StreamWriteContentCheckResults(stream, results, data, 0); });
          RaiseIfReportFailed(stream);
        }
        if (c.annots) CallLibrary([&] { AttachErrorAnnots(results, data); });
        AccCheckAddPageTotals(*results, *data);
      } else if (c.annots) {
        CallLibrary([&] { AccRemovePageComments(results, page); });
      }
      AccCheckFoldPageFlags(*results, *data);
    } else {
      // The run fails at its close, after the pages that are left. The page's line tells the
      // host's reason when the page's content could not be read.
      ++results->iFailedPages;
      char reason[256] = {};
      if (damage) LudoSupport_ErrorMessage(damage, reason, sizeof reason);
      if (stream) {
        CallLibrary(
            [&] { StreamWriteFailedPage(stream, results, page, kMsgCouldNotCheck, reason); });
        RaiseIfReportFailed(stream);
      }
    }
    delete data;
    data = nullptr;
    if (contentHeld) {
      contentHeld = nullptr;
      PagePDEContent_ReleasePageContent(page, gExtensionID);
    }
    PDModel_PageRelease(page);
    page = nullptr;
    ++cur;
    AccPut(s, AccState::kCurPage, cur);
    if (pm && pm->setCurrValue) pm->setCurrValue(cur - firstPage, r.cmd);
    again = cur <= last;
  }
  pageOk = results->iFailedPages == 0;
  if (!again && cur > last && results->iPageSections != 0 && stream)
    CallLibrary([&] { StreamClosePageReport(stream, results); });
  RaiseIfReportFailed(stream);
  MI_HANDLER
  err = ReportFailed(StreamOf(s)) ? LSErrFileWrite : MI_ERRORCODE;
  MI_END_HANDLER
  delete data;
  if (contentHeld)
    TALMHostCallNoThrow([&] { PagePDEContent_ReleasePageContent(contentHeld, gExtensionID); });
  if (page) TALMHostCallNoThrow([&] { PDModel_PageRelease(page); });
  *more = again;
  *ok = pageOk;
  return err;
}

// The structure pass of a run's close; answers the run's error, or its own when the run had
// none. The pass asks the command's cancel procedure as it goes: *cancelled tells that it was
// cancelled, and then nothing of it is kept.
LSErrorCode RunStructurePass(LVCommand cmd, PDDoc d, LSCab s, const Choices& c,
                             LSErrorCode runError, bool* cancelled) {
  *cancelled = false;
  if (!(ResultsOf(s) && AccGet(s, AccState::kHasValidStructure, 0) && (c.AltText || c.ValidStruct)))
    return runError;
  volatile LSErrorCode err = runError;
  AccStructCheckData* volatile sdata = nullptr;
  MI_DURING
  AccCheckResults* results = ResultsOf(s);
  SeekableWriteStream* stream = StreamOf(s);
  int32_t firstPage = AccGet(s, AccState::kFromPage, -1);
  int32_t last = AccGet(s, AccState::kToPage, -1);
  CallLibrary(
      [&] { sdata = new AccStructCheckData(d, firstPage, last, c.AltText, c.ValidStruct); });
  AccStructSetCancel(LudoView_CommandCancelProc(cmd), cmd);
  CallLibrary([&] { AccessibilityCheckValidStructure(sdata); });
  *cancelled = AccStructCancelled() != 0;
  AccStructSetCancel(nullptr, nullptr);
  if (!*cancelled) {
    bool e = false;
    CallLibrary([&] { e = HasAccStructErrors(sdata) != 0; });
    if (e) {
      results->bHasProblems = 1;
      if (stream && !err) {
        CallLibrary([&] { StreamWriteStructCheckResults(stream, results, sdata, 0); });
        RaiseIfReportFailed(stream);
      }
      if (c.annots) CallLibrary([&] { AttachStructErrorAnnots(results, sdata); });
    } else if (c.annots) {
      CallLibrary([&] { AccRemoveStructComments(results, d); });
    }
    AccCheckSetStructTotals(*results, *sdata);
  }
  MI_HANDLER
  AccStructSetCancel(nullptr, nullptr);
  if (!err) err = ReportFailed(StreamOf(s)) ? LSErrFileWrite : MI_ERRORCODE;
  MI_END_HANDLER
  delete sdata;
  return err;
}

// The summary of a run that failed: the error's message, and the folder it could not write to.
void SetFailureSummary(LSErrorCode err, const char* failedFolder, LSText summary) {
  char message[256];
  LudoSupport_ErrorMessage(err, message, 254);
  char line[520 + kPathBytes];
  if (failedFolder[0]) {
    char folderLabel[256];
    mdGetString(kMsgFolder, folderLabel, 254);
    std::snprintf(line, sizeof(line), "%s (%s%s)", message, folderLabel, failedFolder);
  } else {
    std::snprintf(line, sizeof(line), "%s", message);
  }
  LSExtra_TextSetEncoded(summary, line, LudoView_UIEncoding());
}

// Shows the report the run wrote (the parameters' "LogFilePath") in the report panel.
void ShowReportInPanel(LSCab p, LVDoc v) {
  LSFileSys fs = nullptr;
  LSPathName path = nullptr;
  if (AccGet(p, AccParams::kLogFilePath, &fs, &path) && path) {
    char* address = LudoSupport_PathToURLString(fs, path);
    LudoSupport_PathRelease(fs, path);
    if (address) {
      bool noMemory = false;
      try {
        AccLogViewerPanelShow(miBasicString(address), v);
      } catch (const std::bad_alloc&) {
        noMemory = true;
      }
      LudoSupport_Free(address);
      if (noMemory) Core_Raise(LSErrNoMemorySure);
    }
  }
}

// The close of a run (after its last page, or an error err): the structure pass, the summary to
// the report and the report procedure, the cursor, the report closed and shown; "State" keeps
// nothing of the run. Raises err again at the end; else answers the run's status: failed when
// a page could not be checked (!ok), whose summary then says that the file was not checked.
int32_t CloseRun(const RunCall& r, LSErrorCode runError, bool ok, const char* failedFolder) {
  const LVCommand cmd = r.cmd;
  const LSCab s = r.s;
  const LVDoc v = r.v;
  const PDDoc d = r.d;
  // The structure pass runs at every close of a run that was set up, also after a failed page
  // or an error; an error of its own is reported unless the run already had one.
  bool cancelled = false;
  volatile LSErrorCode err = RunStructurePass(cmd, d, s, r.c, runError, &cancelled);
  // A check cancelled in its structure pass ends as one cancelled between pages does: the
  // report, which has no end, goes with the run.
  if (cancelled && !err) return AccessibilityCheckCancel(cmd);
  AccCheckResults* results = ResultsOf(s);
  SeekableWriteStream* stream = StreamOf(s);
  if (LSProgressMonitor pm = MonitorOf(s)) {
    if (pm->end) pm->end(cmd);
    AccRemove(s, AccState::kProgMon);
  }
  LSText summary = LSExtra_TextNew();
  LSCab volatile details = nullptr;
  bool reportWritten = false;
  bool batch = LudoView_CommandUIPolicy(cmd) != LVCmdUIFull;
  if (!err && ok && results) {
    // A failure while the summary is made ends the run as any other error does: cleaned up,
    // reported, raised again.
    MI_DURING
    WriteSummary(cmd, d, results, stream, summary, &details);
    RaiseIfReportFailed(stream);
    MI_HANDLER
    err = ReportFailed(stream) ? LSErrFileWrite : MI_ERRORCODE;
    MI_END_HANDLER
    if (err && details) {
      LSExtra_CabDestroy(details);
      details = nullptr;
    }
  }
  if (err) {
    SetFailureSummary(err, failedFolder, summary);
    if (stream)
      TALMHostCallNoThrow(
          [&] { CallLibrary([&] { StreamWriteFailedRun(stream, results, d, summary); }); });
  } else if (!ok) {
    miGetLSText(kMsgCouldNotCheck, summary);
    if (stream) CallLibrary([&] { StreamWriteFailedRun(stream, results, d, summary); });
  }
  if (v) LudoView_CursorSet(LudoView_CursorByID(LV_CURSOR_DEFAULT));
  if (LVCmdReportProc report = LudoView_CommandReportProc(cmd))
    report(LVReportInformation, 0, summary, nullptr, details, cmd);
  else {
    LSExtra_TextDestroy(summary);
    if (details) LSExtra_CabDestroy(details);
  }
  if (v) {
    if (LVCursor cursor = AccGet(s, AccState::kCursor)) LudoView_CursorSet(cursor);
    AccRemove(s, AccState::kCursor);
  }
  if (stream) {
    // A report that could not be closed is not written; the run still ends in order, and
    // fails with the error when it had none.
    volatile LSErrorCode closed = 0;
    MI_DURING
    CallLibrary([&] { stream->CloseWrite(); });
    MI_HANDLER
    closed = ReportFailed(stream) ? LSErrFileWrite : MI_ERRORCODE;
    MI_END_HANDLER
    reportWritten = closed == 0;
    if (closed && !err) err = closed;
    AccRemove(s, AccState::kLogFileWriteStream);
  }
  AccCheckEndRunState(cmd, s);
  ClearRunKeys(s);
  if (err) Core_Raise(err);
  // The panel shows the report of an interactive run only: a batch shows nothing.
  if (reportWritten && !batch && !IsFeatRunning()) ShowReportInPanel(r.p, v);
  return ok ? LVCmdStatusDone : LVCmdStatusFailed;
}

} // namespace

int32_t AccessibilityCheckWork(LVCommand cmd) {
  RunCall r;
  if (!BeginCall(cmd, &r)) return LVCmdStatusFailed;
  char failedFolder[kPathBytes];
  failedFolder[0] = 0;
  volatile LSErrorCode err = 0;
  volatile bool opened = true;
  if (r.first) {
    MI_DURING
    opened = OpenRun(r, failedFolder, sizeof(failedFolder));
    MI_HANDLER
    err = MI_ERRORCODE;
    MI_END_HANDLER
  }
  if (!opened) {
    // A bad page range: nothing was made, and the run ends before it began.
    if (r.c.annots) AccCheckEndRunState(cmd, r.s);
    return LVCmdStatusFailed;
  }
  bool more = false, ok = true;
  if (!err) err = CheckNextPage(r, &more, &ok);
  if (!err && more) return LVCmdStatusAgain;
  return CloseRun(r, err, ok, failedFolder);
}
