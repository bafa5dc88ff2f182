// URL text conversions: escape sets, percent-encoding and decoding, UTF-8 tests, the
// transcoders, host encodings through the host's converters, copies and host texts.
#include "host/core/memory.h"
#include "host/text/encoding.h"
#include "host/text/text.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miinternationalurl.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using testenv::LibraryTest;

const unsigned char* U(const char* s) {
  return reinterpret_cast<const unsigned char*>(s);
}
// Takes the length from the string object, so zeros inside the text count. The converters work by
// length and not up to a terminator.
int32_t L(const std::string& s) {
  return static_cast<int32_t>(s.size());
}

// A converter's full result, through a destination of exactly the measured size.
template <class F> std::string convert(F f, const std::string& in, ConvertURLErrorCode* r) {
  // The first call has no destination and only measures. For a result that is not empty its normal
  // answer is "too small", so that is not taken as a failure.
  int32_t need = 0;
  *r = f(in.data(), L(in), nullptr, &need);
  if (*r != kConvertURLOK && *r != kConvertURLTooSmall) return "<fail>";
  // One byte more than the converter is told about. It is filled with 0x7F and must still hold
  // that afterwards.
  std::vector<char> out(static_cast<std::size_t>(need) + 1, '\x7F');
  int32_t size = need;
  *r = f(in.data(), L(in), out.data(), &size);
  EXPECT_EQ(size, need);
  EXPECT_EQ(out[static_cast<std::size_t>(need)], '\x7F'); // nothing written past the size
  return std::string(out.data(), static_cast<std::size_t>(size));
}

// The tables are bit sets of 256 bits in 32 bytes, lowest bit first. '#' is 35, so its bit is
// number 3 of byte 4. A set bit means the character is escaped.
bool escapes(const unsigned char* table, unsigned c) {
  return (table[c / 8] >> (c % 8)) & 1;
}

TEST_F(LibraryTest, UrlEscapeSets) {
  // Of printable ASCII, exactly these pass each set.
  const std::string passRFC =
      "!'()*+,-._0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // Each set is the one before with more characters let through. The first passes 72, the next
  // adds these nine to make 81, and the last adds '#' for 82. Taken from 256 this leaves the
  // counts 184, 175 and 174 below.
  const std::string passNeeds = passRFC + "$&/:;=?@|";
  const std::string passUCS = passNeeds + "#";
  struct Set {
    const unsigned char* table;
    const std::string* pass;
    int count;
  } sets[] = {{s_RFC1738_Encoding, &passRFC, 184},
              {s_NeedsPercentEncoding, &passNeeds, 175},
              {s_UCSURLNeedsPercentEncoding, &passUCS, 174}};
  for (const Set& s : sets) {
    int count = 0;
    for (unsigned c = 0; c < 256; ++c) {
      count += escapes(s.table, c);
      // Blank, controls, DEL and the bytes from 0x80 up are in none of the pass lists, so they
      // must be escaped in every set.
      const bool printable = c > 0x20 && c < 0x7F;
      const bool passes = printable && s.pass->find(static_cast<char>(c)) != std::string::npos;
      EXPECT_EQ(escapes(s.table, c), !passes) << c;
    }
    EXPECT_EQ(count, s.count);
  }
}

