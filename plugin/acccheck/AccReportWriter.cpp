/*
 * Turns the findings of an accessibility check into report text and writes it to a stream. The
 * page and structure writers gather findings from the check's lists into kind blocks, have
 * accreport::Builder form the text and send it through StreamWriteBytes. An empty stream means
 * that no header has been written, so the first section, marked-up summary or failure ending
 * writes one. Page sections share the count in AccCheckResults, which goes into their headings and
 * the closing anchor. Helpers in the unnamed namespace hand back host codes, and the public
 * functions raise them after the helpers have returned.
 */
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
#include <type_traits>
#include <vector>

namespace {

using accreport::Builder;
using accreport::Finding;
using accreport::KindBlock;

bool noFeature() {
  return false;
}
// Stands in for both docDirty and hasXFA, which share this signature.
bool noDocFact(PDDoc) {
  return false;
}
int32_t pageNumberLabel(PDDoc, int32_t pageIndex, char* buffer, uint32_t size) {
  // snprintf answers the length the full text would need, so the length is taken from the buffer
  // instead: a label cut short by `size` is then reported at its real length. Index 0 gives "1".
  int n = std::snprintf(buffer, size, "%ld", long(pageIndex) + 1);
  return n < 0 ? 0 : int32_t(std::strlen(buffer));
}
int32_t noStructBBox(KelObj, LSFixedRect* box) {
  *box = LSFixedRect{0, 0, 0, 0};
  // The page index -1 makes findingOfStructElem choose the line that names no page.
  return -1;
}

// The values are positional and must follow the field order of AccReportHooks. The two &noDocFact
// entries are docDirty and hasXFA, so swapping fields there would go unnoticed by the compiler.
AccReportHooks defaultHooks() {
  return AccReportHooks{&noFeature,       &noDocFact,    &noDocFact,
                        &pageNumberLabel, &noStructBBox, &AccReportMessage};
}

AccReportHooks& hooks() {
  // Built on first use, so the table is ready even for a caller that runs during static
  // initialisation.
  static AccReportHooks h = defaultHooks();
  return h;
}

// The UTF-8 bytes of a host text; empty for a null text.
std::string utf8Of(LSText text) {
  if (!text) return std::string();
  char* bytes = TALMGuardedHostCall(
      [&] { return static_cast<char*>(LSExtra_TextUnicodeCopy(text, LSUnicodeUTF8)); });
  // A null copy is read as an empty text, not as a failure.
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
    // The text is destroyed on this path as well as on the normal one. The no-throw call keeps a
    // failure of the clean-up from replacing the exception that is being passed on.
    TALMHostCallNoThrow([&] { LSExtra_TextDestroy(text); });
    throw;
  }
  TALMHostCallNoThrow([&] { LSExtra_TextDestroy(text); });
  return s;
}

