/*
 * Gives the plug-in host-heap allocation, strings that may be plain bytes or big-endian UTF-16
 * marked by a leading FE FF, field tokenisers, clamped rounding and an owner for a host page. The
 * string routines test for the mark first and then work on byte pairs or single bytes; lengths and
 * limits are counted in bytes for both kinds, with the mark included. Copies come from the host
 * heap and go back through LSIfNotNullFree. Failures surface in two ways: the LSSure family raises
 * a host error, while the rest answer null, 0 or a cut result.
 */
#include "miUtils.h"

#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

// ---------------------------------------------------------------- host memory

void* LScalloc(uint32_t count, uint32_t size) {
  // The product must fit the host's 32-bit size, or the caller would get a short block.
  uint64_t bytes = static_cast<uint64_t>(count) * size;
  if (bytes > UINT32_MAX) return nullptr;
  void* p = LudoSupport_Malloc(static_cast<uint32_t>(bytes));
  if (p) std::memset(p, 0, static_cast<std::size_t>(bytes));
  return p;
}

// Raises LSErrNoMemorySure when the host has no block to give, so callers use the result without a
// null test. The bytes are not cleared; LSSureCalloc does that.
void* LSSureMalloc(uint32_t size) {
  void* p = LudoSupport_Malloc(size);
  if (!p) Core_Raise(LSErrNoMemorySure);
  return p;
}

void* LSSureCalloc(uint32_t count, uint32_t size) {
  void* p = LScalloc(count, size);
  if (!p) Core_Raise(LSErrNoMemorySure);
  return p;
}

void* LSSureRealloc(void* block, uint32_t size) {
  // A null block starts a new, zeroed one, so a growing buffer needs no separate first allocation.
  // When an existing block grows, nothing here clears the added bytes.
  if (!block) return LSSureCalloc(1, size);
  void* p = LudoSupport_Realloc(block, size);
  if (!p) Core_Raise(LSErrNoMemorySure);
  return p;
}

void LSIfNotNullFree(void* block) {
  if (block) LudoSupport_Free(block);
}

// A failed allocation comes back as null and raises nothing, unlike the LSSure functions. With
// size 0 the source is never read, so it may then be null.
void* miCopyMem(const void* source, uint32_t size) {
  void* p = LudoSupport_Malloc(size);
  if (p && size) std::memcpy(p, source, size);
  return p;
}

char* miCopyStrImpl(const char* s) {
  if (!s) return nullptr;
  // The two extra bytes hold the terminator of a marked string, which is a whole zero unit. A
  // plain "abc" gets 5 bytes and uses 4.
  uint32_t n = miStrlen(s) + 2;
  char* p = static_cast<char*>(LudoSupport_Malloc(n));
  if (p) miStrcpySAFE(p, s);
  return p;
}

void* CmiAlloc::operator new(std::size_t size) {
  // Without this test the narrowing cast below would drop the high bits of a huge size and hand
  // back a block that is too short.
  if (size > UINT32_MAX) Core_Raise(LSErrNoMemorySure);
  return LSSureCalloc(static_cast<uint32_t>(size), 1);
}
void* CmiAlloc::operator new[](std::size_t size) {
  return CmiAlloc::operator new(size);
}
void CmiAlloc::operator delete(void* p) noexcept {
  LSIfNotNullFree(p);
}
void CmiAlloc::operator delete[](void* p) noexcept {
  LSIfNotNullFree(p);
}

// ---------------------------------------------------------------- dual-width strings

