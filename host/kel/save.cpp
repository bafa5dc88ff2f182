#include "save.h"

#include "host/core/error.h"

#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace kel {

void saveDocument(Document& doc, const std::string& target, const SaveOptions& options) {
  if (target.empty()) throw HostError(LSErrBadParameter, "no file to save into");
  std::size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string tmpl = folder + (folder.back() == '/' ? "" : "/") + ".ludo-save-XXXXXX";
  int fd = ::mkstemp(&tmpl[0]);
  if (fd < 0)
    throw HostError(LSErrFileOpen,
                    target + ": cannot make a temporary file beside it: " + std::strerror(errno));
  // mkstemp makes the file private; a saved document gets the usual mode.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    throw HostError(LSErrFileOpen, target + ": " + std::strerror(errno));
  }
  try {
    guardQpdf(doc, [&] {
      QPDFWriter w(*doc.qpdf);
      w.setOutputFile(target.c_str(), f, false);
      if (options.deterministicID) w.setDeterministicID(true);
      w.write();
    });
    if (std::fflush(f) != 0 || ::fsync(::fileno(f)) != 0)
      throw HostError(LSErrFileWrite, target + ": " + std::strerror(errno));
  } catch (...) {
    std::fclose(f);
    ::unlink(tmpl.c_str());
    throw;
  }
  if (std::fclose(f) != 0) {
    ::unlink(tmpl.c_str());
    throw HostError(LSErrFileWrite, target + ": " + std::strerror(errno));
  }
  if (::rename(tmpl.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    throw HostError(LSErrFileWrite, target + ": " + std::strerror(e));
  }
  doc.flags &= ~0x3u;
}

} // namespace kel
} // namespace host
