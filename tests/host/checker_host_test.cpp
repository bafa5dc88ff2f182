// Host pieces the accessibility checker leans on: file URLs and their percent-encoding, page
// labels both ways (a Unicode label matches as text), and the permission a test refuses.
#include "kel_test_util.h"

#include "host/files/paths.h"
#include "host/pdmodel/pdmodel.h"
#include "host/view/documents.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

using namespace hosttest;

// Letters, digits, '/', '-', '_', '.' and '~' pass through; every other byte here becomes '%' and
// two upper-case hex digits. It works byte by byte on UTF-8, so the two-byte u-umlaut gives
// %C3%BC.
TEST(CheckerHostFileURL, EncodesEveryByteThatIsNotPlain) {
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {
      {"/a/b c.pdf", "file:///a/b%20c.pdf"},
      {"/q\"<>#%$.pdf", "file:///q%22%3C%3E%23%25%24.pdf"},
      {"/x-y_z~1.PDF", "file:///x-y_z~1.PDF"},
      {"/gr\xc3\xbc\xc3\x9f", "file:///gr%C3%BC%C3%9F"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::files::fileURL(c.path), c.url) << c.path;
  // A relative path is made absolute first.
  EXPECT_EQ(host::files::fileURL("r.pdf").rfind("file:///", 0), 0u);
}

class CheckerHostTest : public HostTest {
protected:
  // The base class tears down first, so the files stay on disk until it is done with whatever it
  // still holds.
  void TearDown() override {
    HostTest::TearDown();
    for (const std::string& p : files_)
      std::remove(p.c_str());
  }
  // Three pages; the catalog's /PageLabels given.
  PDDoc open(const std::string& labels) {
    std::string body = "%PDF-1.4\n";
    std::vector<std::size_t> at;
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [" +
                                            labels + "] >> >>",
                                        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"};
    for (std::size_t i = 0; i < objects.size(); ++i) {
      // The offset is taken before the object is appended, since the cross-reference table must
      // point at its "N 0 obj" line. The header is 9 bytes long, so object 1 is at offset 9.
      at.push_back(body.size());
      body += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = body.size();
    body += "xref\n0 6\n0000000000 65535 f \n";
    for (std::size_t o : at) {
      char line[32];
      // A cross-reference entry must be exactly 20 bytes: ten digits, a space, five digits, a
      // space, 'n', a space and the newline.
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
      body += line;
    }
    body += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    char path[] = "/tmp/ludo-labels-XXXXXX";
    // mkstemp writes the unique name over the X's, so path has to be a writable array. The
    // descriptor is closed at once because the file is reopened by name.
    int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // viewer opens the file.
    std::ofstream(path, std::ios::binary) << body;
    files_.push_back(path);
    LVDoc v = host::view::openViewerDocument(path);
    return call([&] { return LudoView_DocGetPDDoc(v); });
  }
  std::string labelOf(PDDoc doc, int32_t i) {
    char buffer[64];
    int32_t n = call([&] { return PDModel_PageLabelOf(doc, i, buffer, sizeof buffer); });
    // Built from the returned length, not up to a zero byte, because a UTF-16BE label holds zero
    // bytes.
    return std::string(buffer, static_cast<std::size_t>(n));
  }
  int32_t pageOf(PDDoc doc, const std::string& label) {
    return call(
        [&] { return PDModel_PageOfLabel(doc, label.data(), static_cast<int32_t>(label.size())); });
  }
  std::vector<std::string> files_;
};

TEST_F(CheckerHostTest, PageLabelsBothWays) {
  PDDoc doc = open("0 << /S /r >> 1 << /S /A /P (App-) /St 3 >>");
  EXPECT_EQ(labelOf(doc, 0), "i");
  // The second range starts at page index 1 with /St 3, and the third capital letter is C; the
  // next page counts on to D.
  EXPECT_EQ(labelOf(doc, 1), "App-C");
  EXPECT_EQ(labelOf(doc, 2), "App-D");
  EXPECT_EQ(pageOf(doc, "App-D"), 2);
  EXPECT_EQ(pageOf(doc, "i"), 0);
  // Matching is by case, and a plain page number is no fallback: no page is labelled "3", so the
  // third page is not found by it.
  EXPECT_EQ(pageOf(doc, "I"), -1);
  EXPECT_EQ(pageOf(doc, "3"), -1);
  EXPECT_EQ(raised([&] {
              char b[8];
              PDModel_PageLabelOf(doc, 3, b, sizeof b);
            }),
            LSErrBadParameter);
}

TEST_F(CheckerHostTest, AUnicodeLabelMatchesAsText) {
  // "Ü-" as UTF-16BE behind FE FF: given back in PDFDocEncoding, which holds it.
  PDDoc doc = open("0 << /S /D /P <FEFF00DC002D> >>");
  EXPECT_EQ(labelOf(doc, 0), "\xDC-1");
  // The look-up takes UTF-8, C3 9C, although the label comes back as the single byte DC.
  EXPECT_EQ(pageOf(doc, "\xC3\x9C-2"), 1);
  // A Greek alpha has no PDFDocEncoding byte: UTF-16BE behind FE FF.
  PDDoc greek = open("0 << /S /D /P <FEFF03B1002D> >>");
  // The length 8 is given because the literal holds zero bytes; without it the string would end
  // after B1.
  EXPECT_EQ(labelOf(greek, 2), std::string("\xFE\xFF\x03\xB1\x00\x2D\x00\x33", 8));
  EXPECT_EQ(pageOf(greek, "\xCE\xB1-3"), 2);
}

TEST_F(CheckerHostTest, WithoutLabelsPagesAreNumberedAndAccessibilityCanBeRefused) {
  PDDoc doc = open("");
  EXPECT_EQ(labelOf(doc, 1), "2");
  EXPECT_EQ(pageOf(doc, "3"), 2);
  auto request = [&](int32_t what, int32_t operation) {
    return call([&] { return PDModel_DocPermRequest(doc, what, operation, PDPermNoDetail); });
  };
  EXPECT_EQ(request(PDPermDocument, PDPermAccessibility), PDPermGranted);
  // The switch takes no document, so it is turned back below to keep the refusal out of later
  // tests. Only the accessibility request changes; creating annotations stays granted.
  host::pdmodel::refuseAccessibility(true);
  EXPECT_NE(request(PDPermDocument, PDPermAccessibility), PDPermGranted);
  EXPECT_EQ(request(PDPermAnnots, PDPermCreate), PDPermGranted);
  host::pdmodel::refuseAccessibility(false);
}

} // namespace
