#include "plugin/acccheck/AccReportWriter.h"

#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/talm/genallocator.h"
#include "plugin/talm/talmcaught.h"
#include "plugin/talm/talmexception.h"
#include "plugin/talm/talmludoerrors.h"
#include "plugin/talm/talmlsfilestorage.h"
#include "plugin/util/miStrings.h"
#include "plugin/util/miZStrings.h"
#include "hostapi/errors.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using accreport::Builder;
using accreport::Finding;
using accreport::KindBlock;

bool noFeature() {
  return false;
}
bool noDocFact(PDDoc) {
  return false;
}
int32_t pageNumberLabel(PDDoc, int32_t pageIndex, char* buffer, uint32_t size) {
  int n = std::snprintf(buffer, size, "%ld", long(pageIndex) + 1);
  return n < 0 ? 0 : int32_t(std::strlen(buffer));
}
int32_t noStructBBox(KelObj, LSFixedRect* box) {
  *box = LSFixedRect{0, 0, 0, 0};
  return -1;
}

AccReportHooks defaultHooks() {
  return AccReportHooks{&noFeature,       &noDocFact,    &noDocFact,
                        &pageNumberLabel, &noStructBBox, &AccReportMessage};
}

AccReportHooks& hooks() {
  static AccReportHooks h = defaultHooks();
  return h;
}

// The UTF-8 bytes of a host text; empty for a null text.
std::string utf8Of(LSText text) {
  if (!text) return std::string();
  char* bytes = TALMGuardedHostCall(
      [&] { return static_cast<char*>(LSExtra_TextUnicodeCopy(text, LSUnicodeUTF8)); });
  if (!bytes) return std::string();
  std::string s(bytes);
  TALMHostCallNoThrow([&] { LudoSupport_Free(bytes); });
  return s;
}

// A host text made by `make`, read as UTF-8 and destroyed.
template <class F> std::string utf8OfNew(F make) {
  LSText text = TALMGuardedHostCall(make);
  std::string s;
  try {
    s = utf8Of(text);
  } catch (...) {
    TALMHostCallNoThrow([&] { LSExtra_TextDestroy(text); });
    throw;
  }
  TALMHostCallNoThrow([&] { LSExtra_TextDestroy(text); });
  return s;
}

Builder builderFor(const AccCheckResults* r, bool hints) {
  return Builder(hooks().texts, utf8Of(r->pDocURL), hooks().featRunning(), hints);
}

// The name of the document's file (UTF-8); empty when it has none.
std::string fileNameOf(PDDoc doc) {
  struct Found {
    LSFileSys fs;
    LSPathName path;
  };
  Found f = TALMGuardedHostCall([&] {
    Found x{nullptr, nullptr};
    LSFile file = PDModel_DocGetFile(doc);
    if (file) {
      x.path = LudoSupport_FileGetPath(file);
      x.fs = LudoSupport_FileGetFileSys(file);
    }
    return x;
  });
  if (!f.path) return std::string();
  std::string name;
  try {
    name = utf8OfNew([&] {
      LSText t = LSExtra_TextNew();
      LudoSupport_PathLastName(f.fs, f.path, t);
      return t;
    });
  } catch (...) {
    TALMHostCallNoThrow([&] { LudoSupport_PathRelease(f.fs, f.path); });
    throw;
  }
  TALMHostCallNoThrow([&] { LudoSupport_PathRelease(f.fs, f.path); });
  return name;
}

// The header, or the host code of its failure. Write results are not looked at.
uint32_t writeHeader(PDDoc doc, SeekableWriteStream* stream, bool details, bool repair,
                     LSText url) {
  try {
    const std::string name = fileNameOf(doc);
    const bool dirty = hooks().docDirty(doc), xfa = hooks().hasXFA(doc);
    Builder b(hooks().texts, utf8Of(url), hooks().featRunning(), false);
    StreamWriteBytes(stream, b.header(name, details, repair, dirty, xfa));
    return 0;
  } catch (...) {
    return LSErrGeneral;
  }
}

LSFixedRect elementBox(PDEElement e) {
  return TALMGuardedHostCall([&] {
    LSFixedRect r{0, 0, 0, 0};
    PDFEditRead_ElementGetBBox(e, &r);
    return r;
  });
}

