// The Unicode transcoders: the stage rules, the room rule, the tables, and round trips of every
// code point class checked against iconv where the input is valid.
#include "plugin/talm/talmunicode.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;
typedef std::vector<uint16_t> Units;
typedef std::vector<wchar_t> Points;

Points utf8ToUCS4(const Bytes& in, TALMUnicodeStateType* keep = nullptr) {
  TALMUnicodeStateType local;
  TALMUnicodeStateType& s = keep ? *keep : local;
  Points out(in.size() + 1);
  const uint8_t* p = in.data();
  wchar_t* o = out.data();
  TALMUnicodeConvertUTF8ToUCS4(p, p + in.size(), o, out.data() + out.size(), s);
  out.resize(o - out.data());
  return out;
}
Bytes ucs4ToUTF8(const Points& in) {
  TALMUnicodeStateType s;
  Bytes out(in.size() * 6 + 6);
  const wchar_t* p = in.data();
  uint8_t* o = out.data();
  TALMUnicodeConvertUCS4ToUTF8(p, p + in.size(), o, out.data() + out.size(), s);
  out.resize(o - out.data());
  return out;
}
Units ucs4ToUTF16(const Points& in) {
  TALMUnicodeStateType s;
  Units out(in.size() * 2 + 2);
  const wchar_t* p = in.data();
  uint16_t* o = out.data();
  TALMUnicodeConvertUCS4ToUTF16(p, p + in.size(), o, out.data() + out.size(), s);
  out.resize(o - out.data());
  return out;
}
Points utf16ToUCS4(const Units& in) {
  TALMUnicodeStateType s;
  Points out(in.size() + 1);
  const uint16_t* p = in.data();
  wchar_t* o = out.data();
  TALMUnicodeConvertUTF16ToUCS4(p, p + in.size(), o, out.data() + out.size(), s);
  out.resize(o - out.data());
  return out;
}
Units utf8ToUTF16(const Bytes& in, uint32_t* count = nullptr) {
  TALMUnicodeStateType s;
  Units out(in.size() + 2);
  const uint8_t* p = in.data();
  uint16_t* o = out.data();
  uint32_t n = 0;
  TALMUnicodeConvertUTF8ToUTF16(p, p + in.size(), o, out.data() + out.size(), n, s);
  out.resize(o - out.data());
  if (count) *count = n;
  return out;
}
Bytes utf16ToUTF8(const Units& in, uint32_t* count = nullptr) {
  TALMUnicodeStateType s;
  Bytes out(in.size() * 6 + 6);
  const uint16_t* p = in.data();
  uint8_t* o = out.data();
  uint32_t n = 0;
  TALMUnicodeConvertUTF16ToUTF8(p, p + in.size(), o, out.data() + out.size(), n, s);
  out.resize(o - out.data());
  if (count) *count = n;
  return out;
}

// iconv as the oracle for valid text.
Bytes iconvBytes(const char* from, const char* to, const void* data, size_t n) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, (iconv_t)-1);
  Bytes out(n * 4 + 16);
  char* in = const_cast<char*>(static_cast<const char*>(data));
  char* o = reinterpret_cast<char*>(out.data());
  size_t inLeft = n, outLeft = out.size();
  size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  EXPECT_NE(r, (size_t)-1);
  out.resize(out.size() - outLeft);
  iconv_close(cd);
  return out;
}

TEST(TALMUnicode, UTF8DecoderIsLenientAndResumable) {
  EXPECT_EQ(utf8ToUCS4({0xE2, 0x82, 0xAC}), Points{0x20AC});
  TALMUnicodeStateType s;
  EXPECT_TRUE(utf8ToUCS4({0xE2}, &s).empty());
  EXPECT_EQ(utf8ToUCS4({0x82, 0xAC}, &s), Points{0x20AC});
  // The second byte's top bits are not examined; the throwing counter rejects it.
  EXPECT_EQ(utf8ToUCS4({0xC3, 0x41}), Points{0xC1});
  Bytes bad = {0xC3, 0x41};
  const uint8_t* p = bad.data();
  uint32_t n = 0;
  TALMUnicodeStateType t;
  EXPECT_THROW(TALMUnicodeCountUTF8Characters_ThrowsOnBadInput(p, p + 2, n, t),
               TALMUnicodeEncoderException);
  EXPECT_EQ(p, bad.data() + 1); // the input stands on the bad unit
  // A sequence unfinished at the end gives nothing; its flush (throwing form) complains.
  Bytes cut = {0x41, 0xE2, 0x82};
  p = cut.data();
  n = 0;
  TALMUnicodeStateType u;
  TALMUnicodeCountUTF8Characters_ThrowsOnBadInput(p, p + 3, n, u);
  EXPECT_EQ(n, 1u);
  EXPECT_THROW(TALMUnicodeCountUTF8Characters_Flush_ThrowsOnBadInput(n, u),
               TALMUnicodeEncoderException);
  // Chosen: a stray continuation byte as a first byte takes one further byte here as in the
  // string's count and iterators, so the three agree on text that is not well formed.
  EXPECT_EQ(utf8ToUCS4({0xA9, 0x80, 0x41}), (Points{0x240, 0x41}));
}

