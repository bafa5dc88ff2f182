/*
 * Turns gathered check results into fragments of the HTML report and the plain-text summary,
 * returning each as a string and writing nothing itself. A Builder keeps only the text lookup, the
 * prepared URL and the hint switch, and its methods are const, so it does not know which lists or
 * headings are open. The caller has to request the pieces in document order and pair each opening
 * with its end. For the summary and the repair section, summaryRows and repairHints first choose
 * what applies, using tables expanded from shared macro lists, and the Builder then formats their
 * answers.
 */
#include "plugin/acccheck/AccReportFormat.h"

#include <cstring>

namespace accreport {

namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string number(int64_t n) {
  return std::to_string(n);
}

} // namespace

// Works byte by byte, which leaves UTF-8 sequences intact because the four replaced characters are
// ASCII. Apply it once per text, since a second pass turns "&amp;" into "&amp;amp;". Apostrophes
// pass through, so an attribute holding the result needs double quotes.
std::string escapeHTML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

std::string encodeURL(std::string_view url) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < url.size(); ++i) {
    // Unsigned, so that bytes above 0x7F give table indexes from 0 to 15 below: 0xC3 becomes
    // "%C3".
    unsigned char c = static_cast<unsigned char>(url[i]);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::strchr("-._~:/", c) != nullptr;
    // Keeps existing escapes from being encoded twice: "a%20b c" becomes "a%20b%20c", while the
    // lone sign in "100%" becomes "%25". The length test comes first so that both digits exist
    // before they are read.
    if (c == '%' && i + 2 < url.size() && isHex(url[i + 1]) && isHex(url[i + 2])) plain = true;
    // strchr also matches the terminator of its list, so a zero byte arrives here marked plain;
    // the extra test sends it out as "%00".
    if (plain && c != 0) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// If a name repeats in values, the first entry wins. A "$" that starts no known name is copied
// alone and the scan moves on by one character, so the next "$" can still open a placeholder: with
// NUM as 3, "$5 $NUM$" first tries the name "5 ", fails, and ends as "$5 3".
std::string substitute(std::string_view tmpl,
                       const std::vector<std::pair<std::string_view, std::string>>& values) {
  std::string out;
  std::size_t i = 0;
  while (i < tmpl.size()) {
    if (tmpl[i] == '$') {
      std::size_t end = tmpl.find('$', i + 1);
      if (end != std::string_view::npos) {
        std::string_view name = tmpl.substr(i + 1, end - i - 1);
        bool done = false;
        for (const auto& v : values)
          if (v.first == name) {
            out += v.second;
            i = end + 1;
            done = true;
            break;
          }
        if (done) continue;
      }
    }
    out += tmpl[i++];
  }
  return out;
}

int64_t roundFixed(LSFixed v) {
  // In 64 bits, so that the largest values do not overflow when the half is added.
  int64_t x = int64_t(v) + 0x8000;
  // Division truncates toward zero, so the negative branch is arranged to round down instead. For
  // -1.5, x is -65536 and the result is -1; for -1.75, x is -81920 and the result is -2; 1.5 gives
  // 2.
  return x >= 0 ? x / 65536 : -((-x + 65535) / 65536);
}

// With keepURL the stored value is itself a placeholder. It survives each later substitute call
// because inserted values are not scanned again. Otherwise the URL is encoded once here and must
// not be encoded again where it is used.
Builder::Builder(Texts texts, std::string url, bool keepURL, bool hints)
    : texts_(std::move(texts)), url_(keepURL ? std::string("$URL$") : encodeURL(url)),
      hints_(hints) {}

// Ends inside the open top heading. The escaped file name has to come next, then headerRest, whose
// first piece closes that heading.
std::string Builder::headerStart() const {
  std::string s = HTMLComment;
  s += "\n" + substitute(PDFSource, {{"URL", url_}}) + "\n";
  for (const char* piece : {TitlePrefix1, TitlePrefix2, TitlePrefix3, TitlePrefix4, TitlePrefix5})
    s += piece;
  s += "\n";
  for (const char* line : {HTMLPrefix, HeadPrefix, MetaUTF8, HeadSuffix, BodyPrefix})
    s += std::string(line) + "\n";
  return s + TopPrefix + escapeHTML(text(IDS_ACCCHECK_REPORT_HEAD));
}

std::string Builder::headerFileName(const std::string& fileName) const {
  return escapeHTML(fileName);
}

std::string Builder::headerRest(bool details, bool repair, bool dirty, bool xfa) const {
  // The top anchor is closed like the other headings': left open, it would take in the rest.
  std::string s = std::string(SecSuffix) + "\n";
  // Dictionary text goes in unescaped here and in the contents entries, so these messages must
  // already be valid HTML.
  auto para = [&](StrIDS id) { s += ParaPrefix + text(id) + ParaSuffix + "\n"; };
  if (details) para(IDS_ACCCHECK_REPORT_DISCLAIMER);
  if (dirty) para(IDS_ACCCHECK_REPORT_WARNING_SAVE);
  if (xfa) para(IDS_ACCCHECK_REPORT_WARNING_XFA);
  s += H3Prefix + text(IDS_ACCCHECK_REPORT_TOC) + H3Suffix + "\n" + ULPrefix + "\n";
  // The details and repair entries depend on their flags, while the summary entry is always
  // listed. The flags therefore have to match the sections the caller really adds.
  auto entry = [&](const char* prefix, StrIDS id) { s += prefix + text(id) + LIASuffix + "\n"; };
  if (details) entry(TOC1Prefix, IDS_ACCCHECK_REPORT_DETAILHEAD);
  entry(TOC2Prefix, IDS_ACCCHECK_REPORT_SUMMHEAD);
  if (repair) entry(TOC3Prefix, IDS_ACCCHECK_REPORT_REPAIRHEAD);
  return s + ULSuffix + "\n";
}

std::string Builder::header(const std::string& fileName, bool details, bool repair, bool dirty,
                            bool xfa) const {
  return headerStart() + headerFileName(fileName) + headerRest(details, repair, dirty, xfa);
}

std::string Builder::detailsHeading(bool perPage) const {
  std::string s = Sec1Prefix + text(IDS_ACCCHECK_REPORT_DETAILHEAD) + SecSuffix + "\n";
  if (perPage) s += H3Prefix + text(IDS_ACCCHECK_LOG_PERPAGEHEADING) + H3Suffix + "\n";
  return s;
}

// Sections count from 0, and only the first lacks a link back. The last one still links forward:
// with three sections, section 2 points to 3, the index closingPageAnchor(3) supplies. PAGENO
// stands for the escaped page label in the heading but for a section index in the links. The list
// opened at the end is closed by listEnd.
std::string Builder::pageHeading(uint32_t section, const std::string& label) const {
  std::string s = substitute(PagePrefix1, {{"PAGEINDEX", number(section)}}) +
                  text(IDS_ACCCHECK_REPORT_PAGE) +
                  substitute(PagePrefix2, {{"PAGENO", escapeHTML(label)}}) + ASuffix +
                  substitute(NextPagePrefix, {{"PAGENO", number(int64_t(section) + 1)}}) +
                  text(IDS_ACCCHECK_REPORT_NEXTPAGE) + ASuffix;
  if (section != 0)
    s += Divider + substitute(PrevPagePrefix, {{"PAGENO", number(int64_t(section) - 1)}}) +
         text(IDS_ACCCHECK_REPORT_PREVPAGE) + ASuffix;
  return s + ParaSuffix + "\n" + ULPrefix + "\n";
}

std::string Builder::hintLink(const std::string& ref, StrIDS hint) const {
  return " " + ref + text(hint) + ASuffix;
}

// Escaping first is harmless to the placeholder, since escapeHTML leaves "$" alone, and the digits
// put in afterwards need no escaping.
std::string Builder::countText(StrIDS id, uint32_t n) const {
  return substitute(escapeHTML(text(id)), {{"NUM", number(n)}});
}

std::string Builder::problemLine(const Finding& f) const {
  // A finding on no page (a structure element whose page cannot be found) has nowhere to lead:
  // it is listed without a link.
  if (f.pageIndex < 0)
    return "        " + (LIPrefix + escapeHTML(text(f.message))) + LISuffix + "\n";
  // The message is part of the template, so placeholders in it are replaced as well; the
  // values themselves are never searched again.
  std::string tmpl = PDFRefPrefix + escapeHTML(text(f.message)) + ASuffix + LISuffix + "\n";
  // Page indexes start at 0 and the link counts from 1, so index 0 gives PAGE 1. Widening before
  // the addition keeps the largest index from overflowing. Coordinates become whole numbers, with
  // 10.5 written as 11.
  return substitute(tmpl, {{"URL", url_},
                           {"PAGE", number(int64_t(f.pageIndex) + 1)},
                           {"LEFT", number(roundFixed(f.rect.left))},
                           {"TOP", number(roundFixed(f.rect.top))},
                           {"RIGHT", number(roundFixed(f.rect.right))},
                           {"BOTTOM", number(roundFixed(f.rect.bottom))}});
}

// The reason is escaped separately, and an empty one leaves out the parentheses altogether.
std::string Builder::failedPageLine(StrIDS message, const std::string& reason) const {
  std::string s = LIPrefix + escapeHTML(text(message));
  if (!reason.empty()) s += " (" + escapeHTML(reason) + ")";
  return s + LISuffix + "\n";
}

// Leaves a list item and an ordered list open. The problem lines belong between this and kindEnd,
// which closes both in reverse order.
std::string Builder::kindHeading(StrIDS heading, uint32_t count, const std::string& ref,
                                 StrIDS hint, bool withHint) const {
  std::string s = LIPrefix + countText(heading, count);
  if (withHint) s += hintLink(ref, hint);
  return s + "\n" + OLPrefix + "\n";
}

std::string Builder::kindEnd() const {
  return std::string(OLSuffix) + "\n" + LISuffix + "\n";
}

std::string Builder::kindBlock(const KindBlock& kind) const {
  // The number shown is kind.count, which is not compared with the length of findings; the caller
  // keeps the two in step.
  std::string s = kindHeading(kind.heading, kind.count, kind.ref, kind.hint, hints_);
  for (const Finding& f : kind.findings)
    s += problemLine(f);
  return s + kindEnd();
}

std::string Builder::listEnd() const {
  return std::string(ULSuffix) + "\n";
}

std::string Builder::closingPageAnchor(uint32_t sections) const {
  return substitute(PagePrefix1, {{"PAGEINDEX", number(sections)}}) + ASuffix + ParaSuffix + "\n";
}

std::string Builder::structHeading() const {
  return H3Prefix + text(IDS_ACCCHECK_LOG_STRUCTHEADING) + H3Suffix + "\n" + ULPrefix + "\n";
}

std::string Builder::summaryHeading() const {
  return Sec2Prefix + text(IDS_ACCCHECK_REPORT_SUMMHEAD) + SecSuffix + "\n";
}

// The list is opened only for markup with problems. summaryEnd tests the same two flags, so both
// calls need the same values or the list tags will not balance.
std::string Builder::summaryOpening(bool problems, bool markup) const {
  const std::string t = text(problems ? IDS_ACCCHECK_DONE_PROBLEMS : IDS_ACCCHECK_DONE_NOPROBLEMS);
  if (!markup) return t + "\n";
  std::string s = ParaPrefix + t + ParaSuffix + "\n";
  if (problems) s += std::string(ULPrefix) + "\n";
  return s;
}

std::string Builder::listItem(const std::string& rowText, bool markup) const {
  if (!markup) return "    + " + rowText + "\n";
  return "    " + (LIPrefix + rowText) + LISuffix + "\n";
}

// A document-level row shows its own text and ignores the total. Otherwise the total fills the
// message, escaped for markup but left raw in plain text, where a character reference would be
// shown literally.
std::string Builder::errorSummaryRow(bool docLevel, StrIDS docText, uint32_t total,
                                     StrIDS totalText, const char* ref, bool markup,
                                     StrIDS hint) const {
  std::string rowText;
  if (docLevel)
    rowText = text(docText);
  else if (markup)
    rowText = countText(totalText, total);
  else
    rowText = substitute(text(totalText), {{"NUM", number(total)}});
  // Links need markup, the hint switch and a non-null ref; a row without a repair hint passes
  // null.
  if (markup && hints_ && ref) rowText += hintLink(ref, hint);
  return listItem(rowText, markup);
}

std::string Builder::summaryEnd(bool problems, bool markup) const {
  return problems && markup ? std::string(ULSuffix) + "\n" : std::string();
}

// Plain rows are printed unconditionally, while the others are dropped when their total is 0,
// because summaryRows also returns kinds that found nothing. Without problems only the opening
// sentence appears, and no list has been opened that would need closing.
std::string Builder::summary(const AccCheckResults& r, bool markup) const {
  std::string s = markup ? summaryHeading() : std::string();
  s += summaryOpening(r.bHasProblems != 0, markup);
  if (!r.bHasProblems) return s;
  for (const SummaryRow& row : summaryRows(r)) {
    if (row.plain)
      s += listItem(text(row.docText), markup);
    else if (row.total)
      s += errorSummaryRow(row.docLevel, row.docText, row.total, row.totalText, row.ref, markup,
                           row.hint);
  }
  return s + summaryEnd(true, markup);
}

std::string Builder::hint(const char* anchor, StrIDS title, StrIDS repair, bool note) const {
  std::string s = std::string(anchor) + "\n" + H4Prefix + text(title) + H4Suffix + "\n";
  if (note)
    s += ParaPrefix + text(IDS_ACCCHECK_BEFORE_REPAIR) + " " + UnstructuredRefPrefix +
         text(IDS_ACCCHECK_LOG_NOSTRUCTHINT) + ASuffix + ParaSuffix + "\n";
  return s + DivPrefix + text(repair) + DivSuffix + "\n";
}

std::string Builder::repairHeading() const {
  return Sec3Prefix + text(IDS_ACCCHECK_REPORT_REPAIRHEAD) + SecSuffix + "\n";
}

// This section follows r.bHints, while the links to it follow hints_. Both must carry the same
// setting for the links to have a target.
std::string Builder::repairSection(const AccCheckResults& r) const {
  if (!(r.bHasProblems && r.bHints)) return std::string();
  std::string s = repairHeading();
  for (const RepairHint& h : repairHints(r))
    s += hint(h.anchor, h.title, h.repair, h.note);
  return s;
}

std::string Builder::closing() const {
  return HorizontalRule +
         (ParaCenterPrefix + (TopRefPrefix + text(IDS_ACCCHECK_REPORT_BACKTOTOP))) + ASuffix +
         ParaSuffix + "\n" + BodySuffix + "\n" + HTMLSuffix + "\n";
}

// Already includes the closing lines, so closing must not be called after it.
std::string Builder::failure(const std::string& message) const {
  return ParaPrefix + escapeHTML(message) + ParaSuffix + "\n" + closing();
}

namespace {

struct PageKindRow {
  StrIDS docText, totalText, hint;
  AccRepair stem;
};
// Read by AccPageKind value, so the macro list must keep the order of the enumerators. The stem is
// pasted into a kAccRepair name, and a row without a matching enumerator does not compile.
const PageKindRow kPageKinds[] = {
#define ACC_ROW(Kind, Choice, Switch, Flag, Total, Tree, Listed, FlagFinds, Heading, Stem, Hint,   \
                DocText, TotalText, ...)                                                           \
  {DocText, TotalText, Hint, kAccRepair##Stem},
    ACC_PAGE_KIND_LIST(ACC_ROW)
#undef ACC_ROW
};

// A structure kind can call for two repair hints, stem and also. The field after names the page
// kind whose summary row it follows.
struct StructKindRow {
  StrIDS heading, hint;
  AccRepair stem, also;
  AccPageKind after;
};
const StructKindRow kStructKinds[] = {
#define ACC_ROW(Member, Switch, Heading, Stem, Also, Hint, Line, NoPage, Title, Contents, After)   \
  {Heading, Hint, kAccRepair##Stem, kAccRepair##Also, kAccPage##After},
    ACC_STRUCT_KIND_LIST(ACC_ROW)
#undef ACC_ROW
};

// A repair hint: its anchor piece, its link, its texts.
struct RepairRow {
  const char* anchor;
  const char* ref;
  StrIDS title, repair;
  bool note;
};
// Indexed by AccRepair, so its order must match that enumeration; it also fixes the order of the
// hints in the repair section.
const RepairRow kRepairs[] = {
#define ACC_ROW(Stem, anchor, title, repair, note)                                                 \
  {Stem##Anchor, Stem##RefPrefix, title, repair, note != 0},
    ACC_REPAIR_LIST(ACC_ROW)
#undef ACC_ROW
};

} // namespace

std::vector<SummaryRow> summaryRows(const AccCheckResults& r) {
  std::vector<SummaryRow> rows;
  // Adds a row for a fact about the whole document that has a repair hint. The total of 1 is not a
  // count to show; it keeps the row from being taken for an empty one.
  auto own = [&](StrIDS t, AccRepair stem, StrIDS hint) {
    rows.push_back({true, false, t, 1, NoText, kRepairs[stem].ref, hint});
  };
  if (r.bCannotAnnotate)
    rows.push_back({true, true, IDS_ACCCHECK_LOG_CANTANNOTATE, 1, NoText, nullptr, NoText});
  if (!r.bHasValidStructure)
    own(IDS_ACCCHECK_LOG_UNSTRUCTURED, kAccRepairUnstructured, IDS_ACCCHECK_LOG_NOSTRUCTHINT);
#define ACC_FAULT(Fault, Line)                                                                     \
  if (r.bStruct##Fault) rows.push_back({true, true, Line, 1, NoText, nullptr, NoText});
  ACC_TREE_FAULT_LIST(ACC_FAULT)
#undef ACC_FAULT
  for (int k = 0; k < kAccPageKindCount; ++k) {
    const PageKindRow& p = kPageKinds[k];
    const AccPageKind kind = static_cast<AccPageKind>(k);
    // A kind without a document text is always reported by count, even if its document flag is
    // set. Rows with a total of 0 are added too and left for summary to skip.
    rows.push_back({p.docText != NoText && AccPageKindDocFlag(r, kind), false, p.docText,
                    AccPageKindTotal(r, kind), p.totalText, kRepairs[p.stem].ref, p.hint});
    // Rescanning the structure kinds after each page kind puts related rows together and keeps
    // list order among those sharing the same after value.
    for (int j = 0; j < kAccStructKindCount; ++j) {
      const StructKindRow& s = kStructKinds[j];
      if (s.after != kind) continue;
      rows.push_back({false, false, NoText, AccStructKindTotal(r, static_cast<AccStructKind>(j)),
                      s.heading, kRepairs[s.stem].ref, s.hint});
    }
  }
  if (!r.bHasFonts) own(IDS_ACCCHECK_LOG_NOFONTS, kAccRepairNoFont, IDS_ACCCHECK_LOG_NOFONTHINT);
  if (r.iSecurity & kAccSecurityRefused)
    own(IDS_ACCCHECK_LOG_PERMSPROBLEM, kAccRepairPerms, IDS_ACCCHECK_LOG_PERMHINT);
  return rows;
}

std::vector<RepairHint> repairHints(const AccCheckResults& r) {
  // Marking before collecting gives one hint per repair, however many kinds ask for it: two kinds
  // with the same stem set one slot. The extra slot accepts marks at index kAccRepairCount, which
  // the collecting loop never reads, so such a mark produces no hint.
  bool stands[kAccRepairCount + 1] = {};
  stands[kAccRepairUnstructured] = !r.bHasValidStructure;
  for (int k = 0; k < kAccPageKindCount; ++k)
    if (AccPageKindTotal(r, static_cast<AccPageKind>(k))) stands[kPageKinds[k].stem] = true;
  for (int j = 0; j < kAccStructKindCount; ++j)
    if (AccStructKindTotal(r, static_cast<AccStructKind>(j))) {
      stands[kStructKinds[j].stem] = true;
      stands[kStructKinds[j].also] = true;
    }
  // Assigned after the loops, so these two slots depend only on the font and security facts,
  // whatever the loops marked.
  stands[kAccRepairNoFont] = !r.bHasFonts;
  stands[kAccRepairPerms] = (r.iSecurity & kAccSecurityRefused) != 0;
  std::vector<RepairHint> hints;
  // The note pointing to the unstructured-document hint is kept only when the structure is not
  // valid, which is also when that hint is in the result.
  for (int i = 0; i < kAccRepairCount; ++i)
    if (stands[i])
      hints.push_back({kRepairs[i].anchor, kRepairs[i].title, kRepairs[i].repair,
                       kRepairs[i].note && !r.bHasValidStructure});
  return hints;
}

} // namespace accreport
