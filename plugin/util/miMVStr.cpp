/*
 * Keeps strings as host-memory records of bytes, encoding number, language, country and hash, and
 * converts them between encodings. Encoding 2 is big-endian UTF-16 led by the mark FE FF, and
 * conversions between byte encodings pass through it. The setters that take text share one
 * pattern: copy an overlapping source, size the buffer with MVStrCheckImpl, write two terminating
 * zeros, then strip a leading language escape. The length counts the mark but not the terminator.
 * Conversions work in place and depend on the host's CoreTool table.
 */
#include "miMVStr.h"

#include "plugin/util/miMemory.h"
#include "plugin/util/miStrings.h"
#include "plugin/shell/miHFT.h"
#include "hostapi/utf16.h"

#include <cctype>
#include <cstdio>
#include <cstring>

const LSHostEncoding PDF_DOC_ENCODING = LSEncodingPDFDoc;
const LSHostEncoding SHIFT_JIS_ENCODING = LSEncodingShiftJIS;
const LSHostEncoding ROMAN_ENCODING = LSEncodingPDFDoc;
const LSHostEncoding CYRILLIC_ENCODING = LSEncodingPDFDoc;
const LSHostEncoding ARABIC_ENCODING = LSEncodingPDFDoc;
const LSHostEncoding HEBREW_ENCODING = LSEncodingPDFDoc;
const LSHostEncoding EASTEUROPE_ENCODING = LSEncodingPDFDoc;
const LSHostEncoding GREEK_ENCODING = LSEncodingPDFDoc;
const LSHostEncoding TURKISH_ENCODING = LSEncodingPDFDoc;
const LSHostEncoding CHINESETRAD_ENCODING = LSEncodingPDFDoc;
const LSHostEncoding CHINESESIMP_ENCODING = LSEncodingPDFDoc;
const LSHostEncoding KOREAN_ENCODING = LSEncodingPDFDoc;
const LSHostEncoding BALTIC_ENCODING = LSEncodingPDFDoc;

namespace {

const uint16_t kBullet = 0x2022;

bool marked(const void* p) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  return b && b[0] == 0xFE && b[1] == 0xFF;
}

uint16_t unitAt(const char* p) {
  return static_cast<uint16_t>((static_cast<unsigned char>(p[0]) << 8) |
                               static_cast<unsigned char>(p[1]));
}

void putUnit(char* p, uint16_t u) {
  p[0] = static_cast<char>(u >> 8);
  p[1] = static_cast<char>(u & 0xFF);
}

MVStr newRecord() {
  return static_cast<MVStr>(LSSureCalloc(1, sizeof(_MVStrRec)));
}

// MVStrCheckImpl raises LSErrBadParameter for a negative need, so -1 is enough to report the
// failure. A length of 0x7FFFFFFC plus 4 no longer fits and ends there.
int32_t need32(uint64_t n) {
  // Sizes come from 32-bit lengths; anything beyond the signed range is refused by the check.
  return n > 0x7FFFFFFFu ? -1 : static_cast<int32_t>(n);
}

// The length is 2 and not 0 because it includes the mark, which is why MVStrIsNull treats encoding
// 2 separately.
void makeEmpty16(MVStr s, MVEncoding encoding) {
  MVStrCheckImpl(s, 4);
  s->bytes[0] = static_cast<char>(0xFE);
  s->bytes[1] = static_cast<char>(0xFF);
  s->bytes[2] = s->bytes[3] = 0;
  s->length = 2;
  s->encoding = encoding;
}

void makeEmpty8(MVStr s, MVEncoding encoding) {
  MVStrCheckImpl(s, 2);
  s->bytes[0] = s->bytes[1] = 0;
  s->length = 0;
  s->encoding = encoding;
}

// The empty string of a requested encoding: 2 and 18 keep the bare mark, 3 gives 1.
void makeEmptyOf(MVStr s, MVEncoding encoding) {
  if (encoding == 2 || encoding == 18)
    makeEmpty16(s, encoding);
  else
    makeEmpty8(s, encoding == 3 ? 1 : encoding);
}

