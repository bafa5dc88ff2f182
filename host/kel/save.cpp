#include "save.h"

#include "objstmsave.h"

#include "host/core/error.h"
#include "host/files/file.h"
#include "host/files/temporaries.h"

#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace kel {
namespace {

// A temporary file in the target's folder, removed unless it is kept.
struct Temp {
  std::string path;
  FILE* f = nullptr;
  bool keep = false;
  ~Temp() {
    if (f) std::fclose(f);
    if (!keep && !path.empty()) ::unlink(path.c_str());
    if (!path.empty()) files::forgetTemporary(path);
  }
};

void makeTemp(Temp& t, const std::string& target) {
  // A saved document gets the usual mode.
  int fd = files::makeTemporaryBeside(target, ".ludo-save-", files::newFileMode(), &t.path);
  if (fd < 0)
    throw HostError(LSErrFileOpen,
                    target + ": cannot make a temporary file beside it: " + std::strerror(errno));
  t.f = ::fdopen(fd, "wb");
  if (!t.f) {
    ::close(fd);
    throw HostError(LSErrFileOpen, target + ": " + std::strerror(errno));
  }
}

// Flushes the file to disk and closes it.
void finish(Temp& t, const std::string& target) {
  bool ok = std::fflush(t.f) == 0 && ::fsync(::fileno(t.f)) == 0;
  int e = errno;
  ok = std::fclose(t.f) == 0 && ok;
  t.f = nullptr;
  if (!ok) throw HostError(LSErrFileWrite, target + ": " + std::strerror(e ? e : errno));
}

// The bytes the document was read from.
bool writeInputBytes(Document& doc, Temp& t, const std::string& target) {
  if (!doc.memory.empty()) {
    if (std::fwrite(doc.memory.data(), 1, doc.memory.size(), t.f) != doc.memory.size())
      throw HostError(LSErrFileWrite, target + ": " + std::strerror(errno));
    return true;
  }
  if (doc.fd < 0) return false;
  char buf[1 << 16];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(doc.fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw HostError(LSErrFileRead, doc.label() + ": " + std::strerror(errno));
    if (n == 0) return true;
    if (std::fwrite(buf, 1, static_cast<size_t>(n), t.f) != static_cast<size_t>(n))
      throw HostError(LSErrFileWrite, target + ": " + std::strerror(errno));
    at += n;
  }
}

long long inputSize(const Document& doc) {
  if (!doc.memory.empty()) return static_cast<long long>(doc.memory.size());
  struct stat st;
  if (doc.fd >= 0 && ::fstat(doc.fd, &st) == 0) return st.st_size;
  return -1;
}

void writeObjects(Document& doc, Temp& t, const std::string& target, const SaveOptions& options,
                  qpdf_object_stream_e objectStreams) {
  guardQpdf(doc, [&] {
    if (objectStreams == qpdf_o_preserve && !options.deterministicID &&
        canWriteKeepingObjectStreams(doc)) {
      writeKeepingObjectStreams(doc, t.f, target);
      return;
    }
    // The writer keeps the first half of the input's identifier: one that is not a pair of
    // strings (a damaged file's) would fail the save, so the output gets a new one instead.
    QPDFObjectHandle trailer = doc.qpdf->getTrailer();
    QPDFObjectHandle id = trailer.getKey("/ID");
    if (trailer.hasKey("/ID") && !(id.isArray() && id.getArrayNItems() == 2 &&
                                   id.getArrayItem(0).isString() && id.getArrayItem(1).isString()))
      trailer.removeKey("/ID");
    QPDFWriter w(*doc.qpdf);
    w.setOutputFile(target.c_str(), t.f, false);
    // The input's streams are written as they are: no filter is taken off or added.
    w.setDecodeLevel(qpdf_dl_none);
    w.setCompressStreams(false);
    w.setObjectStreamMode(objectStreams);
    if (options.deterministicID) w.setDeterministicID(true);
    w.write();
  });
  finish(t, target);
}

long long sizeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The save takes the target's place only where a regular file (or nothing) is: a link, a
// folder or a device named as the output is left as it is.
void checkReplaceable(const std::string& target) {
  std::string why = files::whyNotReplaceable(target);
  if (!why.empty()) throw HostError(LSErrFileOpen, target + ": " + why);
}

} // namespace

void saveDocument(Document& doc, const std::string& target, const SaveOptions& options) {
  if (target.empty()) throw HostError(LSErrBadParameter, "no file to save into");
  checkReplaceable(target);
  Temp written;
  makeTemp(written, target);
  bool copied = false;
  if ((doc.flags & 0x3u) == 0 && !doc.rewritten) {
    // Nothing changed since the file was read: the output is the input's bytes.
    copied = writeInputBytes(doc, written, target);
    if (copied) finish(written, target);
  }
  Temp* chosen = &written;
  Temp compact;
  if (!copied) {
    writeObjects(doc, written, target, options, qpdf_o_preserve);
    // The writer's own layout can take more room than the input's: then the objects go into
    // object streams, and the smaller file is kept.
    long long input = inputSize(doc);
    if (input >= 0 && sizeOf(written.path) > input) {
      makeTemp(compact, target);
      writeObjects(doc, compact, target, options, qpdf_o_generate);
      if (sizeOf(compact.path) < sizeOf(written.path)) chosen = &compact;
    }
  }
  checkReplaceable(target);
  if (::rename(chosen->path.c_str(), target.c_str()) != 0)
    throw HostError(LSErrFileWrite, target + ": " + std::strerror(errno));
  chosen->keep = true;
  if (!copied) doc.rewritten = true;
  doc.flags &= ~0x3u;
}

} // namespace kel
} // namespace host
