// qpdf's reading of a file through positioned reads into cached blocks: every read, seek and
// line end answers as qpdf's own memory source does over the same bytes.
#include "host/kel/input.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFSystemError.hh>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using host::kel::PreadInputSource;

// A file of `bytes` in the test's temporary folder, open for reading.
class InputFile {
public:
  // mkstemp creates the file and opens it for reading and writing, so the descriptor that writes
  // the bytes here is the one a source later reads through.
  explicit InputFile(const std::string& bytes) {
    const char* dir = std::getenv("TEST_TMPDIR");
    // mkstemp overwrites the six X's in place, so path_ must be writable and then holds the real
    // name that the destructor unlinks.
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/kel-input-XXXXXX";
    fd_ = ::mkstemp(&path_[0]);
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  ~InputFile() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  int fd() const { return fd_; }

private:
  std::string path_;
  int fd_ = -1;
};

// Bytes with line ends of every kind, runs of them, and long lines across block borders.
std::string sampleBytes(std::size_t n) {
  // The fixed seed gives the same bytes on each run, so a failing step can be repeated.
  std::mt19937 random(29);
  std::string s;
  while (s.size() < n) {
    const unsigned k = random() % 10;
    if (k == 0)
      s += "\r\n";
    else if (k == 1)
      s += std::string(random() % 4 + 1, '\n');
    else if (k == 2)
      s += '\r';
    else if (k == 3)
      s += std::string(random() % (3 * PreadInputSource::kBlockSize), 'x');
    else
      s += static_cast<char>('a' + random() % 26);
  }
  // The last piece may overshoot n, a long run by up to 3 * kBlockSize - 1 bytes. The cut can also
  // split a "\r\n" and leave a lone '\r' at the end.
  s.resize(n);
  return s;
}

TEST(PreadInputSourceTest, ReadsSeeksAndLineEndsAsTheMemorySourceDoes) {
  // Empty, within one block, just past one, and past the whole cache (blocks evicted).
  const std::size_t block = PreadInputSource::kBlockSize;
  for (std::size_t size : {std::size_t(0), std::size_t(100), block + 1,
                           block * (PreadInputSource::kBlocks + 3) + 17}) {
    SCOPED_TRACE("size " + std::to_string(size));
    const std::string bytes = sampleBytes(size);
    InputFile file(bytes);
    PreadInputSource ours(file.fd(), static_cast<long long>(size), "sample.pdf");
    std::string copy = bytes;
    // The Buffer only points into copy, which therefore must outlive this source. The final true
    // hands over the Buffer object itself, not the bytes.
    BufferInputSource theirs(
        "sample.pdf",
        new Buffer(reinterpret_cast<unsigned char*>(copy.empty() ? nullptr : &copy[0]),
                   copy.size()),
        true);
    EXPECT_EQ(ours.getName(), "sample.pdf");
    std::mt19937 random(static_cast<unsigned>(size));
    for (int step = 0; step < 3000; ++step) {
      const unsigned op = random() % 6;
      if (op == 0) {
        // Targets run from 0 to size + 39, so some lie past the end.
        const qpdf_offset_t to = static_cast<qpdf_offset_t>(random() % (size + 40));
        ours.seek(to, SEEK_SET);
        theirs.seek(to, SEEK_SET);
      } else if (op == 1) {
        // The distance stays within the file: 0 to 29 for size 100, and only 0 for the empty file.
        // A step of op 2 with fewer than 5 bytes behind it falls through to the read below.
        const qpdf_offset_t back =
            -static_cast<qpdf_offset_t>(random() % std::min<std::size_t>(30, size + 1));
        ours.seek(back, SEEK_END);
        theirs.seek(back, SEEK_END);
      } else if (op == 2 && ours.tell() >= 5) {
        ours.seek(-5, SEEK_CUR);
        theirs.seek(-5, SEEK_CUR);
      } else if (op == 3) {
        ASSERT_EQ(ours.findAndSkipNextEOL(), theirs.findAndSkipNextEOL()) << "step " << step;
      } else if (op == 4) {
        ours.unreadCh('x');
        theirs.unreadCh('x');
      } else {
        // Two reads in three ask for 128 bytes. The others ask for 0 to 2 * block + 4, which
        // covers empty reads and reads across block borders.
        const std::size_t want = random() % 3 ? 128 : random() % (2 * block + 5);
        std::string a(want, '\0'), b(want, '\0');
        const std::size_t got = ours.read(&a[0], want);
        ASSERT_EQ(got, theirs.read(&b[0], want)) << "step " << step;
        ASSERT_EQ(a.substr(0, got), b.substr(0, got)) << "step " << step;
      }
      // Both positions are compared after each step, so a difference shows at the step that caused
      // it.
      ASSERT_EQ(ours.tell(), theirs.tell()) << "step " << step;
      ASSERT_EQ(ours.getLastOffset(), theirs.getLastOffset()) << "step " << step;
    }
    ours.rewind();
    theirs.rewind();
    EXPECT_EQ(ours.readLine(4 * block), theirs.readLine(4 * block));
    EXPECT_THROW(ours.seek(-1, SEEK_SET), std::runtime_error);
  }
}

TEST(PreadInputSourceTest, AFileThatBecameShorterEndsThereAndAFailedReadThrows) {
  InputFile file(std::string(100, 'a'));
  // The file holds 100 bytes though 300 are announced: the first read stops short at 100 and the
  // next gives 0.
  PreadInputSource shorter(file.fd(), 300, "grown.pdf"); // the size it had at the open
  char buf[400];
  EXPECT_EQ(shorter.read(buf, sizeof buf), 100u);
  EXPECT_EQ(shorter.read(buf, sizeof buf), 0u);

  // The size of 10 makes the read go to the invalid descriptor instead of ending at once as at the
  // end of a file.
  PreadInputSource closed(-1, 10, "gone.pdf");
  EXPECT_THROW(closed.read(buf, 4), QPDFSystemError);
}

} // namespace
