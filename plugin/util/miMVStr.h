// MVStr: a string that remembers its encoding. A record in host memory owns a byte buffer and
// tags it with an encoding number (MVEncoding), a cached hash and the language and country
// codes of a PDF language escape. PDF text strings (PDFDocEncoding, or UTF-16BE behind FE FF)
// and text in the host's encodings convert between each other through the host's "CoreTool".
//
// Encodings: 0 host (user-interface when made a host text), 1 PDFDocEncoding, 2 UTF-16BE behind
// FE FF, 3 choose (by the mark at creation; PDFDocEncoding when it loses nothing on
// conversion), 4 Shift-JIS, 5-14 and 16 the single-byte scripts (which convert through
// PDFDocEncoding on this platform), 15 host bytes in the PDF-side encoding, 17 best for the
// text, 18 a PDF text string of either form.
//
// 16-bit content starts with FE FF and is followed by two zero bytes; its length counts the
// mark. 8-bit content is followed by at least one zero byte. The "host-endian" UTF-16 of this
// machine is little-endian: the host-endian setters swap into big-endian.
#ifndef PLUGIN_UTIL_MIMVSTR_H
#define PLUGIN_UTIL_MIMVSTR_H

#include "hostapi/types.h"
#include "plugin/util/miZStrings.h"

#include <cstdint>

typedef uint32_t MVEncoding;

struct _MVStrRec {
  MVEncoding encoding;
  char* bytes; // host memory, capacity bytes; null while capacity is 0
  uint32_t length;
  uint32_t capacity;
  uint32_t hash; // 0 while not computed
  uint16_t language;
  uint16_t country;
};
typedef _MVStrRec* MVStr;

// Platform encodings: the host's encoding codes. Every single-byte script converts through
// PDFDocEncoding here, so all of them hold the PDFDocEncoding code.
extern const LSHostEncoding PDF_DOC_ENCODING, SHIFT_JIS_ENCODING, ROMAN_ENCODING, CYRILLIC_ENCODING,
    ARABIC_ENCODING, HEBREW_ENCODING, EASTEUROPE_ENCODING, GREEK_ENCODING, TURKISH_ENCODING,
    CHINESETRAD_ENCODING, CHINESESIMP_ENCODING, KOREAN_ENCODING, BALTIC_ENCODING;

// Growth: makes room for need bytes (raises LSErrBadParameter for a negative or absurd need).
void MVStrCheckImpl(MVStr s, int32_t need);

MVStr MVStrNewImpl(const void* bytes, MVEncoding encoding);
MVStr MVStrNewSizeImpl(int32_t size, MVEncoding encoding);
MVStr MVStrNewFromIntImpl(int32_t value);
MVStr MVStrNewFromIDImpl(StrIDS id);
MVStr MVStrNewFromLSUns16(const uint16_t* units);
MVStr MVStrNewFromLSUns16WithLen(const uint16_t* units, uint32_t byteLength);
MVStr MVStrNewFromLSText(LSText text);

MVStr MVStrSetBytes(MVStr s, const void* bytes, MVEncoding encoding);
MVStr MVStrSetBytesWithSize(MVStr s, const void* bytes, MVEncoding encoding, uint32_t size);
// units: UTF-16BE in memory.
MVStr MVStrSetUCSBytesWithSize(MVStr s, const uint16_t* units, uint32_t byteLength);
// units: UTF-16 in this machine's byte order.
MVStr MVStrSetHostEndianUCSBytesWithSize(MVStr s, const uint16_t* units, uint32_t byteLength);
MVStr MVStrSetSize(MVStr s, int32_t size, bool zero);
MVStr MVStrSetBytesFromInt(MVStr s, int32_t value);
MVStr MVStrSetBytesFromID(MVStr s, StrIDS id);
MVStr MVStrThisIsTheEncoding(MVStr s, MVEncoding encoding);

MVStr MVStrCopyImpl(MVStr s);
MVStr MVStrCopySetEncodingImpl(MVStr s, MVEncoding encoding);
MVStr MVStrAssign(MVStr dst, MVStr src);
void swapMVStrs(MVStr a, MVStr b);
void MVStrDelete(MVStr s);
void MVStrDeleteSecure(MVStr s);
void MVStrDestroy(MVStr* p);

const char* MVStrGetBytes(MVStr s);
uint32_t MVStrGetLen(MVStr s);
MVEncoding MVStrGetEncoding(MVStr s);
uint16_t MVStrGetLanguage(MVStr s);
uint16_t MVStrGetCountry(MVStr s);
uint32_t MVStrGetCharLen(MVStr s);
bool MVStrIsNull(MVStr s);
int32_t getBytePosForCharIndex(MVStr s, int32_t index, int32_t* count);

LSText LSTextFromMVStr(MVStr s);

MVStr MVStrCollapseCountryAndLanguageEscapes(MVStr s);
uint16_t ReadOneUniChar(const char* p, int32_t remaining);

