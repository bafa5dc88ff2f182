/*
 * Turns bytes in PDFDocEncoding, UTF-8, Latin-1 or Shift-JIS into UTF-16 units and back. The two
 * main entry points, decodeBytes and encodeUnits, choose a path by encoding: the tables below for
 * PDFDocEncoding, the converters of text.h for UTF-8, iconv for Shift-JIS. Both write a full
 * result with substitutes for what cannot be converted and answer whether it is lossless, so a
 * caller may use the text even after false. The PDF text string functions build on this answer to
 * choose between one-byte text and marked UTF-16BE. Nothing is kept between calls; an iconv
 * descriptor lives for one conversion.
 */
#include "encoding.h"

#include "host/core/error.h"
#include "text.h"
#include "hostapi/utf16.h"

#include <cerrno>
#include <iconv.h>
#include <memory>

namespace host {
namespace text {
namespace {

// PDFDocEncoding bytes 0x18-0x1F and 0x80-0xA0; the rest of the range is Latin-1, except the
// bytes 0x7F and 0x9F, which stand for no character.
const char16_t kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed by byte minus 0x80, so the 33 entries end at 0xA0. Slot 31 belongs to byte 0x9F and
// holds U+FFFD only to keep U+20AC in slot 32.
const char16_t kHigh[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
                            0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A,
                            0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131,
                            0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};

// The reverse of pdfDocToUnicode, or -1 when no byte stands for u. Units equal to their byte are
// answered first; U+0018 to U+001F and U+007F to U+00A0 are left out there because those bytes
// mean other characters. U+20AC, for example, is found at index 32 and gives 0xA0.
int pdfDocByteOf(char16_t u) {
  if (u < 0x18 || (u >= 0x20 && u < 0x7F) || (u >= 0xA1 && u <= 0xFF)) return u;
  for (int i = 0; i < 8; ++i)
    if (kLow[i] == u) return 0x18 + i;
  // U+FFFD is skipped, or the filler in the table would make it look representable as byte 0x9F.
  for (int i = 0; i < 33; ++i)
    if (kHigh[i] == u && u != 0xFFFD) return 0x80 + i;
  return -1;
}

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle openIconv(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  // iconv_open reports failure as -1, not null, so this is tested before the handle takes the
  // descriptor; otherwise the closer would run on -1.
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw HostError(LSErrGeneral, std::string("the host cannot convert text to ") + to);
  return IconvHandle(cd);
}

// Null means that iconv is not used for the encoding; decodeBytes and encodeUnits then throw.
const char* iconvName(LSHostEncoding encoding) {
  return encoding == LSEncodingShiftJIS ? "SHIFT_JIS" : nullptr;
}

// Little-endian UTF-16 bytes of units, as iconv reads them.
std::string toLittleEndian(const std::u16string& units) {
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

bool iconvDecode(const std::string& bytes, const char* name, std::u16string* out) {
  IconvHandle cd = openIconv("UTF-16LE", name);
  out->clear();
  bool all = true;
  std::size_t pos = 0;
  char buf[1024];
  // Each round converts at most 1024 bytes of output, which is 512 units, and continues from where
  // iconv stopped reading.
  while (pos < bytes.size()) {
    char* in = const_cast<char*>(bytes.data()) + pos;
    std::size_t inLeft = bytes.size() - pos;
    char* o = buf;
    std::size_t oLeft = sizeof buf;
    std::size_t r = iconv(static_cast<iconv_t>(cd.get()), &in, &inLeft, &o, &oLeft);
    // The output is taken before the error is looked at, because iconv may have converted good
    // characters ahead of a bad one.
    for (char* p = buf; p + 1 < o; p += 2)
      out->push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                           (static_cast<unsigned char>(p[1]) << 8)));
    pos = bytes.size() - inLeft;
    // E2BIG only says that buf is full, so the next round goes on without a substitute.
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // A byte that starts no character, or a character cut off at the end.
      out->push_back(0xFFFD);
      all = false;
      ++pos;
      // Puts the descriptor back in its initial state before it reads on past the skipped byte.
      iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, nullptr, nullptr);
    }
  }
  return all;
}

bool iconvEncode(const std::u16string& units, const char* name, std::string* out) {
  IconvHandle cd = openIconv(name, "UTF-16LE");
  out->clear();
  bool all = true;
  std::size_t i = 0;
  char buf[1024];
  while (i < units.size()) {
    // One character at a time past a failure, so that only the failing one is replaced.
    std::size_t n = units.size() - i;
    std::string le = toLittleEndian(units.substr(i, n));
    char* in = le.data();
    std::size_t inLeft = le.size();
    // Empties the input through buf; a full buffer leads to another turn, a real failure leaves
    // with inLeft above zero.
    while (inLeft > 0) {
      char* o = buf;
      std::size_t oLeft = sizeof buf;
      std::size_t r = iconv(static_cast<iconv_t>(cd.get()), &in, &inLeft, &o, &oLeft);
      out->append(buf, static_cast<std::size_t>(o - buf));
      if (r == static_cast<std::size_t>(-1) && errno != E2BIG) break;
    }
    // iconv stops in front of the character it refuses, so the bytes it consumed, halved, are the
    // units done. If it refuses the pair in "A", a surrogate pair, "B", done is 1, one '?' is
    // written, i moves by 2 and the outer loop resumes at "B".
    std::size_t done = (le.size() - inLeft) / 2;
    i += done;
    if (i < units.size()) {
      all = false;
      out->push_back('?');
      i += (LSUnicodeIsHighSurrogate(units[i]) && i + 1 < units.size() &&
            LSUnicodeIsLowSurrogate(units[i + 1]))
               ? 2
               : 1;
      iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, nullptr, nullptr);
    }
  }
  return all;
}

} // namespace