// A copy of bytes that may lie in s's own buffer, which a growth step could move.
struct Source {
  const char* p;
  char* owned = nullptr;
  // Must be built before MVStrCheckImpl runs, as that may move or shrink the buffer the bytes lie
  // in. An overlapping source is copied; a foreign pointer is used directly and has to stay valid.
  Source(MVStr s, const void* bytes, uint32_t n) : p(static_cast<const char*>(bytes)) {
    if (p && s->bytes && p >= s->bytes && p < s->bytes + s->capacity) {
      owned = static_cast<char*>(LSSureMalloc(n ? n : 1));
      std::memcpy(owned, p, n);
      p = owned;
    }
  }
  ~Source() { LSIfNotNullFree(owned); }
};

bool importCoreTool() {
  if (!gCoreToolHFT) {
    gCoreToolHFT = Core_TableByAtom(Core_Atom("CoreTool"), 0x50010);
    gCoreToolVersion = 0x50010;
  }
  return gCoreToolHFT != nullptr;
}

bool importScriptInterface() {
  if (!gLudoScriptInterfaceHFT)
    gLudoScriptInterfaceHFT = Core_TableByAtom(Core_Atom("LudoScriptInterface"), 0x70000);
  return gLudoScriptInterfaceHFT != nullptr;
}

bool isHigh(uint16_t u) {
  return LSUnicodeIsHighSurrogate(u);
}
bool isLow(uint16_t u) {
  return LSUnicodeIsLowSurrogate(u);
}

// The halving search, with the units of one surrogate pair kept together: a failing pair
// becomes one bullet (its low unit is marked in drop and removed afterwards).
void forceToHostR(MVStr s, uint32_t first, uint32_t end, LSHostEncoding platform,
                  unsigned char* drop) {
  // Static, so the recursion does not put 4 KB on the stack at every level. The converted bytes
  // are discarded; only the error value counts.
  static char cBuf[4092];
  if (first >= end) return;
  char* units = s->bytes + 2;
  int32_t error = 0;
  CoreTool_UnicodeToBytes(platform, units + 2 * first, static_cast<int32_t>(2 * (end - first)),
                          cBuf, sizeof cBuf, &error);
  if (!error) return;
  const uint32_t count = end - first;
  const bool pair =
      count == 2 && isHigh(unitAt(units + 2 * first)) && isLow(unitAt(units + 2 * first + 2));
  if (count == 1 || (pair && drop)) {
    putUnit(units + 2 * first, kBullet);
    if (pair) {
      putUnit(units + 2 * first + 2, kBullet);
      drop[first + 1] = 1;
    }
    return;
  }
  // With 8 units of which unit 5 fails, the failing calls narrow from 0-8 to 4-8, 4-6 and 5-6,
  // where the unit becomes a bullet; the halves that convert return at once.
  uint32_t mid = (first + end) / 2;
  // A split must not fall inside a pair, whose halves would be tested apart. Moving mid down needs
  // mid > first + 1, or the left half would be empty and the right half the same range again,
  // without end; for three units that start with a pair, mid moves up instead.
  if (drop && mid > first + 1 && isLow(unitAt(units + 2 * mid)) &&
      isHigh(unitAt(units + 2 * mid - 2)))
    --mid;
  else if (drop && mid == first + 1 && count > 2 && isHigh(unitAt(units + 2 * first)) &&
           isLow(unitAt(units + 2 * mid)))
    ++mid;
  forceToHostR(s, first, mid, platform, drop);
  forceToHostR(s, mid, end, platform, drop);
}

MVStr convertedCopy16(MVStr s) {
  MVStr copy = MVStrCopyImpl(s);
  MVStrSetEncoding(copy, 2);
  return copy;
}

} // namespace

// Can reallocate in either direction, so a pointer from MVStrGetBytes must not be kept across a
// call that changes the string.
void MVStrCheckImpl(MVStr s, int32_t need) {
  if (need < 0 || need > 0x7FFFFFDF) Core_Raise(LSErrBadParameter);
  // Rounds to a multiple of 32 that is always larger than need: 30 gives 32, and 32 gives 64.
  const uint32_t want = (static_cast<uint32_t>(need) / 32) * 32 + 32;
  if (want > s->capacity) {
    if (!s->bytes) {
      s->bytes = static_cast<char*>(LSSureCalloc(want, 1));
      s->capacity = want;
      return;
    }
    // Doubling means that repeated small additions seldom reallocate; a capacity of 64 and a want
    // of 224 give 256. The 64-bit type keeps the doubling from wrapping.
    uint64_t cap = s->capacity ? s->capacity : 32;
    while (cap < want)
      cap *= 2;
    if (cap > 0xFFFFFFFFu) cap = want;
    s->bytes = static_cast<char*>(LSSureRealloc(s->bytes, static_cast<uint32_t>(cap)));
    s->capacity = static_cast<uint32_t>(cap);
    return;
  }
  // Memory is given back only above 128 bytes and when half the block would do, so small changes
  // of size do not reallocate. With 256 bytes and a need of 100, want is 128 and the block is
  // halved.
  if (want <= s->capacity / 2 && s->capacity > 128) {
    s->bytes = static_cast<char*>(LSSureRealloc(s->bytes, want));
    s->capacity = want;
  }
}

