/*
 * Keeps the registry of open streams and serves the library's read and close calls on them.
 * adoptStream registers a stream and gives out its handle, streamOf checks a handle before use,
 * and closeStream takes the stream out and destroys it. stopStreams does the same for those left
 * over, with a flag raised that procedure streams look at.
 */
#include "streams.h"

#include "host/core/error.h"
#include "host/core/handles.h"
#include "host/core/host.h"
#include "host/core/thunk.h"

#include <cstring>
#include <memory>
#include <unordered_map>

std::size_t _t_LSStm::write(const char*, std::size_t) {
  throw host::HostError(LSErrBadParameter, "a write to a stream that only reads");
}

namespace host {
namespace files {
namespace {

class MemoryStream : public _t_LSStm {
public:
  explicit MemoryStream(std::string data) : data_(std::move(data)) {}
  std::size_t read(char* buffer, std::size_t n) override {
    // pos_ never passes the size, so this cannot wrap; at the end it is 0 and the read answers 0.
    std::size_t left = data_.size() - pos_;
    if (n > left) n = left;
    if (n) std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }

private:
  std::string data_;
  std::size_t pos_ = 0;
};

HandleRegistry<_t_LSStm>& live() {
  static HandleRegistry<_t_LSStm> m;
  return m;
}

int32_t stmRead(void* buffer, int32_t one, int32_t count, LSStm stream) {
  _t_LSStm& s = streamOf(stream);
  if (one <= 0 || count < 0) throw HostError(LSErrBadParameter, "a stream read of a negative size");
  if (count == 0) return 0;
  if (!buffer) throw HostError(LSErrBadParameter, "a stream read into no buffer");
  int64_t bytes = int64_t(one) * count;
  if (bytes > INT32_MAX) throw HostError(LSErrBadParameter, "a stream read of more than 2 GB");
  std::size_t got = s.read(static_cast<char*>(buffer), static_cast<std::size_t>(bytes));
  // Counts whole items: 10 bytes read as 4-byte items answer 2.
  return static_cast<int32_t>(got / static_cast<std::size_t>(one));
}

void stmClose(LSStm stream) {
  closeStream(stream);
}

} // namespace

LSStm makeMemoryStream(std::string data) {
  return adoptStream(new MemoryStream(std::move(data)));
}

// The registry owns the stream from here on, so it must come from new and must not be deleted by
// the caller.
LSStm adoptStream(_t_LSStm* stream) {
  return live().add(std::unique_ptr<_t_LSStm>(stream));
}

_t_LSStm& streamOf(LSStm stream) {
  _t_LSStm* record = stream ? live().find(stream) : nullptr;
  if (!record) throw HostError(LSErrBadHandle, "a stream that is not open");
  return *record;
}

// Null is ignored; closing a handle twice raises.
void closeStream(LSStm stream) {
  if (!stream) return;
  // Destroyed after it left the list: a procedure stream's destroy may close other streams.
  std::unique_ptr<_t_LSStm> gone = live().take(stream);
  if (!gone) throw HostError(LSErrBadHandle, "a stream that is not open");
}

std::size_t liveStreams() {
  return live().size();
}

namespace {
bool gStopping = false;
}

bool streamsStopping() {
  return gStopping;
}

void stopStreams() {
  // Raised before any stream is destroyed, so that ProcReadStream's destructor does not call into
  // the library.
  gStopping = true;
  // The registry is emptied first, and the streams are destroyed by the clear below while the flag
  // is still set.
  HandleRegistry<_t_LSStm>::Map all = live().takeAll();
  all.clear();
  gStopping = false;
  limitNextStreamWrite(-1);
}

} // namespace files

void fillStreamTables(HostTable& t) {
  HOST_FILL(t, LudoSupport, StreamRead, files::stmRead);
  HOST_FILL(t, LudoSupport, StreamClose, files::stmClose);
}

} // namespace host
