// Host memory and dual-width strings: the edge cases that catch real faults.
#include "host/core/memory.h"
#include "plugin/shell/miFrame.h"
#include "plugin/util/miMemory.h"
#include "plugin/util/miStrings.h"
#include "plugin/util/miChars.h"
#include "plugin/util/miTokens.h"
#include "plugin/util/miRounding.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using testenv::LibraryTest;

// Builds byte strings that may contain zeros: S("\xFE\xFF\0A\0\0", 6).
std::string S(const char* bytes, std::size_t n) {
  return std::string(bytes, n);
}

// The length counts the two-byte mark but not the terminator, so a marked string with one unit
// gives 4 and a marked string with none gives 2. Emptiness is a separate question: that second
// string has length 2 and is still empty, so a length of zero is no substitute for miStrEmpty.
TEST_F(LibraryTest, LengthsAndEmptinessOfBothWidths) {
  struct Case {
    std::string s;
    uint32_t len;
    bool empty;
  } cases[] = {
      {S("\xFE\xFF\x00\x41\x00\x00", 6), 4, false},
      {S("\xFE\xFF\x00\x00", 4), 2, true},
      {S("abc\0", 4), 3, false},
      {S("\xFE\x41\x00", 3), 2, false}, // not marked: an 8-bit string
      {S("\0", 1), 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(miStrlen(c.s.data()), c.len);
    EXPECT_EQ(miStrEmpty(c.s.data()) != 0, c.empty);
  }
  // Null counts as empty and as equal to another null, but it does not equal a real string.
  EXPECT_TRUE(miStrEmpty(nullptr));
  EXPECT_TRUE(miStrEq(nullptr, nullptr));
  EXPECT_FALSE(miStrEq("a", nullptr));
}

TEST_F(LibraryTest, ComparisonsFollowEachWidthsRules) {
  EXPECT_EQ(miStrncmp("ABC", "abd", 2), 0) << "the bounded 8-bit comparison ignores case";
  EXPECT_NE(miStrcmp("ABC", "abc"), 0);
  EXPECT_EQ(miStricmp("ABC", "abc"), 0);
  std::string a = S("\xFE\xFF\x00\x41\x00\x00", 6), b = S("\xFE\xFF\x00\x61\x00\x00", 6);
  EXPECT_LT(miStrcmp(a.data(), b.data()), 0);
  EXPECT_EQ(miStricmp(a.data(), b.data()), 0);
  // The unit 0x2019 must sort above 0x0041. Read low byte first, the same bytes would be 0x1920
  // and 0x4100 and the order would flip, so this pair catches a comparison made in the wrong byte
  // order.
  std::string hi = S("\xFE\xFF\x20\x19\x00\x00", 6);
  EXPECT_GT(miStrcmp(hi.data(), a.data()), 0) << "units compare high byte first, unsigned";
  // An odd count leaves the last unit's low byte uncompared.
  std::string x = S("\xFE\xFF\x00\x41\x00\x00", 6), y = S("\xFE\xFF\x00\x42\x00\x00", 6);
  // The count is in bytes and includes the mark: 3 covers FE FF 00, which both strings share,
  // while 4 reaches 41 against 42.
  EXPECT_EQ(miUCSStrncmp(x.data(), y.data(), 3), 0);
  EXPECT_NE(miUCSStrncmp(x.data(), y.data(), 4), 0);
}

TEST_F(LibraryTest, SearchFindsUnitsInMarkedStrings) {
  // Byte offsets: mark at 0, 0x0061 at 2, 0x2019 at 4, 0x0062 at 6, 0x2019 again at 8, terminator
  // at 10. The searches return byte pointers, hence the expected differences 4 and 8.
  std::string s = S("\xFE\xFF\x00\x61\x20\x19\x00\x62\x20\x19\x00\x00", 12);
  char* first = miStrchr(s.data(), 0x2019);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first - s.data(), 4);
  EXPECT_EQ(miStrrchr(s.data(), 0x2019) - s.data(), 8);
  // 0x2020 shares its high byte with 0x2019, so a match on half a unit would show up here.
  EXPECT_EQ(miStrchr(s.data(), 0x2020), nullptr);
  EXPECT_EQ(std::string(miStrchr("a.b.c", '.')), ".b.c");
}