TEST_F(LibraryTest, UrlPercentEncodingTable) {
  struct Case {
    int set; // 0 URL, 1 UCS, 2 RFC 1738
    // The minimal form lets '~' and bytes from 0x80 up through, but still escapes a blank, a '#'
    // and a '%' that begins no escape. It also escapes '#' for the UCS set, which otherwise passes
    // it.
    uint16_t minimal;
    // A '%' followed by two hex digits is taken as an escape already made and kept: in "%41%zz"
    // the first stays and the second becomes "%25zz". Encoding twice therefore changes nothing
    // more.
    std::string in, out;
  } cases[] = {
      {0, 0, "a b#c%41%zz", "a%20b%23c%41%25zz"},
      {0, 1, "a b#c%41%zz", "a%20b%23c%41%25zz"},
      {0, 1, "a~b", "a~b"},
      {0, 0, "a~b", "a%7Eb"},
      {0, 0, "a|b&c", "a|b&c"},
      {0, 0, "%4", "%254"},
      {0, 0, "%", "%25"},
      {0, 0, "%4a", "%4a"},
      {0, 0, "caf\xC3\xA9", "caf%C3%A9"},
      {0, 1, "caf\xC3\xA9", "caf\xC3\xA9"},
      {0, 0, std::string("a\0b", 3), "a%00b"},
      {1, 0, "a#b c", "a#b%20c"},
      {1, 1, "a#b", "a%23b"}, // minimal escapes its three by itself
      {2, 0, "a/b:c", "a%2Fb%3Ac"},
      {2, 0, "a|b", "a%7Cb"},
      {0, 0, "", ""},
  };
  for (const Case& c : cases) {
    ConvertURLErrorCode r;
    // Gives the three encoders the one shape that convert expects. The RFC 1738 form has no
    // minimal switch, so that column is not used for it.
    auto f = [&](const char* s, int32_t n, char* d, int32_t* size) {
      return c.set == 0   ? PercentEncodeURL(s, n, d, size, c.minimal)
             : c.set == 1 ? PercentEncodeUCSURL(s, n, d, size, c.minimal)
                          : PercentEncodeRFC1738(s, n, d, size);
    };
    EXPECT_EQ(convert(f, c.in, &r), c.out) << c.in;
    EXPECT_EQ(r, kConvertURLOK);
  }
}

TEST_F(LibraryTest, UrlSizeProtocol) {
  // Ten output bytes into four: the first four are written, the size is the whole.
  char out[8];
  std::memset(out, '*', sizeof out);
  // "ab cdefg" becomes "ab%20cdefg", ten bytes. Four of them end in the middle of the escape, so
  // output from a call that answered "too small" is not usable text. The '*' after it shows that
  // the limit was kept.
  int32_t size = 4;
  EXPECT_EQ(PercentEncodeURL("ab cdefg", 8, out, &size, 0), kConvertURLTooSmall);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(std::string(out, 5), "ab%2*");
  // A null destination measures, whatever the size said.
  size = 99;
  EXPECT_EQ(PercentEncodeURL("ab cdefg", 8, nullptr, &size, 0), kConvertURLTooSmall);
  EXPECT_EQ(size, 10);
  size = 5;
  // An empty input is a success, not a refusal, and it replaces the old size with 0.
  EXPECT_EQ(PercentEncodeURL("", 0, out, &size, 0), kConvertURLOK);
  EXPECT_EQ(size, 0);
  // Bad calls are refused, not followed.
  EXPECT_EQ(PercentEncodeURL("abc", 3, out, nullptr, 0), kConvertURLMalformed);
  EXPECT_EQ(PercentEncodeURL("abc", -1, out, &size, 0), kConvertURLMalformed);
  EXPECT_EQ(PercentDecodeURL(nullptr, 3, out, &size, 0, 0), kConvertURLMalformed);
  uint16_t units[4];
  // For the 16-bit form the size counts units: room for two, three needed, and the two that fit
  // are written.
  size = 2;
  EXPECT_EQ(ConvertUTF8ToUCS<unsigned short>(U("abc"), 3, units, &size), kConvertURLTooSmall);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(units[1], 'b');
}

TEST_F(LibraryTest, UrlPercentDecoding) {
  struct Case {
    std::string in;
    // With highOnly set, only escapes for bytes from 0x80 up are decoded: "%7f" stays and "%80"
    // becomes a byte. Lax decoding copies a broken escape such as "%4" or "%zz" as it stands.
    uint16_t highOnly, strict;
    ConvertURLErrorCode r;
    std::string out;
  } cases[] = {
      {"%41%e9", 0, 0, kConvertURLOK, "A\xE9"},
      {"%41%e9", 1, 0, kConvertURLOK, "%41\xE9"},
      {"%4", 0, 0, kConvertURLOK, "%4"},
      {"a%zzb", 0, 0, kConvertURLOK, "a%zzb"},
      {"%00x", 0, 1, kConvertURLOK, std::string("\0x", 2)},
      {"%7f%80", 1, 1, kConvertURLOK, "%7f\x80"},
  };
  for (const Case& c : cases) {
    ConvertURLErrorCode r;
    auto f = [&](const char* s, int32_t n, char* d, int32_t* size) {
      return PercentDecodeURL(s, n, d, size, c.highOnly, c.strict);
    };
    EXPECT_EQ(convert(f, c.in, &r), c.out) << c.in;
    EXPECT_EQ(r, c.r);
  }
  // Strict: a '%' without two hex digits ends the call; the size counts what was made.
  char out[8];
  // In "ab%4" two bytes were made before the broken escape, and in "%41%zz" one, the 'A'. The size
  // reports just those, not the length a full result would have had.
  int32_t size = sizeof out;
  EXPECT_EQ(PercentDecodeURL("ab%4", 4, out, &size, 0, 1), kConvertURLMalformed);
  EXPECT_EQ(size, 2);
  size = sizeof out;
  EXPECT_EQ(PercentDecodeURL("%41%zz", 6, out, &size, 0, 1), kConvertURLMalformed);
  EXPECT_EQ(size, 1);
  // Room for one byte out of two. The 'A' is written, and the size tells how much the whole would
  // take.
  size = 1;
  EXPECT_EQ(PercentDecodeURL("%41%42", 6, out, &size, 0, 0), kConvertURLTooSmall);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(out[0], 'A');
}

