// Streams over the library's open files (LudoSupport 40 reads, 56 writes), the read stream
// over a bare procedure (42), and the file calls that go with them (36 flushes, 54 keeps a
// buffer size).
#include "file.h"
#include "streams.h"

#include "host/core/error.h"
#include "host/core/frames.h"
#include "host/core/host.h"
#include "host/core/thunk.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace host {
namespace files {
namespace {

// Holds the file's handle, not the file: a stream left open after its file was closed raises
// LSErrBadHandle instead of touching freed memory. Reads and writes go through the file's own
// position, as LudoSupport 34 and 35 do.
class FileStream : public _t_LSStm {
public:
  FileStream(LSFile file, bool writes) : file_(file), writes_(writes) {}
  std::size_t read(char* buffer, std::size_t n) override {
    if (writes_) throw HostError(LSErrBadParameter, "a read from a stream that only writes");
    int32_t got =
        readFile(file_, buffer, static_cast<int32_t>(std::min<std::size_t>(n, INT32_MAX)));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  std::size_t write(const char* buffer, std::size_t n) override {
    if (!writes_) throw HostError(LSErrBadParameter, "a write to a stream that only reads");
    int32_t took =
        writeFile(file_, buffer, static_cast<int32_t>(std::min<std::size_t>(n, INT32_MAX)));
    return took > 0 ? static_cast<std::size_t>(took) : 0;
  }

private:
  LSFile file_;
  bool writes_;
};

// A procedure that answers a negative count reports a failure: the read raises rather than
// passing it off as the end of the data.
class SimpleProcReadStream : public _t_LSStm {
public:
  SimpleProcReadStream(LSStmReadProc proc, void* client) : proc_(proc), client_(client) {}
  std::size_t read(char* buffer, std::size_t n) override {
    if (n == 0) return 0;
    int32_t want = static_cast<int32_t>(std::min<std::size_t>(n, INT32_MAX));
    int32_t got = guarded([&] { return proc_(buffer, want, client_); });
    if (got < 0) throw HostError(LSErrFileRead, "the stream's read procedure reported a failure");
    return static_cast<std::size_t>(got) > n ? n : static_cast<std::size_t>(got);
  }

private:
  LSStmReadProc proc_;
  void* client_;
};

LSStm supFileReadStream(LSFile file, int32_t) {
  fileOf(file);
  return adoptStream(new FileStream(file, false));
}

LSStm supFileWriteStream(LSFile file, int32_t) {
  _t_LSFile& f = fileOf(file);
  if (!f.writable) throw HostError(LSErrFileWrite, f.path + ": the file is open for reading only");
  return adoptStream(new FileStream(file, true));
}

LSStm supProcReadStreamSimple(LSStmReadProc proc, void* client) {
  if (!proc) throw HostError(LSErrBadParameter, "a read stream without a procedure");
  return adoptStream(new SimpleProcReadStream(proc, client));
}

void supFileFlush(LSFile file) {
  _t_LSFile& f = fileOf(file);
  if (!f.writable) return;
  if (::fsync(f.fd) != 0 && errno != EINVAL && errno != EROFS)
    throw HostError(LSErrFileWrite, f.path + ": " + std::strerror(errno));
}

int32_t supFileSetBufferSize(LSFile file, int32_t size, int32_t) {
  _t_LSFile& f = fileOf(file);
  if (size < 1) throw HostError(LSErrBadParameter, f.path + ": a buffer size below 1");
  int32_t was = f.bufferSize;
  f.bufferSize = size;
  return was;
}

} // namespace
} // namespace files

void fillFileStreamTables(HostTable& support) {
  HOST_FILL(support, LudoSupport, FileFlush, files::supFileFlush);
  HOST_FILL(support, LudoSupport, FileReadStream, files::supFileReadStream);
  HOST_FILL(support, LudoSupport, FileWriteStream, files::supFileWriteStream);
  HOST_FILL(support, LudoSupport, ProcReadStreamSimple, files::supProcReadStreamSimple);
  HOST_FILL(support, LudoSupport, FileSetBufferSize, files::supFileSetBufferSize);
}

} // namespace host
