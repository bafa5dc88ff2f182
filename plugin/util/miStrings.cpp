/*
 * Works on strings of two widths by testing for the FE FF mark and then walking either 16-bit
 * units or single bytes. Comparisons of marked strings end in compareUnits or
 * compareUnitsEachSide, and lengths come from miStrlen and miUCSStrlen, in bytes. Nothing here
 * allocates: the copy, append and replace functions write into the caller's buffer, and those that
 * take no size rely on the caller to have made it large enough. The functions named UCS do not
 * test for the mark, so their callers must already know the width.
 */
#include "plugin/util/miStrings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

inline unsigned char ub(const char* s, uint32_t i) {
  return static_cast<unsigned char>(s[i]);
}
inline unsigned unitAt(const char* s, uint32_t byte) {
  return (ub(s, byte) << 8) | ub(s, byte + 1);
}
inline int sign(int v) {
  return v < 0 ? -1 : v > 0 ? 1 : 0;
}
inline int lowerByte(unsigned c) {
  return std::tolower(static_cast<unsigned char>(c));
}

// Compares two marked strings unit by unit from `from`; with `nocase`, units whose high byte
// is 0 compare their low bytes without case. `limit` bytes at most (an odd limit compares only
// the high byte of the last unit).
int compareUnits(const char* a, const char* b, uint32_t from, uint32_t limit, bool nocase) {
  // The high byte is compared before the low one, which gives the order of the 16-bit values. An
  // even start keeps i on unit boundaries.
  for (uint32_t i = from; i < limit; i += 2) {
    unsigned ha = ub(a, i), hb = ub(b, i);
    if (ha != hb) return ha < hb ? -1 : 1;
    if (i + 1 >= limit) return 0;
    unsigned la = ub(a, i + 1), lb = ub(b, i + 1);
    if (nocase) {
      if (ha == 0) la = static_cast<unsigned>(lowerByte(la));
      if (hb == 0) lb = static_cast<unsigned>(lowerByte(lb));
    }
    if (la != lb) return la < lb ? -1 : 1;
    // Callers that pass UINT32_MAX as the limit depend on this exit when the strings are equal.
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
    // The high bytes are equal by now, so either both sides fold or neither does.
    unsigned la = ha == 0 ? static_cast<unsigned>(lowerByte(ra)) : ra;
    unsigned lb = hb == 0 ? static_cast<unsigned>(lowerByte(rb)) : rb;
    if (la != lb) return la < lb ? -1 : 1;
    if (ha == 0 && ra == 0) return 0;
  }
  return 0;
}

} // namespace

bool miIsMarked(const char* s) {
  return s && ub(s, 0) == 0xFE && ub(s, 1) == 0xFF;
}

uint32_t miUCSStrlen(const char* s) {
  if (!s) return 0;
  uint32_t i = 0;
  // The test takes whole units, since a single zero byte is ordinary here: FE FF 00 41 00 00 has
  // length 4.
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
  // A string that holds just the mark counts as empty, although miStrlen gives 2 for it.
  if (miIsMarked(s)) return unitAt(s, 2) == 0;
  return 0;
}

LSBool miStrEq(const char* a, const char* b) {
  // Two null pointers are equal; null and an empty string are not.
  if (!a || !b) return a == b;
  return miStrcmp(a, b) == 0;
}

int miStrcmp(const char* a, const char* b) {
  // Starts at 2 because both marks are known to match. If just one string is marked, both are
  // compared as plain bytes up to the first zero byte.
  if (miIsMarked(a) && miIsMarked(b)) return compareUnits(a, b, 2, UINT32_MAX, false);
  return sign(std::strcmp(a, b));
}

int miStricmp(const char* a, const char* b) {
  if (miIsMarked(a) && miIsMarked(b)) return compareUnits(a, b, 2, UINT32_MAX, true);
  return sign(strcasecmp(a, b));
}

int miStrncmp(const char* a, const char* b, uint32_t n) {
  // n counts bytes, so 4 covers the mark and one unit. Unless both strings are marked, case is
  // ignored, and callers such as miCountStr match 8-bit text that way.
  if (miIsMarked(a) && miIsMarked(b)) return miUCSStrncmp(a, b, n);
  return sign(strncasecmp(a, b, n));
}

int miUCSStrncmp(const char* a, const char* b, uint32_t n) {
  // Starts at 0 and needs no mark, so it can be used on a position inside a marked string, as
  // miReplaceStrExSAFE does.
  return compareUnits(a, b, 0, n, false);
}

int miUCSStrnicmp(const char* a, const char* b, uint32_t n) {
  return compareUnitsEachSide(a, b, n);
}