PDAnnot annotOf(KelObj obj) {
  PDAnnot a;
  std::memcpy(&a, &obj, sizeof a);
  return a;
}

// A bad annotation of the page (no rectangle, or no dictionary at all) is listed all the same,
// without a box (the all-zero rectangle) and as a comment of no known kind: the report goes on
// with the rest. A lack of memory still ends the report.
LSFixedRect annotBox(KelObj obj) {
  try {
    return TALMGuardedHostCall([&] {
      LSFixedRect r{0, 0, 0, 0};
      PDModel_AnnotGetRect(annotOf(obj), &r);
      return r;
    });
  } catch (const TALMLudoException&) {
    return LSFixedRect{0, 0, 0, 0};
  }
}

StrIDS annotMessage(KelObj obj) {
  try {
    return TALMGuardedHostCall([&] {
      LSAtom subtype = PDModel_AnnotGetSubtype(annotOf(obj));
      if (subtype == Core_Atom("Link")) return StrIDS(IDS_ACCCHECK_LOG_LINK);
      if (subtype == Core_Atom("Widget")) return StrIDS(IDS_ACCCHECK_LOG_WIDGET);
      return StrIDS(IDS_ACCCHECK_LOG_ANNOT);
    });
  } catch (const TALMLudoException&) {
    return StrIDS(IDS_ACCCHECK_LOG_ANNOT);
  }
}

uint32_t countOf(const DynamicArray<PDEElement>* a) {
  return a ? a->GetCount() : 0;
}
uint32_t countOf(const DynamicArray<KelObj>* a) {
  return a ? a->GetCount() : 0;
}
uint32_t countOf(const DynamicArray<LSFixedQuad>* a) {
  return a ? a->GetCount() : 0;
}

void addElements(std::vector<Finding>& out, const DynamicArray<PDEElement>* list, StrIDS message,
                 int32_t page) {
  for (uint32_t i = 0; i < countOf(list); ++i)
    out.push_back({message, page, elementBox((*list)[i])});
}

// The line of a structure element whose page cannot be found: it names no page.
StrIDS withoutPage(StrIDS message) {
  const StrIDS pairs[][2] = {{IDS_ACCCHECK_LOG_ALTTEXT, IDS_ACCCHECK_LOG_ALTTEXT_NOPAGE},
                             {IDS_ACCCHECK_LOG_FIGALT, IDS_ACCCHECK_LOG_FIGALT_NOPAGE},
                             {IDS_ACCCHECK_LOG_NESTEDALT, IDS_ACCCHECK_LOG_NESTEDALT_NOPAGE},
                             {IDS_ACCCHECK_LOG_TR, IDS_ACCCHECK_LOG_TR_NOPAGE},
                             {IDS_ACCCHECK_LOG_THTD, IDS_ACCCHECK_LOG_THTD_NOPAGE},
                             {IDS_ACCCHECK_LOG_LI, IDS_ACCCHECK_LOG_LI_NOPAGE},
                             {IDS_ACCCHECK_LOG_LBLLBODY, IDS_ACCCHECK_LOG_LBLLBODY_NOPAGE},
                             {IDS_ACCCHECK_LOG_ANNOTHIDDEN, IDS_ACCCHECK_LOG_ANNOTHIDDEN_NOPAGE}};
  for (const auto& pair : pairs)
    if (pair[0] == message) return pair[1];
  return message;
}

void addStructElements(std::vector<Finding>& out, const DynamicArray<KelObj>* list,
                       StrIDS message) {
  for (uint32_t i = 0; i < countOf(list); ++i) {
    LSFixedRect r{0, 0, 0, 0};
    int32_t page = hooks().structBBox((*list)[i], &r);
    out.push_back({page < 0 ? withoutPage(message) : message, page, r});
  }
}

