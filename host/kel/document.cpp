#include "document.h"
#include "input.h"

#include "host/core/error.h"
#include "host/files/file.h"
#include "hostapi/pdmodel.h"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace kel {
namespace detail {
Document* gDocumentBySerial[kMaxSerial + 1] = {};
} // namespace detail
namespace {

// Open documents by serial: every handle names its document's serial, so finding it is one
// index.
struct Registry {
  std::vector<std::unique_ptr<Document>> slots =
      std::vector<std::unique_ptr<Document>>(kMaxSerial + 1);
  std::size_t live = 0;
};
// Never destroyed: a document still open when the process ends is left to it. Taken apart
// during exit, after other statics were gone, its qpdf object crashed.
Registry& docs() {
  static Registry* r = new Registry;
  return *r;
}
uint32_t gNextSerial = 1;

constexpr uintptr_t kKelDocTag = 0x4B;
constexpr uintptr_t kPDDocTag = 0x50;
constexpr uintptr_t kLVDocTag = 0x56;

uint32_t takeSerial() {
  for (uint32_t tries = 0; tries < kMaxSerial; ++tries) {
    uint32_t s = gNextSerial;
    gNextSerial = gNextSerial >= kMaxSerial ? 1 : gNextSerial + 1;
    if (!docs().slots[s]) return s;
  }
  throw HostError(LSErrGeneral, "too many documents are open at once");
}

Document& addDocument() {
  auto d = std::make_unique<Document>();
  d->serial = takeSerial();
  Document& ref = *d;
  docs().slots[ref.serial] = std::move(d);
  detail::gDocumentBySerial[ref.serial] = &ref;
  ++docs().live;
  return ref;
}

bool gKeepAtExit = false;

void dropDocument(Document& doc) {
  if (doc.file) files::releaseDocumentFile(doc.file);
  doc.file = nullptr;
  if (doc.fd >= 0) ::close(doc.fd);
  doc.fd = -1;
  Registry& r = docs();
  if (r.slots[doc.serial]) {
    --r.live;
    detail::gDocumentBySerial[doc.serial] = nullptr;
    if (gKeepAtExit) {
      // Reachable from here, so a leak checker does not count it.
      static auto* kept = new std::vector<std::unique_ptr<Document>>();
      kept->push_back(std::move(r.slots[doc.serial]));
    }
    r.slots[doc.serial].reset();
  }
}

[[noreturn]] void throwErrno(LSErrorCode code, const std::string& path) {
  int e = errno;
  if (e == ENOENT) throw HostError(LSErrFileNotFound, path + ": file not found");
  throw HostError(code, path + ": " + std::strerror(e));
}

// Reads the whole file behind fd, refusing sizes beyond what the transport path expects.
std::string readAll(int fd, const std::string& path) {
  struct stat st;
  if (::fstat(fd, &st) != 0) throwErrno(LSErrFileRead, path);
  constexpr off_t kLimit = off_t(1) << 30;
  if (st.st_size > kLimit)
    throw HostError(LSErrFileRead, path + ": the file is too large to read into memory");
  std::string data(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < data.size()) {
    ssize_t n = ::pread(fd, &data[got], data.size() - got, static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      throwErrno(LSErrFileRead, path);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  data.resize(got);
  return data;
}

std::string readHead(int fd, std::size_t n) {
  std::string head(n, '\0');
  ssize_t got = ::pread(fd, &head[0], n, 0);
  head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return head;
}

} // namespace

std::string Document::label() const {
  return path.empty() ? std::string("a new document") : path;
}

void Document::collectWarnings() {
  if (!qpdf || !qpdf->anyWarnings()) return;
  for (const QPDFExc& w : qpdf->getWarnings())
    warnings.push_back(w.what());
}

const std::map<QPDFObjGen, QPDFXRefEntry>& Document::xrefTable() {
  if (!xref) xref = guardQpdf(*this, [&] { return qpdf->getXRefTable(); });
  return *xref;
}

bool Document::inObjectStream(uint32_t number, uint32_t generation) {
  if (!compressed) {
    const auto& table = xrefTable();
    std::vector<uint8_t> marks;
    bool other = false; // an entry the marks cannot hold: ask the table itself
    for (const auto& [og, entry] : table) {
      if (entry.getType() != 2) continue;
      if (og.getGen() != 0 || og.getObj() <= 0 || og.getObj() > (1 << 24)) {
        other = true;
        continue;
      }
      if (marks.size() <= static_cast<std::size_t>(og.getObj()))
        marks.resize(static_cast<std::size_t>(og.getObj()) + 1);
      marks[static_cast<std::size_t>(og.getObj())] = 1;
    }
    if (other) marks.clear();
    compressed = std::move(marks);
    if (other) {
      auto it = table.find(QPDFObjGen(static_cast<int>(number), static_cast<int>(generation)));
      return it != table.end() && it->second.getType() == 2;
    }
  }
  if (compressed->empty()) {
    const auto& table = xrefTable();
    auto it = table.find(QPDFObjGen(static_cast<int>(number), static_cast<int>(generation)));
    return it != table.end() && it->second.getType() == 2;
  }
  return generation == 0 && number < compressed->size() && (*compressed)[number] != 0;
}

namespace {

// What the PDF library found wrong with a file, as the user reads it. The library's own words
// for damage it could not repair are kept only where they have no plainer form here.
std::string damageInWords(const std::string& detail) {
  static const struct {
    const char* library;
    const char* words;
  } kWords[] = {
      {"unable to find trailer dictionary while recovering damaged file",
       "the file is damaged beyond repair: it has no trailer, so it cannot be read as PDF"},
      {"unable to find /Root dictionary",
       "the file has no document catalog, so it cannot be read as PDF"},
  };
  for (const auto& w : kWords)
    if (detail == w.library) return w.words;
  return "the file is damaged: " + detail;
}

} // namespace

void rethrowQpdf(const Document& doc) {
  try {
    throw;
  } catch (const HostError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw HostError(LSErrNoMemory, doc.label() + ": out of memory");
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password)
      throw HostError(LSErrPDFNeedPassword, doc.label() + ": the document needs a password");
    throw HostError(LSErrPDFBadFile, doc.label() + ": " + damageInWords(e.getMessageDetail()));
  } catch (const QPDFSystemError& e) {
    throw HostError(LSErrFileRead, doc.label() + ": " + e.what());
  } catch (const std::exception& e) {
    throw HostError(LSErrPDFBadObject, doc.label() + ": " + e.what());
  }
}

Document& openDocument(const std::string& path, const OpenOptions& options) {
  if (path.empty()) throw HostError(LSErrBadParameter, "an empty path");
  if (options.header.size() != 5)
    throw HostError(LSErrBadParameter, "a file header prefix must be five bytes");
  // Only a regular file is a document: a FIFO or a device would hold the open, or the read,
  // up for ever. The open does not wait, and what it opened is looked at before it is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throwErrno(LSErrFileOpen, path);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    throw HostError(LSErrFileOpen, path + ": " + std::strerror(e));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw HostError(LSErrFileOpen,
                    path + (S_ISDIR(st.st_mode) ? ": is a folder" : ": is not a regular file"));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  Document& doc = addDocument();
  doc.fd = fd;
  doc.path = path;
  doc.isPDDoc = options.asPDDoc;
  doc.pdRefs = options.asPDDoc ? 1 : 0;
  try {
    std::string head = readHead(fd, 1024);
    std::size_t at = head.find(options.header);
    if (at == std::string::npos)
      throw HostError(LSErrPDFBadFile,
                      path + ": not a PDF file (no \"" + options.header + "\" header)");
    doc.qpdf = std::make_shared<QPDF>();
    doc.qpdf->setSuppressWarnings(true);
    // Copies out of this document take their stream data at once, so they outlive it.
    doc.qpdf->setImmediateCopyFrom(true);
    if (options.header != "%PDF-") {
      doc.memory = readAll(fd, path);
      doc.memory.replace(at, 5, "%PDF-");
      guardQpdf(doc, [&] {
        doc.qpdf->processMemoryFile(path.c_str(), doc.memory.data(), doc.memory.size(),
                                    options.password.empty() ? nullptr : options.password.c_str());
      });
    } else {
      // qpdf reads a file through stdio with a seek before every read; through positioned
      // reads into a few cached blocks the parse is as fast as from memory, and the file's
      // bytes are not held.
      auto source =
          std::make_shared<PreadInputSource>(fd, static_cast<long long>(st.st_size), path);
      guardQpdf(doc, [&] {
        doc.qpdf->processInputSource(source,
                                     options.password.empty() ? nullptr : options.password.c_str());
      });
    }
    guardQpdf(doc, [&] {
      doc.encrypted = doc.qpdf->isEncrypted();
      if (doc.qpdf->isLinearized()) doc.flags |= PDDocLinearized;
      QPDFObjectHandle size = doc.qpdf->getTrailer().getKey("/Size");
      long long n = size.isInteger() ? size.getIntValue() : 0;
      long long bound = static_cast<long long>(st.st_size / 4) + 4096;
      doc.indirectLimit = static_cast<uint32_t>(
          std::clamp<long long>(n, 4096, std::min<long long>(bound, 8388608)));
    });
    doc.collectWarnings();
  } catch (const HostError& e) {
    dropDocument(doc);
    // A password was given: it is not the document's.
    if (e.code() == LSErrPDFNeedPassword && !options.password.empty())
      throw HostError(LSErrPDFNeedPassword, path + ": the password is not right");
    throw;
  } catch (...) {
    dropDocument(doc);
    throw;
  }
  return doc;
}