namespace {

inline unsigned char ub(const char* s, uint32_t i) {
  return static_cast<unsigned char>(s[i]);
}
// High byte first, whatever the machine's own byte order: 00 41 reads as 0x41 and FE FF as 0xFEFF.
inline unsigned unitAt(const char* s, uint32_t byte) {
  return (ub(s, byte) << 8) | ub(s, byte + 1);
}
inline int sign(int v) {
  return v < 0 ? -1 : v > 0 ? 1 : 0;
}
// The cast matters because tolower is undefined for negative values, which a signed char above
// 0x7F would give.
inline int lowerByte(unsigned c) {
  return std::tolower(static_cast<unsigned char>(c));
}

// Compares two marked strings unit by unit from `from`; with `nocase`, units whose high byte
// is 0 compare their low bytes without case. `limit` bytes at most (an odd limit compares only
// the high byte of the last unit).
int compareUnits(const char* a, const char* b, uint32_t from, uint32_t limit, bool nocase) {
  for (uint32_t i = from; i < limit; i += 2) {
    unsigned ha = ub(a, i), hb = ub(b, i);
    if (ha != hb) return ha < hb ? -1 : 1;
    // Reached with an odd limit: a limit of 3 compares the first unit and then just the high byte
    // of the second.
    if (i + 1 >= limit) return 0;
    unsigned la = ub(a, i + 1), lb = ub(b, i + 1);
    if (nocase) {
      if (ha == 0) la = static_cast<unsigned>(lowerByte(la));
      if (hb == 0) lb = static_cast<unsigned>(lowerByte(lb));
    }
    if (la != lb) return la < lb ? -1 : 1;
    // Both sides are known to be equal at this point, so testing one of them for the zero unit is
    // enough. Callers that pass UINT32_MAX rely on this stop.
    if (ha == 0 && ub(a, i + 1) == 0) return 0; // a shared 0x0000 unit ends both
  }
  return 0;
}

// As compareUnits, but case folding is decided per side (miUCSStrnicmp).
int compareUnitsEachSide(const char* a, const char* b, uint32_t limit) {
  for (uint32_t i = 0; i < limit; i += 2) {
    unsigned ha = ub(a, i), hb = ub(b, i);
    if (ha != hb) return ha < hb ? -1 : 1;
    if (i + 1 >= limit) return 0;
    unsigned ra = ub(a, i + 1), rb = ub(b, i + 1);
    unsigned la = ha == 0 ? static_cast<unsigned>(lowerByte(ra)) : ra;
    unsigned lb = hb == 0 ? static_cast<unsigned>(lowerByte(rb)) : rb;
    if (la != lb) return la < lb ? -1 : 1;
    // The end test uses the unfolded low byte. As the scan starts at byte 0, the marks take part
    // in the comparison too.
    if (ha == 0 && ra == 0) return 0;
  }
  return 0;
}

} // namespace

bool miIsMarked(const char* s) {
  // The second byte is read only after the first proved to be FE, so an empty string is never read
  // past its terminator.
  return s && ub(s, 0) == 0xFE && ub(s, 1) == 0xFF;
}

// Answers bytes, not characters: the mark counts and the zero unit does not, so FE FF 00 41 00 00
// gives 4. The string must end in a zero unit on an even offset.
uint32_t miUCSStrlen(const char* s) {
  if (!s) return 0;
  uint32_t i = 0;
  while (unitAt(s, i) != 0)
    i += 2;
  return i;
}

uint32_t miStrlen(const char* s) {
  if (!s) return 0;
  if (miIsMarked(s)) return miUCSStrlen(s);
  return static_cast<uint32_t>(std::strlen(s));
}

LSBool miStrEmpty(const char* s) {
  if (!s || s[0] == 0) return 1;
  // A mark followed at once by the zero unit holds no text, although its byte length is 2.
  if (miIsMarked(s)) return unitAt(s, 2) == 0;
  return 0;
}

LSBool miStrEq(const char* a, const char* b) {
  // Two nulls are equal, and a null differs from any string, the empty one included. Settling this
  // here keeps null away from miStrcmp, which needs real strings.
  if (!a || !b) return a == b;
  return miStrcmp(a, b) == 0;
}

int miStrcmp(const char* a, const char* b) {
  if (miIsMarked(a) && miIsMarked(b)) return compareUnits(a, b, 2, UINT32_MAX, false);
  // Also taken when just one side is marked; the raw bytes are then compared up to the first zero
  // byte. The result is brought down to -1, 0 or 1, as compareUnits gives.
  return sign(std::strcmp(a, b));
}

int miStricmp(const char* a, const char* b) {
  if (miIsMarked(a) && miIsMarked(b)) return compareUnits(a, b, 2, UINT32_MAX, true);
  return sign(strcasecmp(a, b));
}

// The limit n is in bytes. The plain branch ignores case while the marked branch respects it, and
// the counting, replacing and snarfing code below inherits that for plain text.
int miStrncmp(const char* a, const char* b, uint32_t n) {
  if (miIsMarked(a) && miIsMarked(b)) return miUCSStrncmp(a, b, n);
  return sign(strncasecmp(a, b, n));
}

int miUCSStrncmp(const char* a, const char* b, uint32_t n) {
  return compareUnits(a, b, 0, n, false);
}