char* miUCSStrchr_(const char* s, int c) {
  const unsigned want = static_cast<unsigned>(c) & 0xFFFF;
  for (uint32_t i = 2;; i += 2) {
    unsigned u = unitAt(s, i);
    // Tested before the end check, so searching for 0 finds the terminator, as strchr does.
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
      // Recorded before the end check, so a search for 0 returns the terminator here too.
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
    // The extra 2 carries the 0x0000 unit; the 8-bit branch carries one zero byte. Source and
    // destination may overlap.
    std::memmove(d, s, miUCSStrlen(s) + 2);
    return;
  }
  std::memmove(d, s, std::strlen(s) + 1);
}

void miStrcatSAFE(char* d, const char* s) {
  if (miIsMarked(d)) {
    // The mark of s is dropped so that it does not land in the middle of d; an s without a mark is
    // read as bare 16-bit units. For FE FF 00 41 00 00, n is 2 and the four bytes 00 41 00 00 are
    // appended, terminator included.
    const char* from = miIsMarked(s) ? s + 2 : s;
    uint32_t n = miIsMarked(s) ? miUCSStrlen(s) - 2 : miUCSStrlen(s);
    std::memmove(d + miUCSStrlen(d), from, n + 2);
    return;
  }
  std::strcat(d, s);
}

LSBool miStrncpySAFE(char* d, const char* s, uint32_t size) {
  if (miIsMarked(s)) {
    // An odd last byte cannot hold a unit, so a size of 7 is used as 6.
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
    // Fills the usable space, then turns the last unit into the terminator. With size 6, a marked
    // "AB" becomes FE FF 00 41 00 00, and the 0 result reports the cut.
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
  // Size 4 and "abcdef" leave "abc" and the terminator.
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
  // The text takes n bytes or more, so d gets no terminator; the 0 result tells the caller.
  std::memmove(d, s, n);
  return 0;
}

LSBool miStrncatSAFE(char* d, const char* s, uint32_t size) {
  const uint32_t dlen = miStrlen(d);
  const uint32_t slen = miStrlen(s);
  // size is the whole capacity of d, not the space left, and d must already hold a terminated
  // string.
  if (size == 0 || dlen + 1 >= size) return 0; // no room at all: the caller broke the rule
  if (dlen + slen <= size - 1) {
    miStrcatSAFE(d, s);
    return 1;
  }
  if (miIsMarked(d)) {
    uint32_t pos = dlen;
    uint32_t from = miIsMarked(s) ? 2 : 0;
    // Each turn needs room for one unit and the two-byte terminator after it. With size 10 and
    // dlen 6, one unit goes to bytes 6 and 7 and the terminator to 8 and 9.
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
  // strncat writes its terminator after the counted characters, hence the 1 taken off: size 8 and
  // dlen 5 let two characters in.
  std::strncat(d, s, size - dlen - 1);
  d[size - 1] = 0;
  return 0;
}

uint32_t miCountStr(const char* s, const char* pattern) {
  const uint32_t plen = miStrlen(pattern);
  // An empty pattern would match everywhere without moving i, so it is turned away before the
  // loop.
  if (!s || plen == 0) return 0;
  const uint32_t len = miStrlen(s);
  uint32_t count = 0;
  for (uint32_t i = 0; i + plen <= len;) {
    if (miStrncmp(s + i, pattern, plen) == 0) {
      ++count;
      // Skipping the whole match keeps matches from overlapping: "aa" is found once in "aaa".
      i += plen;
    } else {
      ++i;
    }
  }
  return count;
}

void miReplaceStrSAFE(char* d, const char* s, const char* find, const char* repl) {
  const uint32_t flen = miStrlen(find);
  const uint32_t rlen = repl ? miStrlen(repl) : 0;
  const uint32_t len = miStrlen(s);
  // When repl is longer than find, writing runs ahead of reading, so d must not share storage with
  // s.
  uint32_t out = 0;
  for (uint32_t i = 0; i < len;) {
    // With an empty find the text is copied unchanged; a null or empty repl deletes the matches.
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

void miReplaceStrExSAFE(char* d, const char* s, const char* find, uint32_t findLen,
                        const char* repl, uint32_t replLen) {
  uint32_t out = 0;
  if (miIsMarked(s)) {
    for (uint32_t i = 0; unitAt(s, i) != 0;) {
      if (findLen && miUCSStrncmp(s + i, find, findLen) == 0) {
        if (replLen) std::memcpy(d + out, repl, replLen);
        out += replLen;
        // An odd findLen is rounded up to keep i on a unit boundary: 3 advances it by 4.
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
  // Two zero bytes end the result in either width, so even an 8-bit result needs one byte more
  // than its own terminator.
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
// For 8-bit text: strcpy stops at the first zero byte, which in a marked string can be half of a
// unit.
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

int miVsnprintfSAFE(char* s, uint32_t max, const char* format, va_list ap) {
  // n is the length the full text needs, so a result of max or more means it was cut.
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
  // Text that does not begin with a number gives 0.
  return static_cast<int32_t>(std::strtol(s, nullptr, 10));
}
char* miItoa(int32_t value, char* d) {
  std::snprintf(d, 12, "%d", value); // 12 bytes hold any 32-bit value
  return d;
}