TEST_F(LibraryTest, BoundedCopiesFitOrCutCleanly) {
  // Mark, three units, terminator: 10 bytes.
  std::string s = S("\xFE\xFF\x00\x41\x00\x42\x00\x43\x00\x00", 10);
  char d[16];
  // The fill makes any byte written beyond the allowed size visible in the checks below.
  memset(d, 'x', sizeof d);
  // A size of 7 is used as 6 for a marked string: two bytes of mark, one whole unit and a two-byte
  // terminator. The result is 0 when the text was cut and 1 when all of it fitted.
  EXPECT_EQ(miStrncpySAFE(d, s.data(), 7), 0);
  EXPECT_EQ(std::string(d, 6), S("\xFE\xFF\x00\x41\x00\x00", 6));
  EXPECT_EQ(d[6], 'x') << "nothing written past the even size";
  EXPECT_EQ(miStrncpySAFE(d, s.data(), 10), 1);
  EXPECT_EQ(std::string(d, 10), s);

  char e[8];
  EXPECT_EQ(miStrncpySAFE(e, "abcdefghij", 4), 0);
  EXPECT_STREQ(e, "abc");
  EXPECT_EQ(miStrncpySAFE(e, "abc", 4), 1);

  char f[8] = "de";
  // The size is that of the whole buffer, not the room left after the text already there: 5 bytes
  // hold "de", two more characters and the zero. With 6, all of "abc" fits and the result is 1.
  EXPECT_EQ(miStrncatSAFE(f, "abc", 5), 0);
  EXPECT_STREQ(f, "deab");
  char g[8] = "de";
  EXPECT_EQ(miStrncatSAFE(g, "abc", 6), 1);
  EXPECT_STREQ(g, "deabc");

  char h[4] = "abc";
  // The result is the length the full text would need, 2 here, even though nothing is stored.
  EXPECT_EQ(miSnprintfSAFE(h, 0, "%s", "zz"), 2);
  EXPECT_STREQ(h, "abc") << "a zero size writes nothing";
  char k[4];
  miSnprintfSAFE(k, sizeof k, "%d", 123456);
  EXPECT_STREQ(k, "123");
}

TEST_F(LibraryTest, MarkedAppendStaysInsideItsBuffer) {
  char d[10] = {'\xFE', '\xFF', 0, 0x41, 0, 0, 'x', 'x', 'x', 'x'};
  std::string s = S("\xFE\xFF\x00\x42\x00\x43\x00\x44\x00\x00", 10);
  // The limit of 9 is used as 8, and the source's own mark is not copied into the middle of the
  // text.
  EXPECT_EQ(miStrncatSAFE(d, s.data(), 9), 0);
  // Room for one more unit and the terminator within 9 bytes.
  EXPECT_EQ(std::string(d, 8), S("\xFE\xFF\x00\x41\x00\x42\x00\x00", 8));
  EXPECT_EQ(d[8], 'x');
}

TEST_F(LibraryTest, CountAndReplaceMatchWithoutCase) {
  // The matches start at index 1 ("Xa") and index 3 ("xa").
  EXPECT_EQ(miCountStr("aXaxa", "xa"), 2u);
  EXPECT_EQ(miCountStr("aaaa", "aa"), 2u) << "occurrences do not overlap";
  char d[32];
  // The pattern is plain text, not a format, and it also matches "%S" because case is ignored.
  miReplaceStrSAFE(d, "one %S two %s", "%s", "X");
  EXPECT_STREQ(d, "one X two X");
  // A null replacement deletes each match.
  miReplaceStrSAFE(d, "a-b-c", "-", nullptr);
  EXPECT_STREQ(d, "abc");
  miReplaceStrSAFE(d, "", "-", "x");
  EXPECT_STREQ(d, "");
}

TEST_F(LibraryTest, Rounding) {
  struct {
    double x;
    int32_t floor, ceil, round;
  } cases[] = {
      {0.5, 0, 1, 0},     {0.51, 0, 1, 1},    {-0.5, -1, 0, 0},
      {-0.51, -1, 0, -1}, {-1.5, -2, -1, -1}, {1.5, 1, 2, 1},
      {-2.0, -2, -2, -2}, {2.5, 2, 3, 2},     {1e12, INT32_MAX, INT32_MAX, INT32_MAX},
  };
  for (auto& c : cases) {
    EXPECT_EQ(miFloor(c.x), c.floor) << c.x;
    EXPECT_EQ(miCeil(c.x), c.ceil) << c.x;
    EXPECT_EQ(miRoundToInt(c.x), c.round) << c.x;
  }
}

