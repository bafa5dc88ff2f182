// Seeded random byte strings through the URL toolkit: every answer is a success or one of
// the documented error codes, every part lies inside its string, and buffers of exactly the
// size asked for are never overrun (run under ASan).
#include "host/core/memory.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miURLUtils.h"
#include "plugin/util/miinternationalurl.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using testenv::LibraryTest;

// Two objects made with the same seed and asked the same questions answer the same strings, so a
// failing case number can be run again. The engine's sequence is fixed by the standard, but the
// distribution's mapping is not, so another standard library may give other strings.
class Strings {
public:
  explicit Strings(uint32_t seed) : fRandom(seed) {}

  // Bytes weighted towards what URLs are made of; with zeros only when asked.
  std::string next(bool zeros) {
    static const char* const kStarts[] = {
        "",           "http://",     "HTTPS://u:p@", "ftp://h:", "file://", "file:///",
        "file://///", "file://C:\\", "//",           "urn:",     "mailto:", "file://localhost"};
    // Repeats are weights: '%', '/' and '.' stand here three times each, so escapes and dot
    // segments turn up often. The pick below leaves out the literal's closing zero by subtracting
    // one from its size.
    static const char kAlphabet[] = "ab/:?#@%.|\\09AFhx ~%%//..";
    std::string s = kStarts[pick(sizeof kStarts / sizeof *kStarts)];
    const std::size_t n = pick(40);
    for (std::size_t i = 0; i < n; ++i) {
      static const char* const kPieces[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                            "%C3%A9",   "%E2%82%AC",    "%2F",
                                            "%00",      "/../",         "./"};
      // Seven in ten steps take a character of the alphabet, one takes a whole piece such as
      // "%C3%A9", and two take any byte value. Without the pieces, well-formed multi-byte
      // sequences would be rare.
      const unsigned kind = static_cast<unsigned>(pick(10));
      if (kind == 7) {
        s += kPieces[pick(sizeof kPieces / sizeof *kPieces)];
        continue;
      }
      char c = kind < 7 ? kAlphabet[pick(sizeof kAlphabet - 1)] : static_cast<char>(pick(256));
      // A zero inside the string would end it early for the calls that read up to the terminator,
      // and the rest of the case would go untested.
      if (c == 0 && !zeros) c = '/';
      s += c;
    }
    return s;
  }
  // Answers 0 to n - 1, so pick(40) gives at most 39. The argument must be at least 1: for 0 the
  // upper bound would wrap round to the largest size_t.
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(fRandom);
  }

private:
  std::mt19937 fRandom;
};

// A string in a block of exactly its own size.
std::vector<char> exact(const std::string& s) {
  // The added one takes the terminator along, so the first byte past the zero is already outside
  // the block and a read there is reported by ASan.
  return std::vector<char>(s.c_str(), s.c_str() + s.size() + 1);
}

// The ASSERT macros need a function that returns void, and they leave only this function. After a
// failure the calling loop goes on with its next statement.
void checkParts(const std::vector<char>& url, const miUrlParts& p) {
  const char* begin = url.data();
  // Points at the terminator. A part may end exactly there, but it may not take in the zero
  // itself.
  const char* end = begin + url.size() - 1;
  const struct {
    const char* ptr;
    int32_t len;
  } parts[] = {{p.scheme, p.schemeLen},    {p.user, p.userLen}, {p.password, p.passwordLen},
               {p.host, p.hostLen},        {p.path, p.pathLen}, {p.query, p.queryLen},
               {p.fragment, p.fragmentLen}};
  for (const auto& q : parts) {
    ASSERT_GE(q.len, 0);
    // An empty part may have a null pointer, so its pointer is not compared with the block's
    // bounds.
    if (q.len == 0) continue;
    ASSERT_NE(q.ptr, nullptr);
    ASSERT_GE(q.ptr, begin);
    ASSERT_LE(q.ptr + q.len, end);
  }
  ASSERT_GE(p.schemeId, 0);
  ASSERT_LE(p.schemeId, 5);
}

// The size protocol of the combine and canonicalise calls: a 1-byte buffer measures, a
// buffer of the size answered suffices.
template <class F> void sized(F f, int* made) {
  std::vector<char> one(1);
  // One byte has room for the terminator alone, so a success at this size can only mean an empty
  // result, with size 0.
  int size = 1, err = 0;
  if (f(one.data(), &size, &err)) {
    ASSERT_EQ(size, 0);
    ++*made;
    return;
  }
  if (err != kmiUrlBufferTooSmall) {
    ASSERT_TRUE(err == kmiUrlMalformed) << err;
    return;
  }
  ++*made;
  ASSERT_GT(size, 1);
  std::vector<char> out(static_cast<std::size_t>(size));
  // The size asked for includes the terminator and the size answered on success does not: a
  // 12-character result asks for 13 and then reports 12. It is kept aside because the second call
  // overwrites it.
  const int need = size;
  ASSERT_TRUE(f(out.data(), &size, &err)) << err;
  ASSERT_EQ(size, need - 1);
  ASSERT_EQ(std::strlen(out.data()), static_cast<std::size_t>(size));
}