namespace {
std::optional<int32_t> gObjectCountOverride;
} // namespace

void overrideObjectCount(std::optional<int32_t> count) {
  gObjectCountOverride = count;
}

std::optional<int32_t> objectCountOverride() {
  return gObjectCountOverride;
}

Document& newDocument() {
  Document& doc = addDocument();
  try {
    doc.qpdf = std::make_shared<QPDF>();
    doc.qpdf->setSuppressWarnings(true);
    doc.qpdf->setImmediateCopyFrom(true);
    guardQpdf(doc, [&] { doc.qpdf->emptyPDF(); });
    doc.indirectLimit = 1 << 16;
  } catch (...) {
    dropDocument(doc);
    throw;
  }
  return doc;
}

void closeDocument(Document& doc) {
  dropDocument(doc);
}

void closeAllDocuments() {
  gObjectCountOverride.reset();
  Registry& r = docs();
  for (std::unique_ptr<Document>& slot : r.slots)
    if (slot) dropDocument(*slot);
}

void keepDocumentsAtExit() {
  gKeepAtExit = true;
}

std::size_t liveDocuments() {
  return docs().live;
}

Document& documentBySerial(uint32_t serial) {
  Document* d = findDocument(serial);
  if (!d) throw HostError(LSErrBadHandle, "the document of this object was closed");
  return *d;
}

