/*
 * Converts URL bytes to text and back in small stages: percent-escapes are decoded or added, UTF-8
 * is checked and transcoded, and the host's CoreTool table handles other encodings. The byte-level
 * converters write through a Sink, which goes on counting once the destination is full, so one
 * routine both measures and fills. Host-encoding conversions pass through a temporary UTF-16
 * buffer, native in order here but big-endian at the CoreTool calls. ConvertCopy runs a converter
 * twice, to size a block and then to fill it. The host-text functions raise instead of returning
 * codes, so they free their buffers in a frame before raising again.
 */
#include "miinternationalurl.h"

#include "plugin/util/miMemory.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "hostapi/utf16.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

// ---- the escape sets, built from their character lists ----

struct EscapeSet {
  // One bit per byte value: '#' is 0x23, so it sits in byte 4 (0x23 / 8), bit 3 (0x23 % 8).
  // i_PercentEncodeURL reads the table with the same arithmetic, so the two must change together.
  unsigned char bits[32] = {};
  constexpr void add(unsigned c) {
    bits[c / 8] = static_cast<unsigned char>(bits[c / 8] | (1u << (c % 8)));
  }
  constexpr void addRange(unsigned from, unsigned to) {
    for (unsigned c = from; c <= to; ++c)
      add(c);
  }
  constexpr void addAll(const char* chars) {
    // The cast keeps a character at or above 0x80 from becoming a negative index where char is
    // signed.
    for (; *chars; ++chars)
      add(static_cast<unsigned char>(*chars));
  }
};

// Every set holds the controls and space, 0x7F and all bytes from 0x80 up; marks adds only the
// printable characters in which the sets differ.
constexpr EscapeSet makeSet(const char* marks) {
  EscapeSet s;
  s.addRange(0x00, 0x20);
  s.addAll(marks);
  s.addRange(0x7F, 0xFF);
  return s;
}

// This set also escapes the delimiters $ & / : ; = ? @ and |, which the other two leave alone:
// "a/b?c" becomes "a%2Fb%3Fc" here and stays as it is under kNeeds.
constexpr EscapeSet kRFC1738 = makeSet("\"#$%&/:;<=>?@[\\]^`{|}~");
constexpr EscapeSet kNeeds = makeSet("\"#%<>[\\]^`{}~");
// Equal to kNeeds except that '#' is absent, so a fragment mark passes through unescaped.
constexpr EscapeSet kUCSNeeds = makeSet("\"%<>[\\]^`{}~");

// ---- bytes ----