TEST_F(LibraryTest, UrlUTF8Tests) {
  struct Case {
    const char* s;
    // The two answers are independent. Valid needs at least one multi-byte sequence, so "" and
    // "abc" are not valid, which is why pure ASCII URLs are never decoded in UrlToUTF16. It also
    // accepts the five-byte form that the transcoder refuses, so a yes here does not promise a
    // conversion.
    bool valid, extended;
  } cases[] = {
      {"", false, false},
      {"abc", false, false},
      {"caf\xC3\xA9", true, false},
      {"\xC2\x80\xC3\xBF", true, false},
      {"\xE2\x82\xAC", true, true},
      {"\xF0\x9F\x98\x80", true, true},
      {"\xF8\x88\x80\x80\x80", true, true}, // five continuation bytes are still a form
      {"\xC0\xAF", false, false},           // overlong '/'
      {"\xC0\x80", false, false},           // overlong zero
      {"\xE0\x80\xAF", false, true},        // overlong '/'
      {"\xF0\x80\x80\xAF", false, true},
      {"\xED\xA0\x80", false, true}, // an encoded surrogate
      {"\xED\x9F\xBF", true, true},  // the last character before them
      {"\xC3", false, false},        // cut off by the terminator
      {"a\xC3", false, false},
      {"\xE2\x82", false, true},
      {"\x80", false, true},
      {"\xFE", false, true},
      {"\xFF", false, true},
      {"\xC3\x41", false, false},
  };
  for (const Case& c : cases) {
    // Exactly the string's own bytes, so a read past the zero shows under ASan.
    std::vector<unsigned char> s(U(c.s), U(c.s) + std::strlen(c.s) + 1);
    EXPECT_EQ(StringIsValidUTF8(s.data()), c.valid) << c.s;
    EXPECT_EQ(StringIsExtendedUTF8(s.data()), c.extended) << c.s;
  }
  EXPECT_FALSE(StringIsValidUTF8(nullptr));
  EXPECT_FALSE(StringIsExtendedUTF8(nullptr));
}

std::string utf8Of(const std::u16string& units, ConvertURLErrorCode* r) {
  // Measures first and then converts into exactly that room. The spare element keeps data() from
  // being null when the result is empty, since a null destination would measure again instead of
  // writing.
  int32_t need = 0;
  const uint16_t* p = reinterpret_cast<const uint16_t*>(units.data());
  *r = ConvertUCSToUTF8<unsigned short>(p, static_cast<int32_t>(units.size()), nullptr, &need);
  if (*r == kConvertURLMalformed) return "<fail>";
  std::vector<unsigned char> out(static_cast<std::size_t>(need) + 1);
  *r = ConvertUCSToUTF8<unsigned short>(p, static_cast<int32_t>(units.size()), out.data(), &need);
  return std::string(out.begin(), out.begin() + need);
}

// The way back, with the same two calls. "<fail>" equals none of the expected texts, so a refusal
// also shows in a test that compares only the text.
std::u16string unitsOf(const std::string& bytes, ConvertURLErrorCode* r) {
  int32_t need = 0;
  *r = ConvertUTF8ToUCS<unsigned short>(U(bytes.c_str()), L(bytes), nullptr, &need);
  if (*r == kConvertURLMalformed) return u"<fail>";
  std::vector<uint16_t> out(static_cast<std::size_t>(need) + 1);
  *r = ConvertUTF8ToUCS<unsigned short>(U(bytes.c_str()), L(bytes), out.data(), &need);
  return std::u16string(out.begin(), out.begin() + need);
}