MVStr MVStrNewImpl(const void* bytes, MVEncoding encoding) {
  MVStr s = newRecord();
  const uint32_t len = bytes ? miStrlen(static_cast<const char*>(bytes)) : 0;
  MVStrCheckImpl(s, need32(uint64_t(len) + 4));
  if (bytes) std::memcpy(s->bytes, bytes, len);
  // UTF-16 text needs a whole zero unit as its terminator, so two bytes are cleared; the 4 added
  // to the length above leaves room for them.
  s->bytes[len] = s->bytes[len + 1] = 0;
  s->length = len;
  // Encoding 3 lets the mark decide and is stored as 2 or 1, never as 3.
  if (encoding == 3) encoding = marked(bytes) ? 2 : 1;
  if (encoding == 2 && !bytes) {
    makeEmpty16(s, 2);
  } else {
    if (encoding == 2 && !marked(bytes)) encoding = 1;
    s->encoding = encoding;
  }
  return MVStrCollapseCountryAndLanguageEscapes(s);
}

MVStr MVStrNewSizeImpl(int32_t size, MVEncoding encoding) {
  MVStr s = newRecord();
  MVStrCheckImpl(s, size < 0 ? -1 : need32(uint64_t(size) + 4));
  if (encoding == 2) {
    s->bytes[0] = static_cast<char>(0xFE);
    s->bytes[1] = static_cast<char>(0xFF);
    s->bytes[2] = s->bytes[3] = 0;
  } else {
    s->bytes[0] = s->bytes[1] = 0;
  }
  s->length = static_cast<uint32_t>(size);
  s->encoding = encoding;
  return s;
}

MVStr MVStrNewFromIntImpl(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return MVStrNewImpl(text, 0);
}

MVStr MVStrNewFromIDImpl(StrIDS id) {
  char buffer[1026];
  buffer[0] = 0;
  if (!mdGetString(id, buffer, sizeof buffer)) buffer[0] = 0;
  return MVStrNewImpl(buffer, 0);
}

MVStr MVStrNewFromLSUns16(const uint16_t* units) {
  uint32_t n = 0;
  if (units)
    while (units[n])
      ++n;
  return MVStrNewFromLSUns16WithLen(units, 2 * n);
}

MVStr MVStrNewFromLSUns16WithLen(const uint16_t* units, uint32_t byteLength) {
  MVStr s = MVStrNewImpl(nullptr, 2);
  // setUCS takes a length of 0 as a request to search for a zero unit, so an empty range must not
  // be passed on; units may then be null or unterminated.
  if (byteLength) MVStrSetHostEndianUCSBytesWithSize(s, units, byteLength);
  return s;
}

MVStr MVStrNewFromLSText(LSText text) {
  if (!text) return MVStrNewImpl(nullptr, 1);
  int32_t len = 0;
  char* pdf = LSExtra_TextPDFStringCopy(text, &len);
  MVStr s = MVStrNewImpl(pdf, 3);
  LudoSupport_Free(pdf);
  return MVStrCollapseCountryAndLanguageEscapes(s);
}

MVStr MVStrSetBytes(MVStr s, const void* bytes, MVEncoding encoding) {
  s->hash = 0;
  if (encoding == 3) encoding = 2;
  if (!bytes) {
    if (encoding == 2)
      makeEmpty16(s, 2);
    else
      makeEmpty8(s, encoding);
    return s;
  }
  if (encoding == 2 && !marked(bytes)) encoding = 1;
  const uint32_t len = miStrlen(static_cast<const char*>(bytes));
  Source src(s, bytes, len);
  MVStrCheckImpl(s, need32(uint64_t(len) + 4));
  std::memmove(s->bytes, src.p, len);
  s->bytes[len] = s->bytes[len + 1] = 0;
  s->length = len;
  s->encoding = encoding;
  return MVStrCollapseCountryAndLanguageEscapes(s);
}

