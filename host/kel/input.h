// qpdf's reading of a regular file without holding the file in memory and without a seek
// before every read: positioned reads (pread) into a few cached blocks.
#ifndef HOST_KEL_INPUT_H
#define HOST_KEL_INPUT_H

#include <qpdf/InputSource.hh>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace host {
namespace kel {

// Reads the file behind `fd` (not owned: it must stay open while the source is used) as if
// its first `size` bytes were a buffer in memory: reads, seeks and line ends behave as qpdf's
// memory source does. A read the system refuses throws QPDFSystemError; a file that became
// shorter reads as ending there.
class PreadInputSource : public InputSource {
public:
  PreadInputSource(int fd, long long size, std::string name);

  qpdf_offset_t findAndSkipNextEOL() override;
  std::string const& getName() const override { return name_; }
  qpdf_offset_t tell() override { return cur_; }
  void seek(qpdf_offset_t offset, int whence) override;
  void rewind() override { cur_ = 0; }
  size_t read(char* buffer, size_t length) override;
  void unreadCh(char) override {
    if (cur_ > 0) --cur_;
  }

  static constexpr std::size_t kBlockSize = 8 * 1024;
  static constexpr std::size_t kBlocks = 8; // direct-mapped by block number

private:
  struct Block {
    long long number = -1;  // the file's block held, or -1
    std::size_t length = 0; // bytes read (short at the end of the file)
    std::unique_ptr<char[]> data;
  };
  // The cached block holding `number`, read when it is not.
  const Block& block(long long number);

  int fd_;
  long long size_;
  std::string name_;
  qpdf_offset_t cur_ = 0;
  std::vector<Block> blocks_;
};

} // namespace kel
} // namespace host

#endif