TEST(TALMUnicode, FirstByteLengths) {
  // Chosen: the lengths of the forms the encoder writes (0xE0 3, 0xF0 4, 0xF8 5, 0xFC 6), not 2
  // plus the set bits from bit 4, which is one short and would not match the value masks.
  struct {
    uint8_t b;
    uint32_t n;
  } cases[] = {{0x41, 1}, {0x80, 2}, {0xBF, 2}, {0xC3, 2}, {0xDF, 2}, {0xE2, 3},
               {0xEF, 3}, {0xF0, 4}, {0xF8, 5}, {0xFC, 6}, {0xFE, 7}, {0xFF, 8}};
  for (auto& c : cases)
    EXPECT_EQ(TALMUnicodeUTF8InterpretFirstByte(c.b), c.n) << std::hex << int(c.b);
}

TEST(TALMUnicode, UTF16PairsAndSurrogates) {
  EXPECT_EQ(utf16ToUCS4({0xD83D, 0xDE00}), Points{0x1F600});
  EXPECT_EQ(ucs4ToUTF16({0x1F600}), (Units{0xD83D, 0xDE00}));
  EXPECT_TRUE(utf16ToUCS4({0xD83D, 0x0041}).empty());
  EXPECT_EQ(utf16ToUCS4({0xDE00}), Points{0xDE00});
  EXPECT_TRUE(ucs4ToUTF16({0xD800}).empty());
  EXPECT_EQ(ucs4ToUTF16({0xDC00}), Units{0xDC00});
  EXPECT_TRUE(ucs4ToUTF16({0x110000}).empty());
  EXPECT_TRUE(ucs4ToUTF16({-1}).empty());
}

TEST(TALMUnicode, UTF8EncoderForms) {
  EXPECT_EQ(ucs4ToUTF8({0x10FFFF}), (Bytes{0xF4, 0x8F, 0xBF, 0xBF}));
  EXPECT_EQ(ucs4ToUTF8({0x200000}), (Bytes{0xF8, 0x88, 0x80, 0x80, 0x80}));
  EXPECT_EQ(ucs4ToUTF8({0x7FFFFFFF}), (Bytes{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}));
  EXPECT_TRUE(ucs4ToUTF8({-5}).empty());
  // Decoding gives every form back.
  for (wchar_t c : {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x1FFFFF, 0x200000, 0x3FFFFFF,
                    0x4000000, 0x7FFFFFFF})
    EXPECT_EQ(utf8ToUCS4(ucs4ToUTF8({c})), Points{c}) << std::hex << c;
}

TEST(TALMUnicode, RoomRule) {
  // With one free unit nothing is consumed: the next character might need two.
  Bytes in = {0x41};
  uint16_t out[1];
  const uint8_t* p = in.data();
  uint16_t* o = out;
  uint32_t n = 0;
  TALMUnicodeStateType s;
  TALMUnicodeConvertUTF8ToUTF16(p, p + 1, o, out + 1, n, s);
  EXPECT_EQ(p, in.data());
  EXPECT_EQ(o, out);
  // UTF-8 output needs six bytes before each unit.
  Units u = {0x41, 0x42};
  uint8_t b[7];
  const uint16_t* q = u.data();
  uint8_t* ob = b;
  TALMUnicodeConvertUTF16ToUTF8(q, q + 2, ob, b + 6, n, s);
  EXPECT_EQ(ob - b, 1);
}