// The name of the document's file (UTF-8); empty when it has none.
std::string fileNameOf(PDDoc doc) {
  // Carries two plain handles out of the guarded call, so that nothing with a destructor lives
  // inside it.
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
  // Without a file there is no path either, so there is nothing to release on this exit. Past this
  // point the path must be released on both the normal and the exception exit.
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

// A builder of the writer's pieces for a report of the URL's document (none: for pieces
// without links).
Builder builderOf(LSText url, bool hints) {
  // The hooks are read anew for each builder, so a replaced hook takes effect with the next piece
  // written. A null URL becomes an empty string through utf8Of.
  return Builder(hooks().texts, utf8Of(url), hooks().featRunning(), hints);
}

// The header, or the host code of its failure. Write results are not looked at.
uint32_t writeHeader(PDDoc doc, SeekableWriteStream* stream, bool details, bool repair,
                     LSText url) {
  try {
    // Everything asked of the document is read before the first write. A failure here therefore
    // leaves the stream empty, and a later call still sees that the header is due.
    const std::string name = fileNameOf(doc);
    const bool dirty = hooks().docDirty(doc), xfa = hooks().hasXFA(doc);
    Builder b = builderOf(url, false);
    StreamWriteBytes(stream, b.headerStart());
    StreamWriteBytes(stream, b.headerFileName(name));
    StreamWriteBytes(stream, b.headerRest(details, repair, dirty, xfa));
    return 0;
  } catch (...) {
    // The original code is dropped: whatever was thrown, the caller gets LSErrGeneral.
    return LSErrGeneral;
  }
}

// A failure is not caught here, unlike in annotBox: it passes through pageKinds and ends the page
// section.
LSFixedRect elementBox(PDEElement e) {
  return TALMGuardedHostCall([&] {
    LSFixedRect r{0, 0, 0, 0};
    PDFEditRead_ElementGetBBox(e, &r);
    return r;
  });
}

// Reinterprets the object's bytes as an annotation handle. memcpy avoids a cast between the two
// types, and it relies on PDAnnot being plain data no larger than KelObj.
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

// A null list counts as empty, so loops and emptiness tests need no null check of their own.
template <class T> uint32_t countOf(const DynamicArray<T>* a) {
  return a ? a->GetCount() : 0;
}

// A comment's line in the report, by its subtype (a bad one's: no known kind).
StrIDS annotLine(KelObj obj) {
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

// The finding of each kind of item: its line, its page and its box. A structure element whose
// page cannot be found (page -1) has the line that names no page (noPage).
Finding findingOf(PDEElement e, StrIDS line, int32_t page) {
  return {line, page, elementBox(e)};
}
// When noPage is NoText the ordinary line is kept even for page -1, and the finding still carries
// -1 as its page. For example, page -1 with a real noPage text takes noPage, while page 3 takes
// `line`.
Finding findingOfStructElem(KelObj e, StrIDS line, StrIDS noPage) {
  LSFixedRect r{0, 0, 0, 0};
  int32_t page = hooks().structBBox(e, &r);
  return {page < 0 && noPage != NoText ? noPage : line, page, r};
}
// BySubtype is a marker, not a message: it asks for the line to be picked from each annotation, so
// one list can mix links, form fields and other comments.
Finding findingOf(KelObj annot, StrIDS line, int32_t page) {
  return {line == BySubtype ? annotLine(annot) : line, page, annotBox(annot)};
}
// Only the tl and br corners are used. A quad with tl (100, 700) and br (180, 688) gives the box
// {100, 700, 180, 688}; a slanted quad is reduced to the box between those two corners.
Finding findingOf(const LSFixedQuad& q, StrIDS line, int32_t page) {
  return {line, page, LSFixedRect{q.tl.h, q.tl.v, q.br.h, q.br.v}};
}

// Appends one finding per list entry, in list order. The element type selects the findingOf
// overload; structElems and noPage matter only for KelObj lists.
template <class T>
void addFindings(std::vector<Finding>& out, const DynamicArray<T>* list, bool structElems,
                 StrIDS line, StrIDS noPage, int32_t page) {
  for (uint32_t i = 0; i < countOf(list); ++i) {
    // KelObj lists hold either structure elements or annotations, which the type cannot tell
    // apart, so structElems decides at run time. The test on the type must be `if constexpr`,
    // because findingOfStructElem would not compile for the other element types.
    if constexpr (std::is_same<T, KelObj>::value)
      out.push_back(structElems ? findingOfStructElem((*list)[i], line, noPage)
                                : findingOf((*list)[i], line, page));
    else
      out.push_back(findingOf((*list)[i], line, page));
  }
}

// The fixed texts and link prefix of one page kind, used for its block's heading and repair hint.
struct PageKindRow {
  StrIDS heading, hint;
  const char* ref;
};
// Indexed by AccPageKind in pageKinds, so the order of ACC_PAGE_KIND_LIST must match the values of
// that enumeration.
const PageKindRow kPageKinds[] = {
#define ACC_ROW(Kind, Choice, Switch, Flag, Total, Tree, Listed, FlagFinds, Heading, Stem, Hint,   \
                ...)                                                                               \
  {Heading, Hint, accreport::Stem##RefPrefix},
    ACC_PAGE_KIND_LIST(ACC_ROW)
#undef ACC_ROW
};

// The listed kinds of a page, each with the findings of its lists.
std::vector<KindBlock> pageKinds(const AccCheckResults* r, const AccCheckData* d, int32_t page) {
  std::vector<KindBlock> kinds;
  for (int k = 0; k < kAccPageKindCount; ++k) {
    const AccPageKind kind = static_cast<AccPageKind>(k);
    // The page's own switches say whether it was checked against the tree.
    if (!AccPageKindListed(*r, *d, kind, true)) continue;
    const PageKindRow& row = kPageKinds[k];
    // The count in the heading comes from AccPageKindCount, not from the number of findings
    // gathered below, so the two need not be equal.
    KindBlock block{row.heading, AccPageKindCount(*d, kind), row.ref, row.hint, {}};
// Expands to one `if` per entry of ACC_PAGE_LIST. Each list that belongs to this kind is appended
// to the same block, in the order of that macro list, so several lists can feed one heading.
#define ACC_LINES(Kind, Type, Member, Source, Line, NoPage, ...)                                   \
  if (kind == kAccPage##Kind)                                                                      \
    addFindings(block.findings, d->Member, kAccSource##Source == kAccSourceStructElem, Line,       \
                NoPage, page);
    ACC_PAGE_LIST(ACC_LINES)
#undef ACC_LINES
    kinds.push_back(std::move(block));
  }
  return kinds;
}

// As PageKindRow, with the finding lines added. A `line` of NoText marks a kind that shows only
// its heading and count.
struct StructKindRow {
  StrIDS heading, hint, line, noPage;
  const char* ref;
};
// Indexed by AccStructKind in writeStructSection, so the macro list must keep the order of that
// enumeration.
const StructKindRow kStructKinds[] = {
#define ACC_ROW(Member, Switch, Heading, Stem, Also, Hint, Line, NoPage, ...)                      \
  {Heading, Hint, Line, NoPage, accreport::Stem##RefPrefix},
    ACC_STRUCT_KIND_LIST(ACC_ROW)
#undef ACC_ROW
};

// Writes the kind's block: its heading, its lines, its end; answers the AND of the writes.
uint16_t writeKind(SeekableWriteStream* stream, LSText url, const KindBlock& k, uint16_t hints) {
  // The results are joined with & and not with a short circuit, so a failed write does not stop
  // the later ones and the list is still closed.
  uint16_t ok = StreamWriteLogSummary(stream, int32_t(k.count), k.ref, k.heading, hints, k.hint);
  for (const Finding& f : k.findings)
    ok &= StreamWriteProblem(stream, url, f.pageIndex, &f.rect, f.message);
  ok &= CloseSummary(stream);
  return ok;
}

// What a section writer hands to its public function: `written` is the answer to return, and it is
// used only when `raise` is 0.
struct SectionResult {
  uint16_t written;
  uint32_t raise; // a host code to raise once every C++ frame is gone
};

// The start of the next page section, into *text: before the first section the report's header
// (written) and the details' heading, then the page's heading. Answers a host code to raise, 0
// for none.
uint32_t pageSectionStart(SeekableWriteStream* stream, AccCheckResults* r, PDDoc doc, int32_t index,
                          const Builder& b, std::string* text) {
  // The header goes to the stream at once, while the headings are only gathered in *text for the
  // caller to write. The details' heading therefore appears once, with whichever section finds the
  // stream empty.
  if (stream->GetEndOfDataPos() == 0) {
    if (uint32_t code = writeHeader(doc, stream, true, r->bHints, r->pDocURL)) return code;
    *text = b.detailsHeading(true);
  }
  // Only 254 of the 256 zeroed bytes are offered, which leaves two zero bytes behind the longest
  // label, enough to end even a UTF-16 one. The hook's answer is held to the same range: -1
  // becomes 0 and 300 becomes 254.
  char label[256] = {};
  int32_t n = hooks().pageLabel(doc, index, label, 254);
  n = n < 0 ? 0 : (n > 254 ? 254 : n);
  // The heading below gets the count of sections written so far, 0 for the first, so the caller
  // must raise iPageSections only after this function has returned.
  const std::string labelText = utf8OfNew([&] { return LSExtra_TextFromPDFStringLen(label, n); });
  *text += b.pageHeading(r->iPageSections, labelText);
  return 0;
}

SectionResult writePageSection(SeekableWriteStream* stream, AccCheckResults* r, AccCheckData* d,
                               uint32_t sizeLimit) {
  // A limit of 0 means no limit. The size is tested only before a section starts, so a section
  // begun just under the limit is written whole and may pass it.
  if (sizeLimit && stream->GetEndOfDataPos() >= sizeLimit) return {0, 0};
  PDPage page = d->pPage;
  PDDoc doc = TALMGuardedHostCall([&] { return PDModel_PageGetDoc(page); });
  const int32_t index = TALMGuardedHostCall([&] { return PDModel_PageGetNumber(page); });
  std::vector<KindBlock> kinds = pageKinds(r, d, index);
  // A page with nothing to list is a success that writes nothing: no header, no heading and no
  // step in the section count.
  if (kinds.empty()) return {1, 0};

  Builder b = builderOf(r->pDocURL, r->bHints);
  std::string text;
  if (uint32_t code = pageSectionStart(stream, r, doc, index, b, &text)) return {0, code};
  uint16_t ok = StreamWriteBytes(stream, text);
  // Raised after pageSectionStart has used the old value, and whether or not the write succeeded,
  // so that the next heading gets a new number.
  r->iPageSections += 1;
  for (const KindBlock& k : kinds)
    ok &= writeKind(stream, r->pDocURL, k, r->bHints);
  ok &= StreamWriteBytes(stream, b.listEnd());
  return {ok, 0};
}

// Takes the same start and the same section numbering as writePageSection, but has no size limit
// and lists no findings.
SectionResult writeFailedPage(SeekableWriteStream* stream, AccCheckResults* r, PDPage page,
                              StrIDS message, const char* reason) {
  PDDoc doc = TALMGuardedHostCall([&] { return PDModel_PageGetDoc(page); });
  const int32_t index = TALMGuardedHostCall([&] { return PDModel_PageGetNumber(page); });
  Builder b = builderOf(r->pDocURL, r->bHints);
  std::string text;
  if (uint32_t code = pageSectionStart(stream, r, doc, index, b, &text)) return {0, code};
  r->iPageSections += 1;
  return {StreamWriteBytes(stream,
                           text + b.failedPageLine(message, reason ? reason : "") + b.listEnd()),
          0};
}

SectionResult writeStructSection(SeekableWriteStream* stream, AccCheckResults* r,
                                 AccStructCheckData* d, uint32_t sizeLimit) {
  if (sizeLimit && stream->GetEndOfDataPos() >= sizeLimit) return {0, 0};
  Builder b = builderOf(r->pDocURL, r->bHints);
  std::string text;
  // The structure section can also come first, when no page had anything to list. It leaves
  // iPageSections alone, since it is not a page section.
  if (stream->GetEndOfDataPos() == 0) {
    if (uint32_t code = writeHeader(d->pDoc, stream, true, r->bHints, r->pDocURL)) return {0, code};
    text = b.detailsHeading(false);
  }
  StreamWriteBytes(stream, text + b.structHeading());
  uint16_t ok = 1;
  for (int k = 0; k < kAccStructKindCount; ++k) {
    const DynamicArray<KelObj>* list = AccStructKindList(*d, static_cast<AccStructKind>(k));
    if (!countOf(list)) continue;
    const StructKindRow& row = kStructKinds[k];
    KindBlock block{row.heading, countOf(list), row.ref, row.hint, {}};
    // The -1 is only a filler: for structure elements the page comes from the structBBox hook, not
    // from this argument.
    if (row.line != NoText) addFindings(block.findings, list, true, row.line, row.noPage, -1);
    ok &= writeKind(stream, r->pDocURL, block, r->bHints);
  }
  StreamWriteBytes(stream, b.listEnd());
  return {ok, 0};
}

// Makes both forms of the summary from the same rows. Without markup only the opening and the rows
// are written, with no header, repair hints or closing lines.
uint32_t writeSummary(SeekableWriteStream* stream, AccCheckResults* r, PDDoc doc, bool markup) {
  try {
    Builder b = builderOf(r->pDocURL, r->bHints);
    uint16_t ok = 1;
    if (markup) {
      // This is reached with an empty stream when no section was written before. The header then
      // announces repair hints only if they will follow, the same condition as for the repair
      // block further down.
      if (stream->GetEndOfDataPos() == 0)
        if (uint32_t code =
                writeHeader(doc, stream, false, r->bHasProblems && r->bHints, r->pDocURL))
          return code;
      ok = StreamWriteBytes(stream, b.summaryHeading());
    }
    ok &= StreamWriteBytes(stream, b.summaryOpening(r->bHasProblems != 0, markup));
    if (r->bHasProblems) {
      for (const accreport::SummaryRow& row : accreport::summaryRows(*r)) {
        // A plain row is written whatever its total; the others are left out when their total is
        // 0.
        if (row.plain)
          ok &= StreamWriteListItem(stream, AccReportGetHooks().texts(row.docText), markup);
        else if (row.total)
          ok &= StreamWriteErrorSummary(stream, row.docLevel, row.docText, int32_t(row.total),
                                        row.totalText, row.ref, markup, r->bHints, row.hint);
      }
      if (markup) ok &= StreamWriteBytes(stream, b.summaryEnd(true, true));
    }
    if (markup) {
      if (r->bHasProblems && r->bHints) {
        // The hints are gathered in one string and sent as a single write.
        std::string repair = b.repairHeading();
        for (const accreport::RepairHint& h : accreport::repairHints(*r))
          AppendHint(repair, h.anchor, h.title, h.repair, h.note);
        ok &= StreamWriteBytes(stream, repair);
      }
      ok &= StreamWriteBytes(stream, b.closing());
    }
    // Writing goes on after a failed write, and the joined result is judged only here.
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
    Builder b = builderOf(r->pDocURL, false);
    // When sections were written before the run failed, their header stands and only the failure
    // text and the closing are added.
    if (stream->GetEndOfDataPos() == 0)
      if (uint32_t code = writeHeader(doc, stream, false, false, r->pDocURL)) return code;
    return StreamWriteBytes(stream, b.failure(utf8Of(message))) ? 0 : LSErrGeneral;
  } catch (...) {
    return LSErrGeneral;
  }
}

} // namespace

// Hands out the live table, so an assignment through the reference changes what later writer calls
// use.
AccReportHooks& AccReportGetHooks() {
  return hooks();
}

void AccReportResetHooks() {
  // Assigns in place, so references obtained earlier stay valid and now see the defaults.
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
  // The flag is written through a uint16_t pointer, so callers must pass the address of a 16-bit
  // variable, or null when they do not want the result.
  if (clientData) *static_cast<uint16_t*>(clientData) = error ? 0 : 1;
  if (error) error->KillMe();
}

uint16_t StreamWriteBytes(SeekableWriteStream* stream, const std::string& bytes) {
  uint16_t ok = 1;
  uint32_t written = 0;
  // The callback gets the address of the local `ok`, so it must have run by the time Write
  // returns.
  stream->Write(reinterpret_cast<const unsigned char*>(bytes.data()), uint32_t(bytes.size()),
                &written, &EmptyWriteCallback, &ok);
  return ok;
}

uint16_t StreamWriteText(SeekableWriteStream* stream, CLSText& text) {
  uint16_t ok = 1;
  LSText t = text.get();
  char* bytes = TALMGuardedHostCall(
      [&] { return t ? static_cast<char*>(LSExtra_TextUnicodeCopy(t, LSUnicodeUTF8)) : nullptr; });
  // A null text, or one without a copy, writes nothing and counts as success.
  if (!bytes) return ok;
  uint32_t written = 0;
  // Write can throw on an unusable stream, so the host's copy is freed on that path too before the
  // exception goes on.
  try {
    stream->Write(reinterpret_cast<const unsigned char*>(bytes), uint32_t(std::strlen(bytes)),
                  &written, &EmptyWriteCallback, &ok);
  } catch (...) {
    TALMHostCallNoThrow([&] { LudoSupport_Free(bytes); });
    throw;
  }
  TALMHostCallNoThrow([&] { LudoSupport_Free(bytes); });
  return ok;
}

uint16_t StreamWriteListItem(SeekableWriteStream* stream, const std::string& text,
                             uint16_t markup) {
  return StreamWriteBytes(stream, builderOf(nullptr, false).listItem(text, markup != 0));
}

uint16_t StreamWriteErrorSummary(SeekableWriteStream* stream, uint16_t docLevel, StrIDS docText,
                                 int32_t total, StrIDS totalText, const char* hintRef,
                                 uint16_t markup, uint16_t hints, StrIDS hint) {
  // Here the hint link depends on the builder's own hints setting, so the flag must be given when
  // the builder is made.
  Builder b = builderOf(nullptr, hints != 0);
  return StreamWriteBytes(stream, b.errorSummaryRow(docLevel != 0, docText, uint32_t(total),
                                                    totalText, hintRef, markup != 0, hint));
}

uint16_t StreamWriteProblem(SeekableWriteStream* stream, LSText url, int32_t pageIndex,
                            const LSFixedRect* rect, StrIDS message) {
  return StreamWriteBytes(stream, builderOf(url, false).problemLine({message, pageIndex, *rect}));
}

uint16_t StreamWriteLogSummary(SeekableWriteStream* stream, int32_t count, const char* hintRef,
                               StrIDS heading, uint16_t withHint, StrIDS hint) {
  // Here the link is requested through the last argument of kindHeading, so the builder's own
  // hints setting stays off.
  Builder b = builderOf(nullptr, false);
  return StreamWriteBytes(
      stream, b.kindHeading(heading, uint32_t(count), hintRef ? hintRef : "", hint, withHint != 0));
}

uint16_t CloseSummary(SeekableWriteStream* stream) {
  return StreamWriteBytes(stream, builderOf(nullptr, false).kindEnd());
}

void AppendHint(std::string& target, const char* anchor, StrIDS title, StrIDS repair,
                uint16_t note) {
  target += builderOf(nullptr, false).hint(anchor, title, repair, note != 0);
}

uint32_t CreateLogOutputStream(LSFileSys fs, LSPathName path, SeekableWriteStream** out) {
  *out = nullptr;
  // A null path answers 0 with a null stream, so callers must test *out and not only the code.
  if (!path) return 0;
  // The file is opened first, so that a folder that cannot take it is reported with the file
  // system's own error (which names the path). Mode 6 opens it for writing and empties it: the
  // header is only written into an empty stream.
  LSFile file = nullptr;
  // Assigned inside the MI_DURING block and read after it; volatile keeps the value dependable
  // when a raise leaves the block early.
  volatile uint32_t opened = 0;
  MI_DURING
  opened = LudoSupport_FileOpen(fs, path, LSFileModeWrite | LSFileModeCreate, &file);
  // A raise that carries code 0 is turned into LSErrGeneral, so that it cannot pass for success.
  // An open that answers 0 without giving a file is treated the same way below.
  MI_HANDLER
  opened = MI_ERRORCODE ? MI_ERRORCODE : LSErrGeneral;
  MI_END_HANDLER
  if (opened || !file) return opened ? opened : LSErrGeneral;
  try {
    // The report's storage and stream live in the run allocator, as the run's other objects.
    AccCheckEnsureAllocator();
    // With kCloseFile the storage takes over the closing of `file`.
    TALMRefcountPointer<TALMLSFileStorage> storage = TALMLSFileStorage::Construct(
        gpOpNewAllocator, nullptr, file, TALMLSFileStorage::kCloseFile);
    *out = storage->GetWriteStream();
    return 0;
  } catch (const StreamTypes::TALMStreamErrorException&) {
    return LSErrGeneral; // a stream error is the general failure here, not a file error
  } catch (...) {
    // A caught exception may have no host code; 0 would read as success, so LSErrGeneral replaces
    // it.
    const uint32_t code = TALMCaughtExceptionCode();
    return code ? code : LSErrGeneral;
  }
}

// Answers 1 at the first kind that is both switched on and has a count above 0. Findings of a kind
// that is switched off do not matter.
uint16_t HasAccPageContentErrors(const AccCheckData* d) {
  // The every-element flags play no part: they only decide what the page section lists.
  for (int k = 0; k < kAccPageKindCount; ++k)
    if (AccPageKindOn(*d, static_cast<AccPageKind>(k)) &&
        AccPageKindCount(*d, static_cast<AccPageKind>(k)))
      return 1;
  return 0;
}

// Uses the same test as the loop in writeStructSection, null and empty lists alike, so an answer
// of 0 means that section would have no kind blocks.
uint16_t HasAccStructErrors(const AccStructCheckData* d) {
  for (int k = 0; k < kAccStructKindCount; ++k)
    if (countOf(AccStructKindList(*d, static_cast<AccStructKind>(k)))) return 1;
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

uint16_t StreamWriteFailedPage(SeekableWriteStream* stream, AccCheckResults* results, PDPage page,
                               StrIDS message, const char* reason) {
  SectionResult s = writeFailedPage(stream, results, page, message, reason);
  if (s.raise) Core_Raise(s.raise);
  return s.written;
}

// The anchor takes the section count as it stands, so call this after the last page section has
// been written.
void StreamClosePageReport(SeekableWriteStream* stream, AccCheckResults* results) {
  StreamWriteBytes(stream,
                   builderOf(results->pDocURL, false).closingPageAnchor(results->iPageSections));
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

// Meant for two passes: a call with a null buffer measures, a second one fills. The measured
// length leaves out the ending zero, so the caller must add a byte for it.
uint32_t AccMakePageMsg(uint16_t tagged, char* buffer, uint32_t size,
                        const uint16_t flags[kAccPageKindCount]) {
  struct Part {
    int order;
    StrIDS id;
    bool taggedOnly;
  };
  // Indexed by page kind; `order` is the message's place in the text and must lie between 1 and
  // kAccPageKindCount, or the loops below never reach it.
  static const Part parts[kAccPageKindCount] = {
#define ACC_ROW(Kind, Choice, Switch, Flag, Total, Tree, Listed, FlagFinds, Heading, Stem, Hint,   \
                DocText, TotalText, PageMsg, MsgOrder, TaggedMsg)                                  \
  {MsgOrder, PageMsg, TaggedMsg != 0},
      ACC_PAGE_KIND_LIST(ACC_ROW)
#undef ACC_ROW
  };
  uint32_t length = 0;
  // The outer loop walks the places and the inner one finds the kind that has each place. If kind
  // 0 has order 2 and kind 1 has order 1, kind 1's message comes first.
  for (int order = 1; order <= kAccPageKindCount; ++order)
    for (int k = 0; k < kAccPageKindCount; ++k) {
      const Part& p = parts[k];
      // A message marked taggedOnly is dropped for an untagged document, even when its flag is
      // set.
      if (p.order != order || !flags[k] || (p.taggedOnly && !tagged)) continue;
      char message[255] = {};
      mdGetString(p.id, message, sizeof message);
      if (buffer) {
        // Appends to what is already there, so the buffer must hold a zero-terminated string on
        // entry, an empty one for a fresh text.
        miStrncatSAFE(buffer, message, size);
        miStrncatSAFE(buffer, " \r", size);
      } else {
        // The 2 is for " \r": a message of 20 bytes adds 22.
        length += uint32_t(std::strlen(message)) + 2;
      }
    }
  return buffer ? 0 : length;
}

uint32_t MakePageMsg(uint16_t tagged, char* buffer, uint32_t size, uint16_t noLang, uint16_t noAlt,
                     uint16_t nothingInStruct, uint16_t noTextMapped, uint16_t noFieldDesc,
                     uint16_t tabOrderBad) {
  // Starts with all flags off, so a page kind without a parameter here adds no message.
  uint16_t flags[kAccPageKindCount] = {};
  flags[kAccPageLang] = noLang;
  flags[kAccPageAltText] = noAlt;
  flags[kAccPageStruct] = nothingInStruct;
  flags[kAccPageCharMap] = noTextMapped;
  flags[kAccPageFieldName] = noFieldDesc;
  flags[kAccPageTabOrder] = tabOrderBad;
  return AccMakePageMsg(tagged, buffer, size, flags);
}
