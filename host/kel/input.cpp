/*
 * Serves qpdf's reads, seeks and line-end searches from a file descriptor through a small cache of
 * fixed-size blocks. Both reading and the line-end search turn the position cur_ into a block
 * number and an offset within that block, and block() loads what is missing with pread. The
 * descriptor's own file position is therefore neither used nor moved. Block loads change the
 * cache, so one source must not be used from two threads at once.
 */
#include "input.h"

#include <qpdf/QPDFSystemError.hh>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace host {
namespace kel {

PreadInputSource::PreadInputSource(int fd, long long size, std::string name)
    : fd_(fd), size_(size < 0 ? 0 : size), name_(std::move(name)), blocks_(kBlocks) {}

// The reference is good only until another block number maps to the same slot: blocks 1 and 9
// share slot 1.
const PreadInputSource::Block& PreadInputSource::block(long long number) {
  Block& b = blocks_[static_cast<std::size_t>(number) % kBlocks];
  if (b.number == number) return b;
  if (!b.data) b.data.reset(new char[kBlockSize]);
  // Marked empty before reading, so a read that throws cannot leave half-filled bytes under a
  // valid number.
  b.number = -1;
  b.length = 0;
  const long long start = number * static_cast<long long>(kBlockSize);
  // With a size of 10000, block 1 starts at 8192 and wants 1808 bytes; a block past the end wants
  // 0.
  const std::size_t want =
      static_cast<std::size_t>(std::min<long long>(kBlockSize, std::max(0LL, size_ - start)));
  while (b.length < want) {
    ssize_t n = ::pread(fd_, b.data.get() + b.length, want - b.length,
                        static_cast<off_t>(start + static_cast<long long>(b.length)));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw QPDFSystemError(name_ + ": read", errno);
    }
    if (n == 0) break; // the file became shorter: it ends here
    b.length += static_cast<std::size_t>(n);
  }
  b.number = number;
  return b;
}

size_t PreadInputSource::read(char* buffer, size_t length) {
  if (cur_ < 0) throw std::logic_error("INTERNAL ERROR: PreadInputSource offset < 0");
  if (cur_ >= size_) {
    last_offset = size_;
    return 0;
  }
  last_offset = cur_;
  const std::size_t len =
      static_cast<std::size_t>(std::min<long long>(size_ - cur_, static_cast<long long>(length)));
  std::size_t done = 0;
  while (done < len) {
    const long long at = cur_ + static_cast<long long>(done);
    const Block& b = block(at / static_cast<long long>(kBlockSize));
    const std::size_t in = static_cast<std::size_t>(at % static_cast<long long>(kBlockSize));
    // The block ended before size_ did, so the file shrank: the bytes copied so far are returned.
    if (in >= b.length) break;
    const std::size_t n = std::min(len - done, b.length - in);
    std::memcpy(buffer + done, b.data.get() + in, n);
    done += n;
  }
  cur_ += static_cast<qpdf_offset_t>(done);
  return done;
}

void PreadInputSource::seek(qpdf_offset_t offset, int whence) {
  switch (whence) {
  case SEEK_SET:
    cur_ = offset;
    break;
  case SEEK_END:
    cur_ = size_ + offset;
    break;
  case SEEK_CUR:
    cur_ += offset;
    break;
  default:
    throw std::logic_error("INTERNAL ERROR: invalid argument to PreadInputSource::seek");
  }
  if (cur_ < 0) throw std::runtime_error(name_ + ": seek before beginning of buffer");
}

// From 0 in "ab\r\n\ncd" this returns 2 and leaves cur_ at 5.
qpdf_offset_t PreadInputSource::findAndSkipNextEOL() {
  if (cur_ < 0) throw std::logic_error("INTERNAL ERROR: PreadInputSource offset < 0");
  if (cur_ >= size_) {
    last_offset = size_;
    cur_ = size_;
    return size_;
  }
  // Scans block by block for the first '\r' or '\n', then past every one that follows.
  auto charAt = [&](long long at, char& c) {
    const Block& b = block(at / static_cast<long long>(kBlockSize));
    const std::size_t in = static_cast<std::size_t>(at % static_cast<long long>(kBlockSize));
    if (in >= b.length) return false;
    c = b.data[in];
    return true;
  };
  long long p = cur_;
  char c = 0;
  while (p < size_ && charAt(p, c) && c != '\r' && c != '\n')
    ++p;
  // If charAt failed, c still holds an earlier character that was no line end, or 0, so the search
  // ends at size_.
  if (p < size_ && (c == '\r' || c == '\n')) {
    const long long result = p;
    cur_ = result + 1;
    while (cur_ < size_ && charAt(cur_, c) && (c == '\r' || c == '\n'))
      ++cur_;
    return result;
  }
  cur_ = size_;
  return size_;
}

} // namespace kel
} // namespace host