// The listed kinds of a page (the every-element flags leave out a kind whose every item failed:
// the page-wide comment and the summary tell of those).
std::vector<KindBlock> pageKinds(const AccCheckResults* r, const AccCheckData* d, int32_t page) {
  std::vector<KindBlock> kinds;
  const uint32_t alt = countOf(d->pAltTextElements) + countOf(d->pAltTextObjects);
  if (d->bCheckAltText && alt) {
    KindBlock k{IDS_ACCCHECK_LOG_ALTTEXT_TOTAL, alt, "repAltText", IDS_ACCCHECK_LOG_ALTHINT, {}};
    addElements(k.findings, d->pAltTextElements, IDS_ACCCHECK_LOG_ALTTEXT, page);
    addStructElements(k.findings, d->pAltTextObjects, IDS_ACCCHECK_LOG_ALTTEXT);
    kinds.push_back(std::move(k));
  }
  if (d->bCheckLang && countOf(d->pLangElements) && !d->bAllTextLacksLang) {
    KindBlock k{IDS_ACCCHECK_LOG_LANGTEXT_TOTAL,
                countOf(d->pLangElements),
                "repLangText",
                IDS_ACCCHECK_LOG_LANGHINT,
                {}};
    addElements(k.findings, d->pLangElements, IDS_ACCCHECK_LOG_LANGTEXT, page);
    kinds.push_back(std::move(k));
  }
  const uint32_t structs = countOf(d->pStructElements) + countOf(d->pStructAnnots);
  if (d->bCheckStruct && structs && !d->bNothingInStruct) {
    KindBlock k{IDS_ACCCHECK_LOG_NOSTRUCT_TOTAL,
                structs,
                "repNoStructText",
                IDS_ACCCHECK_LOG_NOSTRUCTHINT,
                {}};
    addElements(k.findings, d->pStructElements, IDS_ACCCHECK_LOG_STRUCT, page);
    for (uint32_t i = 0; i < countOf(d->pStructAnnots); ++i) {
      const KelObj obj = (*d->pStructAnnots)[i];
      k.findings.push_back({annotMessage(obj), page, annotBox(obj)});
    }
    kinds.push_back(std::move(k));
  }
  if (d->bCheckCharEnc && countOf(d->pCharMapQuads) && !d->bNoTextMapped) {
    KindBlock k{IDS_ACCCHECK_LOG_NOCHARMAP_TOTAL,
                countOf(d->pCharMapQuads),
                "repCharMapText",
                IDS_ACCCHECK_LOG_CHARMAPHINT,
                {}};
    for (uint32_t i = 0; i < countOf(d->pCharMapQuads); ++i) {
      const LSFixedQuad& q = (*d->pCharMapQuads)[i];
      k.findings.push_back(
          {IDS_ACCCHECK_LOG_CHARMAP, page, LSFixedRect{q.tl.h, q.tl.v, q.br.h, q.br.v}});
    }
    kinds.push_back(std::move(k));
  }
  if (d->bCheckFieldNames && countOf(d->pFieldAnnots) && !d->bNoFieldHasDesc) {
    KindBlock k{IDS_ACCCHECK_LOG_FIELDNAME_TOTAL,
                countOf(d->pFieldAnnots),
                "repFieldNameText",
                IDS_ACCCHECK_LOG_FIELDHINT,
                {}};
    for (uint32_t i = 0; i < countOf(d->pFieldAnnots); ++i)
      k.findings.push_back({IDS_ACCCHECK_LOG_FIELDNAME, page, annotBox((*d->pFieldAnnots)[i])});
    kinds.push_back(std::move(k));
  }
  if (d->bCheckTabOrder && d->bTabOrderBad && !r->bDocTabOrderBad)
    kinds.push_back(
        {IDS_ACCCHECK_LOG_TABORDER, 1, "repTabOrder", IDS_ACCCHECK_LOG_TABORDERHINT, {}});
  return kinds;
}