bool isHex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
unsigned hexValue(unsigned char c) {
  // Expects a byte that isHex accepted; any other byte gives a meaningless number.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
const char kHexDigits[] = "0123456789ABCDEF";

// Output of a converter: writes what fits, counts everything.
template <class T> struct Sink {
  T* dst;
  int64_t capacity;
  // Wider than the size arguments, because escaping can triple the input: a source near INT32_MAX
  // bytes would overflow a 32-bit count before finish could refuse it.
  int64_t count = 0;
  // Reads the capacity from *size, so a Sink must be built after badCall has passed and before
  // anything stores a result in *size. A negative size counts as 0.
  Sink(T* d, const int32_t* size) : dst(d), capacity(d && *size > 0 ? *size : 0) {}
  void put(T v) {
    // A short destination receives the leading part of the result, which may end in the middle of
    // an escape or a multi-byte sequence.
    if (count < capacity) dst[count] = v;
    ++count;
  }
  // The size protocol's answer, once the whole result is counted.
  ConvertURLErrorCode finish(int32_t* size) const {
    if (count > INT32_MAX) return kConvertURLNoMemory; // a result no size can describe
    *size = static_cast<int32_t>(count);
    return count > capacity ? kConvertURLTooSmall : kConvertURLOK;
  }
  // Reports how much output came before the malformed spot; the destination may already hold that
  // part.
  ConvertURLErrorCode fail(int32_t* size) const {
    *size = static_cast<int32_t>(count > INT32_MAX ? INT32_MAX : count);
    return kConvertURLMalformed;
  }
};

bool badCall(const void* src, int32_t len, const int32_t* size) {
  // A null source is accepted with length 0, so an empty input needs no buffer; a null size is
  // refused because the answer could not be returned.
  return !size || len < 0 || (!src && len > 0);
}

// ---- UTF-8 ----

// The length of the UTF-8 sequence at s[i] (i < n) and its value, or 0 when it is malformed:
// a continuation byte or FE/FF as its lead, a missing or wrong continuation byte, an overlong
// form, an encoded surrogate, or (with unicodeOnly) a value beyond U+10FFFF.
std::size_t sequenceAt(const unsigned char* s, std::size_t n, std::size_t i, uint32_t* value,
                       bool unicodeOnly) {
  const unsigned char c = s[i];
  if (c < 0x80) {
    *value = c;
    return 1;
  }
  std::size_t more;
  uint32_t v;
  // Bytes 0x80 to 0xBF can only continue a sequence, never start one.
  if (c < 0xC0) return 0;
  // The lead byte's high bits tell how many continuation bytes follow, and the mask keeps its
  // value bits. The 5- and 6-byte forms are read too, so that unicodeOnly alone decides about
  // large values.
  if (c < 0xE0)
    more = 1, v = c & 0x1F;
  else if (c < 0xF0)
    more = 2, v = c & 0x0F;
  else if (c < 0xF8)
    more = 3, v = c & 0x07;
  else if (c < 0xFC)
    more = 4, v = c & 0x03;
  else if (c < 0xFE)
    more = 5, v = c & 0x01;
  else
    return 0;
  // Since i < n the subtraction cannot wrap; this check keeps the loop below from reading past the
  // end.
  if (n - i - 1 < more) return 0;
  for (std::size_t k = 1; k <= more; ++k) {
    const unsigned char b = s[i + k];
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
    // 0x20AC.
    v = (v << 6) | (b & 0x3F);
  }
  // Indexed by the number of continuation bytes, this is the least value that needs such a length.
  // C0 80 yields 0, below 0x80, and is refused as overlong.
  static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  if (v < kSmallest[more]) return 0;
  if (LSUnicodeIsSurrogate(v)) return 0;
  // F4 90 80 80 gives 0x110000 and is refused here; without unicodeOnly it counts as well formed.
  if (unicodeOnly && v > LSUnicodeLast) return 0;
  *value = v;
  return more + 1;
}

// Valid UTF-8 over n bytes (zeros included) with at least one multi-byte sequence; with
// unicodeOnly, of characters up to U+10FFFF only.
bool validUTF8(const unsigned char* s, std::size_t n, bool unicodeOnly) {
  bool multi = false;
  for (std::size_t i = 0; i < n;) {
    uint32_t v;
    const std::size_t k = sequenceAt(s, n, i, &v, unicodeOnly);
    if (!k) return false;
    // Plain ASCII ends with multi still false, so callers treat it like text that is not UTF-8 and
    // fall back to the undecoded bytes.
    if (k > 1) multi = true;
    i += k;
  }
  return multi;
}

// Handles values up to U+10FFFF, which is as far as 16-bit units and surrogate pairs reach. U+00E9
// takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void putUTF8(Sink<unsigned char>& out, uint32_t v) {
  if (v < 0x80) {
    out.put(static_cast<unsigned char>(v));
  } else if (v < 0x800) {
    out.put(static_cast<unsigned char>(0xC0 | (v >> 6)));
    out.put(static_cast<unsigned char>(0x80 | (v & 0x3F)));
  } else if (v < 0x10000) {
    out.put(static_cast<unsigned char>(0xE0 | (v >> 12)));
    out.put(static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F)));
    out.put(static_cast<unsigned char>(0x80 | (v & 0x3F)));
  } else {
    out.put(static_cast<unsigned char>(0xF0 | (v >> 18)));
    out.put(static_cast<unsigned char>(0x80 | ((v >> 12) & 0x3F)));
    out.put(static_cast<unsigned char>(0x80 | ((v >> 6) & 0x3F)));
    out.put(static_cast<unsigned char>(0x80 | (v & 0x3F)));
  }
}

// The host converts UTF-16BE; the units here are native.
void swapUnits(uint16_t* units, int32_t n) {
  // n counts units, not bytes. Swapping is its own inverse, so the same routine serves before a
  // call to the host and after one: 0x20AC becomes 0xAC20 and back.
  for (int32_t i = 0; i < n; ++i)
    units[i] = static_cast<uint16_t>((units[i] >> 8) | (units[i] << 8));
}

bool importCoreTool() {
  // The table is kept in a global after the first success; a failed lookup leaves it null, so the
  // next call tries again.
  if (!gCoreToolHFT) {
    gCoreToolHFT = Core_TableByAtom(Core_Atom("CoreTool"), 0x50010);
    if (gCoreToolHFT) gCoreToolVersion = 0x50010;
  }
  return gCoreToolHFT != nullptr;
}

// What a CoreTool conversion status means here: 0 done, 2 too small, 4 no memory, any other
// the host refused the text.
ConvertURLErrorCode fromStatus(int32_t status) {
  if (status == 0) return kConvertURLOK;
  if (status == 2) return kConvertURLTooSmall;
  if (status == 4) return kConvertURLNoMemory;
  return kConvertURLMalformed;
}

// The URL's bytes as they stand, for a URL that is not decodable text.
ConvertURLErrorCode copyAsIs(const char* src, int32_t len, char* dst, int32_t* size) {
  Sink<char> out(dst, size);
  for (int32_t i = 0; i < len; ++i)
    out.put(src[i]);
  return out.finish(size);
}

