#include "AccCheckSeams.h"

#include "plugin/shell/miHFT.h"
#include "plugin/talm/talmexception.h"
#include "plugin/talm/talmlsfilestorage.h"
#include "plugin/talm/talmstorage.h"
#include "plugin/util/miZStrings.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const uint16_t kMsgProblems = 271;
const uint16_t kMsgNoProblems = 272;
const uint16_t kMsgCannotAnnotate = 275;
const uint16_t kMsgPermsProblem = 276;
const uint16_t kMsgNoFonts = 277;
const uint16_t kMsgUnstructured = 278;
const uint16_t kMsgReportHead = 347;
const uint16_t kMsgSummaryHead = 350;
const uint16_t kFileModeCreate = 6;

// Writes all bytes or throws the stream's error.
void WriteBytes(SeekableWriteStream* stream, const std::string& bytes) {
  if (bytes.empty()) return;
  uint32_t written = 0;
  stream->Write(reinterpret_cast<const unsigned char*>(bytes.data()),
                static_cast<uint32_t>(bytes.size()), &written, nullptr, nullptr);
  if (written != bytes.size()) throw TALMRuntimeException();
}

std::string Message(uint16_t id) {
  char buffer[256];
  mdGetString(id, buffer, sizeof(buffer));
  return buffer;
}

std::string Escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '&':
      out += "&amp;";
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

std::string Utf8Of(LSText text) {
  if (!text) return std::string();
  LSText copy = LSExtra_TextDup(text);
  const char* bytes = LSExtra_TextEncodedBytes(copy, LSEncodingUTF8);
  std::string s = bytes ? bytes : "";
  LSExtra_TextDestroy(copy);
  return s;
}

// "$NUM$" of a total's message replaced by the number.
std::string Total(uint16_t id, uint32_t n) {
  std::string m = Message(id);
  std::size_t at = m.find("$NUM$");
  if (at != std::string::npos) m.replace(at, 5, std::to_string(n));
  return m;
}

} // namespace

bool AccessibilityCheckOnePage(AccCheckData* data) {
  // No check runs yet: the page's tab order counts as not checked.
  data->bTabOrderBad = 0;
  return true;
}

uint32_t PDDocGetAccSecurity(PDDoc doc) {
  uint32_t word = 0;
  if (PDModel_DocPermRequest(doc, 6, 2, 0) != 0) word |= 4;
  word |= PDModel_DocPermRequest(doc, 1, 6, 0) != 0 ? 1 : 2;
  return word;
}

bool PDDocHasFonts(PDDoc) {
  return true;
}

LSErrorCode CreateLogOutputStream(LSFileSys fs, LSPathName path, SeekableWriteStream** out) {
  *out = nullptr;
  LSFile file = nullptr;
  LSErrorCode err = LudoSupport_FileOpen(fs, path, kFileModeCreate, &file);
  if (err) return err;
  AccCheckEnsureAllocator();
  TALMRefcountPointer<TALMLSFileStorage> storage =
      TALMLSFileStorage::Construct(gpOpNewAllocator, nullptr, file, TALMLSFileStorage::kCloseFile);
  StorageSeekableWriteStream* stream =
      StorageSeekableWriteStream::Construct(storage, gpOpNewAllocator, nullptr);
  if (!stream) return 0x40000002;
  *out = stream;
  return 0;
}

void StreamWriteText(SeekableWriteStream* stream, LSText text) {
  WriteBytes(stream, "<p>" + Escaped(Utf8Of(text)) + "</p>\n");
}

void StreamWriteSummary(SeekableWriteStream* stream, AccCheckResults* r, PDDoc, uint16_t html) {
  std::vector<std::string> lines;
  if (r->bHasProblems) {
    lines.push_back(Message(kMsgProblems));
    if (r->bCannotAnnotate) lines.push_back(Message(kMsgCannotAnnotate));
    if (r->iSecurity & 1) lines.push_back(Message(kMsgPermsProblem));
    if (!r->bHasFonts) lines.push_back(Message(kMsgNoFonts));
    if (!r->bHasValidStructure) lines.push_back(Message(kMsgUnstructured));
    const struct {
      uint16_t id;
      uint32_t n;
    } totals[] = {{310, r->iStructTotal},
                  {311, r->iCharMapTotal},
                  {312, r->iLangTotal},
                  {313, r->iAltTextTotal},
                  {314, r->iFieldNameTotal},
                  {315, r->iTabOrderTotal},
                  {316, r->iFigureNoAltTotal},
                  {317, r->iNestedAltTotal},
                  {318, r->iAltNoContentTotal},
                  {319, r->iMisplacedTRTotal},
                  {320, r->iMisplacedTHTDTotal},
                  {321, r->iMisplacedLITotal},
                  {322, r->iMisplacedLblLBodyTotal},
                  {323, r->iAltHidesAnnotsTotal}};
    for (const auto& t : totals)
      if (t.n) lines.push_back(Total(t.id, t.n));
  } else {
    lines.push_back(Message(kMsgNoProblems));
  }
  std::string out;
  if (html && stream->GetWritePos() == 0)
    out = "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"><title>" +
          Escaped(Message(kMsgReportHead)) + "</title></head>\n<body>\n";
  if (html) {
    out += "<h2>" + Escaped(Message(kMsgSummaryHead)) + "</h2>\n";
    for (const std::string& l : lines)
      out += "<p>" + Escaped(l) + "</p>\n";
    out += "</body>\n</html>\n";
  } else {
    for (const std::string& l : lines)
      out += l + "\n";
  }
  WriteBytes(stream, out);
}

void StreamClosePageReport(SeekableWriteStream*, AccCheckResults*) {}
void StreamWriteContentCheckResults(SeekableWriteStream*, AccCheckResults* results, AccCheckData*,
                                    uint16_t) {
  ++results->iPageSections;
}
void StreamWriteStructCheckResults(SeekableWriteStream*, AccCheckResults*, AccStructCheckData*,
                                   uint16_t) {}

uint16_t HasAccPageContentErrors(AccCheckData* d) {
  auto n = [](const auto* list) { return list ? list->GetCount() : 0u; };
  return n(d->pLangElements) + n(d->pAltTextElements) + n(d->pAltTextObjects) +
                 n(d->pStructElements) + n(d->pStructAnnots) + n(d->pCharMapQuads) +
                 n(d->pFieldAnnots) !=
             0 ||
         (d->bCheckTabOrder && d->bTabOrderBad);
}

uint16_t HasAccStructErrors(AccStructCheckData* s) {
  auto n = [](const auto* list) { return list ? list->GetCount() : 0u; };
  return n(s->pFigureNoAlt) + n(s->pNestedAlt) + n(s->pAltNoContent) + n(s->pMisplacedTR) +
             n(s->pMisplacedTHTD) + n(s->pMisplacedLI) + n(s->pMisplacedLblLBody) +
             n(s->pAltHidesAnnots) !=
         0;
}

void AttachErrorAnnots(AccCheckResults*, AccCheckData*) {}
void AttachStructErrorAnnots(AccCheckResults*, AccStructCheckData*) {}

uint16_t AccCheckShowOptionsDialog(LSCab, uint16_t) {
  return 1;
}
