/*
 * Keeps the host's text objects and implements the functions through which the library makes,
 * changes, reads, compares and converts them. A registry owns every text, and a handle is looked
 * up there before its content is touched. Content is held as UTF-16 units: input in another form
 * is decoded on the way in and output is encoded from the units on the way out. Results leave
 * either as pointers into buffers inside the text or as copies in host memory that the library
 * frees. The conversion functions near the end work on plain buffers and need no text. The two
 * fill functions at the end enter all of this in the host tables.
 */
#include "text.h"

#include "encoding.h"
#include "host/core/error.h"
#include "host/core/handles.h"
#include "host/core/host.h"
#include "host/core/memory.h"
#include "host/core/thunk.h"
#include "hostapi/utf16.h"

#include <cstring>
#include <memory>
#include <unordered_map>

namespace host {
namespace text {
namespace {
// The host owns every text; what the library fails to destroy goes with the host.
HandleRegistry<_t_LSText>& live() {
  // Built on the first call, so the registry exists whenever a text is first made, even during
  // static initialisation.
  static HandleRegistry<_t_LSText> s;
  return s;
}
// Stays -1 until txFilter runs; a filter is an unsigned 16-bit number, so no filter can be
// mistaken for that.
int gLastFilter = -1;
} // namespace

LSText make() {
  return make(std::u16string());
}

// Ownership goes to the registry, and the caller holds only the handle, which is good until
// destroy.
LSText make(const std::u16string& units) {
  auto owned = std::make_unique<_t_LSText>();
  owned->units = units;
  return live().add(std::move(owned));
}

// Null is ignored, as with free, but a handle the registry does not hold is an error.
void destroy(LSText t) {
  if (!t) return;
  if (!live().erase(t)) throw HostError(LSErrBadHandle, "a text that does not exist was destroyed");
}

// The registry is asked before the pointer is followed, so a null or unknown handle throws and is
// not dereferenced. The reference is to the registry's own object and must not be used after
// destroy.
_t_LSText& get(LSText t) {
  if (!t || !live().has(t)) throw HostError(LSErrBadHandle, "a text that does not exist");
  return *t;
}

std::size_t liveTexts() {
  return live().size();
}

int lastFilter() {
  return gLastFilter;
}

// Strict decoding in which a malformed sequence costs one byte and gives one U+FFFD, after which
// reading restarts at the very next byte. E2 82 41 therefore becomes U+FFFD, U+FFFD, 'A': the
// sequence breaks at 41, then 82 cannot start a character, then 41 is read normally. Every path
// moves i forward, so the loop ends on any input.
std::u16string utf8ToUtf16(const std::string& s) {
  std::u16string out;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    std::size_t len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else {
      // A continuation byte in first place, or a byte from F8 up, starts no character.
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The length is tested first, so that a sequence cut off at the end is not read past the
    // string.
    bool ok = i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (d & 0x3F);
    }
    // Indexed by sequence length: the lowest code point that needs that many bytes. C0 80 decodes
    // to 0 with length 2, which is below 0x80, and is refused as overlong. Encoded surrogates and
    // values above LSUnicodeLast are refused as well.
    static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kMin[len] || cp > LSUnicodeLast || LSUnicodeIsSurrogate(cp)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    if (cp >= LSUnicodeFirstSupplementary) {
      out.push_back(static_cast<char16_t>(LSUnicodeHighSurrogate(cp)));
      out.push_back(static_cast<char16_t>(LSUnicodeLowSurrogate(cp)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

// Joins surrogate pairs into one code point and writes one to four bytes for each. U+20AC, for
// example, takes the three-byte branch and gives E2 82 AC. The result is well-formed UTF-8 for any
// input, which the round-trip test in decodeBytes depends on.
std::string utf16ToUtf8(const std::u16string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (LSUnicodeIsHighSurrogate(cp) && i + 1 < s.size() && LSUnicodeIsLowSurrogate(s[i + 1])) {
      cp = LSUnicodeFromSurrogates(cp, s[i + 1]);
      ++i;
    } else if (LSUnicodeIsSurrogate(cp)) {
      // A surrogate without its partner has no UTF-8 form, so U+FFFD is written in its place.
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Drops the answer about losses: a caller who must know whether all bytes were converted uses
// decodeBytes.
std::u16string decode(const std::string& bytes, LSHostEncoding encoding) {
  std::u16string out;
  decodeBytes(bytes, encoding, &out);
  return out;
}

bool encode(const std::u16string& units, LSHostEncoding encoding, std::string* out) {
  return encodeUnits(units, encoding, out);
}

std::string toUtf8(LSText t) {
  return utf16ToUtf8(get(t).units);
}

LSText fromUtf8(const std::string& s) {
  return make(utf8ToUtf16(s));
}

} // namespace text

namespace {
using text::get;

// A copy in host memory that the library frees with LudoSupport 3, ended by `zeros` zero bytes.
char* hostCopy(const std::string& bytes, std::size_t zeros) {
  // The zeros are one for byte strings and two for 16-bit text, whose terminator has to be a whole
  // unit.
  std::size_t n = bytes.size() + zeros;
  // memAlloc takes a 32-bit size; a larger one would be narrowed to a smaller block than the
  // copies below fill.
  if (n > UINT32_MAX) throw HostError(LSErrNoMemory, "a text too long to copy");
  char* p = static_cast<char*>(memAlloc(static_cast<uint32_t>(n)));
  if (!p) throw HostError(LSErrNoMemory, "no memory for a copy of a text");
  std::memcpy(p, bytes.data(), bytes.size());
  std::memset(p + bytes.size(), 0, zeros);
  return p;
}

// Lengths arrive signed, and a negative one cast to size_t would become a huge count.
std::size_t checkedLength(int32_t byteLength) {
  if (byteLength < 0) throw HostError(LSErrBadParameter, "a negative text length");
  return static_cast<std::size_t>(byteLength);
}

// Unicode data in a format, as units.
std::u16string unicodeOf(const void* data, LSUnicodeFormat format, std::size_t byteLength) {
  const char* p = static_cast<const char*>(data);
  switch (format) {
  case LSUnicodeBigEndian:
    return text::fromBigEndian(p, byteLength);
  case LSUnicodeNative: {
    // Halving drops an odd last byte. The bytes are copied rather than read through a 16-bit
    // pointer, as data need not be aligned.
    std::u16string out(byteLength / 2, u'\0');
    std::memcpy(&out[0], p, out.size() * 2);
    return out;
  }
  case LSUnicodeUTF8:
    return text::utf8ToUtf16(std::string(p, byteLength));
  default:
    throw HostError(LSErrBadParameter, "a Unicode format the host does not know");
  }
}

// The length in bytes, not units, without the terminator. For 16-bit forms the end is a pair of
// zero bytes at an even offset, so 00 41 00 00 has length 2, although its first byte is zero. The
// test is the same for either byte order.
std::size_t unicodeLength(const void* data, LSUnicodeFormat format) {
  if (format == LSUnicodeUTF8) return std::strlen(static_cast<const char*>(data));
  const unsigned char* p = static_cast<const unsigned char*>(data);
  std::size_t n = 0;
  while (p[n] || p[n + 1])
    n += 2;
  return n;
}

// Bytes that stand for no character do not make this fail; they enter the text as U+FFFD. An
// encoding the host does not know still throws.
std::u16string fromBytes(const char* bytes, std::size_t length, LSHostEncoding encoding) {
  std::u16string out;
  text::decodeBytes(std::string(bytes, length), encoding, &out);
  return out;
}

// Characters the encoding lacks come out as substitutes, with no sign to the caller;
// txBestEncoding finds an encoding that loses nothing.
std::string bytesOf(LSText t, LSHostEncoding encoding) {
  std::string out;
  text::encodeUnits(get(t).units, encoding, &out);
  return out;
}

const char* required(const char* bytes) {
  // Null bytes are the empty string: callers pass what they read, which may be nothing.
  return bytes ? bytes : "";
}

LSText txNew(void) {
  return text::make();
}
LSText txFromUnicode(const void* data, LSUnicodeFormat format) {
  if (!data) return text::make();
  return text::make(unicodeOf(data, format, unicodeLength(data, format)));
}
// The length is checked before the data, so a negative one throws even when data is null; null
// with a valid length makes an empty text.
LSText txFromUnicodeLen(const void* data, LSUnicodeFormat format, int32_t byteLength) {
  std::size_t n = checkedLength(byteLength);
  if (!data) return text::make();
  return text::make(unicodeOf(data, format, n));
}
LSText txFromEncoded(const char* bytes, LSHostEncoding encoding) {
  bytes = required(bytes);
  return text::make(fromBytes(bytes, std::strlen(bytes), encoding));
}
LSText txFromEncodedLen(const char* bytes, int32_t byteLength, LSHostEncoding encoding) {
  std::size_t n = checkedLength(byteLength);
  if (!bytes) return text::make();
  return text::make(fromBytes(bytes, n, encoding));
}
// A "code" names an encoding here; -1 stands for the PDF-side encoding.
LSHostEncoding encodingOfCode(int32_t code) {
  // Other codes pass unchanged, and an unknown one is refused by the conversion that uses it.
  return code == -1 ? LSEncodingPDFDoc : code;
}
LSText txFromCoded(const char* bytes, int32_t code) {
  return txFromEncoded(bytes, encodingOfCode(code));
}
LSText txFromCodedLen(const char* bytes, int32_t byteLength, int32_t code) {
  return txFromEncodedLen(bytes, byteLength, encodingOfCode(code));
}
LSText txFromPDFString(const char* bytes) {
  bytes = required(bytes);
  std::size_t n = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  // The second byte is read only after the first was 0xFE, so an empty string is not read past its
  // terminator.
  if (p[0] == 0xFE && p[1] == 0xFF) {
    n = 2;
    // strlen would stop at the zero high byte of a Latin letter, so the end is a zero unit here:
    // FE FF 00 41 00 00 gives n = 4, the mark included.
    while (p[n] || p[n + 1])
      n += 2;
  } else {
    n = std::strlen(bytes);
  }
  return text::make(text::decodePDFString(std::string(bytes, n)));
}
LSText txFromPDFStringLen(const char* bytes, int32_t byteLength) {
  std::size_t n = checkedLength(byteLength);
  if (!bytes) return text::make();
  return text::make(text::decodePDFString(std::string(bytes, n)));
}
void txDestroy(LSText t) {
  text::destroy(t);
}
// The new units are complete before they are assigned, so a bad length, handle or format leaves
// the text as it was. Language and country are not touched.
void txSetUnicodeLen(LSText t, const void* data, LSUnicodeFormat format, int32_t byteLength) {
  std::size_t n = checkedLength(byteLength);
  _t_LSText& x = get(t);
  x.units = data ? unicodeOf(data, format, n) : std::u16string();
}
void txSetUnicode(LSText t, const void* data, LSUnicodeFormat format) {
  _t_LSText& x = get(t);
  x.units = data ? unicodeOf(data, format, unicodeLength(data, format)) : std::u16string();
}
void txSetEncoded(LSText t, const char* bytes, LSHostEncoding encoding) {
  _t_LSText& x = get(t);
  bytes = required(bytes);
  x.units = fromBytes(bytes, std::strlen(bytes), encoding);
}
// An 8-bit C string in the user-interface encoding.
void txSetBytes(LSText t, const char* bytes) {
  _t_LSText& x = get(t);
  bytes = required(bytes);
  x.units = fromBytes(bytes, std::strlen(bytes), LSEncodingUTF8);
}
// The pointer leads into the text's own native buffer, in machine byte order and ended by a zero
// unit. The next call on the same text rewrites that buffer and destroying the text ends it;
// changes made to the text in between do not show in it.
const uint16_t* txUnicode(LSText t) {
  _t_LSText& x = get(t);
  x.native.assign(x.units.begin(), x.units.end());
  x.native.push_back(0);
  return x.native.data();
}
// Unlike txUnicode, this gives a block that outlives the text and that the caller must free. The
// terminator has the width of the format: two zero bytes for the 16-bit forms, one for UTF-8.
void* txUnicodeCopy(LSText t, LSUnicodeFormat format) {
  _t_LSText& x = get(t);
  switch (format) {
  case LSUnicodeBigEndian:
    return hostCopy(text::toBigEndian(x.units), 2);
  case LSUnicodeNative: {
    std::string b(x.units.size() * 2, '\0');
    std::memcpy(&b[0], x.units.data(), b.size());
    return hostCopy(b, 2);
  }
  case LSUnicodeUTF8:
    return hostCopy(text::utf16ToUtf8(x.units), 1);
  default:
    throw HostError(LSErrBadParameter, "a Unicode format the host does not know");
  }
}
// A text has a single bytes buffer, so asking for a second encoding overwrites the first answer. A
// caller who needs both at once takes txEncodedCopy.
const char* txEncodedBytes(LSText t, LSHostEncoding encoding) {
  _t_LSText& x = get(t);
  x.bytes = bytesOf(t, encoding);
  return x.bytes.c_str();
}
char* txEncodedCopy(LSText t, LSHostEncoding encoding) {
  return hostCopy(bytesOf(t, encoding), 1);
}
const char* txCodedBytes(LSText t, int32_t code) {
  return txEncodedBytes(t, encodingOfCode(code));
}
char* txCodedCopy(LSText t, int32_t code) {
  return txEncodedCopy(t, encodingOfCode(code));
}
// Two zeros end the copy because it may hold UTF-16BE, which txFromPDFString reads up to a zero
// unit. They are not counted in *byteLength: "AB" reports 2 in a block of 4 bytes.
char* txPDFStringCopy(LSText t, int32_t* byteLength) {
  std::string s = text::encodePDFString(get(t).units);
  // Leaves room for the two zeros, so that the length and the whole block both fit a signed 32-bit
  // count.
  if (s.size() > INT32_MAX - 2) throw HostError(LSErrNoMemory, "a text too long to copy");
  if (byteLength) *byteLength = static_cast<int32_t>(s.size());
  return hostCopy(s, 2);
}
LSHostEncoding txBestEncoding(LSText t, LSHostEncoding preferred) {
  std::string scratch;
  const std::u16string& u = get(t).units;
  // An unknown preference is passed over rather than reported, because knownEncoding keeps
  // encodeUnits from throwing on it. With Latin-1 preferred, a text holding U+20AC fails here and
  // is then found representable in PDFDocEncoding, as byte 0xA0.
  if (text::knownEncoding(preferred) && text::encodeUnits(u, preferred, &scratch)) return preferred;
  if (text::encodeUnits(u, LSEncodingPDFDoc, &scratch)) return LSEncodingPDFDoc;
  // The last resort is not tested; a lone surrogate would not survive it either.
  return LSEncodingUTF8;
}
void txSetCountry(LSText t, uint16_t country) {
  get(t).country = country;
}
void txSetLanguage(LSText t, uint16_t language) {
  get(t).language = language;
}
void txAppend(LSText t, LSText other) {
  const std::u16string add = get(other).units; // a text may be appended to itself
  get(t).units += add;
}
// The content, language and country of other become t's.
void txSetText(LSText t, LSText other) {
  // Both handles are looked up before anything is written, so a bad one leaves t unchanged. The
  // native and bytes buffers are not copied, since the functions that hand them out refill them
  // first.
  const _t_LSText& o = get(other);
  _t_LSText& x = get(t);
  if (&o == &x) return;
  x.units = o.units;
  x.language = o.language;
  x.country = o.country;
}
// The copy is a text of its own in the registry, to be destroyed separately from t.
LSText txDup(LSText t) {
  const _t_LSText& x = get(t);
  LSText copy = text::make(x.units);
  copy->language = x.language;
  copy->country = x.country;
  return copy;
}
// Folds ASCII and Latin-1 capitals, whose small letters lie 32 higher: U+00C9 becomes U+00E9.
// U+00D7 is left out because it is the multiplication sign, and 32 above it lies the division
// sign. Letters of other scripts stay as they are, so they compare by case even in txCompare.
char16_t foldCase(char16_t u) {
  if (u >= 'A' && u <= 'Z') return static_cast<char16_t>(u + 32);
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<char16_t>(u + 32);
  return u;
}
// Compares unit by unit and answers exactly -1, 0 or 1; when one text begins the other, the
// shorter comes first. The order is by UTF-16 value and not by language, so surrogate pairs sort
// before U+E000 and above.
int32_t order(const std::u16string& a, const std::u16string& b, bool fold) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    char16_t x = fold ? foldCase(a[i]) : a[i];
    char16_t y = fold ? foldCase(b[i]) : b[i];
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
int32_t txCompare(LSText a, LSText b) {
  return order(get(a).units, get(b).units, true);
}
int32_t txCompareCase(LSText a, LSText b) {
  return order(get(a).units, get(b).units, false);
}
// One pass from left to right into a new string. Matches do not overlap and inserted text is not
// searched again: "aa" replaced by "b" turns "aaa" into "ba", and replacing "a" by "aa" still
// ends.
void replaceIn(std::u16string& units, const std::u16string& what, const std::u16string& with) {
  // An empty text is found at every position without moving pos on, so the loop would not end.
  if (what.empty()) throw HostError(LSErrBadParameter, "an empty text to find");
  std::u16string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = units.find(what, pos);
    if (hit == std::u16string::npos) break;
    out.append(units, pos, hit - pos);
    out.append(with);
    pos = hit + what.size();
  }
  out.append(units, pos, std::u16string::npos);
  units.swap(out);
}
void txReplaceText(LSText t, LSText find, LSText replacement) {
  // Both texts are copied before t is changed, so either may be t itself. A null replacement
  // deletes the matches, while a null find throws in get.
  const std::u16string what = get(find).units;
  const std::u16string with = replacement ? get(replacement).units : std::u16string();
  replaceIn(get(t).units, what, with);
}
// Takes the text to find as a UTF-8 C string. A string that is not empty decodes to at least one
// unit, so the check in replaceIn holds once the one here has passed.
void txReplaceAll(LSText t, const char* find, LSText replacement) {
  if (!find || !*find) throw HostError(LSErrBadParameter, "an empty text to find");
  const std::u16string with = replacement ? get(replacement).units : std::u16string();
  replaceIn(get(t).units, text::utf8ToUtf16(find), with);
}
LSBool txIsEmpty(LSText t) {
  return get(t).units.empty() ? 1 : 0;
}
LSText txFromInt32(int32_t value) {
  return text::fromUtf8(std::to_string(value));
}
LSText txFromUns32(uint32_t value) {
  return text::fromUtf8(std::to_string(value));
}
// Dialog items show a text as it is: there is nothing to prepare.
void txForDisplay(LSText t) {
  get(t);
}
void txMakeEmpty(LSText t) {
  get(t).units.clear();
}
// The text does not change; the number is only remembered for lastFilter. The handle is checked
// first, so a call with a bad one keeps the earlier number.
void txFilter(LSText t, uint16_t filter) {
  get(t);
  text::gLastFilter = filter;
}

// ---- CoreTool conversions ----

void setStatus(int32_t* status, int32_t value) {
  if (status) *status = value;
}

// Delivers a conversion in one of three ways: the size needed when destination is null, a cut
// result when it is too small, or the whole. A caller can thus ask for the size first and then
// call again with a buffer. No terminator is written, and the answer is a count of bytes.
int32_t putConverted(const std::string& out, bool all, char* destination, int32_t destinationSize,
                     int32_t* status, std::size_t unit) {
  if (out.size() > INT32_MAX) throw HostError(LSErrNoMemory, "a conversion too long");
  const int32_t needed = static_cast<int32_t>(out.size());
  if (!destination) {
    setStatus(status, all ? LSConvOK : LSConvUnrepresentable);
    return needed;
  }
  if (destinationSize < needed) {
    int32_t fit = destinationSize < 0 ? 0 : destinationSize;
    // Rounds down to whole units, so that no half unit is delivered: with 6 bytes needed, room for
    // 5 and a unit of 2, 4 bytes are copied.
    fit -= fit % static_cast<int32_t>(unit);
    std::memcpy(destination, out.data(), static_cast<std::size_t>(fit));
    // This status takes precedence over LSConvUnrepresentable, so a cut result does not tell
    // whether characters were lost.
    setStatus(status, LSConvTooSmall);
    return fit;
  }
  // The result passes through a working block of host memory, so a host short of memory
  // answers "no memory" rather than failing some other way.
  void* work = memAlloc(static_cast<uint32_t>(out.size() + 1));
  // The extra byte in the request keeps it above zero for an empty result.
  if (!work) {
    setStatus(status, LSConvNoMemory);
    return 0;
  }
  std::memcpy(work, out.data(), out.size());
  std::memcpy(destination, work, out.size());
  memFree(work);
  setStatus(status, all ? LSConvOK : LSConvUnrepresentable);
  return needed;
}

// Writes UTF-16BE without a mark. Null bytes are accepted only with a count of zero, which
// converts to nothing.
int32_t ctBytesToUnicode(LSHostEncoding encoding, const char* bytes, int32_t byteCount,
                         char* destination, int32_t destinationSize, int32_t* status) {
  std::size_t n = checkedLength(byteCount);
  if (!bytes && n) throw HostError(LSErrBadParameter, "no bytes to convert");
  try {
    std::u16string units;
    bool all = text::decodeBytes(std::string(bytes ? bytes : "", n), encoding, &units);
    return putConverted(text::toBigEndian(units), all, destination, destinationSize, status, 2);
  } catch (const std::bad_alloc&) {
    // Exhausted memory in the strings is reported the same way as a failed memAlloc in
    // putConverted, as a status with no bytes.
    setStatus(status, LSConvNoMemory);
    return 0;
  }
}

// The counterpart of ctBytesToUnicode: units are UTF-16BE bytes without a mark, and an odd last
// byte is ignored. A unit of 1 means that a cut result may end inside a multi-byte character.
int32_t ctUnicodeToBytes(LSHostEncoding encoding, const char* units, int32_t byteCount,
                         char* destination, int32_t destinationSize, int32_t* status) {
  std::size_t n = checkedLength(byteCount);
  if (!units && n) throw HostError(LSErrBadParameter, "no text to convert");
  try {
    std::string out;
    bool all = text::encodeUnits(text::fromBigEndian(units, n), encoding, &out);
    return putConverted(out, all, destination, destinationSize, status, 1);
  } catch (const std::bad_alloc&) {
    setStatus(status, LSConvNoMemory);
    return 0;
  }
}

// Exact search in zero-ended units; the answer points into haystack, or is null when there is no
// match. An empty needle matches at the start.
const uint16_t* ctUnicodeFind(const uint16_t* haystack, const uint16_t* needle) {
  if (!haystack || !needle) throw HostError(LSErrBadParameter, "no text to search");
  if (!*needle) return haystack;
  for (const uint16_t* p = haystack; *p; ++p) {
    std::size_t i = 0;
    // Cannot run past the end of haystack: its final zero differs from any needle unit still to be
    // matched.
    while (needle[i] && p[i] == needle[i])
      ++i;
    if (!needle[i]) return p;
  }
  return nullptr;
}

// Tries the encodings in a fixed order and takes the first that loses nothing, so a text both
// PDFDocEncoding and Shift-JIS can hold is given the former. An empty text also answers
// PDFDocEncoding.
LSHostEncoding ctBestEncoding(const char* units, int32_t byteCount) {
  std::size_t n = checkedLength(byteCount);
  if (!units && n) throw HostError(LSErrBadParameter, "no text to examine");
  std::u16string u = text::fromBigEndian(units, n);
  std::string scratch;
  if (text::encodeUnits(u, LSEncodingPDFDoc, &scratch)) return LSEncodingPDFDoc;
  if (text::encodeUnits(u, LSEncodingShiftJIS, &scratch)) return LSEncodingShiftJIS;
  return LSEncodingUTF8;
}

// The same encoding that code -1 selects in encodingOfCode; the two have to agree.
LSHostEncoding pdHostEncoding(void) {
  return LSEncodingPDFDoc;
}
// Matches txSetBytes, which reads its C string as UTF-8.
LSHostEncoding lvUIEncoding(void) {
  return LSEncodingUTF8;
}

} // namespace

// Each function above that the library is to call needs its line here. The text functions go to
// lsextra, while the two fixed encodings are answered through pdmodel and view.
void fillTextTables(HostTable& lsextra, HostTable& pdmodel, HostTable& view) {
  HOST_FILL(lsextra, LSExtra, TextNew, txNew);
  HOST_FILL(lsextra, LSExtra, TextFromUnicode, txFromUnicode);
  HOST_FILL(lsextra, LSExtra, TextFromUnicodeLen, txFromUnicodeLen);
  HOST_FILL(lsextra, LSExtra, TextFromEncoded, txFromEncoded);
  HOST_FILL(lsextra, LSExtra, TextFromEncodedLen, txFromEncodedLen);
  HOST_FILL(lsextra, LSExtra, TextFromCoded, txFromCoded);
  HOST_FILL(lsextra, LSExtra, TextFromCodedLen, txFromCodedLen);
  HOST_FILL(lsextra, LSExtra, TextFromPDFString, txFromPDFString);
  HOST_FILL(lsextra, LSExtra, TextFromPDFStringLen, txFromPDFStringLen);
  HOST_FILL(lsextra, LSExtra, TextDestroy, txDestroy);
  HOST_FILL(lsextra, LSExtra, TextSetUnicode, txSetUnicode);
  HOST_FILL(lsextra, LSExtra, TextSetUnicodeLen, txSetUnicodeLen);
  HOST_FILL(lsextra, LSExtra, TextSetEncoded, txSetEncoded);
  HOST_FILL(lsextra, LSExtra, TextSetBytes, txSetBytes);
  HOST_FILL(lsextra, LSExtra, TextUnicode, txUnicode);
  HOST_FILL(lsextra, LSExtra, TextUnicodeCopy, txUnicodeCopy);
  HOST_FILL(lsextra, LSExtra, TextEncodedBytes, txEncodedBytes);
  HOST_FILL(lsextra, LSExtra, TextEncodedCopy, txEncodedCopy);
  HOST_FILL(lsextra, LSExtra, TextCodedBytes, txCodedBytes);
  HOST_FILL(lsextra, LSExtra, TextCodedCopy, txCodedCopy);
  HOST_FILL(lsextra, LSExtra, TextPDFStringCopy, txPDFStringCopy);
  HOST_FILL(lsextra, LSExtra, TextBestEncoding, txBestEncoding);
  HOST_FILL(lsextra, LSExtra, TextSetCountry, txSetCountry);
  HOST_FILL(lsextra, LSExtra, TextSetLanguage, txSetLanguage);
  HOST_FILL(lsextra, LSExtra, TextAppend, txAppend);
  HOST_FILL(lsextra, LSExtra, TextSetText, txSetText);
  HOST_FILL(lsextra, LSExtra, TextDup, txDup);
  HOST_FILL(lsextra, LSExtra, TextCompare, txCompare);
  HOST_FILL(lsextra, LSExtra, TextReplaceText, txReplaceText);
  HOST_FILL(lsextra, LSExtra, TextReplaceAll, txReplaceAll);
  HOST_FILL(lsextra, LSExtra, TextIsEmpty, txIsEmpty);
  HOST_FILL(lsextra, LSExtra, TextForDisplay, txForDisplay);
  HOST_FILL(lsextra, LSExtra, TextFromInt32, txFromInt32);
  HOST_FILL(lsextra, LSExtra, TextFromUns32, txFromUns32);
  HOST_FILL(lsextra, LSExtra, TextMakeEmpty, txMakeEmpty);
  HOST_FILL(lsextra, LSExtra, TextCompareCase, txCompareCase);
  HOST_FILL(lsextra, LSExtra, TextFilter, txFilter);
  HOST_FILL(pdmodel, PDModel, HostEncoding, pdHostEncoding);
  HOST_FILL(view, LudoView, UIEncoding, lvUIEncoding);
}

// Kept apart from the text functions because these belong to another table and take no text
// handle.
void fillTextConversionTables(HostTable& coretool) {
  HOST_FILL(coretool, CoreTool, BytesToUnicode, ctBytesToUnicode);
  HOST_FILL(coretool, CoreTool, UnicodeToBytes, ctUnicodeToBytes);
  HOST_FILL(coretool, CoreTool, UnicodeFind, ctUnicodeFind);
  HOST_FILL(coretool, CoreTool, BestEncoding, ctBestEncoding);
}

} // namespace host
