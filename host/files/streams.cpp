#include "streams.h"

#include "host/core/error.h"
#include "host/core/frames.h"
#include "host/core/host.h"
#include "host/core/thunk.h"

#include <cstring>
#include <memory>
#include <unordered_map>

namespace host {
namespace files {
namespace {

class MemoryStream : public _t_LSStm {
public:
  explicit MemoryStream(std::string data) : data_(std::move(data)) {}
  std::size_t read(char* buffer, std::size_t n) override {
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

// A stream whose bytes come from its creator's read procedure; closing it runs the destroy
// procedure once. Both run inside a host frame, so a raise in them comes back here.
class ProcStream : public _t_LSStm {
public:
  ProcStream(const LSStmHandlerRec& handler, void* state) : handler_(handler), state_(state) {}
  std::size_t read(char* buffer, std::size_t n) override {
    if (!handler_.read || n == 0) return 0;
    LSStmReadProc proc = handler_.read;
    void* state = state_;
    int32_t count = static_cast<int32_t>(n);
    int32_t got = guarded([&] { return proc(buffer, count, state); });
    if (got < 0 || got > count)
      throw HostError(LSErrGeneral, "a stream's read procedure answered a count out of range");
    return static_cast<std::size_t>(got);
  }
  void close() {
    if (!handler_.destroy) return;
    LSStmDestroyProc proc = handler_.destroy;
    void* state = state_;
    handler_.destroy = nullptr;
    guarded([&] { proc(state); });
  }

private:
  LSStmHandlerRec handler_;
  void* state_;
};

std::unordered_map<LSStm, std::unique_ptr<_t_LSStm>>& live() {
  static std::unordered_map<LSStm, std::unique_ptr<_t_LSStm>> m;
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
  return static_cast<int32_t>(got / static_cast<std::size_t>(one));
}

void stmClose(LSStm stream) {
  closeStream(stream);
}

LSStm stmOpenMemory(const void* data, uint32_t size) {
  if (!data && size) throw HostError(LSErrBadParameter, "a memory stream over no data");
  // The stream keeps its own copy: its creator may free the block before closing it.
  return makeMemoryStream(std::string(static_cast<const char*>(data), size));
}

LSStm stmOpenProcs(const LSStmHandlerRec* handler, void* state) {
  if (!handler || handler->size < sizeof(LSStmHandlerRec))
    throw HostError(LSErrBadParameter, "a stream handler record of the wrong size");
  if (!handler->read)
    throw HostError(LSErrBadParameter, "a stream handler without a read procedure");
  return adoptStream(new ProcStream(*handler, state));
}

} // namespace

LSStm makeMemoryStream(std::string data) {
  return adoptStream(new MemoryStream(std::move(data)));
}

LSStm adoptStream(_t_LSStm* stream) {
  std::unique_ptr<_t_LSStm> owned(stream);
  live().emplace(stream, std::move(owned));
  return stream;
}

_t_LSStm& streamOf(LSStm stream) {
  auto it = live().find(stream);
  if (!stream || it == live().end()) throw HostError(LSErrBadHandle, "a stream that is not open");
  return *it->second;
}

void closeStream(LSStm stream) {
  if (!stream) return;
  auto it = live().find(stream);
  if (it == live().end()) throw HostError(LSErrBadHandle, "a stream that is not open");
  std::unique_ptr<_t_LSStm> owned = std::move(it->second);
  live().erase(it);
  if (auto* p = dynamic_cast<ProcStream*>(owned.get())) p->close();
}

std::size_t liveStreams() {
  return live().size();
}

void stopStreams() {
  // Streams left open are dropped without their destroy procedures: the library that made
  // them may be gone by now.
  live().clear();
}

} // namespace files

void fillStreamTables(HostTable& t) {
  HOST_FILL(t, LudoSupport, StreamRead, files::stmRead);
  HOST_FILL(t, LudoSupport, StreamClose, files::stmClose);
  HOST_FILL(t, LudoSupport, StreamOpenMemory, files::stmOpenMemory);
  HOST_FILL(t, LudoSupport, StreamOpenProcs, files::stmOpenProcs);
}

} // namespace host
