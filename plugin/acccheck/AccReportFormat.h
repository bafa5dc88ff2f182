// The accessibility report's bytes (docs/acc-report.md): every piece of the HTML report and of
// its plain-text summary, built as UTF-8 from facts the writer has already gathered. Texts of
// the dictionary come through a lookup so that tests can use a dictionary of their own.
//
// Every text from outside the library (file name, page label, URL, host messages) is escaped
// for where it goes; placeholders are replaced in one pass over the library's own template, so
// a "$PAGE$" inside a file name, a label or the URL stays as it is.
#ifndef PLUGIN_ACCCHECK_ACCREPORTFORMAT_H
#define PLUGIN_ACCCHECK_ACCREPORTFORMAT_H

#include "plugin/acccheck/AccReportRecords.h"
#include "plugin/util/miZStrings.h"

#include "hostapi/types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace accreport {

// A message of the dictionary as UTF-8.
using Texts = std::function<std::string(StrIDS)>;

// "&", "<", ">" and '"' as character references: for text and attribute values.
std::string escapeHTML(std::string_view text);
// Every byte but letters, digits, "-._~" and ":/" as %XX; a "%" that already starts a %XX
// escape stays. The result holds no quotation mark, no "<", ">" or "!", so it cannot end an
// attribute or a comment.
std::string encodeURL(std::string_view url);
// Replaces each "$NAME$" of `tmpl` that `values` names by its value, in one pass: the values
// are not searched again.
std::string substitute(std::string_view tmpl,
                       const std::vector<std::pair<std::string_view, std::string>>& values);
// A 16.16 value rounded to the nearest integer, halves toward positive infinity.
int64_t roundFixed(LSFixed v);

// The first line of every report; the report panel recognises a report by it.
extern const char kSpecialComment[];

struct Finding {
  StrIDS message;
  int32_t pageIndex;
  LSFixedRect rect;
};

// One kind of problem of a page or of the structure: its heading with its count, its hint link
// and one line per finding.
struct KindBlock {
  StrIDS heading;
  uint32_t count;
  const char* anchor; // "repAltText", ...
  StrIDS hint;
  std::vector<Finding> findings;
};

class Builder {
public:
  // `url` is the checked document's URL (UTF-8); while `keepURL` is set (the host feature that
  // keeps it is running) "$URL$" stays in the report. `hints` adds the hint links.
  Builder(Texts texts, std::string url, bool keepURL, bool hints);

  // The header up to the contents list; `fileName` is the document's file name (UTF-8).
  std::string header(const std::string& fileName, bool details, bool repair, bool dirty,
                     bool xfa) const;
  std::string detailsHeading(bool perPage) const;
  // A page section's heading line and the opening of its list; `label` is the page's label.
  std::string pageHeading(uint32_t section, const std::string& label) const;
  std::string kindBlock(const KindBlock& kind) const;
  std::string listEnd() const { return "</UL>\n"; }
  std::string closingPageAnchor(uint32_t sections) const;
  std::string structHeading() const;
  // The summary heading and rows (with markup), or the plain-text summary (without).
  std::string summary(const AccCheckResults& r, bool markup) const;
  // The repair section, when the summary has problems and hints are on; else empty.
  std::string repairSection(const AccCheckResults& r) const;
  std::string closing() const;
  // What a failed run ends the report with: the failure's text as a paragraph, then the
  // closing lines, so that the report stays a whole document.
  std::string failure(const std::string& message) const;

  // The page-wide comment text of the six every-element flags (each message then " \r").
  std::string pageMessage(bool tagged, const bool flags[6]) const;

private:
  std::string text(StrIDS id) const { return texts_(id); }
  std::string hintLink(const char* anchor, StrIDS hint) const;
  std::string row(const char* anchor, StrIDS hint, const std::string& text, bool markup) const;
  std::string countText(StrIDS id, uint32_t n) const;
  std::string problemLine(const Finding& f) const;

  Texts texts_;
  std::string url_; // as it goes into the report: encoded, or "$URL$"
  bool hints_;
};

} // namespace accreport

#endif
