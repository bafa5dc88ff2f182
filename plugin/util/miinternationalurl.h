// Conversions between the bytes of a URL and text: percent-encoding and decoding, UTF-8 tests,
// UTF-8 <-> UTF-16 and UTF-8 <-> Latin-1 transcoding, URLs to and from the host's encodings,
// the same into new zero-terminated copies, and URLs into and out of host texts.
//
// The size protocol, shared by every converter: on entry *size is the destination's capacity
// (bytes, or 16-bit units for UTF-16 destinations), taken as 0 when the destination is null;
// on return it holds the full length of the result, whether or not it fitted. A call with a
// null destination therefore measures. Converters write no terminating zero and never raise.
//
// Characters beyond U+FFFF travel as surrogate pairs in UTF-16 and as one 4-byte sequence in
// UTF-8; a lone surrogate, an overlong form and an encoded surrogate are malformed.
// Known limit (docs/urls.md): TryConvertURLToUCS2 decodes only URLs whose decoded bytes hold
// at least one multi-byte UTF-8 sequence, so ConvertURLToUCS2 widens a pure-ASCII URL as it
// stands, escapes and all.
#ifndef PLUGIN_UTIL_MIINTERNATIONALURL_H
#define PLUGIN_UTIL_MIINTERNATIONALURL_H

#include "hostapi/types.h"

#include <cstdint>

typedef enum _t_ConvertURLErrorCode {
  kConvertURLOK = 0,
  kConvertURLMalformed = 1, // or a conversion the host refused, or a bad call
  kConvertURLTooSmall = 2,  // the size needed is in the size argument
  kConvertURLNoMemory = 3,  // or the host's converter failed
} ConvertURLErrorCode;

// Percent-encoding sets: bit c % 8 of byte c / 8 set means byte c is escaped.
extern const unsigned char (&s_RFC1738_Encoding)[32];
extern const unsigned char (&s_NeedsPercentEncoding)[32];
extern const unsigned char (&s_UCSURLNeedsPercentEncoding)[32];

// ---- tests ----
// Valid UTF-8 with at least one multi-byte sequence (plain ASCII and "" answer false).
bool StringIsValidUTF8(const unsigned char* s);
// Whether s holds a byte at or above 0x80 that is not a lead byte C0-C3.
bool StringIsExtendedUTF8(const unsigned char* s);

// ---- percent-encoding ----
ConvertURLErrorCode i_PercentEncodeURL(const char* src, int32_t len, char* dst, int32_t* size,
                                       uint16_t minimal, const unsigned char* table);
ConvertURLErrorCode PercentEncodeRFC1738(const char* src, int32_t len, char* dst, int32_t* size);
ConvertURLErrorCode PercentEncodeURL(const char* src, int32_t len, char* dst, int32_t* size,
                                     uint16_t minimal);
ConvertURLErrorCode PercentEncodeUCSURL(const char* src, int32_t len, char* dst, int32_t* size,
                                        uint16_t minimal);
ConvertURLErrorCode PercentDecodeURL(const char* src, int32_t len, char* dst, int32_t* size,
                                     uint16_t highOnly, uint16_t strict);

// ---- transcoders: unsigned short is UTF-16 (native units), unsigned char Latin-1 ----
template <class T>
ConvertURLErrorCode ConvertUTF8ToUCS(const unsigned char* src, int32_t len, T* dst, int32_t* count);
template <class T>
ConvertURLErrorCode ConvertUCSToUTF8(const T* src, int32_t count, unsigned char* dst,
                                     int32_t* size);
extern template ConvertURLErrorCode ConvertUTF8ToUCS<unsigned short>(const unsigned char*, int32_t,
                                                                     unsigned short*, int32_t*);
extern template ConvertURLErrorCode ConvertUTF8ToUCS<unsigned char>(const unsigned char*, int32_t,
                                                                    unsigned char*, int32_t*);
extern template ConvertURLErrorCode ConvertUCSToUTF8<unsigned short>(const unsigned short*, int32_t,
                                                                     unsigned char*, int32_t*);
extern template ConvertURLErrorCode ConvertUCSToUTF8<unsigned char>(const unsigned char*, int32_t,
                                                                    unsigned char*, int32_t*);

