// CLSText: a value over one host text (LSText), filled from and read in seven byte forms, from
// numbers, numbered messages, other texts and PDF objects, with a few text algorithms of its
// own. Plus free helpers over zero-ended UTF-16 strings in this machine's byte order.
//
// UTF-16 formats of the host (form 5's code): 0 big-endian without a mark, 1 this machine's
// byte order (little-endian here), 2 UTF-8 bytes.
#ifndef PLUGIN_UTIL_CLSTEXT_H
#define PLUGIN_UTIL_CLSTEXT_H

#include "hostapi/types.h"
#include "plugin/util/miZStrings.h"

#include <cstdint>
#include <cwchar>

uint16_t* utf16strstr(const uint16_t* hay, const uint16_t* needle);
uint32_t utf16len(const uint16_t* s);
uint32_t utf16bytelen(const uint16_t* s);
int utf16tomb(char* dst, uint16_t c);
uint32_t utf16tombs(char* dst, const uint16_t* src, uint32_t max);
int32_t unix_wtoi(const uint16_t* s);
int32_t unix_wtoi(const wchar_t* s);
bool IsValidZeroDigit(uint32_t c);
// The digit zero of each digit script the digit replacement knows, ended by 0.
extern const uint32_t ucZeroDigits[21];

// The decoded contents of a stream object in one host block the caller frees (LudoSupport 3);
// null and length 0 for an empty stream or when the block cannot be had.
char* getStreamBuff(KelObj stream, uint32_t& length);

class CLSText {
public:
  enum encodingType {
    kPDFText = 0,     // PDF text string: PDFDocEncoding, or UTF-16BE behind FE FF
    kCoded = 1,       // bytes under a code
    kEncoded = 2,     // bytes in an encoding
    kPDFSide = 3,     // bytes in the host's PDF-side encoding
    kUISide = 4,      // bytes in the host's user-interface encoding
    kUnicode = 5,     // UTF-16 in a format
    kMarkedUTF16 = 6, // UTF-16BE behind FE FF, ended by two zero bytes
  };

  CLSText();
  explicit CLSText(LSText other);
  explicit CLSText(uint32_t number);
  explicit CLSText(char c);
  CLSText(const CLSText& other);
  CLSText(KelObj obj, uint16_t asEncoded, int32_t code);
  ~CLSText();
  CLSText& operator=(const CLSText&) = delete;

  LSText get() const { return fText; }

  void erase(bool all = true);
  void ensure();
  void set(LSText const& other);
  void set(StrIDS id);
  void set(int32_t number);
  void set(const uint16_t* ucs, int32_t byteLength, int16_t format);
  void set(const char* bytes, encodingType form, int32_t code);
  void set(const char* bytes, int32_t byteLength, encodingType form, int32_t code);

  CLSText& operator+=(LSText other);
  CLSText operator+(LSText other) const;
  void appendInt32(int32_t n);
  void appendUns32(uint32_t n, int16_t radix);

  int32_t compare(LSText other) const;
  int32_t compareCaseSensitive(LSText other) const;
  int32_t find(LSText other) const;
  bool isEmpty() const;
  void makeEmpty() const;
  bool canPDEncode() const;
  int32_t len(encodingType form, int32_t code) const;
  LSAtom getLSAtom() const;
  LSHostEncoding getBestEncoding() const;
  // Host-owned bytes (form 0: owned by this value until its next form-0 read).
  const char* getString(int32_t* byteLength, encodingType form, int32_t code) const;
  // A copy the caller frees (LudoSupport 3).
  char* getStringCopy(int32_t* byteLength, encodingType form, int32_t code) const;

  void replace(const CLSText& find, const CLSText& replacement);
  void replace(const char* find, const CLSText& replacement);
  void replaceDigits(uint32_t fromZero, uint32_t toZero);
  void stripSpaces(bool all);
  int32_t snarf(int32_t start, const CLSText& open, const CLSText& close, CLSText& out) const;
  bool snarfEntry(uint32_t* position, CLSText& out, uint16_t unused);
  void normalizeEndOfLineFast();
  int32_t valueAsLSInt32() const;
  uint32_t charLen() const;
  uint16_t operator[](uint32_t index) const;

  static int32_t getDefaultFormat(encodingType form);

private:
  LSText fText;
  mutable char* fHeld;
};

#endif