// Takes the size from the caller, so zero bytes within the text survive, whereas MVStrSetBytes
// measures up to the terminator. Language and country keep their old values unless the text starts
// with an escape.
MVStr MVStrSetBytesWithSize(MVStr s, const void* bytes, MVEncoding encoding, uint32_t size) {
  s->hash = 0;
  if (!bytes || !size) {
    makeEmptyOf(s, encoding);
    return s;
  }
  Source src(s, bytes, size);
  MVStrCheckImpl(s, need32(uint64_t(size) + 4));
  std::memmove(s->bytes, src.p, size);
  s->bytes[size] = s->bytes[size + 1] = 0;
  if (encoding == 3) encoding = 2;
  if (encoding == 2 && !(size >= 2 && marked(s->bytes))) encoding = 1;
  s->length = size;
  s->encoding = encoding;
  return MVStrCollapseCountryAndLanguageEscapes(s);
}

namespace {
// units must already be big-endian unless swap is set. A byteLength of 0 means measure up to the
// first zero unit.
MVStr setUCS(MVStr s, const uint16_t* units, uint32_t byteLength, bool swap) {
  s->hash = 0;
  if (!units) {
    makeEmpty16(s, 2);
    return s;
  }
  if (byteLength == 0) {
    while (units[byteLength / 2])
      byteLength += 2;
  }
  Source src(s, units, byteLength);
  MVStrCheckImpl(s, need32(uint64_t(byteLength) + 4));
  s->bytes[0] = static_cast<char>(0xFE);
  s->bytes[1] = static_cast<char>(0xFF);
  std::memmove(s->bytes + 2, src.p, byteLength);
  if (swap) {
    for (uint32_t i = 0; i + 1 < byteLength; i += 2) {
      // Loading a native uint16_t and storing its high byte first works on either kind of host: on
      // a little-endian one AC 20 becomes 20 AC, on a big-endian one nothing changes.
      uint16_t u;
      std::memcpy(&u, s->bytes + 2 + i, 2);
      putUnit(s->bytes + 2 + i, u);
    }
  }
  s->bytes[byteLength + 2] = s->bytes[byteLength + 3] = 0;
  s->length = byteLength + 2;
  s->encoding = 2;
  return MVStrCollapseCountryAndLanguageEscapes(s);
}
} // namespace

MVStr MVStrSetUCSBytesWithSize(MVStr s, const uint16_t* units, uint32_t byteLength) {
  return setUCS(s, units, byteLength, false);
}

MVStr MVStrSetHostEndianUCSBytesWithSize(MVStr s, const uint16_t* units, uint32_t byteLength) {
  return setUCS(s, units, byteLength, true);
}

MVStr MVStrSetSize(MVStr s, int32_t size, bool zero) {
  MVStrCheckImpl(s, size < 0 ? -1 : need32(uint64_t(size) + 2));
  s->hash = 0;
  s->bytes[size] = s->bytes[size + 1] = 0;
  // This also wipes the mark of an encoding 2 string, which the caller then has to write again.
  if (zero) std::memset(s->bytes, 0, static_cast<std::size_t>(size) + 2);
  s->length = static_cast<uint32_t>(size);
  return s;
}

MVStr MVStrSetBytesFromInt(MVStr s, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return MVStrSetBytes(s, text, 0);
}

MVStr MVStrSetBytesFromID(MVStr s, StrIDS id) {
  char buffer[1026];
  buffer[0] = 0;
  if (!mdGetString(id, buffer, sizeof buffer)) buffer[0] = 0;
  return MVStrSetBytes(s, buffer, 0);
}

// Changes the tag alone and converts nothing, unlike MVStrSetEncoding, so the bytes must already
// be in the given encoding.
MVStr MVStrThisIsTheEncoding(MVStr s, MVEncoding encoding) {
  s->encoding = encoding;
  return s;
}

MVStr MVStrCopyImpl(MVStr s) {
  MVStr c = MVStrNewImpl(nullptr, s->encoding);
  // Copied by length, so embedded zeros are kept. The hash follows afterwards because the setter
  // resets it to 0.
  MVStrSetBytesWithSize(c, s->bytes, s->encoding, s->length);
  c->hash = s->hash;
  c->language = s->language;
  c->country = s->country;
  return c;
}