// encoding < 0 stands for the host's own encoding, asked inside the frame.
ConvertURLErrorCode urlToEncoding(const char* src, int32_t len, char* dst, int32_t* size,
                                  uint16_t highOnly, LSHostEncoding encoding, bool hostOwn) {
  // The hostOwn flag alone selects the host's own encoding; when it is set, the encoding argument
  // is not read.
  if (badCall(src, len, size)) return kConvertURLMalformed;
  if (len == 0) {
    *size = 0;
    return kConvertURLOK;
  }
  // Leaves room for the 4 spare units and keeps the byte count 2 * n within int32_t, as UTF-8
  // never yields more UTF-16 units than it has bytes.
  if (len > INT32_MAX / 2 - 4) return kConvertURLNoMemory;
  uint16_t* const units = static_cast<uint16_t*>(LScalloc(static_cast<uint32_t>(len) + 4, 2));
  if (!units) return kConvertURLNoMemory;
  // Malformed is also the answer that stands when the CoreTool table cannot be obtained, since no
  // branch below then assigns another.
  volatile ConvertURLErrorCode result = kConvertURLMalformed;
  MI_DURING
  const LSHostEncoding enc = hostOwn ? PDModel_HostEncoding() : encoding;
  int32_t n = len + 4;
  const ConvertURLErrorCode r = TryConvertURLToUCS2(src, len, units, &n, highOnly);
  if (r == kConvertURLMalformed) {
    // Taken for pure ASCII as well as for bad escapes or bad UTF-8: "a%20b" decodes to no
    // multi-byte sequence, so its five bytes are copied with the escape intact.
    result = copyAsIs(src, len, dst, size);
  } else if (r != kConvertURLOK) {
    result = r;
  } else if (importCoreTool()) {
    swapUnits(units, n);
    const char* bytes = reinterpret_cast<const char*>(units);
    // Taken before *size is overwritten with the result's length, because the comparison below
    // still needs the capacity.
    const int32_t capacity = dst && *size > 0 ? *size : 0;
    int32_t status = 0;
    int32_t written = CoreTool_UnicodeToBytes(enc, bytes, 2 * n, dst, capacity, &status);
    ConvertURLErrorCode answer = fromStatus(status);
    if (answer == kConvertURLTooSmall) {
      // A short destination gets what fits; the size needed takes a measuring call.
      status = 0;
      written = CoreTool_UnicodeToBytes(enc, bytes, 2 * n, nullptr, 0, &status);
      if (status == 4) answer = kConvertURLNoMemory;
    } else if (answer == kConvertURLOK && written > capacity) {
      answer = kConvertURLTooSmall; // a measuring call
    }
    *size = written < 0 ? 0 : written;
    result = answer;
  }
  MI_HANDLER
  result = kConvertURLMalformed;
  MI_END_HANDLER
  LSIfNotNullFree(units);
  return result;
}

ConvertURLErrorCode encodingToUrl(const char* src, int32_t len, LSHostEncoding encoding, char* dst,
                                  int32_t* size, bool hostOwn) {
  if (badCall(src, len, size)) return kConvertURLMalformed;
  if (len == 0) {
    *size = 0;
    return kConvertURLOK;
  }
  // Assigned inside the frame and freed after it, so it must be volatile to keep its value if the
  // host raises and control jumps to the handler.
  uint16_t* volatile units = nullptr;
  volatile ConvertURLErrorCode result = kConvertURLMalformed;
  MI_DURING
  const LSHostEncoding enc = hostOwn ? PDModel_HostEncoding() : encoding;
  int32_t status = 0;
  // The first call has no destination and only measures; need is in bytes, two per UTF-16 unit.
  // Without the CoreTool table it becomes -1 and ends as malformed.
  const int32_t need =
      importCoreTool() ? CoreTool_BytesToUnicode(enc, src, len, nullptr, 0, &status) : -1;
  if (need < 0) {
    result = kConvertURLMalformed;
  } else if (status == 4) {
    // Status 2, too small, is an acceptable answer to a measuring call, so only the other non-zero
    // values count as failures here.
    result = kConvertURLNoMemory;
  } else if (status != 0 && status != 2) {
    result = kConvertURLMalformed;
  } else if (need > INT32_MAX - 4) {
    result = kConvertURLNoMemory;
  } else if (!(units = static_cast<uint16_t*>(LScalloc(static_cast<uint32_t>(need) + 4, 1)))) {
    result = kConvertURLNoMemory;
  } else {
    // The measuring call may have left 2 in status, which would now be mistaken for a failure of
    // the filling call.
    status = 0;
    const int32_t got =
        CoreTool_BytesToUnicode(enc, src, len, reinterpret_cast<char*>(units), need, &status);
    if (status == 4) {
      result = kConvertURLNoMemory;
    } else if (status != 0 || got < 0 || got > need) {
      result = kConvertURLMalformed;
    } else {
      // The host delivers big-endian bytes, while ConvertUCS2ToURL looks for surrogates in native
      // units, so the swap has to come first. got is in bytes, hence the halving.
      swapUnits(units, got / 2);
      result = ConvertUCS2ToURL(units, got / 2, dst, size);
    }
  }
  MI_HANDLER
  result = kConvertURLMalformed;
  MI_END_HANDLER
  LSIfNotNullFree(units);
  return result;
}