// Each ".." removes the segment before it. In a relative path, those with nothing left to remove
// are kept: in "a/../../../b" the first takes "a" and the other two stay, giving "../../b". In a
// path that starts with a slash they are dropped at the root, so "/../a" becomes "/a".
TEST_F(LibraryTest, SubstituteDotsStaysInsideThePathAndKeepsItRelative) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a/b/../c", "a/c"},      {"a/./b", "a/b"},      {"/b/../c", "/c"},
      {"ab/../c", "c"},         {"x/../../y", "../y"}, {"/../a", "/a"},
      {"a/b/c/../../d", "a/d"}, {"../a/../b", "../b"}, {"a/../../../b", "../../b"},
      {"plain", "plain"},       {"./../a", "../a"},    {"a/./../b", "b"},
      {"/./../a", "/a"},        {"a/b/./../c", "a/c"},
  };
  for (auto& c : cases) {
    std::string buf = c.in;
    // The path is rewritten in place. The std::string keeps its old size, so the check goes
    // through c_str(), which ends at the new terminator.
    miSubstituteDots(buf.data());
    EXPECT_STREQ(buf.c_str(), c.out) << c.in;
  }
}

// The field between start and end, cut to max - 1 bytes: each buffer is exactly max bytes on
// the heap, so a write past it is caught.
TEST_F(LibraryTest, SnarfKeepsTheFieldInsideItsBuffer) {
  struct {
    const char* s;
    const char* start;
    const char* end;
    // The size includes the terminator: 4 leaves room for "abc", and 1 leaves room for the zero
    // alone, so the field is empty and the answer points at its first character.
    uint32_t max;
    const char* field;
    const char* rest; // what the answer points at, or null for no answer
  } cases[] = {
      {"<abc> tail", "<", ">", 16, "abc", " tail"},
      {"<abcdefgh> tail", "<", ">", 4, "abc", "defgh> tail"}, // cut where the room ended
      {"<abc>", "<", ">", 4, "abc", ""},
      {"<abcd>", "<", ">", 1, "", "abcd>"},
      {"<abc", "<", ">", 16, "abc", ""}, // no end: up to the end of the text
      {"abc", "<", ">", 8, "", nullptr}, // no start: no field
      {"<abcdefgh", "<", "", 4, "abc", ""},
  };
  for (auto& c : cases) {
    std::unique_ptr<char[]> out(new char[c.max]);
    // With the field complete, the answer points just past the end mark. Without a start mark it
    // is null, yet the buffer must still hold a terminated empty string.
    const char* rest = miSnarf(c.s, c.start, c.end, out.get(), c.max);
    EXPECT_STREQ(out.get(), c.field) << c.s << " max " << c.max;
    if (c.rest)
      EXPECT_STREQ(rest, c.rest) << c.s << " max " << c.max;
    else
      EXPECT_EQ(rest, nullptr) << c.s;
  }
}

TEST_F(LibraryTest, SnarfEntryQuotesEscapesAndTrailingBackslash) {
  uint32_t pos = 0;
  const char* text = " \"a,b\" , c";
  char* e = miSnarfEntry(text, &pos, 0);
  EXPECT_STREQ(e, "a,b");
  // The quotes hide the comma at index 3, so the entry ends at the comma at index 7 and pos moves
  // just past it to 8. The next call carries on from there and skips the blank before "c".
  EXPECT_EQ(pos, 8u);
  LSIfNotNullFree(e);
  e = miSnarfEntry(text, &pos, 0);
  EXPECT_STREQ(e, "c");
  LSIfNotNullFree(e);

  pos = 0;
  e = miSnarfEntry("x\\ny", &pos, 0);
  EXPECT_STREQ(e, "x\ny");
  LSIfNotNullFree(e);
  pos = 0;
  // With a last argument of 1, an escaped comma still becomes part of the entry, but "\\n" keeps
  // its backslash; with 0, as above, it turns into a newline.
  e = miSnarfEntry("x\\,y\\nz", &pos, 1);
  EXPECT_STREQ(e, "x,y\\nz");
  LSIfNotNullFree(e);

  // A trailing backslash escapes nothing and the scan stops at the terminator.
  pos = 0;
  e = miSnarfEntry("ab\\", &pos, 0);
  EXPECT_STREQ(e, "ab\\");
  EXPECT_EQ(pos, 3u);
  LSIfNotNullFree(e);
}

