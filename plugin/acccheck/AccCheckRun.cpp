#include "AccCheckRun.h"

#include "AccCheckCmd.h"
#include "AccCheckData.h"
#include "AccCheckDocTests.h"
#include "AccCheckSeams.h"
#include "AccComments.h"
#include "AccStructChecks.h"
#include "MoreInfoCabStream.h"

#include "plugin/shell/PIMain.h"
#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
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
const int32_t kWaitCursor = 0x458;
const uint32_t kPathBytes = 4096;

#define kResultsType "AccCheckResults*"

// Runs library code inside the run's frame: a library exception becomes the host code it
// stands for and is raised once the C++ scope is left.
template <class F> void CallLibrary(F&& f) {
  uint32_t code = 0;
  try {
    f();
  } catch (const TALMExceptionBase& e) {
    code = NonDestructiveTALMExceptionToLudoError(e, gpOpNewAllocator);
  } catch (const std::bad_alloc&) {
    code = LSErrNoMemory;
  } catch (...) {
    code = LSErrGeneral;
  }
  if (code) Core_Raise(code);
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

bool Choice(LSCab p, const char* key, LSBool dflt) {
  return LSExtra_CabGetBool(p, key, dflt) != 0;
}

struct Choices {
  bool altText, lang, charEnc, structure, fieldNames, validStruct, tabOrder, annots, hints;
};

Choices ReadChoices(LSCab p) {
  return {Choice(p, "AltText", 1),     Choice(p, "LangSpec", 1),     Choice(p, "CharEnc", 1),
          Choice(p, "CheckStruct", 1), Choice(p, "FieldNames", 1),   Choice(p, "ValidStruct", 1),
          Choice(p, "TabOrder", 1),    Choice(p, "AttachAnnots", 0), Choice(p, "Hints", 1)};
}

AccCheckResults* ResultsOf(LSCab s) {
  return static_cast<AccCheckResults*>(LSExtra_CabGetPointer(s, "CheckResults", kResultsType));
}
SeekableWriteStream* StreamOf(LSCab s) {
  return static_cast<SeekableWriteStream*>(
      LSExtra_CabGetPointer(s, "LogFileWriteStream", "SeekableWriteStream*"));
}
LSProgressMonitor MonitorOf(LSCab s) {
  return static_cast<LSProgressMonitor>(LSExtra_CabGetPointer(s, "ProgMon", "LSProgressMonitor"));
}

// The page of a label in "Params" (user-interface bytes), -1 when no page has it; 0 when the
// key holds no text.
int32_t PageOfLabel(PDDoc d, LSCab p, const char* key) {
  LSText t = LSExtra_CabGetText(p, key);
  if (!t) return 0;
  const char* bytes = LSExtra_TextEncodedBytes(t, LudoView_UIEncoding());
  if (!bytes) return -1;
  return PDModel_PageOfLabel(d, bytes, static_cast<int32_t>(std::strlen(bytes)));
}

// The set-up of the first call; false for a bad page range (nothing made yet).
bool FirstCall(LVCommand cmd, LVDoc v, PDDoc d, LSCab p, LSCab s, const Choices& c,
               char* failedFolder, uint32_t failedSize) {
  int32_t count = PDModel_DocGetNumPages(d);
  int32_t first = 0, last = count - 1;
  int8_t pages = static_cast<int8_t>(LSExtra_CabGetInt(p, "Pages", 0));
  if (pages == 1) {
    // The page the window shows; without a window, the first.
    LVPageView view = v ? LudoView_DocGetPageView(v) : nullptr;
    first = last = view ? LudoView_PageViewGetPageNum(view) : 0;
  } else if (pages != 0) {
    first = PageOfLabel(d, p, "FromPage");
    last = PageOfLabel(d, p, "ToPage");
    if (first < 0 || last < 0 || last < first) return false;
    if (last >= count) last = count - 1;
  }
  LSExtra_CabPutInt(s, "FromPage", first);
  LSExtra_CabPutInt(s, "ToPage", last);
  CallLibrary([] { AccCheckEnsureAllocator(); });

  AccCheckResults* results = nullptr;
  CallLibrary([&] {
    results = new AccCheckResults();
    results->pCheckedAnnots = AccCheckNewAnnotList();
  });
  LSExtra_CabPutPointer(s, "CheckResults", kResultsType, results, nullptr);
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
  KelObj root;
  results->bHasValidStructure = PDSRead_GetStructTreeRoot(d, &root) ? 1 : 0;
  // A document without a structure tree cannot be read reliably: that is a problem of its own.
  if (!results->bHasValidStructure) results->bHasProblems = 1;
  CallLibrary([&] { results->bHasFonts = PDDocHasFonts(d) ? 1 : 0; });
  if (!results->bHasFonts) results->bHasProblems = 1;
  LSExtra_CabPutBool(s, "HasValidStructure", results->bHasValidStructure);

  bool checkLang = c.lang;
  if (checkLang) {
    KelObj catalog = Kel_Catalog(PDModel_DocGetKelDoc(d));
    if (Kel_GetType(catalog) == KelDict && Kel_DictKnown(catalog, Lang_K) &&
        Kel_GetType(Kel_DictGet(catalog, Lang_K)) == KelString)
      checkLang = false;
  }
  LSExtra_CabPutBool(s, "CheckLang", checkLang);

  // A word finder belongs to the document it was made for: a run never takes one over.
  if (LSExtra_CabKnown(s, "WordFinder")) LSExtra_CabRemove(s, "WordFinder");
  if (c.charEnc)
    if (PDWordFinder finder = PDModel_DocCreateWordFinder(d, 0, 2, nullptr))
      LSExtra_CabPutPointer(s, "WordFinder", "PDWordFinder", finder, &FreeWordFinder);
  LSExtra_CabPutInt(s, "CurPage", first);

  if (Choice(p, "OutputOurLog", 0)) {
    LSErrorCode err = GetLogFile(p, s, d, failedFolder, failedSize);
    if (err) Core_Raise(err);
  }
  LSProgressMonitor pm = LudoView_CommandProgressMonitor(cmd);
  if (pm) {
    LSExtra_CabPutPointer(s, "ProgMon", "LSProgressMonitor", pm, nullptr);
    if (pm->setDuration) pm->setDuration(last - first + 1, cmd);
    if (pm->begin) pm->begin(cmd);
    if (pm->setCurrValue) pm->setCurrValue(0, cmd);
  }
  if (v) {
    LVCursor current = LudoView_CursorCurrent();
    LVCursor wait = LudoView_CursorByID(kWaitCursor);
    if (current) LSExtra_CabPutPointer(s, "Cursor", "LVCursor", current, nullptr);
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
  if (LSExtra_CabGetPath(params, "ChosenPath", &fs, &chosen) && chosen) {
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
    LSExtra_CabPutPath(params, "LogFilePath", docFs, LudoSupport_PathCopy(docFs, logPath));
    SeekableWriteStream* stream = nullptr;
    LSErrorCode opened = 0;
    CallLibrary([&] { opened = CreateLogOutputStream(docFs, logPath, &stream); });
    if (stream) {
      LSExtra_CabPutPointer(state, "LogFileWriteStream", "SeekableWriteStream*", stream,
                            &FreeSeekableWriteStream);
    } else {
      // The run fails and says which folder; the choice to write reports stays for later runs.
      if (LSExtra_CabKnown(state, "LogFileWriteStream"))
        LSExtra_CabRemove(state, "LogFileWriteStream");
      LSExtra_CabRemove(params, "LogFilePath");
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
    LSExtra_CabRemove(s, "CheckResults");
    if (results->pDocURL) LSExtra_TextDestroy(results->pDocURL);
    AccCheckDeleteAnnotList(results->pCheckedAnnots);
    delete results;
  }
  if (LSExtra_CabKnown(s, "TagAnnotsWas")) {
    LSBool was = LSExtra_CabGetInt(s, "TagAnnotsWas", 0) ? 1 : 0;
    LSExtra_CabRemove(s, "TagAnnotsWas");
    EnablePrimwellTagAnnots(LudoView_CommandLVDoc(cmd), was);
  }
}

namespace {

// What a run keeps in "State" between its calls; none of it outlives the run.
const char* const kRunKeys[] = {"FromPage",           "ToPage",     "HasValidStructure",
                                "CheckLang",          "WordFinder", "CurPage",
                                "LogFileWriteStream", "ProgMon",    "Cursor"};

void ClearRunKeys(LSCab s) {
  for (const char* key : kRunKeys)
    if (LSExtra_CabKnown(s, key)) LSExtra_CabRemove(s, key);
}

// The structure pass of a run's close; answers the run's error, or its own when the run had
// none. The pass asks the command's cancel procedure as it goes: *cancelled tells that it was
// cancelled, and then nothing of it is kept.
LSErrorCode RunStructurePass(LVCommand cmd, PDDoc d, LSCab s, const Choices& c,
                             LSErrorCode runError, bool* cancelled) {
  *cancelled = false;
  if (!(ResultsOf(s) && LSExtra_CabGetBool(s, "HasValidStructure", 0) &&
        (c.altText || c.validStruct)))
    return runError;
  volatile LSErrorCode err = runError;
  AccStructCheckData* volatile sdata = nullptr;
  MI_DURING
  AccCheckResults* results = ResultsOf(s);
  SeekableWriteStream* stream = StreamOf(s);
  int32_t firstPage = LSExtra_CabGetInt(s, "FromPage", -1);
  int32_t last = LSExtra_CabGetInt(s, "ToPage", -1);
  CallLibrary(
      [&] { sdata = new AccStructCheckData(d, firstPage, last, c.altText, c.validStruct); });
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
  if (LSExtra_CabGetPath(p, "LogFilePath", &fs, &path) && path) {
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

} // namespace

int32_t AccessibilityCheckWork(LVCommand cmd) {
  LSCab s = LudoView_CommandGetCab(cmd, kAccStateCab, 1);
  LSCab p = LudoView_CommandGetCab(cmd, kAccParamsCab, 0);
  LVDoc v = LudoView_CommandLVDoc(cmd);
  PDDoc d = LudoView_CommandPDDoc(cmd);
  if (!p) return LVCmdStatusFailed;
  if (!d) {
    if (!v) return LVCmdStatusFailed;
    d = LudoView_DocGetPDDoc(v);
  }
  const Choices c = ReadChoices(p);
  bool first = LudoView_CommandWorkCalls(cmd) == 0;
  if (first) {
    // Whatever an earlier run of this command left is not this run's.
    AccCheckEndRunState(cmd, s);
    ClearRunKeys(s);
  }
  if (c.annots) {
    LSBool was = EnablePrimwellTagAnnots(v, 0);
    if (first) LSExtra_CabPutInt(s, "TagAnnotsWas", was);
  }

  volatile LSErrorCode err = 0;
  volatile bool ok = true;
  AccCheckData* volatile data = nullptr;
  PDPage volatile page = nullptr;
  // The page whose content is held: the elements the checks list stay valid until the page's
  // report section and comments are made.
  PDPage volatile contentHeld = nullptr;
  char failedFolder[kPathBytes];
  failedFolder[0] = 0;
  MI_DURING
  if (first && !FirstCall(cmd, v, d, p, s, c, failedFolder, sizeof(failedFolder))) {
    Core_PopFrame();
    if (c.annots) AccCheckEndRunState(cmd, s);
    return LVCmdStatusFailed;
  }
  int32_t cur = LSExtra_CabGetInt(s, "CurPage", -1);
  bool hvs = LSExtra_CabGetBool(s, "HasValidStructure", 0) != 0;
  bool checkLang = LSExtra_CabGetBool(s, "CheckLang", 1) != 0;
  AccCheckResults* results = ResultsOf(s);
  SeekableWriteStream* stream = StreamOf(s);
  LSProgressMonitor pm = MonitorOf(s);
  PDWordFinder finder =
      static_cast<PDWordFinder>(LSExtra_CabGetPointer(s, "WordFinder", "PDWordFinder"));
  int32_t firstPage = LSExtra_CabGetInt(s, "FromPage", -1);
  int32_t last = LSExtra_CabGetInt(s, "ToPage", -1);
  if (cur < 0 || !results) Core_Raise(LSErrGeneral);
  // A document without pages has nothing to check page by page: the run goes to its close.
  if (cur <= last) {
    page = PDModel_DocAcquirePage(d, cur);
    PagePDEContent_AcquirePageContent(page, gExtensionID);
    contentHeld = page;
    // Without a word finder the encoding check cannot run; the other checks still do.
    CallLibrary([&] {
      data = new AccCheckData(page, hvs, c.altText, checkLang && c.lang, hvs && c.structure,
                              c.charEnc && finder, c.fieldNames, hvs && c.tabOrder, finder);
      data->pRunAnnots = results->pCheckedAnnots;
    });
    bool pageOk = false;
    CallLibrary([&] { pageOk = AccessibilityCheckOnePage(data); });
    ok = pageOk;
    if (pageOk) {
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
    }
    delete data;
    data = nullptr;
    contentHeld = nullptr;
    PagePDEContent_ReleasePageContent(page, gExtensionID);
    PDModel_PageRelease(page);
    page = nullptr;
    ++cur;
    LSExtra_CabPutInt(s, "CurPage", cur);
    if (pm && pm->setCurrValue) pm->setCurrValue(cur - firstPage, cmd);
    if (ok && cur <= last) MI_RETURN(LVCmdStatusAgain);
  }
  if (cur > last && results->iPageSections != 0 && stream)
    CallLibrary([&] { StreamClosePageReport(stream, results); });
  RaiseIfReportFailed(StreamOf(s));
  MI_HANDLER
  err = ReportFailed(StreamOf(s)) ? LSErrFileWrite : MI_ERRORCODE;
  MI_END_HANDLER

  // The close: also after a failed page, and after an error.
  delete data;
  data = nullptr;
  if (contentHeld)
    TALMHostCallNoThrow([&] { PagePDEContent_ReleasePageContent(contentHeld, gExtensionID); });
  if (page) TALMHostCallNoThrow([&] { PDModel_PageRelease(page); });
  page = nullptr;
  // The structure pass runs at every close of a run that was set up, also after a failed page
  // or an error; an error of its own is reported unless the run already had one.
  bool cancelled = false;
  err = RunStructurePass(cmd, d, s, c, err, &cancelled);
  // A check cancelled in its structure pass ends as one cancelled between pages does: the
  // report, which has no end, goes with the run.
  if (cancelled && !err) return AccessibilityCheckCancel(cmd);
  AccCheckResults* results = ResultsOf(s);
  SeekableWriteStream* stream = StreamOf(s);
  if (LSProgressMonitor pm = MonitorOf(s)) {
    if (pm->end) pm->end(cmd);
    LSExtra_CabRemove(s, "ProgMon");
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
    if (LVCursor cursor = static_cast<LVCursor>(LSExtra_CabGetPointer(s, "Cursor", "LVCursor")))
      LudoView_CursorSet(cursor);
    if (LSExtra_CabKnown(s, "Cursor")) LSExtra_CabRemove(s, "Cursor");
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
    LSExtra_CabRemove(s, "LogFileWriteStream");
  }
  AccCheckEndRunState(cmd, s);
  ClearRunKeys(s);
  if (err) Core_Raise(err);
  // The panel shows the report of an interactive run only: a batch shows nothing.
  if (reportWritten && !batch && !IsFeatRunning()) ShowReportInPanel(p, v);
  return ok ? LVCmdStatusDone : LVCmdStatusFailed;
}