MVStr MVStrCopySetEncodingImpl(MVStr s, MVEncoding encoding) {
  if (!s) return nullptr;
  MVStr c = MVStrCopyImpl(s);
  MVStrSetEncoding(c, encoding);
  c->language = s->language;
  c->country = s->country;
  return c;
}

MVStr MVStrAssign(MVStr dst, MVStr src) {
  if (dst == src) return dst;
  dst->hash = src->hash;
  dst->language = src->language;
  dst->country = src->country;
  return MVStrSetBytes(dst, src->bytes, src->encoding);
}

void swapMVStrs(MVStr a, MVStr b) {
  _MVStrRec t = *a;
  *a = *b;
  *b = t;
}

void MVStrDelete(MVStr s) {
  if (!s) return;
  LSIfNotNullFree(s->bytes);
  LudoSupport_Free(s);
}

void MVStrDeleteSecure(MVStr s) {
  if (!s) return;
  if (s->bytes) {
    // volatile writes, so that clearing a block about to be freed is not optimised away
    volatile char* p = s->bytes;
    // Runs over the capacity and not the length, since bytes of an earlier, longer text may lie
    // beyond the terminator.
    for (uint32_t i = 0; i < s->capacity; ++i)
      p[i] = 0;
  }
  LSIfNotNullFree(s->bytes);
  volatile unsigned char* r = reinterpret_cast<unsigned char*>(s);
  for (std::size_t i = 0; i < sizeof *s; ++i)
    r[i] = 0;
  LudoSupport_Free(s);
}

void MVStrDestroy(MVStr* p) {
  if (!p || !*p) return;
  MVStrDeleteSecure(*p);
  *p = nullptr;
}

const char* MVStrGetBytes(MVStr s) {
  return s->bytes;
}
uint32_t MVStrGetLen(MVStr s) {
  return s->length;
}
MVEncoding MVStrGetEncoding(MVStr s) {
  return s->encoding;
}
uint16_t MVStrGetLanguage(MVStr s) {
  return s->language;
}
uint16_t MVStrGetCountry(MVStr s) {
  return s->country;
}
// Counts 16-bit units, so a surrogate pair counts as two; a length of 8 in encoding 2 gives 3.
uint32_t MVStrGetCharLen(MVStr s) {
  if (s->encoding == 2) return s->length >= 2 ? (s->length - 2) / 2 : 0;
  return s->length;
}
bool MVStrIsNull(MVStr s) {
  return s->encoding == 2 ? s->length <= 2 : s->length == 0;
}

int32_t getBytePosForCharIndex(MVStr s, int32_t index, int32_t* count) {
  if (count) *count = static_cast<int32_t>(MVStrGetCharLen(s));
  if (index < 0) return -1;
  if (s->encoding == 2) {
    const int64_t pos = 2 * int64_t(index) + 2;
    // The position just past the last character is accepted: with length 8, index 3 gives 8 and
    // index 4 gives -1. The 64-bit product keeps a large index from overflowing.
    return pos <= s->length ? static_cast<int32_t>(pos) : -1;
  }
  return uint32_t(index) <= s->length ? index : -1;
}

LSText LSTextFromMVStr(MVStr s) {
  LSText t = nullptr;
  if (!s || MVStrIsNull(s)) {
    t = LSExtra_TextNew();
  } else if (s->encoding == 0) {
    t = LSExtra_TextFromEncoded(s->bytes, LudoView_UIEncoding());
  } else if (s->encoding == 1 || s->encoding == 2 || s->encoding == 18) {
    // In a PDF text string the mark alone tells UTF-16 from PDFDocEncoding, so these need no
    // conversion.
    t = LSExtra_TextFromPDFString(s->bytes);
  } else {
    MVStr c = convertedCopy16(s);
    t = LSExtra_TextFromPDFString(c->bytes);
    MVStrDelete(c);
  }
  // Language and country live outside the bytes once the escape has been stripped, so they are
  // passed on separately, for an empty string too.
  if (t && s) {
    LSExtra_TextSetLanguage(t, s->language);
    LSExtra_TextSetCountry(t, s->country);
  }
  return t;
}

uint16_t ReadOneUniChar(const char* p, int32_t remaining) {
  return remaining < 2 ? 0 : unitAt(p);
}

