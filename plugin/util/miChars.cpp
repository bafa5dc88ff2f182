/*
 * Classifies characters and strips or searches zero-terminated strings in place. The strippers are
 * templates over a unit accessor, so one algorithm serves native 16-bit units, big-endian byte
 * pairs and single bytes; the public functions pick the accessor and the matching space test. The
 * searches instead walk by code point, joining surrogate pairs. Stripped text is never longer than
 * its input, so no memory is allocated.
 */
#include "plugin/util/miChars.h"

#include "plugin/util/miStrings.h"
#include "hostapi/utf16.h"

LSBool miIsspace(int c) {
  return c == 0x20 || c == '\t' || c == '\r' || c == '\n' || c == 0x0B || c == 0x0C;
}

// Zero is not a space, which lets the strippers stop at the terminator. 0x0B and 0x0C do not count
// here, though miIsspace accepts them.
LSBool miUCSIsSpace(uint32_t c) {
  return (c >= 0x0001 && c <= 0x000A) || c == 0x000D || c == 0x0020 || c == 0x00A0 ||
         (c >= 0x2001 && c <= 0x2003) || (c >= 0x2007 && c <= 0x200B) || c == 0x3000 ||
         c == 0xE009 || c == 0xFEFF || c == 0xFF01 || c == 0xFF9F;
}

LSBool miUCSIsComma(uint32_t c) {
  return c == 0x2C || c == 0x3001 || c == 0xFF0C;
}

// Either half of a pair matches and yields the other: 0xAB gives 0xBB and 0xBB gives 0xAB. The
// partner may be null, and is left untouched when nothing matches.
LSBool miUCSIsQuote(uint32_t c, uint16_t* partner) {
  static const uint16_t kPairs[][2] = {{0x22, 0x22},     {0x27, 0x27},     {0xAB, 0xBB},
                                       {0x2018, 0x2019}, {0x201A, 0x201B}, {0x201C, 0x201D},
                                       {0x201E, 0x201F}, {0x2039, 0x203A}};
  uint16_t scratch;
  uint16_t* out = partner ? partner : &scratch;
  for (const auto& p : kPairs) {
    if (c == p[0]) {
      *out = p[1];
      return 1;
    }
    if (c == p[1]) {
      *out = p[0];
      return 1;
    }
  }
  return 0;
}

// With asciiOnly set, 0x0663 is refused; without it, the Arabic-Indic, extended Arabic-Indic and
// Devanagari digits pass too.
LSBool miUCSIsDigit(uint32_t c, LSBool asciiOnly) {
  if (c >= '0' && c <= '9') return 1;
  if (asciiOnly) return 0;
  return (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9) ||
         (c >= 0x0966 && c <= 0x096F);
}

uint16_t miGetUserNativeZeroDigit() {
  return 0x30;
}
LSBool miIsCurrentKeyBoardRightToLeft() {
  return 0;
}