// True for the encodings that decodeBytes and encodeUnits accept without a bad-parameter error. An
// encoding added there belongs here too, since txBestEncoding asks this before it tries one.
bool knownEncoding(LSHostEncoding encoding) {
  return encoding == LSEncodingPDFDoc || encoding == LSEncodingUTF8 ||
         encoding == LSEncodingShiftJIS || encoding == LSEncodingLatin1;
}

char16_t pdfDocToUnicode(unsigned char c) {
  if (c >= 0x18 && c < 0x20) return kLow[c - 0x18];
  if (c >= 0x80 && c <= 0xA0) return kHigh[c - 0x80];
  if (c == 0x7F) return 0xFFFD;
  return c;
}

bool decodeBytes(const std::string& bytes, LSHostEncoding encoding, std::u16string* out) {
  out->clear();
  switch (encoding) {
  case LSEncodingUTF8: {
    *out = utf8ToUtf16(bytes);
    // utf16ToUtf8 writes only well-formed UTF-8, so the bytes come back equal exactly when the
    // input was well formed. A genuine U+FFFD in the input still counts as converted.
    return utf16ToUtf8(*out) == bytes;
  }
  case LSEncodingLatin1:
    for (unsigned char c : bytes)
      out->push_back(c);
    return true;
  case LSEncodingPDFDoc: {
    bool all = true;
    for (unsigned char c : bytes) {
      char16_t u = pdfDocToUnicode(c);
      if (u == 0xFFFD) all = false;
      out->push_back(u);
    }
    return all;
  }
  default:
    if (const char* name = iconvName(encoding)) return iconvDecode(bytes, name, out);
    throw HostError(LSErrBadParameter,
                    "a text encoding the host does not know: " + std::to_string(encoding));
  }
}

bool encodeUnits(const std::u16string& units, LSHostEncoding encoding, std::string* out) {
  out->clear();
  if (encoding == LSEncodingUTF8) {
    *out = utf16ToUtf8(units);
    // The bytes alone do not show a loss, since a lone surrogate has become the form of U+FFFD;
    // the units are scanned for one. *out stays filled when the answer is false.
    for (std::size_t i = 0; i < units.size(); ++i) {
      if (LSUnicodeIsHighSurrogate(units[i]) && i + 1 < units.size() &&
          LSUnicodeIsLowSurrogate(units[i + 1]))
        ++i;
      else if (LSUnicodeIsSurrogate(units[i]))
        return false; // a lone surrogate stands for no character
    }
    return true;
  }
  if (encoding == LSEncodingPDFDoc || encoding == LSEncodingLatin1) {
    bool all = true;
    for (std::size_t i = 0; i < units.size(); ++i) {
      char16_t u = units[i];
      int b = encoding == LSEncodingPDFDoc ? pdfDocByteOf(u) : (u <= 0xFF ? int(u) : -1);
      if (b < 0) {
        all = false;
        out->push_back('?');
        // Steps over the low half, so that a pair yields one '?' and not two.
        if (LSUnicodeIsHighSurrogate(u) && i + 1 < units.size() &&
            LSUnicodeIsLowSurrogate(units[i + 1]))
          ++i;
      } else {
        out->push_back(static_cast<char>(b));
      }
    }
    return all;
  }
  if (const char* name = iconvName(encoding)) return iconvEncode(units, name, out);
  throw HostError(LSErrBadParameter,
                  "a text encoding the host does not know: " + std::to_string(encoding));
}

std::u16string fromBigEndian(const char* bytes, std::size_t byteCount) {
  std::u16string out;
  out.reserve(byteCount / 2);
  // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended into the other
  // half of the unit.
  for (std::size_t i = 0; i + 1 < byteCount; i += 2)
    out.push_back(static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                        static_cast<unsigned char>(bytes[i + 1])));
  return out;
}

std::string toBigEndian(const std::u16string& units) {
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    out.push_back(static_cast<char>(u >> 8));
    out.push_back(static_cast<char>(u & 0xFF));
  }
  return out;
}

// The mark itself is not part of the result. Without one, the answer of decodeBytes is dropped, so
// a byte that stands for no character shows up as U+FFFD.
std::u16string decodePDFString(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF)
    return fromBigEndian(bytes.data() + 2, bytes.size() - 2);
  std::u16string out;
  decodeBytes(bytes, LSEncodingPDFDoc, &out);
  return out;
}

// U+00E9 alone becomes the byte E9, while U+03A9 has no byte and gives FE FF 03 A9. One such
// character moves the whole string to UTF-16BE, and the '?' form in out is discarded.
std::string encodePDFString(const std::u16string& units) {
  std::string out;
  if (encodeUnits(units, LSEncodingPDFDoc, &out)) return out;
  return std::string("\xFE\xFF", 2) + toBigEndian(units);
}

} // namespace text
} // namespace host