std::vector<KindBlock> structKinds(const AccStructCheckData* d) {
  struct Row {
    const DynamicArray<KelObj>* list;
    StrIDS heading;
    const char* anchor;
    StrIDS hint;
    StrIDS line; // kNumZStrings: the kind lists no findings
  };
  const Row rows[] = {
      {d->pFigureNoAlt, IDS_ACCCHECK_LOG_FIGALT_TOTAL, "repAltText", IDS_ACCCHECK_LOG_ALTHINT,
       IDS_ACCCHECK_LOG_FIGALT},
      {d->pNestedAlt, IDS_ACCCHECK_LOG_NESTEDALT_TOTAL, "repNestedAltText",
       IDS_ACCCHECK_LOG_REMOVEALTHINT, IDS_ACCCHECK_LOG_NESTEDALT},
      {d->pAltNoContent, IDS_ACCCHECK_LOG_ALTNOCONTENT_TOTOAL, "repAltNoContent",
       IDS_ACCCHECK_LOG_ALTCONTENTHINT, kNumZStrings},
      {d->pAltHidesAnnots, IDS_ACCCHECK_LOG_ANNOTHIDDEN_TOTAL, "repAnnotHidden",
       IDS_ACCCHECK_LOG_REMOVEALTHINT, IDS_ACCCHECK_LOG_ANNOTHIDDEN},
      {d->pMisplacedTR, IDS_ACCCHECK_LOG_TR_TOTAL, "repTable", IDS_ACCCHECK_LOG_TRHINT,
       IDS_ACCCHECK_LOG_TR},
      {d->pMisplacedTHTD, IDS_ACCCHECK_LOG_THTD_TOTAL, "repTable", IDS_ACCCHECK_LOG_TRHINT,
       IDS_ACCCHECK_LOG_THTD},
      {d->pMisplacedLI, IDS_ACCCHECK_LOG_LI_TOTAL, "repList", IDS_ACCCHECK_LOG_LIHINT,
       IDS_ACCCHECK_LOG_LI},
      {d->pMisplacedLblLBody, IDS_ACCCHECK_LOG_LBLLBODY_TOTAL, "repList", IDS_ACCCHECK_LOG_LIHINT,
       IDS_ACCCHECK_LOG_LBLLBODY},
  };
  std::vector<KindBlock> kinds;
  for (const Row& row : rows) {
    if (!countOf(row.list)) continue;
    KindBlock k{row.heading, countOf(row.list), row.anchor, row.hint, {}};
    if (row.line != kNumZStrings) addStructElements(k.findings, row.list, row.line);
    kinds.push_back(std::move(k));
  }
  return kinds;
}

struct SectionResult {
  uint16_t written;
  uint32_t raise; // a host code to raise once every C++ frame is gone
};

SectionResult writePageSection(SeekableWriteStream* stream, AccCheckResults* r, AccCheckData* d,
                               uint32_t sizeLimit) {
  if (sizeLimit && stream->GetEndOfDataPos() >= sizeLimit) return {0, 0};
  PDPage page = d->pPage;
  PDDoc doc = TALMGuardedHostCall([&] { return PDModel_PageGetDoc(page); });
  const int32_t index = TALMGuardedHostCall([&] { return PDModel_PageGetNumber(page); });
  std::vector<KindBlock> kinds = pageKinds(r, d, index);
  if (kinds.empty()) return {1, 0};

  Builder b = builderFor(r, r->bHints);
  std::string text;
  if (stream->GetEndOfDataPos() == 0) {
    if (uint32_t code = writeHeader(doc, stream, true, r->bHints, r->pDocURL)) return {0, code};
    text = b.detailsHeading(true);
  }
  char label[256] = {};
  int32_t n = hooks().pageLabel(doc, index, label, 254);
  n = n < 0 ? 0 : (n > 254 ? 254 : n);
  const std::string labelText = utf8OfNew([&] { return LSExtra_TextFromPDFStringLen(label, n); });
  text += b.pageHeading(r->iPageSections, labelText);
  uint16_t ok = StreamWriteBytes(stream, text);
  r->iPageSections += 1;
  for (const KindBlock& k : kinds)
    ok &= StreamWriteBytes(stream, b.kindBlock(k));
  ok &= StreamWriteBytes(stream, b.listEnd());
  return {ok, 0};
}

SectionResult writeStructSection(SeekableWriteStream* stream, AccCheckResults* r,
                                 AccStructCheckData* d, uint32_t sizeLimit) {
  if (sizeLimit && stream->GetEndOfDataPos() >= sizeLimit) return {0, 0};
  std::vector<KindBlock> kinds = structKinds(d);
  Builder b = builderFor(r, r->bHints);
  std::string text;
  if (stream->GetEndOfDataPos() == 0) {
    if (uint32_t code = writeHeader(d->pDoc, stream, true, r->bHints, r->pDocURL)) return {0, code};
    text = b.detailsHeading(false);
  }
  StreamWriteBytes(stream, text + b.structHeading());
  uint16_t ok = 1;
  for (const KindBlock& k : kinds)
    ok &= StreamWriteBytes(stream, b.kindBlock(k));
  StreamWriteBytes(stream, b.listEnd());
  return {ok, 0};
}