TEST(TALMUnicode, WinANSI) {
  auto toUTF8 = [](Bytes in) {
    TALMUnicodeStateType s;
    Bytes out(in.size() * 6);
    const uint8_t* p = in.data();
    uint8_t* o = out.data();
    TALMUnicodeConvertWinANSIToUTF8(p, p + in.size(), o, out.data() + out.size(), s);
    out.resize(o - out.data());
    return out;
  };
  auto fromUTF8 = [](Bytes in) {
    TALMUnicodeStateType s;
    Bytes out(in.size());
    const uint8_t* p = in.data();
    uint8_t* o = out.data();
    TALMUnicodeConvertUTF8ToWinANSI(p, p + in.size(), o, out.data() + out.size(), s);
    out.resize(o - out.data());
    return out;
  };
  EXPECT_EQ(toUTF8({0x80}), (Bytes{0xE2, 0x82, 0xAC}));
  EXPECT_EQ(fromUTF8({0xE2, 0x82, 0xAC}), Bytes{0x80});
  EXPECT_EQ(toUTF8({0x81}), (Bytes{0xC2, 0x81}));
  EXPECT_EQ(fromUTF8({0xC2, 0x81}), Bytes{0x81});
  EXPECT_TRUE(fromUTF8({0xC4, 0x80}).empty()); // U+0100
  // The inverse table is sorted and inverts the 27 defined bytes; iconv agrees on them.
  for (int i = 0; i < 27; ++i) {
    auto& e = s_TALMUnicode_UCS4ToWinANSITable[i];
    if (i) {
      EXPECT_LT(s_TALMUnicode_UCS4ToWinANSITable[i - 1].key, e.key);
    }
    EXPECT_EQ(s_TALMUnicode_WinANSIToUCS4Table[e.value - 0x80], e.key);
  }
  for (int b = 0x80; b < 0xA0; ++b) {
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    uint8_t byte = uint8_t(b);
    EXPECT_EQ(toUTF8({byte}), iconvBytes("CP1252", "UTF-8", &byte, 1)) << b;
  }
}

TEST(TALMUnicode, Percent) {
  auto enc = [](std::string in) {
    TALMUnicodeStateType s;
    Bytes out(in.size() * 3 + 1);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(in.data());
    uint8_t* o = out.data();
    TALMUnicodeConvertNoEncodingToPercent(p, p + in.size(), o, out.data() + out.size(), s);
    return std::string(out.begin(), out.begin() + (o - out.data()));
  };
  auto dec = [](std::string in, bool flush = true) {
    TALMUnicodeStateType s;
    Bytes out(in.size() + 1);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(in.data());
    uint8_t* o = out.data();
    TALMUnicodeConvertPercentToNoEncoding_ThrowsOnBadInput(p, p + in.size(), o,
                                                           out.data() + out.size(), s);
    if (flush)
      TALMUnicodeConvertPercentToNoEncoding_Flush_ThrowsOnBadInput(o, out.data() + out.size(), s);
    return std::string(out.begin(), out.begin() + (o - out.data()));
  };
  EXPECT_EQ(enc("a b%"), "a%20b%25");
  EXPECT_EQ(enc("\xE9"), "%E9");
  EXPECT_EQ(enc("AZaz09-._~!$&'()*+,/:;=?@"), "AZaz09-._%7E!$&'()*+,/:;=?@");
  EXPECT_EQ(dec("%4a"), "J");
  EXPECT_THROW(dec("%4"), TALMUnicodeEncoderException);
  EXPECT_THROW(dec("%G0"), TALMUnicodeEncoderException);
  // The encoder never writes an escape without room for all of it.
  std::string in = "%%";
  uint8_t out[4];
  const uint8_t* p = reinterpret_cast<const uint8_t*>(in.data());
  uint8_t* o = out;
  TALMUnicodeStateType s;
  TALMUnicodeConvertNoEncodingToPercent(p, p + 2, o, out + 4, s);
  EXPECT_EQ(o - out, 3);
  EXPECT_EQ(p - reinterpret_cast<const uint8_t*>(in.data()), 1);
}

