// PDF text strings: PDFDocEncoding bytes, or FE FF followed by big-endian UTF-16. Which form a
// string can take, conversions of strings and Windows-1252 bytes into either form, PDF string
// objects made from them, and PDF strings read back into strings.
//
// The PDFDocEncoding form of CreateKelTextStringFromTALMString goes through Windows-1252, so
// the characters PDFDocEncoding has and Windows-1252 lacks (U+0131, U+0141, U+0142, U+02C7,
// U+02D8-U+02DB, U+02DD, U+2044, U+2212) are written as the bullet 0x80, and every byte below
// 0x20 also becomes the bullet. ConvertTALMStringToPDFDocEncoding writes their own bytes.
#ifndef PLUGIN_TALM_TALMPDFTEXT_H
#define PLUGIN_TALM_TALMPDFTEXT_H

#include "talmstring.h"
#include "talmurl.h"

#include "hostapi/types.h"

#include <cstdint>

struct _UnicodeToPDFDocOrWINAnsiEncEntry {
  uint16_t codePoint;
  uint8_t pdfDoc;
  uint8_t winANSI; // 0 where Windows-1252 has no byte for it
};

// The binary search's view of s_UnicodeToPDFDocOrWinANSIEncodingTable: entries ordered by
// code point, the entry itself fetched.
struct UnicodeToPDFDocOrWinANSITableKeyCompareAndFetchClass {
  typedef uint16_t Key;
  typedef const _UnicodeToPDFDocOrWINAnsiEncEntry* Result;
  static int Compare(Key key, const _UnicodeToPDFDocOrWINAnsiEncEntry& entry) {
    return key < entry.codePoint ? -1 : (key > entry.codePoint ? 1 : 0);
  }
  static Result Fetch(const _UnicodeToPDFDocOrWINAnsiEncEntry& entry) { return &entry; }
};

extern const uint8_t s_WinANSIToPDFDocEncodingTable[34];
extern const uint8_t WinANSINotPDFDocEncodingCodePoints[8];
extern const _UnicodeToPDFDocOrWINAnsiEncEntry s_UnicodeToPDFDocOrWinANSIEncodingTable[38];

enum ConvertTALMStringToPDFDocEncodingOrLudovaneUnicode_EncodingUsed : uint32_t {
  kEncodingUsedLudovaneUnicode = 0,
  kEncodingUsedPDFDocEncoding = 1,
};

bool IsWinANSIBytePDFDocEncodable(unsigned char b);
const _UnicodeToPDFDocOrWINAnsiEncEntry* LookupUnicodeMapping(wchar_t codePoint);
// Code points below 256 are judged as Windows-1252 bytes.
bool IsUnicodeCharPDFDocEncodable(wchar_t codePoint);
bool IsTALMStringRangePDFDocEncodable(TALMString::const_iterator& it,
                                      const TALMString::const_iterator& end);
bool IsTALMStringPDFDocEncodable(const TALMString& s);
// Above 255 without a Windows-1252 byte: the bullet 0x95 and false.
bool ConvertUnicodeCharToWINAnsiEncoding(wchar_t codePoint, unsigned char& byte);
// Converts min(inLength, outLength) bytes; in and out may be the same buffer.
void ConvertWinANSIToPDFDocEncoding(const unsigned char* in, uint32_t inLength, unsigned char* out,
                                    uint32_t outLength);

// The conversions into a caller's buffer report the bytes written and the characters
// consumed, and stop when the buffer is full; none writes past size.
void ConvertTALMStringToPDFDocEncoding(const TALMString& s, unsigned char* buf, uint32_t size,
                                       uint32_t& written, uint32_t& consumed);
// FE FF, then whole characters as big-endian UTF-16 (four bytes for a pair) while they fit.
void ConvertTALMStringToLudovaneUnicode(const TALMString& s, unsigned char* buf, uint32_t size,
                                        uint32_t& written, uint32_t& consumed);
void ConvertTALMStringToPDFDocEncodingOrLudovaneUnicode(
    const TALMString& s, unsigned char* buf, uint32_t size, uint32_t& written, uint32_t& consumed,
    ConvertTALMStringToPDFDocEncodingOrLudovaneUnicode_EncodingUsed& used);
// A block of the allocator holding FE FF and the big-endian UTF-16 text; length is its size.
// The caller frees it through the allocator.
unsigned char* GetKelTextFromTALMString(const TALMString& s,
                                        const TALMRefcountPointer<AllocatorBase>& allocator,
                                        uint32_t& length);

KelObj CreateKelTextStringFromWinANSI(KelDoc doc, const unsigned char* bytes, uint32_t length,
                                      bool indirect,
                                      const TALMRefcountPointer<AllocatorBase>& allocator);
// The Unicode form keeps characters above U+FFFF as surrogate pairs.
KelObj CreateKelTextStringFromTALMString(KelDoc doc, const TALMString& s, bool indirect,
                                         const TALMRefcountPointer<AllocatorBase>& allocator,
                                         bool tryPDFDoc);

// The string's bytes read back. FE FF text of odd length is TALMLudoException LSErrBadParameter.
TALMString TALMStringFromKelString(KelObj* obj,
                                   const TALMRefcountPointer<AllocatorBase>& allocator);
TALMString TALMStringFromKelText(const unsigned char* bytes, uint32_t length,
                                 const TALMRefcountPointer<AllocatorBase>& allocator);

struct KelStringBufferToTALMStringHelper {
  static TALMString ConvertKelStringBuffer(const unsigned char* bytes, uint32_t length);
};
// The URL ends at the first zero byte.
struct KelStringBufferToTALMURLHelper {
  static TALMURL ConvertKelStringBuffer(const unsigned char* bytes, uint32_t length);
};

// A PDF string object's bytes, followed by two zero bytes, made into a T by
// Helper::ConvertKelStringBuffer. Built for TALMString and TALMURL.
template <class T, class Helper> struct KelStringToTypeHelper {
  static T ConvertKelStringToType(KelObj object,
                                  const TALMRefcountPointer<AllocatorBase>& allocator);
};

#endif