// ---- URLs and UTF-16 (native units) or host encodings ----
ConvertURLErrorCode TryConvertURLToUCS2(const char* src, int32_t len, uint16_t* dst, int32_t* count,
                                        uint16_t highOnly);
ConvertURLErrorCode ConvertURLToUCS2(const char* src, int32_t len, uint16_t* dst, int32_t* count,
                                     uint16_t highOnly);
ConvertURLErrorCode ConvertUCS2ToURL(const uint16_t* src, int32_t count, char* dst, int32_t* size);
ConvertURLErrorCode ConvertURLToSpecifiedLSEncoding(const char* src, int32_t len, char* dst,
                                                    int32_t* size, uint16_t highOnly,
                                                    LSHostEncoding encoding);
ConvertURLErrorCode ConvertURLToOSHost(const char* src, int32_t len, char* dst, int32_t* size,
                                       uint16_t highOnly);
ConvertURLErrorCode ConvertSpecifiedEncodingToURL(const char* src, int32_t len,
                                                  LSHostEncoding encoding, char* dst,
                                                  int32_t* size);
ConvertURLErrorCode ConvertOSHostToURL(const char* src, int32_t len, char* dst, int32_t* size);

// ---- converter adapters and copies ----
typedef ConvertURLErrorCode (*URLConverterProc)(const char* src, int32_t len, char* dst,
                                                int32_t* size, const uint16_t* options);
typedef void* (*URLAllocatorProc)(uint32_t size);
typedef void (*URLDeallocatorProc)(void* block);

ConvertURLErrorCode PercentEncodeURLConverter(const char* src, int32_t len, char* dst,
                                              int32_t* size, const uint16_t* options);
ConvertURLErrorCode PercentDecodeURLConverter(const char* src, int32_t len, char* dst,
                                              int32_t* size, const uint16_t* options);
ConvertURLErrorCode ConvertURLToOSHostConverter(const char* src, int32_t len, char* dst,
                                                int32_t* size, const uint16_t* options);
ConvertURLErrorCode ConvertOSHostToURLConverter(const char* src, int32_t len, char* dst,
                                                int32_t* size, const uint16_t* options);

void* LSmallocAllocator(uint32_t size);
void LSmallocDeallocator(void* block);
void* NewAllocator(uint32_t size);
void NewDeallocator(void* block);

// A new zero-terminated result, freed with the matching deallocator; null (and *outLen 0)
// when the converter failed or memory ran out. *outLen excludes the zero.
char* ConvertCopy(const char* src, int32_t len, int32_t* outLen, URLConverterProc converter,
                  const uint16_t* options, URLAllocatorProc allocate,
                  URLDeallocatorProc deallocate);

// Host memory (free with the host's free).
char* PercentEncodeURLCopy(const char* src, int32_t len, int32_t* outLen, uint16_t minimal);
char* PercentDecodeURLCopy(const char* src, int32_t len, int32_t* outLen, uint16_t highOnly,
                           uint16_t strict);
char* ConvertURLToOSHostCopy(const char* src, int32_t len, int32_t* outLen, uint16_t highOnly);
char* ConvertOSHostToURLCopy(const char* src, int32_t len, int32_t* outLen);
// The program's own heap (free with NewDeallocator).
char* PercentEncodeURLNewCopy(const char* src, int32_t len, int32_t* outLen, uint16_t minimal);
char* PercentDecodeURLNewCopy(const char* src, int32_t len, int32_t* outLen, uint16_t highOnly,
                              uint16_t strict);
char* ConvertURLToOSHostNewCopy(const char* src, int32_t len, int32_t* outLen, uint16_t highOnly);
char* ConvertOSHostToURLNewCopy(const char* src, int32_t len, int32_t* outLen);

// ---- host texts: these raise (LSErrNoMemory when host memory runs out, or what the host raised)
void LSTextSetSizedURL(LSText text, const char* url, int32_t len, uint16_t highOnly);
void LSTextSetURL(LSText text, const char* url, uint16_t highOnly);
LSText LSTextFromSizedURL(const char* url, int32_t len, uint16_t highOnly);
LSText LSTextFromURL(const char* url, uint16_t highOnly);
// A host-memory copy: Latin-1 bytes when the text stays within U+00FF, else escaped UTF-8.
char* LSTextGetURLCopy(LSText text);

#endif