int miUCSStrnicmp(const char* a, const char* b, uint32_t n) {
  return compareUnitsEachSide(a, b, n);
}

char* miUCSStrchr_(const char* s, int c) {
  const unsigned want = static_cast<unsigned>(c) & 0xFFFF;
  for (uint32_t i = 2;; i += 2) {
    unsigned u = unitAt(s, i);
    // Tested before the end of the string, so a search for 0 finds the terminator, as strchr does.
    // The scan starts at byte 2 and therefore needs a marked string.
    if (u == want) return const_cast<char*>(s + i);
    if (u == 0) return nullptr;
  }
}

char* miStrchr(const char* s, int c) {
  if (!s) return nullptr;
  if (miIsMarked(s)) return miUCSStrchr_(s, c);
  return const_cast<char*>(std::strchr(s, c));
}

char* miStrrchr(const char* s, int c) {
  if (!s) return nullptr;
  if (miIsMarked(s)) {
    const unsigned want = static_cast<unsigned>(c) & 0xFFFF;
    const char* found = nullptr;
    for (uint32_t i = 2;; i += 2) {
      unsigned u = unitAt(s, i);
      // Recording the match before the end test lets a search for 0 answer the terminator here as
      // well.
      if (u == want) found = s + i;
      if (u == 0) break;
    }
    return const_cast<char*>(found);
  }
  return const_cast<char*>(std::strrchr(s, c));
}

char* miStrstr(const char* h, const char* n) {
  if (!h || !n) return nullptr;
  return const_cast<char*>(std::strstr(h, n));
}

char* miUCSStrstr(const char* h, const char* n) {
  if (!h || !n || miStrEmpty(h)) return nullptr;
  const uint32_t nlen = miStrlen(n);
  for (uint32_t i = 0; unitAt(h, i) != 0; i += 2)
    if (miUCSStrncmp(h + i, n, nlen) == 0) return const_cast<char*>(h + i);
  return nullptr;
}

void miStrcpySAFE(char* d, const char* s) {
  if (miIsMarked(s)) {
    // The 2 carries the whole zero unit along, and memmove allows source and target to overlap. No
    // size is checked: the caller must have made the room.
    std::memmove(d, s, miUCSStrlen(s) + 2);
    return;
  }
  std::memmove(d, s, std::strlen(s) + 1);
}

void miStrcatSAFE(char* d, const char* s) {
  if (miIsMarked(d)) {
    // The mark of the added string is left out, so the result has a single mark at its front. An
    // unmarked addition to a marked string is read as bare big-endian units and must end in a zero
    // unit.
    const char* from = miIsMarked(s) ? s + 2 : s;
    uint32_t n = miIsMarked(s) ? miUCSStrlen(s) - 2 : miUCSStrlen(s);
    std::memmove(d + miUCSStrlen(d), from, n + 2);
    return;
  }
  std::strcat(d, s);
}

// Answers 1 when the whole string fitted and 0 when it was cut. A cut result is still terminated,
// unless size is 0 and nothing can be written.
LSBool miStrncpySAFE(char* d, const char* s, uint32_t size) {
  if (miIsMarked(s)) {
    // An odd size is rounded down so that no unit is split: 7 bytes are used as 6.
    const uint32_t even = size & ~1u;
    if (even < 2) {
      if (size) d[0] = 0;
      return 0;
    }
    const uint32_t len = miUCSStrlen(s);
    if (len + 2 <= even) {
      std::memmove(d, s, len + 2);
      return 1;
    }
    // Fills the space and then turns the last unit into the terminator. With size 6, FE FF 00 41
    // 00 42 00 00 becomes FE FF 00 41 00 00.
    std::memmove(d, s, even);
    d[even - 2] = 0;
    d[even - 1] = 0;
    return 0;
  }
  if (size == 0) return 0;
  const std::size_t len = std::strlen(s);
  if (len + 1 <= size) {
    std::memmove(d, s, len + 1);
    return 1;
  }
  std::memmove(d, s, size);
  d[size - 1] = 0;
  return 0;
}

LSBool miStrncpy_StandardSAFE(char* d, const char* s, uint32_t n) {
  const uint32_t len = miStrlen(s);
  if (len < n) {
    // Copies the string and pads with zero bytes to n, as strncpy does, so a marked string
    // gets its two-byte terminator whenever there is room for it.
    std::memmove(d, s, len);
    std::memset(d + len, 0, n - len);
    return 1;
  }
  // Writes exactly n bytes and no terminator, even when the length equals n: "abc" with n of 3
  // leaves d unterminated. The 0 tells the caller so.
  std::memmove(d, s, n);
  return 0;
}