TEST_F(LibraryTest, UrlFuzzCrackCombineCanonicalise) {
  Strings gen(20261227);
  // Taken before the loop and compared after it, so a block left behind by any of the 3000 cases
  // shows, on the error paths too.
  const std::size_t blocks = host::liveBlocks();
  int cracked = 0, canonical = 0, combined = 0, compared = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string a = gen.next(false), b = gen.next(false);
    SCOPED_TRACE(testing::Message() << "case " << i << ": " << a << " | " << b);
    std::vector<char> url = exact(a);
    miUrlParts p;
    const int r = miCrackUrl(url.data(), &p);
    ASSERT_TRUE(r == 0 || r == kmiUrlMalformed) << r;
    if (r == 0) {
      ++cracked;
      checkParts(url, p);
      // GetUrlLength leaves out the terminator, hence the added one. The strlen check below then
      // proves that the count and the writer agree to the byte.
      std::vector<char> again(static_cast<std::size_t>(GetUrlLength(&p)) + 1);
      GetUrlAsString(&p, again.data());
      ASSERT_EQ(std::strlen(again.data()), again.size() - 1);
      miUrlParts q;
      // Rebuilding a random URL may give a string that is refused, so both answers pass. That the
      // normal form is stable is checked on chosen URLs in UrlCrackingTable.
      const int r2 = miCrackUrl(again.data(), &q);
      ASSERT_TRUE(r2 == 0 || r2 == kmiUrlMalformed);
    }
    sized([&](char* out, int* size,
              int* err) { return miCanonicalizeUrl(url.data(), out, size, err); },
          &canonical);
    std::vector<char> rel = exact(b);
    sized([&](char* out, int* size,
              int* err) { return miCombineUrl(url.data(), rel.data(), out, size, err); },
          &combined);
    int err = 0;
    // Any combination of the low 14 bits, which takes in the highest flag used in
    // UrlComparingTable, 0x2000.
    const uint32_t flags = static_cast<uint32_t>(gen.pick(0x4000));
    const uint32_t c = miCompareUrl(url.data(), rel.data(), flags, &err);
    if (err)
      ASSERT_TRUE(err == kmiUrlMalformed && c == kmiUrlCmpError) << err;
    else
      ASSERT_TRUE(c == 0 || c == 1 || c == 3 || c == 5 || c == 7) << c;
    // Only 3, 5 and 7 count, the answers for paths that differ but are related. Plain 0 and 1 also
    // come from flags that leave the path out, so they would not show that paths were compared.
    compared += c == 3 || c == 5 || c == 7;
    // Both calls below rewrite their argument in place, so each gets a fresh copy of exactly the
    // string's size. A result that grew would run out of the block.
    std::vector<char> path = exact(a);
    CanonicalizePath(path.data(), gen.pick(2) != 0);
    ASSERT_LE(std::strlen(path.data()), a.size());
    std::vector<char> dos = exact(a);
    ASSERT_TRUE(InPlaceNormalizeDosPathToURL(dos.data(), static_cast<int>(dos.size()), &err));
  }
  EXPECT_EQ(host::liveBlocks(), blocks);
  // The strings reach the working paths, not only the refusals.
  EXPECT_GT(cracked, 1000);
  EXPECT_GT(canonical, 1000);
  EXPECT_GT(combined, 1000);
  EXPECT_GT(compared, 50);
}