TEST_F(LibraryTest, UrlTranscoderPairs) {
  struct Pair {
    std::u16string units;
    // The last literal is split in two because a \x escape takes every hex digit that follows, and
    // 'b' is one.
    std::string utf8;
  } pairs[] = {
      {u"A", "A"},
      {u"\u00E9", "\xC3\xA9"},
      {u"\u20AC", "\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"}, // a surrogate pair is one 4-byte sequence
      {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {u"a\U00010000b", "a\xF0\x90\x80\x80"
                        "b"},
  };
  // Both directions of a pair are checked. A surrogate pair has to come out as one four-byte
  // sequence and not as two three-byte ones, and the other way round.
  for (const Pair& p : pairs) {
    ConvertURLErrorCode r;
    EXPECT_EQ(utf8Of(p.units, &r), p.utf8);
    EXPECT_EQ(r, kConvertURLOK);
    EXPECT_EQ(unitsOf(p.utf8, &r), p.units);
    EXPECT_EQ(r, kConvertURLOK);
  }
  // Lone surrogates are refused either way.
  for (const std::u16string& lone : {std::u16string(1, u'\xD83D'), std::u16string(1, u'\xDE00'),
                                     std::u16string(u"\xD83D"
                                                    u"a"),
                                     std::u16string(u"a\xDE00\xD83D")}) {
    ConvertURLErrorCode r;
    // Only the code matters here. The four cases are a high half alone, a low half alone, a high
    // half followed by a letter, and the two halves in the wrong order.
    utf8Of(lone, &r);
    EXPECT_EQ(r, kConvertURLMalformed);
  }
  for (const char* bad : {"\x80", "\xC3", "\xC3\x41", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                          "\xF4\x90\x80\x80", "\xFE", "\xF8\x88\x80\x80\x80"}) {
    ConvertURLErrorCode r;
    // These are a stray continuation byte, two broken two-byte sequences, overlong forms of '/',
    // an encoded surrogate, a value above U+10FFFF, a byte that begins nothing, and the five-byte
    // form.
    unitsOf(bad, &r);
    EXPECT_EQ(r, kConvertURLMalformed) << bad;
  }
  // The byte forms: Latin-1 to UTF-8 and back.
  unsigned char latin[] = {'c', 0xE9, 0xFF}, utf8[8], back[4];
  // Each Latin-1 character from 0x80 up takes two bytes in UTF-8, so the three characters become
  // five bytes and fit the eight.
  int32_t size = sizeof utf8;
  EXPECT_EQ(ConvertUCSToUTF8<unsigned char>(latin, 3, utf8, &size), kConvertURLOK);
  EXPECT_EQ(std::string(utf8, utf8 + size), "c\xC3\xA9\xC3\xBF");
  int32_t count = sizeof back;
  EXPECT_EQ(ConvertUTF8ToUCS<unsigned char>(utf8, size, back, &count), kConvertURLOK);
  EXPECT_EQ(std::string(back, back + count), "c\xE9\xFF");
}

TEST_F(LibraryTest, UrlCodePointClassesRoundTrip) {
  // ASCII, Latin-1, the rest of the BMP and beyond it, through encode and decode. (An
  // escaped ASCII character alone would come back escaped: see UrlToUTF16.)
  const uint32_t samples[] = {0x21,   0x41,   0x5F,    0xA0,    0xE9,    0xFF,
                              0x100,  0x7FF,  0x800,   0x20AC,  0xD7FF,  0xE000,
                              0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  std::u16string all;
  for (uint32_t cp : samples) {
    std::u16string units;
    if (cp > 0xFFFF) {
      // The two halves of a surrogate pair: U+1F600 less 0x10000 is 0xF600, its upper ten bits
      // 0x3D give 0xD83D, and its lower ten bits 0x200 give 0xDE00.
      units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(cp);
    }
    all += units;
    // Text to URL and back: an escaped multi-byte character decodes, an ASCII one is widened.
    int32_t need = 0;
    const uint16_t* p = reinterpret_cast<const uint16_t*>(units.data());
    // None of the samples is empty, so measuring must answer "too small". An OK here would mean
    // that the character was lost.
    ASSERT_EQ(ConvertUCS2ToURL(p, static_cast<int32_t>(units.size()), nullptr, &need),
              kConvertURLTooSmall)
        << cp;
    std::string url(static_cast<std::size_t>(need), '\0');
    ASSERT_EQ(ConvertUCS2ToURL(p, static_cast<int32_t>(units.size()), &url[0], &need),
              kConvertURLOK);
    for (char c : url)
      EXPECT_TRUE(c > 0x20 && c < 0x7F) << cp; // escaped to printable ASCII
    // One character takes at most two units, so four are more than enough.
    std::vector<uint16_t> back(4);
    int32_t count = 4;
    ASSERT_EQ(ConvertURLToUCS2(url.data(), L(url), back.data(), &count, 0), kConvertURLOK);
    EXPECT_EQ(std::u16string(back.begin(), back.begin() + count), units) << cp;
  }
  ConvertURLErrorCode r;
  // The inner call runs first, and the outer one then overwrites its code, so the check below is
  // about decoding. A failed encode would still show, because its "<fail>" text does not match.
  EXPECT_EQ(unitsOf(utf8Of(all, &r), &r), all);
  EXPECT_EQ(r, kConvertURLOK);
}

TEST_F(LibraryTest, UrlToUTF16) {
  uint16_t units[16];
  int32_t count = 16;
  EXPECT_EQ(TryConvertURLToUCS2("caf%C3%A9", 9, units, &count, 0), kConvertURLOK);
  EXPECT_EQ(std::u16string(units, units + count), u"caf\u00E9");
  count = 16;
  EXPECT_EQ(TryConvertURLToUCS2("caf%C3%A9%20x", 13, units, &count, 0), kConvertURLOK);
  EXPECT_EQ(std::u16string(units, units + count), u"caf\u00E9 x");
  // Kept as it is: pure ASCII is not UTF-8 with a multi-byte sequence, so it is widened with
  // its escapes.
  count = 16;
  // The Try form only answers for a URL that decodes to UTF-8 with a multi-byte sequence. The
  // plain form falls back to copying each byte into a unit, escapes and all.
  EXPECT_EQ(TryConvertURLToUCS2("a%20b", 5, units, &count, 0), kConvertURLMalformed);
  count = 16;
  EXPECT_EQ(ConvertURLToUCS2("a%20b", 5, units, &count, 0), kConvertURLOK);
  EXPECT_EQ(std::u16string(units, units + count), u"a%20b");
  // Bytes that do not decode to UTF-8 are widened too; an escaped zero does not hide them.
  for (const char* url : {"caf%E9", "%C3%A9%00%C0%AF", "%C3%A9%4"}) {
    count = 16;
    EXPECT_EQ(ConvertURLToUCS2(url, L(url), units, &count, 0), kConvertURLOK) << url;
    // A widened result has one unit for each byte of the URL, while a decoded one would be
    // shorter. The unit at index 2 is compared as a sample of the copied text.
    EXPECT_EQ(count, L(url));
    EXPECT_EQ(units[2], static_cast<unsigned char>(url[2]));
  }
  count = 3;
  // The fallback keeps to the size rule as well: five units are needed, and three were offered.
  EXPECT_EQ(ConvertURLToUCS2("a%20b", 5, units, &count, 0), kConvertURLTooSmall);
  EXPECT_EQ(count, 5);
  count = 16;
  EXPECT_EQ(TryConvertURLToUCS2("", 0, units, &count, 0), kConvertURLOK);
  EXPECT_EQ(count, 0);
  host::failAllocation(1);
  count = 16;
  // A lack of memory must come through as such. Taken for "not UTF-8", it would send the caller to
  // the widened text and give a wrong result without any sign.
  EXPECT_EQ(TryConvertURLToUCS2("caf%C3%A9", 9, units, &count, 0), kConvertURLNoMemory);
  host::failAllocation(0);

  char out[32];
  int32_t size = sizeof out;
  // The blank and the euro sign are escaped, but '#' passes, so a fragment mark in the text keeps
  // its meaning in the URL.
  const uint16_t text[] = {'a', ' ', '#', 0x20AC};
  EXPECT_EQ(ConvertUCS2ToURL(text, 4, out, &size), kConvertURLOK);
  EXPECT_EQ(std::string(out, static_cast<std::size_t>(size)), "a%20#%E2%82%AC");
  const uint16_t lone[] = {'a', 0xD800};
  size = sizeof out;
  EXPECT_EQ(ConvertUCS2ToURL(lone, 2, out, &size), kConvertURLMalformed);
}

TEST_F(LibraryTest, UrlHostEncodings) {
  struct ToHost {
    const char* url;
    // A negative value picks the function for the host's own encoding, and any other goes to the
    // one that takes an encoding.
    LSHostEncoding enc; // -1: the host's own
    ConvertURLErrorCode r;
    std::string out;
  } toHost[] = {
      {"caf%C3%A9", -1, kConvertURLOK, "caf\xE9"},
      {"%E2%82%AC", -1, kConvertURLOK, "\xA0"}, // PDFDocEncoding has the euro sign
      {"a%20b", -1, kConvertURLOK, "a%20b"},    // not decoded: copied as it stands
      {"caf%E9", -1, kConvertURLOK, "caf%E9"},
      {"%E4%B8%80", -1, kConvertURLMalformed, ""}, // no form in PDFDocEncoding
      {"%E2%82%AC", LSEncodingLatin1, kConvertURLMalformed, ""},
      {"%F0%9F%98%80", LSEncodingUTF8, kConvertURLOK, "\xF0\x9F\x98\x80"},
      {"%C3%A9", 99, kConvertURLMalformed, ""}, // the host refuses the encoding by raising
  };
  for (const ToHost& c : toHost) {
    ConvertURLErrorCode r;
    // Brings both functions into the shape that convert expects, so every row is measured,
    // converted at the exact size and checked for overruns.
    auto f = [&](const char* s, int32_t n, char* d, int32_t* size) {
      return c.enc < 0 ? ConvertURLToOSHost(s, n, d, size, 0)
                       : ConvertURLToSpecifiedLSEncoding(s, n, d, size, 0, c.enc);
    };
    const std::string got = convert(f, c.url, &r);
    EXPECT_EQ(r, c.r) << c.url;
    // On an error convert may answer "<fail>" or leftover text, so the bytes are compared only
    // after a success.
    if (c.r == kConvertURLOK) {
      EXPECT_EQ(got, c.out) << c.url;
    }
  }
  // A short destination: what fits, the size needed, answer 2.
  char out[8];
  std::memset(out, '*', sizeof out);
  int32_t size = 2;
  // "caf" and one byte for the accented letter make four. Room for two gives "ca", and the third
  // '*' is untouched.
  EXPECT_EQ(ConvertURLToOSHost("caf%C3%A9", 9, out, &size, 0), kConvertURLTooSmall);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(std::string(out, 3), "ca*");

  struct FromHost {
    std::string bytes;
    // The encoding says which character a byte stands for, and the URL then always carries UTF-8.
    // So 0xA0 becomes the three escapes of the euro sign, while 0xE9 becomes "%C3%A9" both in
    // Latin-1 and in the host's own encoding.
    LSHostEncoding enc;
    ConvertURLErrorCode r;
    std::string url;
  } fromHost[] = {
      {"caf\xE9", -1, kConvertURLOK, "caf%C3%A9"},
      {"\xA0 #", -1, kConvertURLOK, "%E2%82%AC%20#"},
      {"\x7F", -1, kConvertURLMalformed, ""}, // a byte with no character
      {"\xF0\x9F\x98\x80", LSEncodingUTF8, kConvertURLOK, "%F0%9F%98%80"},
      {"\xE9", LSEncodingLatin1, kConvertURLOK, "%C3%A9"},
      {"x", 99, kConvertURLMalformed, ""},
  };
  for (const FromHost& c : fromHost) {
    ConvertURLErrorCode r;
    auto f = [&](const char* s, int32_t n, char* d, int32_t* sz) {
      return c.enc < 0 ? ConvertOSHostToURL(s, n, d, sz)
                       : ConvertSpecifiedEncodingToURL(s, n, c.enc, d, sz);
    };
    const std::string got = convert(f, c.bytes, &r);
    EXPECT_EQ(r, c.r) << c.bytes;
    if (c.r == kConvertURLOK) {
      EXPECT_EQ(got, c.url) << c.bytes;
    }
  }
  size = 5;
  EXPECT_EQ(ConvertOSHostToURL("", 0, out, &size), kConvertURLOK);
  EXPECT_EQ(size, 0);
  // Memory running out anywhere answers 3 and leaves nothing behind.
  const std::size_t blocks = host::liveBlocks();
  // Each direction makes three allocations, and each of them fails once. The block count at the
  // end of the loop body shows that the earlier ones were released.
  for (unsigned n = 1; n <= 3; ++n) {
    host::failAllocation(n);
    size = sizeof out;
    const ConvertURLErrorCode a = ConvertURLToOSHost("caf%C3%A9", 9, out, &size, 0);
    // Set again, because the count has to begin anew for the second converter.
    host::failAllocation(n);
    size = sizeof out;
    const ConvertURLErrorCode b = ConvertOSHostToURL("caf\xE9", 4, out, &size);
    host::failAllocation(0);
    EXPECT_EQ(a, kConvertURLNoMemory) << n;
    EXPECT_EQ(b, kConvertURLNoMemory) << n;
    EXPECT_EQ(host::liveBlocks(), blocks);
  }
}

TEST_F(LibraryTest, UrlCopies) {
  int32_t n = -1;
  // The result belongs to the caller, and its name says how to free it: a Copy goes to
  // LudoSupport_Free, a NewCopy to NewDeallocator. Mixing the two would hand a block to the wrong
  // allocator.
  char* c = PercentEncodeURLCopy("a b", 3, &n, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c, "a%20b");
  // The length leaves out the terminator that the copy also has.
  EXPECT_EQ(n, 5);
  LudoSupport_Free(c);
  c = PercentDecodeURLNewCopy("%41%42", 6, &n, 0, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c, "AB");
  EXPECT_EQ(n, 2);
  NewDeallocator(c);
  c = ConvertURLToOSHostCopy("caf%C3%A9", 9, &n, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c, "caf\xE9");
  LudoSupport_Free(c);
  // The length pointer may be null when the caller is content with the terminated string.
  c = ConvertOSHostToURLNewCopy("caf\xE9", 4, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c, "caf%C3%A9");
  NewDeallocator(c);
  // An empty input gives an empty string that has to be freed, not null. Null is kept for
  // failures, as shown below.
  c = PercentEncodeURLNewCopy("", 0, &n, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c, "");
  NewDeallocator(c);
  c = ConvertOSHostToURLCopy("x", 1, &n);
  ASSERT_NE(c, nullptr);
  LudoSupport_Free(c);
  // A converter error, or no memory: null and length 0.
  const std::size_t blocks = host::liveBlocks();
  // Starts at 7 so that the 0 checked after the failure must have been written by the call.
  n = 7;
  EXPECT_EQ(PercentDecodeURLCopy("ab%4", 4, &n, 0, 1), nullptr);
  EXPECT_EQ(n, 0);
  n = 7;
  EXPECT_EQ(ConvertURLToOSHostNewCopy("%E4%B8%80", 9, &n, 0), nullptr);
  EXPECT_EQ(n, 0);
  host::failAllocation(1);
  n = 7;
  EXPECT_EQ(PercentEncodeURLCopy("a b", 3, &n, 0), nullptr);
  host::failAllocation(0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(host::liveBlocks(), blocks);
  // Null as fourth and fifth argument gives a null result, even though the allocator pair is good.
  EXPECT_EQ(ConvertCopy("a", 1, &n, nullptr, nullptr, NewAllocator, NewDeallocator), nullptr);
}

// Reads the units the host holds for the text, so the expected values are not passed through a
// second conversion that could hide a mistake.
std::u16string textUnits(LSText t) {
  return host::text::get(t).units;
}

TEST_F(LibraryTest, UrlHostTexts) {
  struct Case {
    std::string url;
    std::u16string text;
  } cases[] = {
      {"caf%C3%A9", u"caf\u00E9"},
      {"%F0%9F%98%80", u"\U0001F600"},
      {"caf\xE9", u"caf\u00E9"},               // not UTF-8: the bytes as Latin-1
      {"caf%E9", u"caf%E9"},                   // decodes to no UTF-8: the URL as it stands
      {"a%20b", u"a%20b"},                     // pure ASCII
      {"%C3%A9%4", u"%C3%A9%4"},               // a broken escape
      {"%F8%88%80%80%80", u"%F8%88%80%80%80"}, // beyond U+10FFFF: no character
      {"", u""},
  };
  for (const Case& c : cases) {
    // Making a text does not refuse a URL that cannot be decoded. It falls back to the URL's own
    // characters, one unit for each byte, so every row gives a text that has to be destroyed.
    LSText t = LSTextFromSizedURL(c.url.data(), L(c.url), 0);
    EXPECT_EQ(textUnits(t), c.text) << c.url;
    LSExtra_TextDestroy(t);
  }
  LSText t = LSTextFromURL("x%C3%A9", 0);
  EXPECT_EQ(textUnits(t), u"x\u00E9");
  // Replaces what the text held; the handle stays the same and is used again for the rows below.
  LSTextSetURL(t, "%E2%82%AC", 0);
  EXPECT_EQ(textUnits(t), u"\u20AC");

  struct Out {
    // If every unit is at most 0xFF, the copy holds plain Latin-1 bytes with nothing escaped, so
    // "a b" keeps its blank. A single unit above that turns the whole text into escaped UTF-8, and
    // the same blank becomes "%20".
    std::u16string text;
    const char* url;
  } outs[] = {
      {u"caf\u00E9", "caf\xE9"}, // within U+00FF: Latin-1, unescaped
      {u"a b", "a b"},
      {u"\u20AC", "%E2%82%AC"},
      {u"a b\u20AC#", "a%20b%E2%82%AC#"},
      {u"\U0001F600", "%F0%9F%98%80"},
      {u"", ""},
  };
  for (const Out& o : outs) {
    std::vector<uint16_t> units(o.text.begin(), o.text.end());
    // The length is given in bytes, hence two for each unit. The units are in the machine's own
    // byte order.
    LSExtra_TextSetUnicodeLen(t, units.data(), LSUnicodeNative,
                              static_cast<int32_t>(2 * units.size()));
    char* copy = LSTextGetURLCopy(t);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, o.url);
    LudoSupport_Free(copy);
  }
  LSExtra_TextDestroy(t);
}

TEST_F(LibraryTest, UrlHostTextFailures) {
  const std::size_t blocks = host::liveBlocks();
  const std::size_t texts = host::text::liveTexts();
  // A text that is not one: the host's error comes through, the buffer is freed.
  LSText bogus = reinterpret_cast<LSText>(0x10);
  EXPECT_EQ(testenv::raisedBy([&] { LSTextSetURL(bogus, "a", 0); }), LSErrBadHandle);
  EXPECT_EQ(testenv::raisedBy([&] { LSTextGetURLCopy(bogus); }), LSErrBadHandle);
  LSText fresh = LSExtra_TextNew();
  // The length of -1 is raised as an error, but the text still belongs to the test and is
  // destroyed on the next line. Otherwise the block count below would not match.
  EXPECT_EQ(testenv::raisedBy([&] { LSTextSetSizedURL(fresh, "a", -1, 0); }), LSErrBadParameter);
  LSExtra_TextDestroy(fresh);
  EXPECT_EQ(host::liveBlocks(), blocks);
  // No memory for the working buffer: the new text is destroyed again.
  host::failAllocation(1);
  EXPECT_EQ(testenv::raisedBy([&] { LSTextFromURL("abc", 0); }), LSErrNoMemory);
  host::failAllocation(0);
  // The caller never received a handle, so it could not have destroyed the half-made text. The
  // count of live texts shows that the call did it.
  EXPECT_EQ(host::text::liveTexts(), texts);
  LSText t = LSTextFromURL("\xE2\x82\xAC", 0);
  host::failAllocation(2); // the copy of the text is made, its result is not
  EXPECT_EQ(testenv::raisedBy([&] { LSTextGetURLCopy(t); }), LSErrNoMemory);
  host::failAllocation(0);
  LSExtra_TextDestroy(t);
  // Compared once more at the end, so the copy made before the failed allocation above must also
  // have been freed when the error was raised.
  EXPECT_EQ(host::liveBlocks(), blocks);
}

} // namespace
