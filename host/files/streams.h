// Host read streams (LSStm): LudoSupport 43 reads, 45 closes. A stream is a source of bytes
// that another host call made (the data of a PDF stream for Kel 32, for example).
#ifndef HOST_FILES_STREAMS_H
#define HOST_FILES_STREAMS_H

#include "hostapi/types.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct _t_LSStm {
  virtual ~_t_LSStm() = default;
  // Copies up to n bytes into buffer; answers the count, 0 at the end.
  virtual std::size_t read(char* buffer, std::size_t n) = 0;
  // Takes up to n bytes; answers how many it took. A stream that only reads refuses.
  virtual std::size_t write(const char* buffer, std::size_t n);
};

namespace host {
namespace files {

// A stream over bytes the stream keeps.
LSStm makeMemoryStream(std::string data);
// Takes over a stream made elsewhere in the host, so 43 and 45 know it.
LSStm adoptStream(_t_LSStm* stream);
_t_LSStm& streamOf(LSStm stream); // throws HostError for a handle that names no live stream
void closeStream(LSStm stream);
std::size_t liveStreams();
// True while the host forgets its streams at its end: the library's procedures are not called.
bool streamsStopping();
// Closes every stream still open (the host stops).
void stopStreams();

// For tests: the next write through LudoSupport 44 hands the stream at most `bytes` bytes, as
// a stream that takes its data in parts would take them. A negative value ends the limit.
void limitNextStreamWrite(int32_t bytes);

} // namespace files
} // namespace host

#endif