// Here size is the whole buffer of d, not the room left in it. The answer is 1 only when all of s
// was added.
LSBool miStrncatSAFE(char* d, const char* s, uint32_t size) {
  const uint32_t dlen = miStrlen(d);
  const uint32_t slen = miStrlen(s);
  if (size == 0 || dlen + 1 >= size) return 0; // no room at all: the caller broke the rule
  if (dlen + slen <= size - 1) {
    miStrcatSAFE(d, s);
    return 1;
  }
  if (miIsMarked(d)) {
    uint32_t pos = dlen;
    uint32_t from = miIsMarked(s) ? 2 : 0;
    // The 4 keeps room for one more unit and the two-byte terminator. With size 8 and 4 bytes
    // already in d, one unit goes to bytes 4 and 5 and the terminator to 6 and 7.
    while (unitAt(s, from) != 0 && pos + 4 <= size) {
      d[pos] = s[from];
      d[pos + 1] = s[from + 1];
      pos += 2;
      from += 2;
    }
    d[pos] = 0;
    d[pos + 1] = 0;
    return 0;
  }
  // strncat writes its terminator beyond the count it is given, hence the 1 taken off.
  std::strncat(d, s, size - dlen - 1);
  d[size - 1] = 0;
  return 0;
}

uint32_t miCountStr(const char* s, const char* pattern) {
  const uint32_t plen = miStrlen(pattern);
  if (!s || plen == 0) return 0;
  const uint32_t len = miStrlen(s);
  uint32_t count = 0;
  for (uint32_t i = 0; i + plen <= len;) {
    if (miStrncmp(s + i, pattern, plen) == 0) {
      ++count;
      // Skipping the whole match counts occurrences that do not overlap: "aa" is found once in
      // "aaa". An empty pattern was refused above, so this step always advances.
      i += plen;
    } else {
      ++i;
    }
  }
  return count;
}

// The caller sizes d for the expanded result, since nothing here bounds the writes. A null repl
// deletes each match, and an empty find copies s unchanged.
void miReplaceStrSAFE(char* d, const char* s, const char* find, const char* repl) {
  const uint32_t flen = miStrlen(find);
  const uint32_t rlen = repl ? miStrlen(repl) : 0;
  const uint32_t len = miStrlen(s);
  uint32_t out = 0;
  for (uint32_t i = 0; i < len;) {
    if (flen && i + flen <= len && miStrncmp(s + i, find, flen) == 0) {
      if (rlen) std::memcpy(d + out, repl, rlen);
      out += rlen;
      i += flen;
    } else {
      d[out++] = s[i++];
    }
  }
  d[out] = 0;
}

// The lengths are passed in bytes instead of being measured, so find and repl can be bare UTF-16
// units, whose high bytes are often zero. As above, d must be large enough for the result.
void miReplaceStrExSAFE(char* d, const char* s, const char* find, uint32_t findLen,
                        const char* repl, uint32_t replLen) {
  uint32_t out = 0;
  if (miIsMarked(s)) {
    for (uint32_t i = 0; unitAt(s, i) != 0;) {
      if (findLen && miUCSStrncmp(s + i, find, findLen) == 0) {
        if (replLen) std::memcpy(d + out, repl, replLen);
        out += replLen;
        // An odd findLen is rounded up so that the scan stays on unit boundaries: a match of 3
        // bytes skips 4.
        i += findLen + (findLen & 1u);
      } else {
        d[out++] = s[i];
        d[out++] = s[i + 1];
        i += 2;
      }
    }
  } else {
    const uint32_t len = static_cast<uint32_t>(std::strlen(s));
    for (uint32_t i = 0; i < len;) {
      if (findLen && i + findLen <= len && miStrncmp(s + i, find, findLen) == 0) {
        if (replLen) std::memcpy(d + out, repl, replLen);
        out += replLen;
        i += findLen;
      } else {
        d[out++] = s[i++];
      }
    }
  }
  // Both branches end with two zero bytes, so d needs that room after plain text as well.
  d[out] = 0;
  d[out + 1] = 0;
}