uint32_t writeSummary(SeekableWriteStream* stream, AccCheckResults* r, PDDoc doc, bool markup) {
  try {
    Builder b = builderFor(r, r->bHints);
    uint16_t ok = 1;
    if (markup && stream->GetEndOfDataPos() == 0)
      if (uint32_t code = writeHeader(doc, stream, false, r->bHasProblems && r->bHints, r->pDocURL))
        return code;
    ok &= StreamWriteBytes(stream, b.summary(*r, markup));
    if (markup) {
      const std::string repair = b.repairSection(*r);
      if (!repair.empty()) ok &= StreamWriteBytes(stream, repair);
      ok &= StreamWriteBytes(stream, b.closing());
    }
    return ok ? 0 : LSErrGeneral;
  } catch (...) {
    return LSErrGeneral;
  }
}

uint32_t writeFailedRun(SeekableWriteStream* stream, AccCheckResults* r, PDDoc doc,
                        LSText message) {
  AccCheckResults none; // a run that failed before it made its results
  if (!r) r = &none;
  try {
    Builder b = builderFor(r, false);
    if (stream->GetEndOfDataPos() == 0)
      if (uint32_t code = writeHeader(doc, stream, false, false, r->pDocURL)) return code;
    return StreamWriteBytes(stream, b.failure(utf8Of(message))) ? 0 : LSErrGeneral;
  } catch (...) {
    return LSErrGeneral;
  }
}

} // namespace

AccReportHooks& AccReportGetHooks() {
  return hooks();
}

void AccReportResetHooks() {
  hooks() = defaultHooks();
}

std::string AccReportMessage(StrIDS id) {
  return utf8OfNew([&] {
    LSText t = LSExtra_TextNew();
    miGetZStringEx(id, t);
    return t;
  });
}

void EmptyWriteCallback(uint32_t, TALMExceptionBase* error, void* clientData) {
  if (clientData) *static_cast<uint16_t*>(clientData) = error ? 0 : 1;
  if (error) error->KillMe();
}

uint16_t StreamWriteBytes(SeekableWriteStream* stream, const std::string& bytes) {
  uint16_t ok = 1;
  uint32_t written = 0;
  stream->Write(reinterpret_cast<const unsigned char*>(bytes.data()), uint32_t(bytes.size()),
                &written, &EmptyWriteCallback, &ok);
  return ok;
}

uint32_t CreateLogOutputStream(LSFileSys fs, LSPathName path, SeekableWriteStream** out) {
  *out = nullptr;
  if (!path) return 0;
  // The file is opened first, so that a folder that cannot take it is reported with the file
  // system's own error (which names the path). Mode 6 opens it for writing and empties it: the
  // header is only written into an empty stream.
  LSFile file = nullptr;
  volatile uint32_t opened = 0;
  MI_DURING
  opened = LudoSupport_FileOpen(fs, path, LSFileModeWrite | LSFileModeCreate, &file);
  MI_HANDLER
  opened = MI_ERRORCODE ? MI_ERRORCODE : LSErrGeneral;
  MI_END_HANDLER
  if (opened || !file) return opened ? opened : LSErrGeneral;
  try {
    // The report's storage and stream live in the run allocator, as the run's other objects.
    AccCheckEnsureAllocator();
    TALMRefcountPointer<TALMLSFileStorage> storage = TALMLSFileStorage::Construct(
        gpOpNewAllocator, nullptr, file, TALMLSFileStorage::kCloseFile);
    *out = storage->GetWriteStream();
    return 0;
  } catch (const StreamTypes::TALMStreamErrorException&) {
    return LSErrGeneral; // a stream error is the general failure here, not a file error
  } catch (...) {
    const uint32_t code = TALMCaughtExceptionCode();
    return code ? code : LSErrGeneral;
  }
}

