// File helpers over host files and C streams, and the settings store over the preference file.
#include "host/files/file.h"
#include "host/view/cabprefs.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miFile.h"
#include "plugin/util/miIni.h"
#include "plugin/util/miMVStr.h"
#include "tests/support/plugin_env.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using testenv::LibraryTest;

// Runs the file helpers and the settings store on small inputs with known answers. The line and
// settings tests make a folder of their own under /tmp, work on a file in it and take both away at
// the end, the file first because rmdir removes only empty folders. The settings tests name their
// preference file to the host before they touch the store, since the Ini calls carry no path
// themselves. The tag search reads from memory, and the name helpers work on plain strings.
std::string tempDir() {
  char tmpl[] = "/tmp/ludo-util-XXXXXX";
  return mkdtemp(tmpl);
}

TEST_F(LibraryTest, LinesOfAHostFile) {
  const std::string dir = tempDir(), path = dir + "/lines.txt";
  { std::ofstream(path) << "\r\nab\nc"; }
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  LSFile file = host::files::makeDocumentFile(fd, path);
  MVStr line = nullptr;
  // The answer is the offset to pass in for the next line. Offsets 0 and 1 hold the leading line
  // end, which is skipped, "ab" is at 2 and 3 and its newline at 4, so 5 comes back. The last line
  // has no newline and answers 6, the file's size.
  EXPECT_EQ(LSFileGetLine(file, &line, 0), 5);
  EXPECT_STREQ(MVStrGetBytes(line), "ab");
  EXPECT_EQ(LSFileGetLine(file, &line, 5), 6);
  EXPECT_STREQ(MVStrGetBytes(line), "c");
  // At the end the answer is -1 and the string is emptied, so the "c" of the call before does not
  // linger.
  EXPECT_EQ(LSFileGetLine(file, &line, 6), -1);
  EXPECT_EQ(MVStrGetLen(line), 0u);
  EXPECT_EQ(LSFileGetLine(file, &line, 1000), -1); // past the end
  MVStrDelete(line);

  // Byte by byte over blocks smaller than the file.
  char buffer[4];
  // Six bytes through a buffer of four need a second, short fill.
  miLSFileReader r = {file, 0, buffer, sizeof buffer, 0, 0, 0};
  // The reader's own position starts at 0, so the file has to stand there too.
  LudoSupport_FileSetPos(file, 0);
  std::string all;
  for (int c; (c = miLSFileGetc(&r)) >= 0;)
    all.push_back(static_cast<char>(c));
  EXPECT_EQ(all, "\r\nab\nc");
  EXPECT_EQ(r.position, 6u);
  EXPECT_EQ(miLSFileGetc(&r), -1);

  // The handle is passed to LSFileGetLine once more below, after this release.
  host::files::releaseDocumentFile(file);
  ::close(fd);
  // A file that is gone answers -1, not a raise.
  MVStr again = MVStrNewImpl(nullptr, 0);
  EXPECT_EQ(LSFileGetLine(file, &again, 0), -1);
  MVStrDelete(again);
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

TEST_F(LibraryTest, TagSearchInACStream) {
  // max is the room in out with the terminator counted. The answer is 1 when the end tag is found
  // or the room runs out, and 0 when the stream ends first; out is terminated either way.
  struct Case {
    std::string text;
    const char *start, *end;
    uint16_t max;
    int16_t answer;
    const char* out;
  } cases[] = {
      {"xx<a>hello</a>yy", "<a>", "</a>", 64, 1, "hello"},
      {"< a\n>hi< /a>", "<a>", "</a>", 64, 1, "hi"}, // white space inside the tags
      {"<<a>x<</a>", "<a>", "</a>", 64, 1, "x<"},    // a tag begun again
      {"<a>abcdefgh", "<a>", "</a>", 5, 1, "abcd"},  // the terminator stays inside
      {"<a>ab</", "<a>", "</a>", 64, 0, "ab"},       // a partial end tag at the end
      {"nothing here", "<a>", "</a>", 64, 0, ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    // The stream reads straight from text's buffer, so text must outlive f. It is a copy because
    // fmemopen wants a writable pointer.
    FILE* f = fmemopen(text.data(), text.size(), "r");
    char out[64];
    // The filler shows up a missing terminator and a write beyond max.
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(miFfind(f, c.start, c.end, out, c.max), c.answer) << c.text;
    EXPECT_STREQ(out, c.out) << c.text;
    // With max 64, out[64] would lie outside the array, so only the case with max 5 looks here:
    // "abcd" and its terminator fill out[0] to out[4], and out[5] must still be 'Z'.
    if (c.max < sizeof out) {
      EXPECT_EQ(out[c.max], 'Z') << c.text;
    }
    std::fclose(f);
  }
}

TEST_F(LibraryTest, DOSNamesAndFileNameParts) {
  // Both checks want names of at most eight characters and extensions of at most three, and differ
  // in the first part. "ABC/X.Y" fails as a DOS path because three characters are too long for a
  // drive; "/ABC", with nothing before the slash, passes only there.
  struct Case {
    const char* path;
    bool dos, di;
  } cases[] = {
      {"", true, true},
      {"C:/NAME.EXT", true, true},
      {"C:/ABCDEFGH.TXT", true, true},
      {"C:/ABCDEFGHI.TXT", false, false},
      {"C:/ABCDEFGHI", false, false},
      {"C:/NAME.TEXT", false, false},
      {"C:/MY NAME.TXT", false, false},
      {"ABC/X.Y", false, true},
      {"/ABC", true, false},
      {"DIR~1/$A(B)&.{}!", false, true}, // a drive of two characters at most
      {"C:/$A(B)&.{}!", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(miIsValidDOSPath(c.path) != 0, c.dos) << c.path;
    EXPECT_EQ(miIsValidDOSDIPath(c.path) != 0, c.di) << c.path;
  }
  EXPECT_FALSE(miIsValidDOSChar(' '));
  EXPECT_FALSE(miIsValidDOSChar(0xE9));
  EXPECT_TRUE(miIsValidDOSChar('`'));

  char path[] = "/a/b.c/name.tar.gz";
  char *dir, *name, *ext;
  // Only the last dot after the last slash splits off an extension, so the dot in "b.c" stays in
  // the folder and "name.tar" keeps its own.
  miFNBreak(path, &dir, &name, &ext);
  EXPECT_STREQ(dir, "/a/b.c");
  EXPECT_STREQ(name, "name.tar");
  EXPECT_STREQ(ext, "gz");
  char plain[] = "name";
  miFNBreak(plain, &dir, &name, &ext);
  // A part that the path lacks comes back as null, not as an empty string.
  EXPECT_EQ(dir, nullptr);
  EXPECT_EQ(ext, nullptr);

  char out[16];
  // A null folder, name or extension is taken from the source path; a given one replaces it.
  miFNDerive("/dir/file.pdf", nullptr, nullptr, "html", out, sizeof out);
  EXPECT_STREQ(out, "/dir/file.html");
  miFNDerive("file.pdf", nullptr, "other", nullptr, out, sizeof out);
  EXPECT_STREQ(out, "other.pdf");
  miFNDerive("file", nullptr, nullptr, nullptr, out, sizeof out);
  EXPECT_STREQ(out, "file");
  char small[8];
  std::memset(small, 'Z', sizeof small);
  // A size of 6 leaves five characters and the terminator in small[5], so small[6] keeps its
  // filler.
  miFNDerive("/a/very/long/folder/name.pdf", nullptr, nullptr, nullptr, small, 6);
  EXPECT_STREQ(small, "/a/ve"); // cut to the buffer
  EXPECT_EQ(small[6], 'Z');

  MVStr s = nullptr;
  LSPathName p = LudoSupport_PathFromData(nullptr, Core_Atom("Cstring"), "/tmp/x.pdf", nullptr);
  miLSPathNameToString(p, nullptr, &s);
  EXPECT_STREQ(MVStrGetBytes(s), "/tmp/x.pdf");
  LudoSupport_PathRelease(nullptr, p);
  MVStrDelete(s);
}

TEST_F(LibraryTest, SettingsRoundTripThroughThePreferenceFile) {
  const std::string dir = tempDir(), file = dir + "/ludo/preferences";
  // Nothing here makes the "ludo" folder; the store does so when it saves, which is why it is
  // removed separately at the end.
  host::prefs::setPreferencesFile(file);
  miIni* ini = Ini_New();
  EXPECT_STREQ(ini->section, "Vettlers");
  // Each format letter takes one value, written with spaces between: b as Y, then 5 and 70000.
  EXPECT_EQ(Ini_Printf(ini, "Opt", kIniNoIndex, "bdl", 1, 5, int32_t(70000)), 1);
  // The index is joined to the key, giving "Opt3". 0x18000 in 16.16 is 1.5, and the string comes
  // last because it runs to the end of the value, spaces included.
  EXPECT_EQ(Ini_Printf(ini, "Opt", 3, "xs", 0x18000, "tail text"), 1);
  Ini_SetSection(ini, "Other");
  // The same key in another section; the value 5 read back from "Vettlers" below shows that the
  // two stay apart.
  Ini_Printf(ini, "Opt", kIniNoIndex, "d", -2);
  // UTF-16 text, high byte first, behind its mark: h, U+00E9, U+4E00 and a zero pair. The zero low
  // byte of U+4E00 touches the terminator, so the end can only be found by stepping in pairs.
  const char markedText[] = "\xFE\xFF\x00h\x00\xE9\x4E\x00\x00\x00";
  Ini_SaveString("Strings", "Marked", markedText);
  Ini_SaveInt("Strings", "Count", -123456);
  char* urls[] = {const_cast<char*>("http://a/"), nullptr, const_cast<char*>("http://c/")};
  Ini_SaveURL("Recent", urls, 3);

  // Read back from the file alone.
  host::prefs::setPreferencesFile(file);
  const std::string text = testenv::slurp(file);
  EXPECT_NE(text.find("Vettlers\tOpt\t-\tpref\tY 5 70000"), std::string::npos) << text;
  EXPECT_NE(text.find("Vettlers\tOpt3\t-\tpref\t1.5 tail text"), std::string::npos) << text;
  // The section is still "Other" from the writes above.
  Ini_SetSection(ini, "Vettlers");
  LSBool b = 0;
  int16_t d = 0;
  int32_t l = 0;
  EXPECT_EQ(Ini_Scanf(ini, "Opt", kIniNoIndex, "bdl", &b, &d, &l), 1);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(d, 5);
  EXPECT_EQ(l, 70000);
  LSFixed x = 0;
  char rest[32];
  // A string item takes two arguments, buffer and size. The size is cast because variable
  // arguments are not converted to the type the callee reads.
  EXPECT_EQ(Ini_Scanf(ini, "Opt", 3, "xs", &x, rest, int(sizeof rest)), 1);
  EXPECT_EQ(x, 0x18000);
  EXPECT_STREQ(rest, "tail text");
  EXPECT_EQ(Ini_Scanf(ini, "Missing", kIniNoIndex, "d", &d), 0);

  char out[32];
  // Eight bytes are counted: the mark and three characters, without the zero pair. The next check
  // compares ten, so the pair must be in the buffer too.
  EXPECT_EQ(Ini_ReadString("Strings", "Marked", "none", out, sizeof out), 8);
  EXPECT_EQ(std::string(out, 10), std::string(markedText, 10));
  EXPECT_EQ(Ini_ReadInt("Strings", "Count", 0), -123456);
  EXPECT_EQ(Ini_ReadInt("Strings", "Nothing", 9), 9);
  EXPECT_EQ(Ini_ReadString("Strings", "Nothing", "dflt", out, sizeof out), 4);
  EXPECT_STREQ(out, "dflt");
  EXPECT_EQ(Ini_ReadString("Strings", "Nothing", "dflt", nullptr, 4), 0);

  char a[16] = "", bb[16] = "keep", c[16] = "";
  char* buffers[] = {a, bb, c};
  // The null entry saved in the middle leaves its buffer as it was, so "keep" survives and the
  // third address still lands in the third buffer.
  Ini_RestoreURL("Recent", buffers, 3, 16);
  EXPECT_STREQ(a, "http://a/");
  EXPECT_STREQ(bb, "keep");
  EXPECT_STREQ(c, "http://c/");
  Ini_Delete(ini);
  host::prefs::setPreferencesFile("");
  std::remove(file.c_str());
  rmdir((dir + "/ludo").c_str());
  rmdir(dir.c_str());
}

TEST_F(LibraryTest, SettingsFromAHandBrokenPreferenceFile) {
  const std::string dir = tempDir(), file = dir + "/preferences";
  {
    // The inner block closes the stream, so the lines are in the file before the store reads it.
    std::ofstream out(file);
    // The literals are split after \xFF because a hex escape would swallow the digits that follow.
    // "zz" are no hex digits and "006" has an odd count; both values give way to the default.
    out << "garbage without tabs\n"
        << "S\tOddHex\t-\tpref\t\xFE\xFF"
        << "00zz\n"
        << "S\tShortHex\t-\tpref\t\xFE\xFF"
        << "006\n"
        << "S\tEmpty\t-\tpref\t\n"
        << "S\tNumber\t-\tpref\tnot a number\n"
        << "S\tGood\t-\tpref\tfine\n"
        << "\t\t\t\t\n";
  }
  host::prefs::setPreferencesFile(file);
  char out[16];
  EXPECT_EQ(Ini_ReadString("S", "OddHex", "d1", out, sizeof out), 2);
  EXPECT_STREQ(out, "d1");
  EXPECT_EQ(Ini_ReadString("S", "ShortHex", "d2", out, sizeof out), 2);
  EXPECT_STREQ(out, "d2");
  // A value with nothing in it counts as missing, so the length is that of "d3".
  EXPECT_EQ(Ini_ReadString("S", "Empty", "d3", out, sizeof out), 2);
  EXPECT_EQ(Ini_ReadInt("S", "Number", 7), 0); // atol of a word, as the store reads it
  EXPECT_EQ(Ini_ReadString("S", "Good", "", out, sizeof out), 4);
  // A marked value read into a small buffer keeps what fits and its terminator.
  Ini_SaveString("S", "Long",
                 "\xFE\xFF\x00"
                 "a\x00"
                 "b\x00"
                 "c\x00\x00");
  char tiny[6];
  std::memset(tiny, 'Z', sizeof tiny);
  miIni ini = {const_cast<char*>("S")};
  // Six bytes hold the mark, one character and the zero pair; b and c are dropped, and the item
  // still counts as read.
  EXPECT_EQ(Ini_Scanf(&ini, "Long", kIniNoIndex, "s", tiny, 6), 1);
  EXPECT_EQ(std::string(tiny, 6), std::string("\xFE\xFF\x00"
                                              "a\x00\x00",
                                              6));
  host::prefs::setPreferencesFile("");
  std::remove(file.c_str());
  rmdir(dir.c_str());
}

} // namespace