// Removes the leading escape of a PDF text string: the unit 001B, two ASCII letters for the
// language, optionally two for the country, and a closing 001B. FE FF 00 1B, the letters enUS, 00
// 1B 00 41 has length 12 and becomes FE FF 00 41 with length 4, language 0x656E and country
// 0x5553. Escapes further inside the text stay.
MVStr MVStrCollapseCountryAndLanguageEscapes(MVStr s) {
  if (s->encoding != 2 || !s->bytes || s->length <= 2) return s;
  char* p = s->bytes + 2;
  int32_t remaining = static_cast<int32_t>(s->length - 2);
  if (ReadOneUniChar(p, remaining) != 0x001B) return s;
  p += 2;
  remaining -= 2;
  uint16_t language = 0, country = 0;
  auto letters = [&](uint16_t* out) {
    if (remaining >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) &&
        std::isalpha(static_cast<unsigned char>(p[1]))) {
      *out = unitAt(p);
      p += 2;
      remaining -= 2;
      return true;
    }
    return false;
  };
  if (letters(&language)) letters(&country);
  if (ReadOneUniChar(p, remaining) == 0x001B) {
    p += 2;
    remaining -= 2;
  }
  // The two extra bytes carry the terminator along, so callers must have written it before they
  // collapse.
  std::memmove(s->bytes + 2, p, static_cast<std::size_t>(remaining) + 2);
  s->length = static_cast<uint32_t>(remaining) + 2;
  s->language = language;
  s->country = country;
  return s;
}

char* MVHost2UCS(MVStr s, LSHostEncoding platform, uint32_t* length, int32_t* error) {
  int32_t err = 0;
  // The first call has no output buffer and only asks for the size; its error is dropped and that
  // of the second call is reported.
  const int32_t n = CoreTool_BytesToUnicode(platform, s->bytes, static_cast<int32_t>(s->length),
                                            nullptr, 0, &err);
  const uint32_t size = n > 0 ? static_cast<uint32_t>(n) : 0;
  char* out = static_cast<char*>(LSSureCalloc(size + 4, 1));
  out[0] = static_cast<char>(0xFE);
  out[1] = static_cast<char>(0xFF);
  err = 0;
  CoreTool_BytesToUnicode(platform, s->bytes, static_cast<int32_t>(s->length), out + 2,
                          static_cast<int32_t>(size), &err);
  if (length) *length = size + 2;
  if (error) *error = err;
  return out;
}

char* MVUCS2Host(MVStr s, LSHostEncoding platform, uint32_t* length, int32_t* error) {
  int32_t err = 0;
  const int32_t count = s->length >= 2 ? static_cast<int32_t>(s->length - 2) : 0;
  const int32_t n = CoreTool_UnicodeToBytes(platform, s->bytes + 2, count, nullptr, 0, &err);
  const uint32_t size = n > 0 ? static_cast<uint32_t>(n) : 0;
  char* out = static_cast<char*>(LSSureMalloc(size + 1));
  err = 0;
  CoreTool_UnicodeToBytes(platform, s->bytes + 2, count, out, static_cast<int32_t>(size), &err);
  out[size] = 0;
  // Includes the terminator, unlike the length from MVHost2UCS, which counts the mark but no
  // terminator. MVStrSetEncoding therefore takes one off.
  if (length) *length = size + 1;
  if (error) *error = err;
  return out;
}

// Converts in place and may not reach the target: without CoreTool a string with text keeps its
// encoding, so callers that go on to read UTF-16 test s->encoding first.
MVStr MVStrSetEncoding(MVStr s, MVEncoding target) {
  if (s->encoding == target) return s;
  s->hash = 0;
  if (MVStrIsNull(s)) {
    makeEmptyOf(s, target);
    return s;
  }
  if (!importCoreTool()) return s;
  if (target == 2) {
    // A PDF text string that already holds UTF-16 only changes its tag.
    if ((s->encoding == 18 || s->encoding == 3) && marked(s->bytes)) {
      s->encoding = 2;
      return s;
    }
    uint32_t len = 0;
    int32_t err = 0;
    char* u = MVHost2UCS(s, ConvertEncodingToPtfm(s->encoding), &len, &err);
    MVStrSetBytesWithSize(s, u, 2, len);
    LudoSupport_Free(u);
    return s;
  }
  if (target == 3) {
    if (s->encoding == 1) return s;
    MVStrSetEncoding(s, 2);
    if (s->encoding != 2) return s;
    uint32_t len = 0;
    int32_t err = 0;
    char* b = MVUCS2Host(s, PDF_DOC_ENCODING, &len, &err);
    // Text that PDFDocEncoding cannot hold reports an error, and the string then stays in encoding
    // 2 instead of losing characters.
    if (err == 0) MVStrSetBytesWithSize(s, b, 1, len - 1);
    LudoSupport_Free(b);
    return s;
  }
  if (target == 17) target = MVStrGetBestMVEEncoding(s);
  return MVStrForceToHost(s, target);
}