char* miStrlwr(char* s) {
  const uint32_t len = miStrlen(s);
  for (uint32_t i = 0; i < len; ++i)
    s[i] = static_cast<char>(std::tolower(ub(s, i)));
  return s;
}

char* miStrupr(char* s) {
  const uint32_t len = miStrlen(s);
  for (uint32_t i = 0; i < len; ++i)
    s[i] = static_cast<char>(std::toupper(ub(s, i)));
  return s;
}

void miTranslate(char* s, char from, char to) {
  const uint32_t len = miStrlen(s);
  for (uint32_t i = 0; i < len; ++i)
    if (s[i] == from) s[i] = to;
}

void miMemsetSAFE(void* d, int c, std::size_t n) {
  std::memset(d, c, n);
}
void miMemcpySAFE(void* d, const void* s, std::size_t n) {
  std::memcpy(d, s, n);
}
void miMemmoveSAFE(void* d, const void* s, std::size_t n) {
  std::memmove(d, s, n);
}
char* miStrcpy_localSAFE(char* d, const char* s) {
  return std::strcpy(d, s);
}
char* miStrcat_localSAFE(char* d, const char* s) {
  return std::strcat(d, s);
}

int miVsprintfSAFE(char* s, const char* format, va_list ap) {
  return std::vsprintf(s, format, ap);
}

int miSprintfSAFE(char* s, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = std::vsprintf(s, format, ap);
  va_end(ap);
  return n;
}

// The result is vsnprintf's own: the length the full text would have, so a value of max or more
// means the text was cut. With max 0 nothing is written.
int miVsnprintfSAFE(char* s, uint32_t max, const char* format, va_list ap) {
  int n = std::vsnprintf(s, max, format, ap);
  if (max) s[max - 1] = 0;
  return n;
}

int miSnprintfSAFE(char* s, uint32_t max, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = miVsnprintfSAFE(s, max, format, ap);
  va_end(ap);
  return n;
}

int32_t miAtoi(const char* s) {
  return static_cast<int32_t>(std::atoi(s));
}
int32_t miAtol(const char* s) {
  return static_cast<int32_t>(std::strtol(s, nullptr, 10));
}
char* miItoa(int32_t value, char* d) {
  std::snprintf(d, 12, "%d", value); // 12 bytes hold any 32-bit value
  return d;
}

// ---------------------------------------------------------------- characters

LSBool miIsspace(int c) {
  return c == 0x20 || c == '\t' || c == '\r' || c == '\n' || c == 0x0B || c == 0x0C;
}

LSBool miUCSIsSpace(uint32_t c) {
  return (c >= 0x0001 && c <= 0x000A) || c == 0x000D || c == 0x0020 || c == 0x00A0 ||
         (c >= 0x2001 && c <= 0x2003) || (c >= 0x2007 && c <= 0x200B) || c == 0x3000 ||
         c == 0xE009 || c == 0xFEFF || c == 0xFF01 || c == 0xFF9F;
}

LSBool miUCSIsComma(uint32_t c) {
  return c == 0x2C || c == 0x3001 || c == 0xFF0C;
}

