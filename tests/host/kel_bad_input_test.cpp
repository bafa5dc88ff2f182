// Files that are missing, not PDF, damaged, encrypted or hostile: each gets a clear error
// naming the file, or is read with qpdf's recovery, and never crashes or hangs.
#include "kel_test_util.h"

#include "host/files/paths.h"
#include "host/kel/objects.h"
#include "host/kel/save.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace hosttest;
using host::atom;

class BadInputTest : public HostTest {};

TEST_F(BadInputTest, FilesThatCannotBeReadGetAnErrorNamingThem) {
  struct Case {
    const char* file;
    LSErrorCode code;
    // A piece the message must contain. For the truncated file it is just the file name, so the
    // reason given there is not tied to any wording.
    const char* says;
  } cases[] = {
      {"no_such_file.pdf", LSErrFileNotFound, "file not found"},
      {"not_pdf.pdf", LSErrPDFBadFile, "not a PDF file"},
      {"truncated.pdf", LSErrPDFBadFile, "truncated.pdf"},
      {"encrypted.pdf", LSErrPDFNeedPassword, "needs a password"},
  };
  for (const Case& c : cases) {
    // A try block is used because both the code and the message are examined. ADD_FAILURE does not
    // stop the test, so the remaining files are still tried.
    try {
      openKel(c.file);
      ADD_FAILURE() << c.file << " opened";
    } catch (const host::HostError& e) {
      EXPECT_EQ(e.code(), c.code) << c.file << ": " << e.what();
      std::string m = e.what();
      EXPECT_NE(m.find(c.file), std::string::npos) << m;
      EXPECT_NE(m.find(c.says), std::string::npos) << m;
    }
  }
  EXPECT_EQ(host::kel::liveDocuments(), 0u) << "a failed open leaves no document behind";
  try {
    // A wrong password gives the same code as a missing one.
    openKel("encrypted.pdf", "wrong");
    ADD_FAILURE() << "a wrong password opened the file";
  } catch (const host::HostError& e) {
    EXPECT_EQ(e.code(), LSErrPDFNeedPassword);
  }
}