namespace {
Document& decode(uintptr_t v, uintptr_t tag, const char* what) {
  if (v == 0) throw HostError(LSErrBadParameter, std::string("no ") + what + " was given");
  if ((v & 0xFF) != tag) throw HostError(LSErrBadHandle, std::string("not a ") + what);
  Document* d = findDocument(static_cast<uint32_t>(v >> 8));
  if (!d) throw HostError(LSErrBadHandle, std::string("a ") + what + " that was closed");
  return *d;
}
} // namespace

Document& documentOf(KelDoc doc) {
  return decode(reinterpret_cast<uintptr_t>(doc), kKelDocTag, "object document");
}

Document& documentOf(PDDoc doc) {
  Document& d = decode(reinterpret_cast<uintptr_t>(doc), kPDDocTag, "PDF document");
  if (!d.isPDDoc) throw HostError(LSErrBadHandle, "a PDF document that was released");
  return d;
}

Document& documentOf(LVDoc doc) {
  return decode(reinterpret_cast<uintptr_t>(doc), kLVDocTag, "viewer document");
}

KelDoc kelDocOf(const Document& doc) {
  return reinterpret_cast<KelDoc>((uintptr_t(doc.serial) << 8) | kKelDocTag);
}

PDDoc pdDocOf(const Document& doc) {
  if (!doc.isPDDoc) return nullptr;
  return reinterpret_cast<PDDoc>((uintptr_t(doc.serial) << 8) | kPDDocTag);
}

LVDoc lvDocOf(const Document& doc) {
  return reinterpret_cast<LVDoc>((uintptr_t(doc.serial) << 8) | kLVDocTag);
}

void setNextSerial(uint32_t next) {
  gNextSerial = next == 0 || next > kMaxSerial ? 1 : next;
}

} // namespace kel
} // namespace host