// Lossy: what the target cannot encode becomes a bullet. This function and MVStrSetEncoding call
// each other, but the inner call has target 2, a branch that never comes back here.
MVStr MVStrForceToHost(MVStr s, MVEncoding target) {
  if (s->encoding == target) return s;
  const LSHostEncoding platform = ConvertEncodingToPtfm(target);
  MVStrSetEncoding(s, 2);
  if (s->encoding != 2) return s;
  const uint32_t units = (s->length - 2) / 2;
  // The Euro must be put in before MVStrForceToHostR runs, which would turn a unit the code page
  // lacks into a bullet.
  if (platform == PDF_DOC_ENCODING)
    for (uint32_t i = 0; i < units; ++i)
      if (unitAt(s->bytes + 2 + 2 * i) == 0xFF9B) putUnit(s->bytes + 2 + 2 * i, 0x20AC);
  MVStrForceToHostR(s, 0, units, platform);
  uint32_t len = 0;
  int32_t err = 0;
  char* b = MVUCS2Host(s, platform, &len, &err);
  MVStrSetBytes(s, b, target);
  LudoSupport_Free(b);
  return s;
}

void MVStrForceToHostR(MVStr s, uint32_t first, uint32_t end, LSHostEncoding platform) {
  if (s->encoding != 2 || s->length < 2) return;
  const uint32_t units = (s->length - 2) / 2;
  if (end > units) end = units;
  if (first >= end) return;
  // Indexed by position in the whole string, not from first, so it needs one flag per unit.
  unsigned char* drop = static_cast<unsigned char*>(LSSureCalloc(units, 1));
  forceToHostR(s, first, end, platform, drop);
  uint32_t w = 0;
  for (uint32_t r = 0; r < units; ++r) {
    if (drop[r]) continue;
    if (w != r) std::memcpy(s->bytes + 2 + 2 * w, s->bytes + 2 + 2 * r, 2);
    ++w;
  }
  LudoSupport_Free(drop);
  // A failed pair leaves two bullets and one flag: of 4 units 3 remain, and the length goes from
  // 10 to 8.
  if (w != units) {
    s->length = 2 + 2 * w;
    s->bytes[s->length] = s->bytes[s->length + 1] = 0;
    s->hash = 0;
  }
}

MVStr MVStrSetEncodingWithPDScript(MVStr s, int32_t script) {
  MVStrSetEncoding(s, 2);
  if (script == 32 || script == -1 || s->encoding != 2) return s;
  const LSHostEncoding ui = LudoView_UIEncoding();
  MVStrForceToHostR(s, 0, (s->length - 2) / 2, ui);
  uint32_t len = 0;
  int32_t err = 0;
  char* b = MVUCS2Host(s, ui, &len, &err);
  if (err == 0) MVStrSetBytes(s, b, 0);
  LudoSupport_Free(b);
  return s;
}

MVEncoding MVStrGetBestMVEEncoding(MVStr s) {
  if (s->encoding == 2) {
    if (!importScriptInterface() || !importCoreTool()) return 0;
    return ConvertPtfmToEncoding(
        CoreTool_BestEncoding(s->bytes + 2, static_cast<int32_t>(s->length - 2)));
  }
  if (s->encoding == 1) {
    // Works on a copy so that asking leaves s unchanged, and recurses once, with a string of
    // encoding 2.
    MVStr c = convertedCopy16(s);
    MVEncoding e = c->encoding == 2 ? MVStrGetBestMVEEncoding(c) : 1;
    MVStrDelete(c);
    return e;
  }
  return s->encoding;
}