LSBool miUCSIsQuote(uint32_t c, uint16_t* partner) {
  static const uint16_t kPairs[][2] = {{0x22, 0x22},     {0x27, 0x27},     {0xAB, 0xBB},
                                       {0x2018, 0x2019}, {0x201A, 0x201B}, {0x201C, 0x201D},
                                       {0x201E, 0x201F}, {0x2039, 0x203A}};
  uint16_t scratch;
  // Lets a caller who only wants the yes or no pass null. Closing quotes are accepted too and
  // yield their opening partner: 0xBB gives 0xAB.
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
  // A surrogate directly before the terminator is read alone with width 1, so a walk that advances
  // by the width cannot jump over the end.
  if (u >= 0xD800 && u <= 0xDFFF && units[i + 1] != 0) {
    *width = 2;
    // The constant is (0xD800 << 10) + 0xDC00 - 0x10000, taken off in one step. D83D DE00 becomes
    // 0x360F400 + 0xDE00 - 0x35FDC00 = 0x1F600.
    return (u << 10) + units[i + 1] - 0x35FDC00u;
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
  uint32_t get(std::size_t i) const { return unitAt(p, static_cast<uint32_t>(2 * i)); }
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

// Trims both ends in place and answers whether any text is left. A leading mark is kept and not
// counted as text, although miUCSIsSpace accepts 0xFEFF. U hides the unit width, so indexes here
// are units and not bytes.
template <class U, class IsSpace> bool strip(U u, bool allowMark, IsSpace isSpace) {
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
  // Moving forward is right for this overlap because out never passes i. For "  ab " the kept
  // range is 2 to 4, and it lands at 0.
  std::size_t out = start;
  for (std::size_t i = first; i < last; ++i)
    u.set(out++, u.get(i));
  u.set(out, 0);
  return out > start;
}

template <class U, class IsSpace> bool stripAll(U u, bool allowMark, IsSpace isSpace) {
  std::size_t start = (allowMark && u.get(0) == 0xFEFF) ? 1 : 0;
  std::size_t in = start, out = start;
  for (std::size_t examined = 0; u.get(in) != 0; ++in) {
    uint32_t c = u.get(in);
    // The counter advances for every unit, kept or dropped. After 65535 of them the test is no
    // longer made, and later spaces stay in the text.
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
    if (cp == codePoint) return const_cast<uint16_t*>(units + i);
    if (units[i] == 0) return nullptr;
    i += static_cast<std::size_t>(w);
  }
}

// Walks from the front even though the last match is wanted, because pairs are formed in forward
// order. A search for 0 answers the terminator.
uint16_t* miUCSStrrchr(const uint16_t* units, uint32_t codePoint) {
  if (!units) return nullptr;
  const uint16_t* found = nullptr;
  for (std::size_t i = 0;;) {
    int w;
    uint32_t cp = codePointAt(units, i, &w);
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

// ---------------------------------------------------------------- paths and tokenisers

void miSubstituteDots(char* path) {
  if (!path) return;
  // Each "/../" takes the segment before it with it. The scan never steps before the start of
  // the buffer, keeps a relative path relative (a leading segment goes with its slash, so
  // "ab/../c" is "c"), treats the root's parent as the root ("/../a" is "/a"), and leaves a
  // ".." that has nothing before it to remove ("x/../../y" is "../y").
  std::size_t from = 0;
  for (;;) {
    char* hit = std::strstr(path + from, "/../");
    if (!hit) break;
    std::size_t i = static_cast<std::size_t>(hit - path);
    if (i == 0) {
      std::memmove(path, path + 3, std::strlen(path + 3) + 1); // "/../a" -> "/a"
      continue;
    }
    std::size_t j = i; // start of the segment before the hit
    while (j > 0 && path[j - 1] != '/')
      --j;
    const bool dotdot = (i - j == 2 && path[j] == '.' && path[j + 1] == '.');
    if (i - j == 1 && path[j] == '.') {
      // "." names no segment: it goes alone, and the ".." then applies to what is before it
      // ("./../a" is "../a", "a/./../b" is "b").
      std::memmove(path + j, path + i + 1, std::strlen(path + i + 1) + 1);
      // Steps back to the slash before the removed segment, since the join there may form a new
      // "/../" that a search from further on would miss.
      from = j > 0 ? j - 1 : 0;
      continue;
    }
    if (dotdot) {
      // A kept ".." cannot be removed by the one after it, so the search moves past this hit;
      // otherwise it would find the same one forever. "../../a" stays as it is.
      from = i + 1;
      continue;
    }
    if (j == 0) {
      std::memmove(path, path + i + 4, std::strlen(path + i + 4) + 1); // "ab/../c" -> "c"
    } else {
      std::memmove(path + j - 1, path + i + 3,
                   std::strlen(path + i + 3) + 1); // "a/b/../c" -> "a/c"
    }
    // Going back one slash handles chains: "a/b/../../c" becomes "a/../c" with from at 1, and the
    // next round finds the hit there and leaves "c".
    from = j > 0 ? j - 1 : 0;
  }
  for (;;) {
    // Each search starts again from the front, so "/././a" shrinks to "/./a" and then "/a". A
    // leading "./" has no slash before it and stays.
    char* hit = std::strstr(path, "/./");
    if (!hit) break;
    std::memmove(hit, hit + 2, std::strlen(hit + 2) + 1);
  }
}

// Reads one comma-separated entry from *position and moves *position past its comma, or to the end
// of s. The result is a host block that the caller frees. From ` x , "a,b"` at 0 the first call
// gives "x" and position 4, the second gives "a,b" and position 10.
char* miSnarfEntry(const char* s, uint32_t* position, LSBool keepEscapes) {
  uint32_t pos = *position;
  while (s[pos] && miIsspace(ub(s, pos)))
    ++pos;
  const char* rest = s + pos;
  const std::size_t restLen = std::strlen(rest);
  // The rest of the string plus a terminator is always enough, because no step below writes more
  // bytes than it reads.
  char* out = static_cast<char*>(LSSureMalloc(static_cast<uint32_t>(restLen + 1)));
  std::size_t n = 0;
  bool quoted = false;
  std::size_t i = 0;
  while (i < restLen) {
    char c = rest[i];
    if (c == '"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    if (c == '\\') {
      if (i + 1 >= restLen) { // a trailing backslash escapes nothing: keep it as it is
        out[n++] = c;
        ++i;
        continue;
      }
      char e = rest[i + 1];
      if (keepEscapes) {
        // An escaped comma loses its backslash even when escapes are kept; other escapes stay as
        // two bytes for a later reader.
        if (e != ',') out[n++] = '\\';
        out[n++] = e;
      } else {
        out[n++] = e == 'n' ? '\n' : e == 'r' ? '\r' : e;
      }
      i += 2;
      continue;
    }
    // The comma is left unread here so that the code after the loop can tell a stop at a comma
    // from the end of the string.
    if (c == ',' && !quoted) break;
    out[n++] = c;
    ++i;
  }
  pos += static_cast<uint32_t>(i);
  if (i < restLen) ++pos; // past the stopping comma
  // Works on the finished text, so trailing whitespace goes even if it was quoted or escaped.
  while (n > 0 && miIsspace(static_cast<unsigned char>(out[n - 1])))
    --n;
  out[n] = 0;
  *position = pos;
  return static_cast<char*>(LSSureRealloc(out, static_cast<uint32_t>(n + 1)));
}

// Copies the text between start and end into out and answers where to read on, or null when s is
// null or start is not found. With "a=1;b=2", "a=" and ";" it copies "1" and answers a pointer to
// "b=2". A null or empty start begins at s, and a null or empty end takes the rest.
const char* miSnarf(const char* s, const char* start, const char* end, char* out, uint32_t max) {
  if (out && max) *out = 0;
  if (!s) return nullptr;
  const char* field = s;
  const uint32_t startLen = miStrlen(start);
  if (startLen) {
    const char* p = s;
    for (; *p; ++p)
      if (miStrncmp(p, start, startLen) == 0) break;
    if (!*p) return nullptr;
    field = p + startLen;
  }
  const uint32_t endLen = miStrlen(end);
  if (endLen) {
    // At most max - 1 bytes, so the terminator stays inside the buffer.
    uint32_t n = 0;
    const char* p = field;
    for (; *p; ++p) {
      if (miStrncmp(p, end, endLen) == 0) {
        if (max) out[n] = 0;
        return p + endLen;
      }
      // Stops one byte short for the terminator: max 4 copies 3 bytes. With max 0 it stops before
      // any write, so out may then be null.
      if (n + 1 >= max) break;
      out[n++] = *p;
    }
    if (max) out[n] = 0;
    return p; // the end of s, or where the copy stopped for want of room
  }
  if (max) miStrncpySAFE(out, field, max);
  // The end of s is answered even when the copy was cut, unlike the branch above, which answers
  // where it stopped.
  return field + std::strlen(field);
}

const char* miStrftime(const char* format) {
  // One buffer serves all calls, so the next call overwrites an earlier result. Callers that keep
  // the text must copy it.
  static char buffer[130];
  std::time_t now = std::time(nullptr);
  if (format) {
    std::tm tmv;
    localtime_r(&now, &tmv);
    // strftime answers 0 when the text does not fit, and the buffer's contents are then
    // unspecified, so it is made empty.
    if (std::strftime(buffer, sizeof buffer, format, &tmv) == 0) buffer[0] = 0;
  } else {
    char tmp[32];
    if (!ctime_r(&now, tmp)) tmp[0] = 0;
    miStrncpySAFE(buffer, tmp, sizeof buffer);
  }
  std::size_t len = std::strlen(buffer);
  // ctime_r ends its text with a newline, which is dropped here; one that a caller's format puts
  // last goes too.
  if (len >= 2 && buffer[len - 1] == '\n') buffer[len - 1] = 0;
  return buffer;
}

// ---------------------------------------------------------------- rounding

namespace {
// Converting NaN or an out-of-range double to an integer is undefined in C++, so NaN becomes 0 and
// large values stop at the int32_t limits.
int32_t clampToInt(double t) {
  if (std::isnan(t)) return 0;
  if (t >= 2147483647.0) return INT32_MAX;
  if (t <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(t);
}
} // namespace

int32_t miFloor(double x) {
  double t = std::trunc(x);
  if (x > 0.0 || x == t) return clampToInt(t);
  // trunc goes toward zero, so a negative fraction is first moved down by one: -2.3 becomes -3.3
  // and then -3.
  return clampToInt(std::trunc(x - 1.0));
}

int32_t miCeil(double x) {
  double t = std::trunc(x);
  if (x < 0.0 || x == t) return clampToInt(t);
  // The mirror of miFloor: 2.3 becomes 3.3 and then 3, while a negative fraction is already right
  // once truncated.
  return clampToInt(std::trunc(x + 1.0));
}

int32_t miRoundToInt(double x) {
  double t = std::trunc(x);
  double f = x - t;
  // Exact halves go toward zero: 2.5 gives 2 and 2.6 gives 3, and likewise -2.5 gives -2. NaN
  // takes the line below and ends as 0.
  if (x > 0.0) return clampToInt(f > 0.5 ? t + 1.0 : t);
  return clampToInt(f < -0.5 ? t - 1.0 : t);
}

// ---------------------------------------------------------------- page holder

bool CSmartPDPage::onStack(const void* probe) const {
  const uintptr_t self = reinterpret_cast<uintptr_t>(this);
  const uintptr_t local = reinterpret_cast<uintptr_t>(probe);
  // Where the stack grows downward, an object in a calling function lies above the probe. A
  // distance of up to 0xFFFFF bytes counts as the stack; an object below the probe or further away
  // gets no frame.
  return self > local && self - local <= 0xFFFFF;
}

void CSmartPDPage::pushIfOnStack(const void* probe) {
  fPushed = false;
  if (!fNoFrame && onStack(probe)) {
    // With this frame in place a raise reaches _ra_handleRaise, which releases the page. fPushed
    // records it so that the destructor pops only a frame this holder pushed.
    Core_PushFrame(this, &CSmartPDPage::_ra_handleRaise);
    fPushed = true;
  }
}

CSmartPDPage::CSmartPDPage() : fPopped(0), fNoFrame(0), fPage(nullptr), fPushed(false) {
  // The probe must be a local of the constructor itself, as its address marks the current depth of
  // the stack.
  int probe = 0;
  pushIfOnStack(&probe);
}

// Takes over the caller's hold on the page without acquiring another; the destructor or the next
// assignment releases it.
CSmartPDPage::CSmartPDPage(PDPage page) : fPopped(0), fNoFrame(0), fPage(page), fPushed(false) {
  int probe = 0;
  pushIfOnStack(&probe);
}

CSmartPDPage& CSmartPDPage::operator=(PDPage page) {
  if (fPage) {
    PDPage old = fPage;
    // Cleared before the release: if that call raises, the handler's destructor finds no page and
    // does not release it a second time.
    fPage = nullptr;
    PDModel_PageRelease(old);
  }
  fPage = page;
  return *this;
}

void CSmartPDPage::_ra_handleRaise(void* holder) {
  CSmartPDPage* self = static_cast<CSmartPDPage*>(holder);
  // Read first, because the destructor called below may meet and swallow an error of its own.
  LSErrorCode code = Core_ErrorCode();
  // Marks the frame as gone, so that the destructor does not pop a second one that belongs to
  // someone else.
  self->fPopped = 1;
  Core_PopFrame();
  self->~CSmartPDPage();
  // Passes the original error on to the next outer frame; this handler cleans up but does not
  // settle the error.
  Core_Raise(code);
}

CSmartPDPage::~CSmartPDPage() {
  // The frame goes before the page is released, so an error in the release lands in the local
  // handler below and not in this holder's own. As the pop names no frame, holders must end in the
  // reverse order of their creation.
  if (!fPopped && fPushed && !fNoFrame) {
    fPopped = 1;
    Core_PopFrame();
  }
  if (fPage) {
    volatile PDPage page = fPage;
    fPage = nullptr;
    MI_DURING
    PDModel_PageRelease(page);
    MI_HANDLER
    // A page that cannot be released is the host's to deal with; the holder goes on.
    MI_END_HANDLER
  }
}