MVStr MVStrSetEncoding(MVStr s, MVEncoding target);
MVStr MVStrForceToHost(MVStr s, MVEncoding target);
void MVStrForceToHostR(MVStr s, uint32_t first, uint32_t end, LSHostEncoding platform);
// Results in host memory, freed by the caller (LudoSupport 3).
char* MVHost2UCS(MVStr s, LSHostEncoding platform, uint32_t* length, int32_t* error);
char* MVUCS2Host(MVStr s, LSHostEncoding platform, uint32_t* length, int32_t* error);
MVStr MVStrSetEncodingWithPDScript(MVStr s, int32_t script);

MVEncoding MVStrGetBestMVEEncoding(MVStr s);
MVEncoding MVStrGetBestEncodingWithPref(MVStr s, MVEncoding preferred);
LSHostEncoding MVStrGetBestEncoding(MVStr s);

MVStr MVStrFlipBytes(MVStr s);
bool IsUIRTL();
LSHostEncoding ConvertEncodingToPtfm(MVEncoding encoding);
MVEncoding ConvertPtfmToEncoding(LSHostEncoding platform);
uint16_t MVEToFontType(MVEncoding encoding);
MVEncoding FontTypeToMVE(uint16_t fontType);

// ---- operations: characters count as MVStrGetCharLen counts them ----
struct _t_miArray;

// 0 for an index outside 0..count-1; 8-bit bytes read as signed, widened to 16 bits.
uint16_t MVStrCharAt(MVStr s, int32_t index);
int32_t MVStrIndexOfStartAt(MVStr s, uint16_t c, int32_t start, bool forward);
int32_t MVStrIndexOf(MVStr s, uint16_t c, bool forward);
// Converts find to s's encoding in place.
int32_t MVStrFindStr(MVStr s, MVStr find, int32_t start);
MVStr MVStrrStr(MVStr s, MVStr t);
// The text between an open and a close character into out; answers the position after the
// close character (the character count when there is none), -1 when open is not found.
int32_t MVStrSnarf(MVStr s, MVStr open, MVStr close, int32_t start, MVStr out);

int16_t MVStrCmp(MVStr a, MVStr b);
int16_t MVStrICmp(MVStr a, MVStr b);
int16_t MVStrCmpStrict(MVStr a, MVStr b);
// Orders by encoding when the two cannot share one, else by Unicode code point.
int16_t MVStrLexicalCmp(MVStr a, MVStr b, MVEncoding encoding);
int16_t ComparePtfmString(const char* a, const char* b, LSHostEncoding platform);

// Appends bytes in s's own form (FE FF bytes as 16-bit units), up to their terminator.
MVStr MVStrCat(MVStr s, const void* bytes);
MVStr MVStrCatChar(MVStr s, uint16_t c);
// Null-ended lists of strings.
MVStr MVStrCatMVStr(MVStr s, MVStr first, ...);
MVStr MVStrNewFromMVStr(MVStr first, ...);
MVStr MVStrPrepend(MVStr s, const void* bytes);
MVStr MVStrInsertChar(MVStr s, uint16_t c, int32_t index);
MVStr MVStrPrintf(MVStr s, const char* format, ...) __attribute__((format(printf, 2, 3)));

MVStr MVStrCharTrunc(MVStr s, int32_t n);
MVStr MVStrTrunc(MVStr s, int32_t n);
MVStr MVStrTruncFront(MVStr s, int32_t n);
MVStr MVStrSubstr(MVStr dst, MVStr src, int32_t start, int32_t count);
MVStr MVStrRemoveCharAt(MVStr s, int32_t index);
MVStr MVStrReplaceChar(MVStr s, uint16_t c, int32_t index);
MVStr MVStrReplace(MVStr s, MVStr find, MVStr with);
MVStr MVStrReplaceByIndex(MVStr s, MVStr r, int32_t start, int32_t end);
MVStr MVStrReplaceDigits(MVStr s, uint32_t zero);
// HTML-safe for element content and attribute values: < > & " ' / and everything from
// U+0080 up become character references; the result is encoding 1.
MVStr MVStrIffyCharsToCharEntities(MVStr s);
MVStr MVStrStrip(MVStr s);
MVStr MVStrStripAll(MVStr s);
MVStr MVStrStripChar(MVStr s, uint16_t c);

// Arrays of new strings (the caller deletes them and the array). Every character of
// separators separates; max 0 splits everywhere, max N >= 1 gives exactly N items.
_t_miArray* MVStrSplitNum(MVStr s, MVStr separators, int16_t max);
_t_miArray* MVStrSplit(MVStr s, MVStr separators);
_t_miArray* MVStrSplitKeep(MVStr s, MVStr separators);

uint32_t hash(const unsigned char* key, uint32_t length, uint32_t initval);
uint32_t MVStrHash(MVStr s);

MVStr MVStrNewFromKelObjImpl(KelObj obj);
MVStr MVStrSetBytesFromKelObj(MVStr s, KelObj obj);
void MVStrKelDictPut(KelObj dict, LSAtom key, MVStr s);
MVStr MVStrKelDictGet(KelObj dict, LSAtom key);

#endif
