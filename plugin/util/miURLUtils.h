// URL cracking, reassembly, combining, canonicalising and comparing, over 8-bit strings.
//
// Every string is taken as plain bytes, never as a marked UTF-16 string: a URL that happens
// to begin with FE FF is still bytes up to its first zero.
//
// The functions answer 0 (or true) on success and report one of the codes below otherwise.
// Known limits kept on purpose (docs/urls.md): "http://host#top" is malformed, because the
// authority runs to the end of the string and so swallows the fragment; "http://host?x" gives
// the host "host?x" for the same reason.
#ifndef PLUGIN_UTIL_MIURLUTILS_H
#define PLUGIN_UTIL_MIURLUTILS_H

#include <cstdint>

enum {
  kmiUrlOK = 0,
  kmiUrlCopyFailed = -1,
  kmiUrlBadArgument = -2,
  kmiUrlBufferTooSmall = -3, // the size needed is reported; in miCompareUrl a failed copy
  kmiUrlMalformed = -5,
  kmiUrlNoMemory = -7,
};

// Scheme ids.
enum {
  kmiUrlSchemeUnknown = 0,
  kmiUrlSchemeHttp = 1,
  kmiUrlSchemeHttps = 2,
  kmiUrlSchemeFtp = 3,
  kmiUrlSchemeFile = 4,
  kmiUrlSchemeNone = 5,
};

// Comparison flags of miCompareUrl.
enum : uint32_t {
  kmiUrlCmpScheme = 0x1,
  kmiUrlCmpHost = 0x2,
  kmiUrlCmpPort = 0x4,
  kmiUrlCmpUser = 0x8,
  kmiUrlCmpPassword = 0x10,
  kmiUrlCmpPath = 0x20,
  kmiUrlCmpQuery = 0x80,
  kmiUrlCmpUserNoCase = 0x100,
  kmiUrlCmpPasswordNoCase = 0x200,
  kmiUrlCmpPathNoCase = 0x400,
  kmiUrlCmpQueryNoCase = 0x1000,
  kmiUrlCmpLowerEscapes = 0x2000,
};
// What miCompareUrl answers when it met an error (the code is in *err).
#define kmiUrlCmpError 0x80000u
// Path results of miCompareUrl beside 0 (no match) and 1 (match).
#define kmiUrlCmpPathBelowA 3u // b's path lies in a folder under a's
#define kmiUrlCmpPathSameDir 7u
#define kmiUrlCmpPathBelowB 5u // a's path lies in a folder under b's

// A cracked URL: lengths and pointers into the cracked string, a pointer null when its length
// is below 1 (the path of the empty URL excepted, which points at the empty string).
struct miUrlParts {
  int32_t schemeId;
  int32_t schemeLen; // without the ':'
  const char* scheme;
  int32_t userLen;
  const char* user;
  int32_t passwordLen;
  const char* password;
  int32_t hostLen;
  const char* host;
  uint32_t port;
  int32_t pathLen; // starting at its '/' when it has one
  const char* path;
  int32_t queryLen; // with the '?'
  const char* query;
  int32_t fragmentLen; // with the '#'
  const char* fragment;
};

int miCrackUrl(const char* url, miUrlParts* parts);

// On success *size is the length written (without the zero); when out is too small the
// answer is false with *size the size needed (length + 1) and *err -3.
bool miCombineUrl(const char* base, const char* relative, char* out, int* size, int* err);
bool miCanonicalizeUrl(const char* url, char* out, int* size, int* err);
// 1 match, 0 no match, or a path result; kmiUrlCmpError with *err set on an error.
uint32_t miCompareUrl(const char* a, const char* b, uint32_t flags, int* err);

// ---- helpers of the above, declared for the library's own tests ----
bool GetDefaultPortForScheme(int scheme, uint32_t* port);
bool PortIsDefault(const miUrlParts* parts);
int GetUrlLength(const miUrlParts* parts);
void GetUrlAsString(const miUrlParts* parts, char* out); // out holds GetUrlLength + 1 bytes
char* ExciseString(char* dst, const char* src);
bool InPlaceNormalizeDosPathToURL(char* url, int size, int* err);
bool CompareStrings(const char* a, int lenA, const char* b, int lenB, char stop, bool ignoreCase);
void CanonicalizePath(char* path, bool lowerEscapes);

#endif