TEST_F(LibraryTest, StripHandlesBothWidths) {
  char a[] = "  a b \t";
  EXPECT_TRUE(miStrip(a));
  EXPECT_STREQ(a, "a b");
  char b[] = " \n ";
  // The result tells whether any text is left after stripping.
  EXPECT_FALSE(miStrip(b));
  // These are arrays of 16-bit units, not byte strings. Blanks go after the mark and at the end,
  // including 0xA0, while the 0x3000 between the letters stays. miUCSStripAll below removes inner
  // blanks too.
  uint16_t u[] = {0xFEFF, 0x20, 0x41, 0x3000, 0x42, 0xA0, 0};
  EXPECT_TRUE(miUCSStrip(u));
  EXPECT_EQ(std::vector<uint16_t>(u, u + 5),
            (std::vector<uint16_t>{0xFEFF, 0x41, 0x3000, 0x42, 0}));
  uint16_t w[] = {0x41, 0x20, 0x42, 0x2002, 0};
  EXPECT_TRUE(miUCSStripAll(w));
  EXPECT_EQ(std::vector<uint16_t>(w, w + 3), (std::vector<uint16_t>{0x41, 0x42, 0}));
  // The surrogates D83D DE00 encode 0x1F600: 0x10000 + (0x3D << 10) + 0x200. The search must join
  // the pair and return the address of its first half.
  uint16_t pair[] = {0x61, 0xD83D, 0xDE00, 0};
  EXPECT_EQ(miUCSStrchr(pair, 0x1F600), pair + 1);
}

TEST_F(LibraryTest, AllocationFailures) {
  // 0x10000 * 0x10001 is 0x100010000, whose low 32 bits are only 0x10000. A wrapped product would
  // yield a block far smaller than the caller asked for.
  EXPECT_EQ(LScalloc(0x10000, 0x10001), nullptr) << "a product beyond 32 bits is refused";
  EXPECT_EQ(testenv::raisedBy([] { LSSureCalloc(0x10000, 0x10001); }), LSErrNoMemorySure);
  host::failAllocation(1);
  EXPECT_EQ(testenv::raisedBy([] { LSSureMalloc(16); }), LSErrNoMemorySure);
  host::failAllocation(1);
  // miCopyMem reports failure with null, whereas the LSSure functions raise LSErrNoMemorySure.
  EXPECT_EQ(miCopyMem("abc", 3), nullptr);
  host::failAllocation(0);

  // A null pointer makes the reallocation act as a fresh allocation, and the new bytes read as
  // zero.
  unsigned char* p = static_cast<unsigned char*>(LSSureRealloc(nullptr, 10));
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(p[i], 0);
  host::failAllocation(1);
  EXPECT_EQ(testenv::raisedBy([&] { LSSureRealloc(p, 100); }), LSErrNoMemorySure);
  host::failAllocation(0);
  p[9] = 7; // the old block stays valid
  LSIfNotNullFree(p);

  // The copy has to follow the mark to find the length: stopping at the first zero byte would keep
  // only FE FF. All six bytes, including the two-byte terminator, must arrive.
  char* copy = miCopyStrImpl("\xFE\xFF\x00\x41\x00\x00");
  EXPECT_EQ(std::string(copy, 6), S("\xFE\xFF\x00\x41\x00\x00", 6));
  LSIfNotNullFree(copy);
}

// The members have no initializers, and the test creates objects without parentheses, so the zero
// it reads can only come from the allocation. Adding either would hide a missing fill.
struct Counted : CmiAlloc {
  int a, b;
};

TEST_F(LibraryTest, HostMemoryObjectsAreZeroFilledAndRaiseWhenNoneIsLeft) {
  // Block counts are compared with this starting value, since other host blocks may already be
  // live.
  std::size_t before = host::liveBlocks();
  Counted* c = new Counted;
  EXPECT_EQ(c->a, 0);
  EXPECT_EQ(host::liveBlocks(), before + 1);
  delete c;
  EXPECT_EQ(host::liveBlocks(), before);
  host::failAllocation(1);
  EXPECT_EQ(testenv::raisedBy([] { new Counted; }), LSErrNoMemorySure);
  host::failAllocation(0);
}

} // namespace
