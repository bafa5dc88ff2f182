// The host's text object, its conversions and the string dictionary reader, through the
// host's own tables.
#include "host/core/error.h"
#include "host/core/frames.h"
#include "host/core/host.h"
#include "host/core/memory.h"
#include "host/core/resources.h"
#include "host/core/table.h"
#include "host/text/encoding.h"
#include "host/text/text.h"
#include "host/view/prefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>
#include <string>

namespace {

// A selector of a host table, called as the library calls it, inside a guard that turns a
// raise into a HostError.
#define SLOT(T, name)                                                                              \
  reinterpret_cast<T##_##name##_proto>(host::registry().find(#T)->get(T##_##name##_sel))
// The callable's own result type passes through, so void selectors and those that return a handle
// or pointer share one wrapper. Functions called directly, such as decodeBytes, throw HostError
// without it.
template <class F> auto call(F f) {
  return host::guarded(std::move(f));
}

class HostText : public ::testing::Test {
protected:
  // Each test gets its own start of the host, and TearDown runs even after a failed assertion, so
  // one test's tables, texts and preferences are not handed on by a host left running.
  void SetUp() override { host::startHost(); }
  void TearDown() override { host::stopHost(); }
};

// The length is given because a std::string made from a bare literal stops at its first zero byte:
// S("\0a", 2) holds two bytes, where std::string("\0a") would be empty.
std::string S(const char* b, std::size_t n) {
  return std::string(b, n);
}

TEST_F(HostText, ByteFormsThroughEveryEncoding) {
  struct Case {
    LSHostEncoding encoding;
    // The Shift-JIS entry splits its literal before the last letter, since a hex escape takes
    // every hex digit that follows and \x7Ba would be read as one escape.
    std::string bytes;
    std::u16string units;
    // False when the decoder had to put U+FFFD for something, as for byte 0x9F in the PDFDoc case.
    // The other bytes of that case still decode, so false means a loss and not an empty result.
    bool exact;
  } cases[] = {
      {LSEncodingUTF8, "caf\xC3\xA9 \xF0\x9F\x98\x80", u"caf\u00E9 \U0001F600", true},
      {LSEncodingLatin1, "caf\xE9", u"caf\u00E9", true},
      {LSEncodingPDFDoc, "\x80\x18\x9F\xA0\xAD", u"\u2022\u02D8\uFFFD\u20AC\u00AD", false},
      {LSEncodingShiftJIS,
       "\x93\xFA\x96\x7B"
       "a",
       u"\u65E5\u672Ca", true},
      {LSEncodingShiftJIS, "\x81", u"\uFFFD", false}, // a lead byte with nothing after it
  };
  // Reused by all the cases without being cleared, so the comparison also checks that decodeBytes
  // replaces what was there and does not append.
  std::u16string u;
  for (const Case& c : cases) {
    EXPECT_EQ(host::text::decodeBytes(c.bytes, c.encoding, &u), c.exact) << c.encoding;
    EXPECT_EQ(u, c.units) << c.encoding;
  }
  std::string out;
  // A false return still leaves usable output. The input is four units: one for the letter, a
  // surrogate pair for U+1F600 and one for U+4E00.
  EXPECT_FALSE(host::text::encodeUnits(u"a\U0001F600\u4E00", LSEncodingPDFDoc, &out));
  EXPECT_EQ(out, "a??"); // one '?' per character, the pair being one
  EXPECT_FALSE(host::text::encodeUnits(u"\u00E9\u20AC", LSEncodingShiftJIS, &out));
  EXPECT_FALSE(host::text::encodeUnits(std::u16string(1, char16_t(0xD800)), LSEncodingUTF8, &out));
  // The reverse of the PDFDoc table read above: 0x80 is the bullet and 0xA0 the euro sign in both
  // directions.
  EXPECT_TRUE(host::text::encodeUnits(u"\u2022\u20AC\u02DC", LSEncodingPDFDoc, &out));
  EXPECT_EQ(out, "\x80\xA0\x1F");
  // An encoding number the host does not know raises; the false return is kept for characters that
  // do not fit.
  EXPECT_THROW(host::text::decodeBytes("x", 77, &u), host::HostError);
  // Text that fits the one-byte encoding is written without a mark. Otherwise it becomes
  // big-endian UTF-16 after FE FF, so U+4E00 takes four bytes, the last of them zero.
  EXPECT_EQ(host::text::encodePDFString(u"plain"), "plain");
  EXPECT_EQ(host::text::encodePDFString(u"\u4E00"), S("\xFE\xFF\x4E\x00", 4));
}

TEST_F(HostText, TextSelectorsReadAndWriteEveryForm) {
  // No length is passed, so the marked form must end at a whole zero unit. The zero bytes inside
  // 00 41 and 4E 00 belong to the text and must not stop the reader.
  LSText t = call([] { return SLOT(LSExtra, TextFromPDFString)("\xFE\xFF\0A\x4E\0\0\0"); });
  EXPECT_EQ(host::text::get(t).units, u"A\u4E00");
  // The copies belong to the caller and go back through memFree. Six bytes are compared, two units
  // and the zero unit that ends them.
  void* be = call([&] { return SLOT(LSExtra, TextUnicodeCopy)(t, LSUnicodeBigEndian); });
  EXPECT_EQ(std::memcmp(be, "\0A\x4E\0\0\0", 6), 0);
  host::memFree(be);
  char* u8 =
      static_cast<char*>(call([&] { return SLOT(LSExtra, TextUnicodeCopy)(t, LSUnicodeUTF8); }));
  EXPECT_STREQ(u8, "A\xE4\xB8\x80");
  host::memFree(u8);
  int32_t len = 0;
  // The length counts the mark and the two units, 2 + 4 = 6, and leaves out the ending zero unit.
  // Comparing eight bytes checks that the ending is there all the same.
  char* pdf = call([&] { return SLOT(LSExtra, TextPDFStringCopy)(t, &len); });
  EXPECT_EQ(len, 6);
  EXPECT_EQ(S(pdf, 8), S("\xFE\xFF\0A\x4E\0\0\0", 8));
  host::memFree(pdf);
  // Units in the machine's own byte order, ended by a zero unit. Unlike the copies above, this
  // pointer is not freed by the caller.
  const uint16_t* native = call([&] { return SLOT(LSExtra, TextUnicode)(t); });
  EXPECT_EQ(native[0], 'A');
  EXPECT_EQ(native[2], 0);
  // The second argument is the encoding to try first. U+4E00 does not fit PDFDoc, and the answer
  // goes straight to UTF-8, whereas CoreTool's BestEncoding below picks Shift-JIS for such text.
  EXPECT_EQ(call([&] { return SLOT(LSExtra, TextBestEncoding)(t, LSEncodingPDFDoc); }),
            LSEncodingUTF8);

  LSText n = call([] { return SLOT(LSExtra, TextFromInt32)(-7); });
  EXPECT_EQ(host::text::toUtf8(n), "-7");
  // Source and destination are the same text, so the append must not lose or reread its source
  // while the text grows.
  call([&] { SLOT(LSExtra, TextAppend)(n, n); });
  EXPECT_EQ(host::text::toUtf8(n), "-7-7");
  // The two texts differ in the case of each letter, the accented ones too: 0xC9 and 0xE9 are the
  // capital and small e acute. Equality without case therefore needs folding beyond ASCII.
  LSText low = call([] { return SLOT(LSExtra, TextFromEncoded)("\xC9t\xC9", LSEncodingLatin1); });
  LSText up = call([] { return SLOT(LSExtra, TextFromEncoded)("\xE9T\xE9", LSEncodingLatin1); });
  EXPECT_EQ(call([&] { return SLOT(LSExtra, TextCompare)(low, up); }), 0);
  EXPECT_NE(call([&] { return SLOT(LSExtra, TextCompareCase)(low, up); }), 0);
  // An empty search string, a negative length and a handle the host never gave out each raise. The
  // made-up handle must be recognised without being followed as a pointer.
  EXPECT_THROW(call([&] { SLOT(LSExtra, TextReplaceAll)(low, "", up); }), host::HostError);
  EXPECT_THROW(call([] { return SLOT(LSExtra, TextFromEncodedLen)("x", -1, 0); }), host::HostError);
  EXPECT_THROW(call([] {
                 SLOT(LSExtra, TextDestroy)
                 (reinterpret_cast<LSText>(0x10));
               }),
               host::HostError);
  for (LSText x : {t, n, low, up})
    call([&] { SLOT(LSExtra, TextDestroy)(x); });
  // Zero also shows that the refused calls above left no half-made text behind.
  EXPECT_EQ(host::text::liveTexts(), 0u);
}

TEST_F(HostText, ConversionsReportTheirStatus) {
  auto toUnicode = SLOT(CoreTool, BytesToUnicode);
  auto toBytes = SLOT(CoreTool, UnicodeToBytes);
  // Starts at a value the checks do not expect, so the first LSConvOK must have been written by
  // the call.
  int32_t status = -1;
  // With no destination: the size needed.
  EXPECT_EQ(call([&] { return toUnicode(LSEncodingUTF8, "ab\xC3\xA9", 4, nullptr, 0, &status); }),
            6);
  EXPECT_EQ(status, LSConvOK);
  char out[16];
  // The text needs 6 bytes. Room for 3 holds one unit, so 2 is returned and the third byte is not
  // counted.
  EXPECT_EQ(call([&] { return toUnicode(LSEncodingUTF8, "ab\xC3\xA9", 4, out, 3, &status); }), 2);
  EXPECT_EQ(status, LSConvTooSmall); // whole units only
  EXPECT_EQ(S(out, 2), S("\0a", 2));
  // Four big-endian units: the letter a, U+4E00 and the pair D83D DE00 for U+1F600. Lengths passed
  // with this array are in bytes, so 2, 4 and 8 end after the first, second and third character.
  const char units[] = {0, 'a', 0x4E, 0, (char)0xD8, 0x3D, (char)0xDE, 0};
  EXPECT_EQ(call([&] { return toBytes(LSEncodingPDFDoc, units, 8, out, sizeof out, &status); }), 3);
  EXPECT_EQ(status, LSConvUnrepresentable);
  EXPECT_EQ(S(out, 3), "a??");
  // One, three and four bytes for the three characters make 8.
  EXPECT_EQ(call([&] { return toBytes(LSEncodingUTF8, units, 8, out, sizeof out, &status); }), 8);
  EXPECT_EQ(status, LSConvOK);
  EXPECT_EQ(S(out, 8), "a\xE4\xB8\x80\xF0\x9F\x98\x80");
  // Running out of memory is reported through the status with a result of 0, not raised. The call
  // with 0 afterwards ends the forced failure so that later calls can allocate.
  host::failAllocation(1);
  EXPECT_EQ(call([&] { return toBytes(LSEncodingUTF8, units, 8, out, sizeof out, &status); }), 0);
  EXPECT_EQ(status, LSConvNoMemory);
  host::failAllocation(0);
  // A negative length is a caller's mistake, so it raises and is not reported through the status.
  EXPECT_THROW(call([&] { return toBytes(LSEncodingUTF8, units, -2, out, 4, &status); }),
               host::HostError);
  // The same array read at growing lengths moves the answer on: PDFDoc holds the letter, Shift-JIS
  // is needed for U+4E00, and the pair leaves UTF-8.
  EXPECT_EQ(call([&] { return SLOT(CoreTool, BestEncoding)(units, 2); }), LSEncodingPDFDoc);
  EXPECT_EQ(call([&] { return SLOT(CoreTool, BestEncoding)(units, 4); }), LSEncodingShiftJIS);
  EXPECT_EQ(call([&] { return SLOT(CoreTool, BestEncoding)(units, 8); }), LSEncodingUTF8);
  // Both strings end with a zero unit, and the result is a pointer into the first one, not an
  // index.
  const uint16_t hay[] = {'x', 'a', 'b', 0}, needle[] = {'a', 'b', 0};
  EXPECT_EQ(call([&] { return SLOT(CoreTool, UnicodeFind)(hay, needle); }), hay + 1);
}

TEST_F(HostText, IntegerPreferencesAnswerTheirDefault) {
  auto get = SLOT(LudoView, PrefGetInt);
  EXPECT_EQ(call([&] { return get("LVPrivate", "uiStringFilter", 5); }), 5);
  host::prefs::setInt("LVPrivate", "uiStringFilter", 9);
  EXPECT_EQ(call([&] { return get("LVPrivate", "uiStringFilter", 5); }), 9);
  // Both reads count, including the one that found nothing stored and answered 5; setInt is not a
  // read.
  EXPECT_EQ(host::prefs::intReads("LVPrivate", "uiStringFilter"), 2);
  EXPECT_THROW(call([&] { return get(nullptr, "k", 0); }), host::HostError);
}

// A dictionary writer for the reader's tests, laid out as the build tool lays it out.
void put32(std::string& s, uint32_t v) {
  // Most significant byte first: 258 is written as 00 00 01 02.
  for (int i = 3; i >= 0; --i)
    s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::string dictionary(const std::vector<std::pair<std::string, std::u16string>>& entries) {
  // The ordered map lists the buckets by rising number, and the counts, lengths, bucket numbers
  // and strings below are all produced in that one order.
  std::map<uint32_t, std::vector<std::pair<std::string, std::string>>> byBucket;
  for (auto& [k, v] : entries) {
    std::string be;
    for (char16_t c : v) {
      be.push_back(static_cast<char>(c >> 8));
      be.push_back(static_cast<char>(c & 0xFF));
    }
    byBucket[host::resources::zstringBucket(k)].emplace_back(k, be);
  }
  // The name takes 21 bytes, the next three make 24 and the bucket count makes 28, which is the
  // header size the offsets in the test below start from.
  std::string out = "ZString Binary Format";
  out += S("\x01\x05\x00", 3);
  put32(out, static_cast<uint32_t>(byBucket.size()));
  // A running total of strings, two for each entry, not the size of one bucket: buckets of one and
  // two entries are written as 2 and then 6.
  uint32_t count = 0;
  // Gathered apart because each section is written whole, while one pass over the buckets yields
  // pieces of all three.
  std::string lengths, buckets, strings;
  for (auto& [b, list] : byBucket) {
    count += static_cast<uint32_t>(2 * list.size());
    put32(out, count);
    buckets.push_back(static_cast<char>(b >> 8));
    buckets.push_back(static_cast<char>(b & 0xFF));
    for (auto& [k, v] : list) {
      put32(lengths, static_cast<uint32_t>(k.size()));
      // Lengths are in bytes, so a three-letter value is recorded as 6.
      put32(lengths, static_cast<uint32_t>(v.size()));
      strings += k + v;
    }
  }
  return out + lengths + buckets + strings;
}

TEST_F(HostText, DictionaryReaderFindsKeysAndRefusesBrokenData) {
  const std::string good = dictionary({{"IDS_A", u"one"}, {"/Dialogs/B", u"\u4E00"}, {"C", u""}});
  auto d = host::resources::ZStringDictionary::parse(good);
  ASSERT_NE(d.lookup("IDS_A"), nullptr);
  EXPECT_EQ(*d.lookup("IDS_A"), u"one");
  EXPECT_EQ(*d.lookup("/Dialogs/B"), u"\u4E00");
  // A key with an empty value is found and gives an empty string; only a key that is absent gives
  // null.
  EXPECT_EQ(*d.lookup("C"), u"");
  EXPECT_EQ(d.lookup("IDS_B"), nullptr);
  EXPECT_EQ(d.entries().size(), 3u);
  EXPECT_EQ(host::resources::ZStringDictionary::parse(dictionary({})).entries().size(), 0u);

  std::string wrongBucket = dictionary({{"IDS_A", u"one"}});
  // One entry puts the bucket number at 28 + 4 for the count + 8 for two lengths = 40. This is its
  // high byte, so the number changes by 256 and no longer matches the key.
  wrongBucket[28 + 4 + 8] ^= 1; // the bucket number
  std::string oddValue = dictionary({{"K", u"v"}});
  // The value length fills bytes 36 to 39, and the last of them goes from 2 to 1.
  oddValue[28 + 4 + 4 + 3] = 1; // value length 1: no whole unit
  const std::string cases[] = {
      good.substr(0, 27),              // shorter than the header
      "X" + good.substr(1),            // not the format's name
      good.substr(0, good.size() - 1), // strings cut off
      good + "x",                      // bytes after the last string
      wrongBucket,
      oddValue,
      good.substr(0, 24) + S("\xFF\xFF\xFF\xFF", 4) + good.substr(28), // absurd bucket count
  };
  for (const std::string& bad : cases)
    EXPECT_THROW(host::resources::ZStringDictionary::parse(bad), host::HostError);
}

} // namespace
