// Streams the library makes: over a block of its memory (LudoSupport 41), over its own
// procedures (55 writes, 83 reads), and writing to any stream (44).
#include "streams.h"

#include "host/core/error.h"
#include "host/core/frames.h"
#include "host/core/host.h"
#include "host/core/thunk.h"

#include <algorithm>
#include <string>

namespace host {
namespace files {
namespace {

// The library's procedures are called through a host frame, so a raise in them comes back
// here as a HostError and the stream is left as it was.
class ProcWriteStream : public _t_LSStm {
public:
  ProcWriteStream(LSStmWriteProc proc, void* client) : proc_(proc), client_(client) {}
  std::size_t read(char*, std::size_t) override {
    throw HostError(LSErrBadParameter, "a read from a stream that only writes");
  }
  std::size_t write(const char* buffer, std::size_t n) override {
    // The count fits in 32 bits for writes coming through supStreamWrite, which refuses more than
    // INT32_MAX bytes.
    int32_t took = guarded([&] { return proc_(buffer, static_cast<int32_t>(n), client_); });
    if (took < 0) return 0;
    // A procedure claiming more than it was offered is held to n, so callers never count bytes
    // that were not there.
    return static_cast<std::size_t>(took) > n ? n : static_cast<std::size_t>(took);
  }

private:
  LSStmWriteProc proc_;
  void* client_;
};

// Owns the state for as long as the stream lives: the handler's destroy, if it has one, runs when
// the stream is closed, but not while stopStreams runs.
class ProcReadStream : public _t_LSStm {
public:
  ProcReadStream(const LSStmHandlerRec& handler, void* state) : handler_(handler), state_(state) {}
  ~ProcReadStream() override {
    if (!handler_.destroy || streamsStopping()) return;
    // A destructor must not let an exception out, as that would end the process.
    try {
      guarded([&] { handler_.destroy(state_); });
    } catch (const HostError&) {
      // closing goes on; the state's owner raised while letting go of it
    }
  }
  std::size_t read(char* buffer, std::size_t n) override {
    if (!handler_.read || n == 0) return 0;
    int32_t got = guarded([&] { return handler_.read(buffer, static_cast<int32_t>(n), state_); });
    // Zero and negative counts both read as the end of the data.
    if (got <= 0) return 0;
    return static_cast<std::size_t>(got) > n ? n : static_cast<std::size_t>(got);
  }

private:
  // A copy, so the caller's record may go away once the stream is made; the state pointer must
  // stay valid.
  LSStmHandlerRec handler_;
  void* state_;
};

// Negative means no limit. Otherwise it holds for one write, after which supStreamWrite sets it
// back.
int32_t gStreamWriteLimit = -1;

LSStm supMemoryStream(const char* data, int32_t size) {
  if (size < 0 || (!data && size > 0))
    throw HostError(LSErrBadParameter, "a memory stream of a negative size or without data");
  // The bytes are copied, so the caller may free its block at once. Null with size 0 gives an
  // empty stream.
  return makeMemoryStream(std::string(data ? data : "", static_cast<std::size_t>(size)));
}

int32_t supStreamWrite(const void* buffer, int32_t one, int32_t count, LSStm stream) {
  _t_LSStm& s = streamOf(stream);
  if (one <= 0 || count < 0)
    throw HostError(LSErrBadParameter, "a stream write of a negative size");
  if (count == 0) return 0;
  if (!buffer) throw HostError(LSErrBadParameter, "a stream write from no buffer");
  // Multiplied in 64 bits, because 65536 items of 65536 bytes would overflow 32 bits before the
  // check.
  int64_t bytes = int64_t(one) * count;
  if (bytes > INT32_MAX) throw HostError(LSErrBadParameter, "a stream write of more than 2 GB");
  std::size_t n = static_cast<std::size_t>(bytes);
  if (gStreamWriteLimit >= 0) {
    n = std::min<std::size_t>(n, static_cast<std::size_t>(gStreamWriteLimit));
    // Cleared before the stream is called, so a write made from within its procedure is not
    // limited too. Refused and empty writes return earlier and leave the limit in place.
    gStreamWriteLimit = -1;
  }
  std::size_t took = n ? s.write(static_cast<const char*>(buffer), n) : 0;
  // Answers whole items, not bytes: with 3 items of 4 bytes, a stream that takes 10 of the 12
  // bytes gives 2.
  return static_cast<int32_t>(took / static_cast<std::size_t>(one));
}

LSStm supProcWriteStream(LSStmWriteProc proc, int32_t, void* clientData) {
  if (!proc) throw HostError(LSErrBadParameter, "a write stream without a procedure");
  return adoptStream(new ProcWriteStream(proc, clientData));
}

LSStm supProcReadStream(const LSStmHandlerRec* handler, void* state) {
  // A record smaller than the one known here is refused, since copying it would read past its end.
  // destroy may be null, read may not.
  if (!handler || handler->size < sizeof(LSStmHandlerRec) || !handler->read)
    throw HostError(LSErrBadParameter, "a read stream without a valid handler record");
  return adoptStream(new ProcReadStream(*handler, state));
}

} // namespace

void limitNextStreamWrite(int32_t bytes) {
  gStreamWriteLimit = bytes;
}

} // namespace files

void fillProcStreamTables(HostTable& support) {
  HOST_FILL(support, LudoSupport, MemoryStream, files::supMemoryStream);
  // Serves whatever stream is registered, not only those made here; a stream that only reads
  // raises from its own write.
  HOST_FILL(support, LudoSupport, StreamWrite, files::supStreamWrite);
  HOST_FILL(support, LudoSupport, ProcWriteStream, files::supProcWriteStream);
  HOST_FILL(support, LudoSupport, ProcReadStream, files::supProcReadStream);
}

} // namespace host