// Null options read as 0 for every index; otherwise the array must hold at least i + 1 entries.
uint16_t option(const uint16_t* options, int i) {
  return options ? options[i] : 0;
}

} // namespace

// The public names are references bound to the constant tables above, so no bytes are copied and
// no start-up code has to run before they can be used.
const unsigned char (&s_RFC1738_Encoding)[32] = kRFC1738.bits;
const unsigned char (&s_NeedsPercentEncoding)[32] = kNeeds.bits;
const unsigned char (&s_UCSURLNeedsPercentEncoding)[32] = kUCSNeeds.bits;

// ---------------------------------------------------------------- tests

bool StringIsValidUTF8(const unsigned char* s) {
  // Reads up to the first zero byte. Values beyond U+10FFFF pass, because unicodeOnly is false
  // here, unlike in the converters.
  if (!s || !*s) return false;
  return validUTF8(s, std::strlen(reinterpret_cast<const char*>(s)), false);
}

bool StringIsExtendedUTF8(const unsigned char* s) {
  if (!s) return false;
  // Leads up to C3 encode at most U+00FF, so they and the byte after them are skipped: "é" (C3 A9)
  // answers false, while the euro sign (E2 82 AC) answers true at its first byte. The skipped byte
  // is not checked, so this is no validity test.
  for (std::size_t i = 0; s[i];) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
    } else if (c >= 0xC0 && c <= 0xC3) {
      if (!s[i + 1]) break; // the byte skipped is never the terminator
      i += 2;
    } else {
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- percent-encoding

ConvertURLErrorCode i_PercentEncodeURL(const char* src, int32_t len, char* dst, int32_t* size,
                                       uint16_t minimal, const unsigned char* table) {
  // A table is required only when it will be consulted; with minimal set it may be null.
  if (badCall(src, len, size) || (!minimal && !table)) return kConvertURLMalformed;
  Sink<char> out(dst, size);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
  for (int32_t i = 0; i < len; ++i) {
    const unsigned char c = s[i];
    // Minimal mode escapes just space, '#' and '%'; controls and bytes from 0x80 up then pass
    // through unchanged.
    bool escape = minimal ? (c == ' ' || c == '#' || c == '%') : (table[c / 8] >> (c % 8)) & 1;
    // len - i > 2 guarantees that both digits lie inside the source. "%20" stays as it is while
    // "50%" becomes "50%25", so encoding a result a second time does not change it.
    if (escape && c == '%' && len - i > 2 && isHex(s[i + 1]) && isHex(s[i + 2]))
      escape = false; // already an escape
    if (escape) {
      out.put('%');
      out.put(kHexDigits[c >> 4]);
      out.put(kHexDigits[c & 0xF]);
    } else {
      out.put(static_cast<char>(c));
    }
  }
  return out.finish(size);
}

// Escapes '/', ':' and '?' too, so it suits a single component; a whole URL would lose its
// structure.
ConvertURLErrorCode PercentEncodeRFC1738(const char* src, int32_t len, char* dst, int32_t* size) {
  return i_PercentEncodeURL(src, len, dst, size, 0, s_RFC1738_Encoding);
}

ConvertURLErrorCode PercentEncodeURL(const char* src, int32_t len, char* dst, int32_t* size,
                                     uint16_t minimal) {
  return i_PercentEncodeURL(src, len, dst, size, minimal, s_NeedsPercentEncoding);
}

// Meant for UTF-8 input: each byte of a multi-byte character gets its own escape, and "é#x"
// becomes "%C3%A9#x".
ConvertURLErrorCode PercentEncodeUCSURL(const char* src, int32_t len, char* dst, int32_t* size,
                                        uint16_t minimal) {
  return i_PercentEncodeURL(src, len, dst, size, minimal, s_UCSURLNeedsPercentEncoding);
}

// The result is never longer than the source, so a destination of len bytes always suffices;
// callers here size their buffers by that.
ConvertURLErrorCode PercentDecodeURL(const char* src, int32_t len, char* dst, int32_t* size,
                                     uint16_t highOnly, uint16_t strict) {
  if (badCall(src, len, size)) return kConvertURLMalformed;
  Sink<char> out(dst, size);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
  for (int32_t i = 0; i < len;) {
    if (s[i] == '%') {
      if (len - i > 2 && isHex(s[i + 1]) && isHex(s[i + 2])) {
        const unsigned high = hexValue(s[i + 1]);
        // A first digit below 8 means the byte would be under 0x80. With highOnly such an escape
        // is copied as written, so "%2F" does not turn into a separator while "%C3" still becomes
        // C3.
        if (highOnly && high < 8) {
          out.put('%');
          out.put(static_cast<char>(s[i + 1]));
          out.put(static_cast<char>(s[i + 2]));
        } else {
          out.put(static_cast<char>((high << 4) | hexValue(s[i + 2])));
        }
        i += 3;
        continue;
      }
      // Strict decoding stops at the first '%' without two hex digits; otherwise the '%' is copied
      // as an ordinary character and decoding goes on.
      if (strict) return out.fail(size);
    }
    out.put(static_cast<char>(s[i++]));
  }
  return out.finish(size);
}

// ---------------------------------------------------------------- transcoders

template <class T>
ConvertURLErrorCode ConvertUTF8ToUCS(const unsigned char* src, int32_t len, T* dst,
                                     int32_t* count) {
  if (badCall(src, len, count)) return kConvertURLMalformed;
  Sink<T> out(dst, count);
  const std::size_t n = static_cast<std::size_t>(len);
  for (std::size_t i = 0; i < n;) {
    uint32_t v = 0;
    const std::size_t k = sequenceAt(src, n, i, &v, true);
    if (!k) return out.fail(count);
    i += k;
    // A value from U+10000 up needs two units: U+1F600 goes out as D83D DE00, and the count grows
    // by 2.
    if (sizeof(T) == 2 && v >= LSUnicodeFirstSupplementary) {
      out.put(static_cast<T>(LSUnicodeHighSurrogate(v)));
      out.put(static_cast<T>(LSUnicodeLowSurrogate(v)));
    } else {
      out.put(static_cast<T>(v)); // a byte keeps the low 8 bits: Latin-1 up to U+00FF
    }
  }
  return out.finish(count);
}

// One 16-bit unit gives at most 3 bytes and one Latin-1 byte at most 2; ConvertUCS2ToURL and
// LSTextSetSizedURL allocate by these limits. A surrogate pair takes 4 bytes for its 2 units,
// which stays below them.
template <class T>
ConvertURLErrorCode ConvertUCSToUTF8(const T* src, int32_t count, unsigned char* dst,
                                     int32_t* size) {
  if (badCall(src, count, size)) return kConvertURLMalformed;
  Sink<unsigned char> out(dst, size);
  for (int32_t i = 0; i < count; ++i) {
    uint32_t v = src[i];
    if (sizeof(T) == 2 && LSUnicodeIsSurrogate(v)) {
      // The bound is tested before src[i + 1] is read, so a high surrogate at the very end is
      // refused without reading past the source.
      if (!LSUnicodeIsHighSurrogate(v) || i + 1 >= count || !LSUnicodeIsLowSurrogate(src[i + 1]))
        return out.fail(size); // a lone surrogate stands for no character
      v = LSUnicodeFromSurrogates(v, src[i + 1]);
      ++i;
    }
    putUTF8(out, v);
  }
  return out.finish(size);
}

// The template bodies live in this source file only, so a caller can link just the types
// instantiated here; the header declares the same four as extern.
template ConvertURLErrorCode ConvertUTF8ToUCS<unsigned short>(const unsigned char*, int32_t,
                                                              unsigned short*, int32_t*);
template ConvertURLErrorCode ConvertUTF8ToUCS<unsigned char>(const unsigned char*, int32_t,
                                                             unsigned char*, int32_t*);
template ConvertURLErrorCode ConvertUCSToUTF8<unsigned short>(const unsigned short*, int32_t,
                                                              unsigned char*, int32_t*);
template ConvertURLErrorCode ConvertUCSToUTF8<unsigned char>(const unsigned char*, int32_t,
                                                             unsigned char*, int32_t*);

// ---------------------------------------------------------------- URLs and UTF-16

ConvertURLErrorCode TryConvertURLToUCS2(const char* src, int32_t len, uint16_t* dst, int32_t* count,
                                        uint16_t highOnly) {
  if (badCall(src, len, count)) return kConvertURLMalformed;
  if (len == 0) {
    *count = 0;
    return kConvertURLOK;
  }
  if (len > INT32_MAX - 2) return kConvertURLNoMemory;
  char* bytes = static_cast<char*>(LScalloc(static_cast<uint32_t>(len) + 2, 1));
  if (!bytes) return kConvertURLNoMemory;
  // Decoding cannot outgrow len, so the temporary buffer is never too small and the only decoding
  // failure left is a malformed escape.
  int32_t n = len + 2;
  ConvertURLErrorCode r = PercentDecodeURL(src, len, bytes, &n, highOnly, 1);
  // Every decoded byte is checked, an escaped zero included.
  if (r == kConvertURLOK &&
      !validUTF8(reinterpret_cast<unsigned char*>(bytes), static_cast<std::size_t>(n), true))
    r = kConvertURLMalformed;
  // Reached only with checked bytes, so this step can end in success, too small or a count that is
  // too large. "caf%C3%A9" gives 4 units.
  if (r == kConvertURLOK)
    r = ConvertUTF8ToUCS<unsigned short>(reinterpret_cast<unsigned char*>(bytes), n, dst, count);
  LSIfNotNullFree(bytes);
  return r;
}

ConvertURLErrorCode ConvertURLToUCS2(const char* src, int32_t len, uint16_t* dst, int32_t* count,
                                     uint16_t highOnly) {
  const ConvertURLErrorCode r = TryConvertURLToUCS2(src, len, dst, count, highOnly);
  // Malformed also stands for a bad call, so the arguments are tested again: only malformed text
  // may go on to the fallback, which reads src and count.
  if (r != kConvertURLMalformed || badCall(src, len, count)) return r;
  // *count still holds the caller's capacity here, because TryConvertURLToUCS2 checks the bytes
  // before the step that writes it. Changing that order would give this Sink a wrong capacity.
  Sink<uint16_t> out(dst, count);
  for (int32_t i = 0; i < len; ++i)
    out.put(static_cast<unsigned char>(src[i]));
  return out.finish(count);
}

ConvertURLErrorCode ConvertUCS2ToURL(const uint16_t* src, int32_t count, char* dst, int32_t* size) {
  if (badCall(src, count, size)) return kConvertURLMalformed;
  if (count == 0) {
    *size = 0;
    return kConvertURLOK;
  }
  // Keeps count * 3 + 6 within int32_t. Ten units get 36 bytes, more than the 30 that UTF-8 can
  // need at worst.
  if (count > (INT32_MAX - 6) / 3) return kConvertURLNoMemory;
  const int32_t capacity = count * 3 + 6;
  unsigned char* bytes = static_cast<unsigned char*>(LScalloc(static_cast<uint32_t>(capacity), 1));
  if (!bytes) return kConvertURLNoMemory;
  int32_t n = capacity;
  // A lone surrogate ends the conversion here as malformed, before anything is written to dst or
  // *size.
  ConvertURLErrorCode r = ConvertUCSToUTF8<unsigned short>(src, count, bytes, &n);
  if (r == kConvertURLOK)
    r = PercentEncodeUCSURL(reinterpret_cast<const char*>(bytes), n, dst, size, 0);
  LSIfNotNullFree(bytes);
  return r;
}

ConvertURLErrorCode ConvertURLToSpecifiedLSEncoding(const char* src, int32_t len, char* dst,
                                                    int32_t* size, uint16_t highOnly,
                                                    LSHostEncoding encoding) {
  return urlToEncoding(src, len, dst, size, highOnly, encoding, false);
}

ConvertURLErrorCode ConvertURLToOSHost(const char* src, int32_t len, char* dst, int32_t* size,
                                       uint16_t highOnly) {
  // The 0 is a placeholder that is not used, since the last argument asks for the host's own
  // encoding.
  return urlToEncoding(src, len, dst, size, highOnly, 0, true);
}

ConvertURLErrorCode ConvertSpecifiedEncodingToURL(const char* src, int32_t len,
                                                  LSHostEncoding encoding, char* dst,
                                                  int32_t* size) {
  return encodingToUrl(src, len, encoding, dst, size, false);
}

ConvertURLErrorCode ConvertOSHostToURL(const char* src, int32_t len, char* dst, int32_t* size) {
  return encodingToUrl(src, len, 0, dst, size, true);
}

// ---------------------------------------------------------------- adapters and copies

ConvertURLErrorCode PercentEncodeURLConverter(const char* src, int32_t len, char* dst,
                                              int32_t* size, const uint16_t* options) {
  return PercentEncodeURL(src, len, dst, size, option(options, 0));
}

ConvertURLErrorCode PercentDecodeURLConverter(const char* src, int32_t len, char* dst,
                                              int32_t* size, const uint16_t* options) {
  // Option 0 is highOnly and option 1 is strict; the arrays in the PercentDecodeURL copy functions
  // must keep this order.
  return PercentDecodeURL(src, len, dst, size, option(options, 0), option(options, 1));
}

ConvertURLErrorCode ConvertURLToOSHostConverter(const char* src, int32_t len, char* dst,
                                                int32_t* size, const uint16_t* options) {
  return ConvertURLToOSHost(src, len, dst, size, option(options, 0));
}

ConvertURLErrorCode ConvertOSHostToURLConverter(const char* src, int32_t len, char* dst,
                                                int32_t* size, const uint16_t*) {
  return ConvertOSHostToURL(src, len, dst, size);
}

void* LSmallocAllocator(uint32_t size) {
  return LudoSupport_Malloc(size);
}
void LSmallocDeallocator(void* block) {
  LSIfNotNullFree(block);
}
void* NewAllocator(uint32_t size) {
  // The nothrow form returns null when memory runs out, which is what ConvertCopy tests for; an
  // exception would pass it by.
  return new (std::nothrow) char[size];
}
void NewDeallocator(void* block) {
  // The block came from new char[], so it has to go back through delete[] on the same type; null
  // is allowed.
  delete[] static_cast<char*>(block);
}

char* ConvertCopy(const char* src, int32_t len, int32_t* outLen, URLConverterProc converter,
                  const uint16_t* options, URLAllocatorProc allocate,
                  URLDeallocatorProc deallocate) {
  int32_t local = 0;
  if (!outLen) outLen = &local;
  *outLen = 0;
  if (!converter || !allocate || !deallocate) return nullptr;
  int32_t need = 0;
  ConvertURLErrorCode r = converter(src, len, nullptr, &need, options);
  // With a null destination any non-empty result answers too small, so that is the normal outcome
  // of measuring; OK is the answer for an empty one.
  if ((r != kConvertURLOK && r != kConvertURLTooSmall) || need < 0) return nullptr;
  // The spare bytes hold the terminating zero. Encoding "a b" measures 5, allocates 9, writes
  // "a%20b" and puts the zero at index 5.
  char* out = static_cast<char*>(allocate(static_cast<uint32_t>(need) + 4));
  if (!out) return nullptr;
  int32_t n = need;
  r = converter(src, len, out, &n, options);
  // The second pass must fit the measured size. If the converter answers differently this time,
  // the block is released and *outLen stays 0.
  if (r != kConvertURLOK || n < 0 || n > need) {
    deallocate(out);
    return nullptr;
  }
  out[n] = 0;
  *outLen = n;
  return out;
}

char* PercentEncodeURLCopy(const char* src, int32_t len, int32_t* outLen, uint16_t minimal) {
  // The array lives on the stack, which is enough because the converter reads it only while
  // ConvertCopy runs.
  const uint16_t options[] = {minimal};
  return ConvertCopy(src, len, outLen, PercentEncodeURLConverter, options, LSmallocAllocator,
                     LSmallocDeallocator);
}
char* PercentDecodeURLCopy(const char* src, int32_t len, int32_t* outLen, uint16_t highOnly,
                           uint16_t strict) {
  const uint16_t options[] = {highOnly, strict};
  return ConvertCopy(src, len, outLen, PercentDecodeURLConverter, options, LSmallocAllocator,
                     LSmallocDeallocator);
}
char* ConvertURLToOSHostCopy(const char* src, int32_t len, int32_t* outLen, uint16_t highOnly) {
  const uint16_t options[] = {highOnly};
  return ConvertCopy(src, len, outLen, ConvertURLToOSHostConverter, options, LSmallocAllocator,
                     LSmallocDeallocator);
}
char* ConvertOSHostToURLCopy(const char* src, int32_t len, int32_t* outLen) {
  return ConvertCopy(src, len, outLen, ConvertOSHostToURLConverter, nullptr, LSmallocAllocator,
                     LSmallocDeallocator);
}
char* PercentEncodeURLNewCopy(const char* src, int32_t len, int32_t* outLen, uint16_t minimal) {
  const uint16_t options[] = {minimal};
  return ConvertCopy(src, len, outLen, PercentEncodeURLConverter, options, NewAllocator,
                     NewDeallocator);
}
char* PercentDecodeURLNewCopy(const char* src, int32_t len, int32_t* outLen, uint16_t highOnly,
                              uint16_t strict) {
  const uint16_t options[] = {highOnly, strict};
  return ConvertCopy(src, len, outLen, PercentDecodeURLConverter, options, NewAllocator,
                     NewDeallocator);
}
char* ConvertURLToOSHostNewCopy(const char* src, int32_t len, int32_t* outLen, uint16_t highOnly) {
  const uint16_t options[] = {highOnly};
  return ConvertCopy(src, len, outLen, ConvertURLToOSHostConverter, options, NewAllocator,
                     NewDeallocator);
}
char* ConvertOSHostToURLNewCopy(const char* src, int32_t len, int32_t* outLen) {
  return ConvertCopy(src, len, outLen, ConvertOSHostToURLConverter, nullptr, NewAllocator,
                     NewDeallocator);
}

// ---------------------------------------------------------------- host texts

void LSTextSetSizedURL(LSText text, const char* url, int32_t len, uint16_t highOnly) {
  if (len < 0 || (!url && len > 0)) Core_Raise(LSErrBadParameter);
  // Rejects lengths for which len * 2 + 1 would overflow.
  if (len > (INT32_MAX - 1) / 2) Core_Raise(LSErrNoMemory);
  // Sized for the Latin-1 fallback, where each byte from 0x80 up becomes two; the extra byte keeps
  // the request above zero for an empty URL.
  const int32_t capacity = len * 2 + 1;
  char* const bytes = static_cast<char*>(LudoSupport_Malloc(static_cast<uint32_t>(capacity)));
  if (!bytes) Core_Raise(LSErrNoMemory);
  MI_DURING
  int32_t n = capacity;
  const bool decoded =
      PercentDecodeURL(url, len, bytes, &n, highOnly, 1) == kConvertURLOK &&
      validUTF8(reinterpret_cast<unsigned char*>(bytes), static_cast<std::size_t>(n), true);
  if (!decoded) {
    // Not UTF-8 once decoded: the URL's own bytes, read as Latin-1.
    n = capacity;
    // Reads the original URL again, not the decoded bytes, which this call overwrites. Pure ASCII
    // comes this way too, so "a%20b" enters the text with its escape.
    if (ConvertUCSToUTF8<unsigned char>(reinterpret_cast<const unsigned char*>(url), len,
                                        reinterpret_cast<unsigned char*>(bytes),
                                        &n) != kConvertURLOK)
      n = 0;
  }
  // The length is passed explicitly because a decoded "%00" may leave a zero inside the bytes.
  LSExtra_TextSetUnicodeLen(text, bytes, LSUnicodeUTF8, n);
  MI_HANDLER
  const LSErrorCode code = MI_ERRORCODE;
  // The error code is saved first, then the buffer is freed and the same error raised again, so
  // the caller sees the original cause and nothing leaks.
  LudoSupport_Free(bytes);
  Core_Raise(code);
  MI_END_HANDLER
  LudoSupport_Free(bytes);
}

void LSTextSetURL(LSText text, const char* url, uint16_t highOnly) {
  const std::size_t n = url ? std::strlen(url) : 0;
  // Tested before the cast to int32_t, which could otherwise turn a huge length negative. A null
  // url counts as empty.
  if (n > INT32_MAX) Core_Raise(LSErrNoMemory);
  LSTextSetSizedURL(text, url, static_cast<int32_t>(n), highOnly);
}

LSText LSTextFromSizedURL(const char* url, int32_t len, uint16_t highOnly) {
  const LSText text = LSExtra_TextNew();
  MI_DURING
  LSTextSetSizedURL(text, url, len, highOnly);
  MI_HANDLER
  const LSErrorCode code = MI_ERRORCODE;
  // The caller has not received the text yet when filling it raises, so it has to be destroyed
  // here; on success the caller owns it.
  LSExtra_TextDestroy(text);
  Core_Raise(code);
  MI_END_HANDLER
  return text;
}

LSText LSTextFromURL(const char* url, uint16_t highOnly) {
  const std::size_t n = url ? std::strlen(url) : 0;
  if (n > INT32_MAX) Core_Raise(LSErrNoMemory);
  return LSTextFromSizedURL(url, static_cast<int32_t>(n), highOnly);
}

char* LSTextGetURLCopy(LSText text) {
  char* const utf8 = static_cast<char*>(LSExtra_TextUnicodeCopy(text, LSUnicodeUTF8));
  if (!utf8) Core_Raise(LSErrNoMemory);
  char* volatile result = nullptr;
  MI_DURING
  const std::size_t length = std::strlen(utf8);
  if (length > INT32_MAX) Core_Raise(LSErrNoMemory);
  const int32_t n = static_cast<int32_t>(length);
  const unsigned char* u = reinterpret_cast<const unsigned char*>(utf8);
  // Within U+00FF the text goes out as Latin-1 bytes, unescaped; beyond it, as escaped UTF-8.
  bool escaped = StringIsExtendedUTF8(u);
  int32_t need = 0;
  // Measures the Latin-1 form into need and also catches bytes that are not valid UTF-8, which
  // then go out escaped instead.
  if (!escaped && ConvertUTF8ToUCS<unsigned char>(u, n, nullptr, &need) == kConvertURLMalformed)
    escaped = true;
  // The null destination makes the capacity 0 whatever need held before, so a value left by the
  // Latin-1 attempt does no harm.
  if (escaped && PercentEncodeUCSURL(utf8, n, nullptr, &need, 0) == kConvertURLNoMemory)
    Core_Raise(LSErrNoMemory);
  char* out = static_cast<char*>(LudoSupport_Malloc(static_cast<uint32_t>(need) + 1));
  if (!out) Core_Raise(LSErrNoMemory);
  // The capacity equals the size just measured for the same form, so the whole result fits and
  // written ends as its length, with one byte left for the zero.
  int32_t written = need;
  if (escaped)
    PercentEncodeUCSURL(utf8, n, out, &written, 0);
  else
    ConvertUTF8ToUCS<unsigned char>(u, n, reinterpret_cast<unsigned char*>(out), &written);
  out[written] = 0;
  result = out;
  MI_HANDLER
  const LSErrorCode code = MI_ERRORCODE;
  LudoSupport_Free(utf8);
  Core_Raise(code);
  MI_END_HANDLER
  LudoSupport_Free(utf8);
  return result;
}