// A FIFO or a device is no document: it is refused at once (reading a FIFO would wait for a
// writer for ever), and a save never takes the place of one, nor of a link.
TEST_F(BadInputTest, OnlyRegularFilesAreReadOrReplaced) {
  std::string folder = host::files::tempFolder();
  // The link points to k.pdf, which does not exist. A save that followed the link would create
  // that file, and the stat below would find it.
  std::string fifo = folder + "/fifo.pdf", link = folder + "/link.pdf", kept = folder + "/k.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink(kept.c_str(), link.c_str()), 0);
  host::kel::OpenOptions o;
  o.asPDDoc = false;
  for (const std::string& input : {fifo, std::string("/dev/null")}) {
    try {
      host::kel::openDocument(input, o);
      ADD_FAILURE() << input << " opened";
    } catch (const host::HostError& e) {
      EXPECT_EQ(e.code(), LSErrFileOpen);
      // The whole message is compared: the path as it was passed in, then the reason.
      EXPECT_EQ(std::string(e.what()), input + ": is not a regular file");
    }
  }
  // A sound document, so the refusals that follow can come only from the output path.
  host::kel::Document& doc = host::kel::openDocument(fixture("one_page.pdf"), o);
  for (const std::string& output : {fifo, link, folder}) {
    try {
      host::kel::saveDocument(doc, output);
      ADD_FAILURE() << "saved over " << output;
    } catch (const host::HostError& e) {
      EXPECT_EQ(e.code(), LSErrFileOpen) << e.what();
    }
  }
  struct stat st;
  // lstat looks at the entry itself. With stat the link would be followed to its missing target
  // and the check would fail.
  EXPECT_TRUE(::lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  EXPECT_TRUE(::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
  EXPECT_NE(::stat(kept.c_str(), &st), 0) << "nothing written through the link";
  host::kel::closeDocument(doc);
  ::unlink(fifo.c_str());
  ::unlink(link.c_str());
}

TEST_F(BadInputTest, AnEncryptedFileOpensWithItsPassword) {
  KelDoc doc = openKel("encrypted.pdf", "user");
  // The mark stays set after the password has been accepted.
  EXPECT_TRUE(host::kel::documentOf(doc).encrypted);
  int32_t n = 0;
  KelObj contents = dget(firstPage(doc), "Contents");
  LSStm s = call([&] { return Kel_StreamOpen(contents, 2); });
  // The read is limited to 63 of the 64 bytes, and the string is built from the count returned.
  // Finding the word shows that stream data is decrypted when read, not merely that the file
  // opened.
  char buf[64] = {0};
  n = call([&] { return LudoSupport_StreamRead(buf, 1, 63, s); });
  call([&] { LudoSupport_StreamClose(s); });
  EXPECT_NE(std::string(buf, n).find("Secret"), std::string::npos);
}

TEST_F(BadInputTest, ABrokenCrossReferenceTableIsRecoveredWithWarnings) {
  KelDoc doc = openKel("broken_xref.pdf");
  // Recovery does not raise: what went wrong is kept on the document, and the caller has to look
  // there to learn of it.
  EXPECT_FALSE(host::kel::documentOf(doc).warnings.empty());
  EXPECT_NE(host::kel::documentOf(doc).warnings[0].find("broken_xref.pdf"), std::string::npos);
  EXPECT_EQ(call([&] { return Kel_GetType(firstPage(doc)); }), KelDict);
}

TEST_F(BadInputTest, ObjectNumbersOutOfRange) {
  KelDoc doc = openKel("one_page.pdf");
  host::kel::Document& d = host::kel::documentOf(doc);
  // The file's last object number is 6, so 7 is the first past the end. Zero and negative numbers
  // are refused in the same way, and none of them comes back as a null object.
  for (int n : {0, -1, 7, 100000}) {
    try {
      host::kel::indirectObject(d, n, 0);
      ADD_FAILURE() << "object " << n << " was found";
    } catch (const host::HostError& e) {
      EXPECT_EQ(e.code(), LSErrPDFBadObject);
      EXPECT_NE(std::string(e.what()).find("out of range"), std::string::npos);
    }
  }
  EXPECT_EQ(call([&] { return Kel_GetType(host::kel::indirectObject(d, 6, 0)); }), KelDict);
}

TEST_F(BadInputTest, ADictionaryThatHoldsItself) {
  KelDoc doc = openKel("self_dict.pdf");
  KelObj loop = dget(catalogOf(doc), "Loop");
  // Following the entry leads back to the same object, so code that walks this dictionary must
  // remember where it has been or it will not end.
  EXPECT_TRUE(call([&] { return Kel_Equal(dget(loop, "Self"), loop); }));
  EXPECT_TRUE(call([&] { return Kel_Equal(aget(dget(loop, "Kids"), 0), loop); }));
  KelDoc other = call([&] { return Kel_DocNew(0); });
  // The copier has to map each source object to its copy before going into its entries; without
  // that the first reference back to the dictionary would start the copy again.
  KelObj copy = call([&] { return Kel_CopyTo(loop, other, 1); });
  EXPECT_TRUE(call([&] { return Kel_Equal(dget(copy, "Self"), copy); }))
      << "the copy holds itself as the original does";
  // The first kid is the dictionary itself; the second is another object whose Up entry leads
  // back, a cycle of two steps. Up must point to the copy, not to a second copy.
  KelObj kid = aget(dget(copy, "Kids"), 1);
  EXPECT_TRUE(call([&] { return Kel_Equal(dget(kid, "Up"), copy); }));
}

TEST_F(BadInputTest, DeepNestingIsReadAndCopiedWithoutExhaustingTheStack) {
  KelDoc doc = openKel("deep_nesting.pdf");
  KelObj catalog = catalogOf(doc);
  // qpdf gives up on the 3000-deep direct array with a warning; the rest of the file reads.
  EXPECT_EQ(call([&] { return Kel_GetType(dget(catalog, "Pages")); }), KelDict);
  // Only the lookup matters here, so its result is not checked. Warnings raised while reading are
  // gathered by the next call, which has to come before the list is examined.
  call([&] { return Kel_GetType(dget(catalog, "Deep")); });
  host::kel::documentOf(doc).collectWarnings();
  EXPECT_FALSE(host::kel::documentOf(doc).warnings.empty());
  // The chain of 3000 indirect arrays copies in one piece.
  KelDoc other = call([&] { return Kel_DocNew(0); });
  KelObj chain = call([&] { return Kel_CopyTo(dget(catalog, "Chain"), other, 1); });
  int depth = 0;
  // Counts the steps from one array to the next, so 3000 arrays give 2999, just as three would
  // give 2. The innermost array's first element is of another type, which ends the loop. Walking
  // in a loop keeps the test itself off the stack.
  for (KelObj a = chain; call([&] { return Kel_GetType(aget(a, 0)); }) == KelArray; a = aget(a, 0))
    ++depth;
  EXPECT_EQ(depth, 2999);
}

} // namespace