MVEncoding MVStrGetBestEncodingWithPref(MVStr s, MVEncoding preferred) {
  if (preferred == 17) return MVStrGetBestMVEEncoding(s);
  if (s->encoding == 2) {
    if (!importScriptInterface()) return 0;
    return ConvertPtfmToEncoding(LudoScriptInterface_BestEncoding(
        s->bytes + 2, static_cast<int32_t>(s->length - 2), ConvertEncodingToPtfm(preferred)));
  }
  MVStr c = convertedCopy16(s);
  MVEncoding e = c->encoding == 2 ? MVStrGetBestEncodingWithPref(c, preferred) : 0;
  MVStrDelete(c);
  return e;
}

LSHostEncoding MVStrGetBestEncoding(MVStr s) {
  // Unlike the two functions above, this converts s itself. It answers a host encoding, and 0 when
  // PDFDocEncoding is enough or CoreTool is missing.
  MVStrSetEncoding(s, 3);
  if (s->encoding == 1 || s->encoding != 2 || !importCoreTool()) return 0;
  return CoreTool_BestEncoding(s->bytes + 2, static_cast<int32_t>(s->length - 2));
}

MVStr MVStrFlipBytes(MVStr s) {
  if (s->encoding != 2) return s;
  // The mark is swapped too: it becomes FF FE while the encoding stays 2, so marked() fails until
  // a second call restores the order.
  for (uint32_t i = 0; i + 1 < s->length; i += 2) {
    char t = s->bytes[i];
    s->bytes[i] = s->bytes[i + 1];
    s->bytes[i + 1] = t;
  }
  s->hash = 0;
  return s;
}

bool IsUIRTL() {
  static LSHostEncoding uiEnc = -1;
  if (uiEnc == -1) uiEnc = LudoView_UIEncoding();
  return false;
}

LSHostEncoding ConvertEncodingToPtfm(MVEncoding encoding) {
  switch (encoding) {
  case 0:
  case 15:
    return PDModel_HostEncoding();
  case 4:
    return SHIFT_JIS_ENCODING;
  case 5:
    return ROMAN_ENCODING;
  case 6:
    return CYRILLIC_ENCODING;
  case 7:
    return ARABIC_ENCODING;
  case 8:
    return HEBREW_ENCODING;
  case 9:
    return EASTEUROPE_ENCODING;
  case 10:
    return GREEK_ENCODING;
  case 11:
    return TURKISH_ENCODING;
  case 12:
    return CHINESETRAD_ENCODING;
  case 13:
    return CHINESESIMP_ENCODING;
  case 14:
    return KOREAN_ENCODING;
  case 16:
    return BALTIC_ENCODING;
  default:
    return PDF_DOC_ENCODING;
  }
}

MVEncoding ConvertPtfmToEncoding(LSHostEncoding platform) {
  const struct {
    const LSHostEncoding* value;
    MVEncoding encoding;
  } order[] = {{&PDF_DOC_ENCODING, 1},      {&SHIFT_JIS_ENCODING, 4},    {&ROMAN_ENCODING, 5},
               {&CYRILLIC_ENCODING, 6},     {&ARABIC_ENCODING, 7},       {&HEBREW_ENCODING, 8},
               {&EASTEUROPE_ENCODING, 9},   {&GREEK_ENCODING, 10},       {&TURKISH_ENCODING, 11},
               {&CHINESETRAD_ENCODING, 12}, {&CHINESESIMP_ENCODING, 13}, {&KOREAN_ENCODING, 14},
               {&BALTIC_ENCODING, 16}};
  // The first match wins, so the row order matters: several constants hold LSEncodingPDFDoc, and
  // that value gives 1 because its row comes first.
  for (const auto& row : order)
    if (*row.value == platform) return row.encoding;
  return 0;
}

// Not an exact inverse of FontTypeToMVE: encoding 1 gives font type 1, which maps back to 5.
uint16_t MVEToFontType(MVEncoding encoding) {
  static const uint16_t kTypes[19] = {0, 1, 0, 0, 2, 1,  15, 10, 11, 14,
                                      8, 9, 3, 4, 5, 12, 13, 0,  0};
  return encoding < 19 ? kTypes[encoding] : 0;
}

MVEncoding FontTypeToMVE(uint16_t fontType) {
  static const MVEncoding kEncodings[16] = {2, 5, 4, 12, 13, 14, 9, 6, 10, 11, 7, 8, 15, 16, 9, 6};
  return fontType < 16 ? kEncodings[fontType] : 0;
}