TEST(TALMUnicode, UCS2AndCounting) {
  TALMUnicodeStateType s;
  Units in = {0x41, 0xD83D, 0xDE00, 0x42};
  Units out(8);
  const uint16_t* p = in.data();
  uint16_t* o = out.data();
  uint32_t n = 0;
  TALMUnicodeConvertUTF16ToUCS2(p, p + in.size(), o, out.data() + out.size(), n, s);
  EXPECT_EQ(n, 3u); // the pair is counted but not written
  EXPECT_EQ(Units(out.data(), o), (Units{0x41, 0x42}));
  Bytes text = {0x61, 0xC3, 0xA9, 0xE2, 0x82, 0xAC};
  const uint8_t* q = text.data();
  uint32_t count = 0;
  int32_t maximum = 0;
  TALMUnicodeStateType t;
  TALMUnicodeMaximumCountUTF8Characters(q, q + text.size(), count, maximum, t);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(maximum, 0x20AC);
}

// Every code point class through UTF-8, UTF-16 and UCS-4 in all directions; valid text against
// iconv, the rest against the stated drop rules.
TEST(TALMUnicode, RoundTripsOfEveryClass) {
  Points valid = {0x41,   0x7F,   0xE9,    0xFF,    0x100,   0x20AC,
                  0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  Bytes u8 = ucs4ToUTF8(valid);
  Units u16 = ucs4ToUTF16(valid);
  EXPECT_EQ(u8, iconvBytes("UTF-32LE", "UTF-8", valid.data(), valid.size() * 4));
  Bytes u16bytes(reinterpret_cast<uint8_t*>(u16.data()),
                 reinterpret_cast<uint8_t*>(u16.data() + u16.size()));
  EXPECT_EQ(u16bytes, iconvBytes("UTF-32LE", "UTF-16LE", valid.data(), valid.size() * 4));
  uint32_t n = 0;
  EXPECT_EQ(utf8ToUTF16(u8, &n), u16);
  EXPECT_EQ(n, valid.size());
  EXPECT_EQ(utf16ToUTF8(u16, &n), u8);
  EXPECT_EQ(n, valid.size());
  EXPECT_EQ(utf8ToUCS4(u8), valid);
  EXPECT_EQ(utf16ToUCS4(u16), valid);
  // Lone surrogates: a low one survives everywhere, a high one is dropped by UTF-16.
  EXPECT_EQ(utf16ToUTF8({0xDC00}), (Bytes{0xED, 0xB0, 0x80}));
  EXPECT_EQ(utf8ToUTF16({0xED, 0xB0, 0x80}), Units{0xDC00});
  EXPECT_TRUE(utf8ToUTF16({0xED, 0xA0, 0x80}).empty());
  // Overlong forms decode to their value; a truncated sequence gives nothing.
  EXPECT_EQ(utf8ToUCS4({0xC0, 0x81}), Points{0x01});
  EXPECT_EQ(utf8ToUCS4({0xE0, 0x80, 0xAF}), Points{0x2F});
  EXPECT_TRUE(utf8ToUTF16({0xF0, 0x9F, 0x98}).empty());
}

// The byte and UCS-2 conversions over all 256 bytes and a run of BMP units, against iconv.
TEST(TALMUnicode, ByteAndUCS2PairsAgainstTheOracle) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i)
    all[i] = uint8_t(i);
  Bytes latin = iconvBytes("ISO-8859-1", "UTF-8", all.data(), all.size());
  TALMUnicodeStateType s;
  Bytes u8(all.size() * 6);
  const uint8_t* p = all.data();
  uint8_t* o = u8.data();
  TALMUnicodeConvertNoEncodingToUTF8(p, p + 256, o, u8.data() + u8.size(), s);
  u8.resize(o - u8.data());
  EXPECT_EQ(u8, latin);
  Bytes back(256);
  p = u8.data();
  o = back.data();
  TALMUnicodeConvertUTF8ToNoEncoding(p, p + u8.size(), o, back.data() + 256, s);
  EXPECT_EQ(back, all);
  Units u16(512);
  p = all.data();
  uint16_t* w = u16.data();
  TALMUnicodeConvertNoEncodingToUTF16(p, p + 256, w, u16.data() + u16.size(), s);
  u16.resize(w - u16.data());
  EXPECT_EQ(u16, utf8ToUTF16(latin));
  // Windows-1252 to UTF-16 agrees with its UTF-8 form.
  Bytes win(all.begin(), all.end());
  Units wu(512);
  p = win.data();
  w = wu.data();
  TALMUnicodeConvertWinANSIToUTF16(p, p + 256, w, wu.data() + wu.size(), s);
  wu.resize(w - wu.data());
  Bytes wu8(256 * 6);
  p = win.data();
  o = wu8.data();
  TALMUnicodeConvertWinANSIToUTF8(p, p + 256, o, wu8.data() + wu8.size(), s);
  wu8.resize(o - wu8.data());
  EXPECT_EQ(utf16ToUTF8(wu), wu8);
  // UCS-2 through UTF-8 and UTF-16, and big-endian UCS-2 bytes, for BMP units.
  Units bmp;
  for (uint32_t c = 0x20; c < 0x10000; c += 97)
    if (c < 0xD800 || c > 0xDFFF) bmp.push_back(uint16_t(c));
  Bytes bmp8(bmp.size() * 6);
  const uint16_t* q = bmp.data();
  o = bmp8.data();
  TALMUnicodeConvertUCS2ToUTF8(q, q + bmp.size(), o, bmp8.data() + bmp8.size(), s);
  bmp8.resize(o - bmp8.data());
  EXPECT_EQ(bmp8, iconvBytes("UTF-16LE", "UTF-8", bmp.data(), bmp.size() * 2));
  Units again(bmp.size() * 2);
  q = bmp.data();
  w = again.data();
  TALMUnicodeConvertUCS2ToUTF16(q, q + bmp.size(), w, again.data() + again.size(), s);
  again.resize(w - again.data());
  EXPECT_EQ(again, bmp);
  Units ucs2(bmp.size() * 2);
  p = bmp8.data();
  w = ucs2.data();
  uint32_t n = 0;
  TALMUnicodeConvertUTF8ToUCS2(p, p + bmp8.size(), w, ucs2.data() + ucs2.size(), n, s);
  ucs2.resize(w - ucs2.data());
  EXPECT_EQ(ucs2, bmp);
  EXPECT_EQ(n, bmp.size());
  Bytes be = iconvBytes("UTF-16LE", "UTF-16BE", bmp.data(), bmp.size() * 2);
  Bytes fromBE(bmp.size() * 6);
  p = be.data();
  o = fromBE.data();
  TALMUnicodeConvertBigEndianUCS2ToUTF8(p, p + be.size(), o, fromBE.data() + fromBE.size(), s);
  fromBE.resize(o - fromBE.data());
  EXPECT_EQ(fromBE, bmp8);
  // Percent form: every byte survives the trip.
  Bytes pct(256 * 3 + 1);
  p = all.data();
  o = pct.data();
  TALMUnicodeConvertNoEncodingToPercent(p, p + 256, o, pct.data() + pct.size(), s);
  pct.resize(o - pct.data());
  Bytes decoded(256);
  p = pct.data();
  o = decoded.data();
  TALMUnicodeStateType d;
  TALMUnicodeConvertPercentToNoEncoding_ThrowsOnBadInput(p, p + pct.size(), o, decoded.data() + 256,
                                                         d);
  TALMUnicodeConvertPercentToNoEncoding_Flush_ThrowsOnBadInput(o, decoded.data() + 256, d);
  EXPECT_EQ(decoded, all);
}