uint16_t HasAccPageContentErrors(const AccCheckData* d) {
  if (d->bCheckAltText && countOf(d->pAltTextElements) + countOf(d->pAltTextObjects)) return 1;
  if (d->bCheckLang && countOf(d->pLangElements)) return 1;
  if (d->bCheckStruct && countOf(d->pStructElements) + countOf(d->pStructAnnots)) return 1;
  if (d->bCheckCharEnc && countOf(d->pCharMapQuads)) return 1;
  if (d->bCheckFieldNames && countOf(d->pFieldAnnots)) return 1;
  if (d->bCheckTabOrder && d->bTabOrderBad) return 1;
  return 0;
}

uint16_t HasAccStructErrors(const AccStructCheckData* d) {
  for (const DynamicArray<KelObj>* list :
       {d->pFigureNoAlt, d->pNestedAlt, d->pAltNoContent, d->pMisplacedTR, d->pMisplacedTHTD,
        d->pMisplacedLI, d->pMisplacedLblLBody, d->pAltHidesAnnots})
    if (countOf(list)) return 1;
  return 0;
}

// The raising functions below hold nothing with a destructor: the work is done by the helpers,
// whose C++ frames are gone when the code is raised.
void WriteHeader(PDDoc doc, SeekableWriteStream* stream, uint32_t, uint16_t details,
                 uint16_t repair, LSText url) {
  if (uint32_t code = writeHeader(doc, stream, details, repair, url)) Core_Raise(code);
}

uint16_t StreamWriteContentCheckResults(SeekableWriteStream* stream, AccCheckResults* results,
                                        AccCheckData* data, uint32_t sizeLimit) {
  SectionResult s = writePageSection(stream, results, data, sizeLimit);
  if (s.raise) Core_Raise(s.raise);
  return s.written;
}

void StreamClosePageReport(SeekableWriteStream* stream, AccCheckResults* results) {
  StreamWriteBytes(stream, builderFor(results, false).closingPageAnchor(results->iPageSections));
}

uint16_t StreamWriteStructCheckResults(SeekableWriteStream* stream, AccCheckResults* results,
                                       AccStructCheckData* data, uint32_t sizeLimit) {
  SectionResult s = writeStructSection(stream, results, data, sizeLimit);
  if (s.raise) Core_Raise(s.raise);
  return s.written;
}

void StreamWriteSummary(SeekableWriteStream* stream, AccCheckResults* results, PDDoc doc,
                        uint16_t markup) {
  if (uint32_t code = writeSummary(stream, results, doc, markup != 0)) Core_Raise(code);
}

void StreamWriteFailedRun(SeekableWriteStream* stream, AccCheckResults* results, PDDoc doc,
                          LSText message) {
  if (uint32_t code = writeFailedRun(stream, results, doc, message)) Core_Raise(code);
}

uint32_t MakePageMsg(uint16_t tagged, char* buffer, uint32_t size, uint16_t noLang, uint16_t noAlt,
                     uint16_t nothingInStruct, uint16_t noTextMapped, uint16_t noFieldDesc,
                     uint16_t tabOrderBad) {
  const struct {
    uint16_t set;
    StrIDS id;
  } parts[] = {{noLang, IDS_ACCCHECK_ALLLANGERROR},
               {noAlt, IDS_ACCCHECK_NOALTTEXTERROR},
               {uint16_t(nothingInStruct && tagged), IDS_ACCCHECK_NOTHINGSTRUCTERROR},
               {noTextMapped, IDS_ACCCHECK_NOCHARSMAPPEDERROR},
               {noFieldDesc, IDS_ACCCHECK_NOFIELDNAMESERROR},
               {tabOrderBad, IDS_ACCCHECK_TABORDER_DESC}};
  uint32_t length = 0;
  for (const auto& p : parts) {
    if (!p.set) continue;
    char message[255] = {};
    mdGetString(p.id, message, sizeof message);
    if (buffer) {
      miStrncatSAFE(buffer, message, size);
      miStrncatSAFE(buffer, " \r", size);
    } else {
      length += uint32_t(std::strlen(message)) + 2;
    }
  }
  return buffer ? 0 : length;
}
