// Byte forms of text: the host encodings (PDFDocEncoding by our own table, UTF-8, Latin-1 and
// Shift-JIS through iconv) and PDF text strings. Unicode text is UTF-16 in std::u16string.
#ifndef HOST_TEXT_ENCODING_H
#define HOST_TEXT_ENCODING_H

#include "hostapi/types.h"

#include <string>

namespace host {
namespace text {

bool knownEncoding(LSHostEncoding encoding);
// Bytes to UTF-16. Answers false when some bytes stand for no character; U+FFFD is written for
// them. Throws HostError for an encoding the host does not know.
bool decodeBytes(const std::string& bytes, LSHostEncoding encoding, std::u16string* out);
// UTF-16 to bytes. Answers false when a character has no form in the encoding; '?' is written
// for it (one per character, a surrogate pair being one character).
bool encodeUnits(const std::u16string& units, LSHostEncoding encoding, std::string* out);

// PDF text strings: FE FF and UTF-16BE, or else PDFDocEncoding bytes.
std::u16string decodePDFString(const std::string& bytes);
// PDFDocEncoding when every character has a byte there, else FE FF and UTF-16BE.
std::string encodePDFString(const std::u16string& units);

// UTF-16BE bytes (no mark) and UTF-16 units; an odd last byte is ignored.
std::u16string fromBigEndian(const char* bytes, std::size_t byteCount);
std::string toBigEndian(const std::u16string& units);

// The character of one PDFDocEncoding byte, or U+FFFD for the three bytes that have none.
char16_t pdfDocToUnicode(unsigned char byte);

} // namespace text
} // namespace host

#endif