namespace {

// Code point at units[i], a surrogate pair read as one; *width gets 1 or 2.
uint32_t codePointAt(const uint16_t* units, std::size_t i, int* width) {
  uint32_t u = units[i];
  // A surrogate right before the terminator is read as a single unit; taking two would carry the
  // caller's walk past the end.
  if (LSUnicodeIsSurrogate(u) && units[i + 1] != 0) {
    *width = 2;
    return LSUnicodeFromSurrogates(u, units[i + 1]);
  }
  *width = 1;
  return u;
}

// Unit access for the strippers: native units, or big-endian byte pairs of a marked string.
struct NativeUnits {
  uint16_t* p;
  uint32_t get(std::size_t i) const { return p[i]; }
  void set(std::size_t i, uint32_t v) const { p[i] = static_cast<uint16_t>(v); }
};
struct BigEndianUnits {
  char* p;
  uint32_t get(std::size_t i) const {
    // The casts to unsigned char stop bytes of 0x80 and above from sign-extending and spoiling the
    // combined unit.
    return (static_cast<unsigned char>(p[2 * i]) << 8) | static_cast<unsigned char>(p[2 * i + 1]);
  }
  void set(std::size_t i, uint32_t v) const {
    p[2 * i] = static_cast<char>(v >> 8);
    p[2 * i + 1] = static_cast<char>(v & 0xFF);
  }
};
struct ByteUnits {
  char* p;
  uint32_t get(std::size_t i) const { return static_cast<unsigned char>(p[i]); }
  void set(std::size_t i, uint32_t v) const { p[i] = static_cast<char>(v); }
};

template <class U, class IsSpace> bool strip(U u, bool allowMark, IsSpace isSpace) {
  // A leading mark is stepped over and kept, because miUCSIsSpace counts 0xFEFF as a space and
  // would strip it.
  std::size_t start = (allowMark && u.get(0) == 0xFEFF) ? 1 : 0;
  std::size_t end = start;
  while (u.get(end) != 0)
    ++end;
  std::size_t first = start;
  while (first < end && isSpace(u.get(first)))
    ++first;
  std::size_t last = end;
  while (last > first && isSpace(u.get(last - 1)))
    --last;
  std::size_t out = start;
  // Copying forwards is safe as out never passes i. For two spaces, "ab" and a space, first is 2
  // and last is 4, so "ab" moves to the front and the terminator lands at 2.
  for (std::size_t i = first; i < last; ++i)
    u.set(out++, u.get(i));
  u.set(out, 0);
  // False when nothing but the mark, if there was one, remains.
  return out > start;
}

template <class U, class IsSpace> bool stripAll(U u, bool allowMark, IsSpace isSpace) {
  std::size_t start = (allowMark && u.get(0) == 0xFEFF) ? 1 : 0;
  std::size_t in = start, out = start;
  for (std::size_t examined = 0; u.get(in) != 0; ++in) {
    uint32_t c = u.get(in);
    // Only the first 65,535 units after the mark are tested; later ones are copied as they are,
    // spaces included.
    if (examined++ < 65535 && isSpace(c)) continue;
    u.set(out++, c);
  }
  u.set(out, 0);
  return out > start;
}

} // namespace

uint16_t* miUCSStrchr(const uint16_t* units, uint32_t codePoint) {
  if (!units) return nullptr;
  for (std::size_t i = 0;;) {
    int w;
    uint32_t cp = codePointAt(units, i, &w);
    // Tested before the end check, so searching for 0 finds the terminator, as strchr does.
    if (cp == codePoint) return const_cast<uint16_t*>(units + i);
    if (units[i] == 0) return nullptr;
    i += static_cast<std::size_t>(w);
  }
}

uint16_t* miUCSStrrchr(const uint16_t* units, uint32_t codePoint) {
  if (!units) return nullptr;
  const uint16_t* found = nullptr;
  for (std::size_t i = 0;;) {
    int w;
    uint32_t cp = codePointAt(units, i, &w);
    // Each match replaces the earlier one, so the walk must run to the terminator before the last
    // is known.
    if (cp == codePoint) found = units + i;
    if (units[i] == 0) break;
    i += static_cast<std::size_t>(w);
  }
  return const_cast<uint16_t*>(found);
}

LSBool miUCSStrip(uint16_t* units) {
  return units && strip(NativeUnits{units}, true, [](uint32_t c) { return miUCSIsSpace(c) != 0; });
}

LSBool miUCSStripAll(uint16_t* units) {
  return units &&
         stripAll(NativeUnits{units}, true, [](uint32_t c) { return miUCSIsSpace(c) != 0; });
}

LSBool miStrip(char* s) {
  if (!s) return 0;
  // A marked string is read in byte pairs and so must end in two zero bytes; a single one would
  // not stop the scan.
  if (miIsMarked(s))
    return strip(BigEndianUnits{s}, true, [](uint32_t c) { return miUCSIsSpace(c) != 0; });
  return strip(ByteUnits{s}, false, [](uint32_t c) { return miIsspace(static_cast<int>(c)) != 0; });
}

LSBool miStripAll(char* s) {
  if (!s) return 0;
  if (miIsMarked(s))
    return stripAll(BigEndianUnits{s}, true, [](uint32_t c) { return miUCSIsSpace(c) != 0; });
  return stripAll(ByteUnits{s}, false,
                  [](uint32_t c) { return miIsspace(static_cast<int>(c)) != 0; });
}
