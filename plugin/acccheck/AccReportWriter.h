// The accessibility report writer: turns the run's records into the report's bytes
// (AccReportFormat.h) and writes them to a seekable write stream, the report file's or any
// other. It keeps no state of its own: what it needs between calls is in AccCheckResults
// (the page-section count and the document's URL).
//
// Write results are 16-bit booleans: 1 when every write of the call reported success to its
// completion callback. A stream the foundation library has marked unusable throws its stream
// error out of the page and structure sections; the header, the summary and the failure
// ending turn every failure into the raised host code LSErrGeneral.
#ifndef PLUGIN_ACCCHECK_ACCREPORTWRITER_H
#define PLUGIN_ACCCHECK_ACCREPORTWRITER_H

#include "plugin/acccheck/AccReportFormat.h"
#include "plugin/acccheck/AccReportRecords.h"
#include "plugin/talm/streambase.h"
#include "plugin/util/CLSText.h"

#include "hostapi/types.h"

#include <cstdint>
#include <string>

// What the writer asks of the rest of the checker and of the host beyond the calls it makes
// itself. Each is replaced by the checker at its start-up; the defaults answer as a host
// without the feature would.
struct AccReportHooks {
  // The host feature that keeps "$URL$" in the report is running.
  bool (*featRunning)();
  // The document has unsaved changes; it has XFA form fields.
  bool (*docDirty)(PDDoc doc);
  bool (*hasXFA)(PDDoc doc);
  // The page's label as a PDF text string (PDFDocEncoding, or UTF-16BE behind FE FF) into
  // `buffer` of `size` bytes; answers its length in bytes. The default writes the page number
  // counted from 1.
  int32_t (*pageLabel)(PDDoc doc, int32_t pageIndex, char* buffer, uint32_t size);
  // A structure element's bounding box; answers the index of its page (-1 when it has none).
  int32_t (*structBBox)(KelObj element, LSFixedRect* box);
  // The report's texts by message id (UTF-8); the default reads the library's dictionary.
  accreport::Texts texts;
};
AccReportHooks& AccReportGetHooks();
void AccReportResetHooks();

// Opens (and empties) the report file for writing. Never raises: answers the host code of a
// failure, 0 on success; *out is the stream (null on failure or when `path` is null).
uint32_t CreateLogOutputStream(LSFileSys fs, LSPathName path, SeekableWriteStream** out);

uint16_t HasAccPageContentErrors(const AccCheckData* data);
uint16_t HasAccStructErrors(const AccStructCheckData* data);

// The report's header (raises LSErrGeneral when it cannot be built or written).
void WriteHeader(PDDoc doc, SeekableWriteStream* stream, uint32_t unused, uint16_t details,
                 uint16_t repair, LSText url);
uint16_t StreamWriteContentCheckResults(SeekableWriteStream* stream, AccCheckResults* results,
                                        AccCheckData* data, uint32_t sizeLimit);
// The section of a page that could not be checked: the page's heading and `message` as its one
// line, followed by `reason` (UTF-8, the host's message; null or empty for none) in parentheses
// (counted as a section, as a page's findings are).
uint16_t StreamWriteFailedPage(SeekableWriteStream* stream, AccCheckResults* results, PDPage page,
                               StrIDS message, const char* reason);
void StreamClosePageReport(SeekableWriteStream* stream, AccCheckResults* results);
uint16_t StreamWriteStructCheckResults(SeekableWriteStream* stream, AccCheckResults* results,
                                       AccStructCheckData* data, uint32_t sizeLimit);
// The summary with markup (the report's end) or without (the plain-text summary). Raises
// LSErrGeneral when a write failed.
void StreamWriteSummary(SeekableWriteStream* stream, AccCheckResults* results, PDDoc doc,
                        uint16_t markup);
// The end of the report of a failed run: the failure's text (`message`, a host text) as a
// paragraph and the closing lines, after a header when nothing was written yet. Raises
// LSErrGeneral when a write failed.
void StreamWriteFailedRun(SeekableWriteStream* stream, AccCheckResults* results, PDDoc doc,
                          LSText message);

// The small writers, each one write (the texts are the library's UTF-8 strings, built by
// accreport::Builder, rather than host texts, so that no host call can raise across them).
// Each answers the write result; a stream the foundation library marked unusable throws.
//
// The text's UTF-8 bytes, without the zero.
uint16_t StreamWriteText(SeekableWriteStream* stream, CLSText& text);
// A summary row holding `text` as it stands.
uint16_t StreamWriteListItem(SeekableWriteStream* stream, const std::string& text, uint16_t markup);
// A summary row: the document-level text when docLevel, else the total's text (escaped under
// markup) with "$NUM$" the total; under markup with hints the link hintRef to its repair hint.
uint16_t StreamWriteErrorSummary(SeekableWriteStream* stream, uint16_t docLevel, StrIDS docText,
                                 int32_t total, StrIDS totalText, const char* hintRef,
                                 uint16_t markup, uint16_t hints, StrIDS hint);
// A problem line: the link to the finding's page and rectangle in the URL's document.
uint16_t StreamWriteProblem(SeekableWriteStream* stream, LSText url, int32_t pageIndex,
                            const LSFixedRect* rect, StrIDS message);
// A kind's heading line with its count, the hint link when withHint, and its list's opening.
uint16_t StreamWriteLogSummary(SeekableWriteStream* stream, int32_t count, const char* hintRef,
                               StrIDS heading, uint16_t withHint, StrIDS hint);
// The end of a kind's list.
uint16_t CloseSummary(SeekableWriteStream* stream);
// Appends a repair hint block to target (writes nothing): its anchor, title, with the note the
// advice to repair the structure first, and its text.
void AppendHint(std::string& target, const char* anchor, StrIDS title, StrIDS repair,
                uint16_t note);

// Writes UTF-8 bytes; answers the write result.
uint16_t StreamWriteBytes(SeekableWriteStream* stream, const std::string& bytes);
// The stream's completion callback: stores 1 in the 16-bit flag at `clientData` when the write
// succeeded, 0 when not, and ends the error it was handed.
void EmptyWriteCallback(uint32_t count, TALMExceptionBase* error, void* clientData);

// The page-wide comment text of the six every-element flags (all text lacks a language, no
// image has alternate text, nothing is in the structure, no text maps to Unicode, no field has
// a description, the tab order is inconsistent): each message then " \r", in the host's
// user-interface encoding. With a null buffer, answers the bytes it would append; with a
// buffer, appends (bounded by `size`) and answers 0.
uint32_t MakePageMsg(uint16_t tagged, char* buffer, uint32_t size, uint16_t noLang, uint16_t noAlt,
                     uint16_t nothingInStruct, uint16_t noTextMapped, uint16_t noFieldDesc,
                     uint16_t tabOrderBad);

// The same text from one flag per page kind (AccCheckData.h), in the lines' order of the list of
// kinds.
uint32_t AccMakePageMsg(uint16_t tagged, char* buffer, uint32_t size,
                        const uint16_t flags[kAccPageKindCount]);

// The report's texts from the library's dictionary, as UTF-8.
std::string AccReportMessage(StrIDS id);

#endif