TEST_F(LibraryTest, UrlFuzzEncodeDecodeTranscode) {
  Strings gen(7);
  const std::size_t blocks = host::liveBlocks();
  int transcoded = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string s = gen.next(true);
    SCOPED_TRACE(testing::Message() << "case " << i);
    const int32_t n = static_cast<int32_t>(s.size());
    std::vector<char> src(s.begin(), s.end()); // no terminator: sized calls only
    // An empty vector may give a null data(), so an empty literal takes its place and the
    // converters get a real pointer with length 0.
    const char* p = src.empty() ? "" : src.data();
    const auto* u = reinterpret_cast<const unsigned char*>(p);

    // Decoding never grows, and strict decoding fails only where lax decoding keeps a '%'.
    const uint16_t highOnly = static_cast<uint16_t>(gen.pick(2));
    int32_t size = 0;
    // With no destination the call only measures. It answers "too small" when there is something
    // to write, and OK when the result is empty.
    ConvertURLErrorCode r = PercentDecodeURL(p, n, nullptr, &size, highOnly, 0);
    ASSERT_TRUE(r == kConvertURLOK || r == kConvertURLTooSmall);
    ASSERT_LE(size, n);
    std::vector<char> decoded(static_cast<std::size_t>(size));
    r = PercentDecodeURL(p, n, decoded.data(), &size, highOnly, 0);
    ASSERT_EQ(r, kConvertURLOK);

    // Encoding then decoding gives the bytes back.
    size = 0;
    PercentEncodeURL(p, n, nullptr, &size, 0);
    std::vector<char> encoded(static_cast<std::size_t>(size));
    ASSERT_EQ(PercentEncodeURL(p, n, encoded.data(), &size, 0), kConvertURLOK);
    int32_t back = n;
    std::vector<char> plain(s.size());
    // The encoder keeps escapes that are already well formed: "%41" stays "%41" and would decode
    // to "A". Only strings without a '%' can therefore be expected back unchanged. Strict decoding
    // also proves that the encoder writes no broken escape.
    if (s.find('%') == std::string::npos) {
      ASSERT_EQ(PercentDecodeURL(encoded.data(), size, plain.data(), &back, 0, 1), kConvertURLOK);
      ASSERT_EQ(std::string(plain.begin(), plain.begin() + back), s);
    }

    // UTF-8 that decodes encodes back to the same bytes.
    int32_t count = 0;
    r = ConvertUTF8ToUCS<unsigned short>(u, n, nullptr, &count);
    ASSERT_TRUE(r == kConvertURLOK || r == kConvertURLTooSmall || r == kConvertURLMalformed);
    if (r != kConvertURLMalformed) {
      // Counts strings that passed as UTF-8 and hold one of these bytes, so the round trip is
      // shown to run on multi-byte text and not just on ASCII.
      transcoded += s.find_first_of("\x80\xC3\xE2\xF0") != std::string::npos;
      std::vector<uint16_t> units(static_cast<std::size_t>(count));
      ASSERT_EQ(ConvertUTF8ToUCS<unsigned short>(u, n, units.data(), &count), kConvertURLOK);
      int32_t bytes = 0;
      ConvertUCSToUTF8<unsigned short>(units.data(), count, nullptr, &bytes);
      std::vector<unsigned char> again(static_cast<std::size_t>(bytes));
      ASSERT_EQ(ConvertUCSToUTF8<unsigned short>(units.data(), count, again.data(), &bytes),
                kConvertURLOK);
      ASSERT_EQ(std::string(again.begin(), again.end()), s);
    }
    // A fixed room of 64 characters, so a longer string has to be answered with "too small" and
    // must not be written past the end.
    unsigned char latin[64];
    count = sizeof latin;
    r = ConvertUTF8ToUCS<unsigned char>(u, n, latin, &count);
    ASSERT_TRUE(r == kConvertURLOK || r == kConvertURLTooSmall || r == kConvertURLMalformed);

    // Random units, surrogates included, to a URL.
    std::vector<uint16_t> units(gen.pick(12));
    // Three units in four are any 16-bit value and the fourth lies between 0xD800 and 0xDFFF. Most
    // of those surrogates have no partner, which is why "malformed" is an accepted answer below.
    for (uint16_t& unit : units)
      unit = static_cast<uint16_t>(gen.pick(4) ? gen.pick(0x10000) : 0xD800 + gen.pick(0x800));
    size = 0;
    r = ConvertUCS2ToURL(units.data(), static_cast<int32_t>(units.size()), nullptr, &size);
    ASSERT_TRUE(r == kConvertURLOK || r == kConvertURLTooSmall || r == kConvertURLMalformed);

    // The URL decoders, the host conversions and host texts, on every tenth string.
    uint16_t out[64];
    // The capacity is counted in units, not bytes. "Malformed" is no accepted answer here, because
    // a URL that does not decode is widened byte by byte.
    count = 64;
    r = ConvertURLToUCS2(p, n, out, &count, highOnly);
    ASSERT_TRUE(r == kConvertURLOK || r == kConvertURLTooSmall);
    if (i % 10 == 0) {
      int32_t hostSize = 0;
      r = ConvertURLToOSHost(p, n, nullptr, &hostSize, highOnly);
      ASSERT_TRUE(r == kConvertURLOK || r == kConvertURLTooSmall || r == kConvertURLMalformed);
      r = ConvertOSHostToURL(p, n, nullptr, &hostSize);
      ASSERT_TRUE(r == kConvertURLOK || r == kConvertURLTooSmall || r == kConvertURLMalformed);
      LSText t = LSTextFromSizedURL(p, n, highOnly);
      char* copy = LSTextGetURLCopy(t);
      ASSERT_NE(copy, nullptr);
      LudoSupport_Free(copy);
      LSExtra_TextDestroy(t);
    }
    // These two tests take no length and read up to a zero, so the bytes are copied with one
    // added. Their answers are not looked at; the point is that they stay inside the block.
    std::vector<unsigned char> z(u, u + n);
    z.push_back(0);
    StringIsValidUTF8(z.data());
    StringIsExtendedUTF8(z.data());
  }
  EXPECT_EQ(host::liveBlocks(), blocks);
  EXPECT_GT(transcoded, 20);
}

} // namespace