TEST(TALMUnicode, SeededFuzzNeverOverrunsAndAgrees) {
  std::mt19937 rng(18);
  for (int round = 0; round < 300; ++round) {
    Bytes in(rng() % 64);
    for (auto& b : in)
      b = uint8_t(rng());
    // Small outputs in pieces: the pieces together equal one large step.
    Units whole = utf8ToUTF16(in);
    Units pieces;
    TALMUnicodeStateType s;
    const uint8_t* p = in.data();
    const uint8_t* e = p + in.size();
    uint32_t n = 0;
    while (p < e) {
      uint16_t out[3];
      uint16_t* o = out;
      TALMUnicodeConvertUTF8ToUTF16(p, e, o, out + 3, n, s);
      ASSERT_LE(o - out, 3);
      pieces.insert(pieces.end(), out, o);
    }
    EXPECT_EQ(pieces, whole);
    Bytes back = utf16ToUTF8(whole);
    EXPECT_EQ(utf8ToUTF16(back), whole); // what UTF-16 can hold survives the trip
    uint32_t counted = 0;
    TALMUnicodeStateType c;
    const uint8_t* q = in.data();
    TALMUnicodeCountUTF8Characters(q, q + in.size(), counted, c);
    EXPECT_EQ(counted, utf8ToUCS4(in).size());
  }
}

} // namespace
