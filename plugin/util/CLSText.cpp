/*
 * Wraps a library text object, fText, in a class that creates, converts, searches, edits and
 * splits it. Helpers for zero-terminated UTF-16 and for reading a whole stream into memory come
 * first, and the class builds on them. Setters destroy the old text and build a new one, while
 * most editing methods take a UTF-16 copy, change it and store it back. fText may be null, which
 * the methods treat as no text, and fHeld keeps the last PDF-form buffer that getString gave out.
 * Library calls can raise, so several methods free their temporary buffers in a handler and raise
 * again.
 */
#include "CLSText.h"

#include "plugin/util/miMemory.h"
#include "plugin/util/miStrings.h"
#include "plugin/util/miChars.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Ends with 0, which is what stops the scan in IsValidZeroDigit; new entries go before it.
const uint32_t ucZeroDigits[21] = {0x0030, 0x0660, 0x06F0, 0x0966, 0x09E6, 0x0A66, 0x0AE6,
                                   0x0B66, 0x0BE6, 0x0C66, 0x0CE6, 0x0D66, 0x0E50, 0x0ED0,
                                   0x0F20, 0x1040, 0x1368, 0x17E0, 0x1810, 0xFF10, 0};

// Compares code units exactly, without folding. An empty needle matches at the start, and the
// inner loop cannot run past the end of hay because its zero differs from any remaining needle
// unit.
uint16_t* utf16strstr(const uint16_t* hay, const uint16_t* needle) {
  if (!hay || !needle) return nullptr;
  if (!*needle) return const_cast<uint16_t*>(hay);
  for (const uint16_t* p = hay; *p; ++p) {
    uint32_t i = 0;
    while (needle[i] && p[i] == needle[i])
      ++i;
    if (!needle[i]) return const_cast<uint16_t*>(p);
  }
  return nullptr;
}

uint32_t utf16len(const uint16_t* s) {
  uint32_t n = 0;
  if (s)
    while (s[n])
      ++n;
  return n;
}

// Bytes, not units, and without the terminator: a text of three units gives 6.
uint32_t utf16bytelen(const uint16_t* s) {
  return 2 * utf16len(s);
}

// Keeps the low byte and writes no terminator; the result is the number of bytes written.
int utf16tomb(char* dst, uint16_t c) {
  if (!dst) return 0;
  *dst = static_cast<char>(c & 0xFF);
  return 1;
}

// max does not count the terminator, so dst needs max + 1 bytes. With max 3, "abc" is written with
// its zero, while "abcd" stops after three bytes with no zero.
uint32_t utf16tombs(char* dst, const uint16_t* src, uint32_t max) {
  if (!dst || !src) return 0;
  uint32_t n = 0;
  for (; src[n]; ++n) {
    if (n + 1 > max) return n;
    dst[n] = static_cast<char>(src[n] & 0xFF);
  }
  dst[n] = 0;
  return n;
}

int32_t unix_wtoi(const uint16_t* s) {
  const uint32_t n = utf16bytelen(s) + 1;
  char* buf = static_cast<char*>(LudoSupport_Malloc(n));
  if (!buf) return 0;
  // Needed for a null s: utf16tombs then returns without writing, and atoi must still find an
  // empty string, giving 0.
  buf[0] = 0;
  utf16tombs(buf, s, n - 1);
  int32_t v = std::atoi(buf);
  LudoSupport_Free(buf);
  return v;
}

int32_t unix_wtoi(const wchar_t* s) {
  if (!s) return 0;
  // The first call only measures. A character that the current locale cannot convert gives -1, and
  // the whole result is then 0.
  std::size_t n = std::wcstombs(nullptr, s, 0);
  if (n == static_cast<std::size_t>(-1) || n >= UINT32_MAX) return 0;
  char* buf = static_cast<char*>(LudoSupport_Malloc(static_cast<uint32_t>(n + 1)));
  if (!buf) return 0;
  std::wcstombs(buf, s, n + 1);
  int32_t v = std::atoi(buf);
  LudoSupport_Free(buf);
  return v;
}

bool IsValidZeroDigit(uint32_t c) {
  for (const uint32_t* p = ucZeroDigits; *p; ++p)
    if (*p == c) return true;
  return false;
}

namespace {
// One read block of a stream.
struct SmartBuffer {
  uint32_t count;
  char data[1026];
  // Not set when a block is created; the last block's null link comes from the zeroed allocation
  // in getStreamBuff.
  SmartBuffer* next;
};

// The link is read before the block is freed, since it lives inside that block.
void freeBlocks(SmartBuffer* b) {
  while (b) {
    SmartBuffer* next = b->next;
    LudoSupport_Free(b);
    b = next;
  }
}
} // namespace

// The length is not known beforehand, so blocks are collected in a list and joined at the end. The
// caller frees the result with LudoSupport_Free and must use length, as no terminator is added. An
// empty stream and a failed final allocation both give null and 0.
char* getStreamBuff(KelObj stream, uint32_t& length) {
  length = 0;
  LSStm stm = Kel_StreamOpen(stream, 2);
  // Volatile because these change inside the guarded section and are read again after it, where a
  // raise may have jumped out of the middle.
  SmartBuffer* volatile head = nullptr;
  SmartBuffer* volatile tail = nullptr;
  volatile uint32_t total = 0;
  MI_DURING
  for (;;) {
    SmartBuffer* b = static_cast<SmartBuffer*>(LSSureCalloc(1, sizeof(SmartBuffer)));
    int32_t n = LudoSupport_StreamRead(b->data, 1, sizeof b->data, stm);
    if (n <= 0) {
      LudoSupport_Free(b);
      break;
    }
    b->count = static_cast<uint32_t>(n) > sizeof b->data ? sizeof b->data : uint32_t(n);
    if (tail)
      tail->next = b;
    else
      head = b;
    tail = b;
    // Tested before adding, so the sum cannot wrap and make the joined buffer smaller than the
    // blocks copied into it.
    if (total > UINT32_MAX - b->count) Core_Raise(LSErrNoMemory);
    total = total + b->count;
  }
  MI_HANDLER
  LSErrorCode code = MI_ERRORCODE;
  // The blocks and the stream are released before the error is raised again, because nothing after
  // the raise would run.
  freeBlocks(head);
  LudoSupport_StreamClose(stm);
  Core_Raise(code);
  MI_END_HANDLER
  char* out = nullptr;
  if (total) {
    out = static_cast<char*>(LudoSupport_Malloc(total));
    if (out) {
      uint32_t at = 0;
      for (SmartBuffer* b = head; b; b = b->next) {
        std::memcpy(out + at, b->data, b->count);
        at += b->count;
      }
      length = total;
    }
  }
  freeBlocks(head);
  LudoSupport_StreamClose(stm);
  return out;
}

namespace {
// Clears the field before its old value is destroyed, so the object does not hold a dead handle
// during or after the destruction.
LSText dropped(LSText& t) {
  LSText old = t;
  t = nullptr;
  return old;
}
} // namespace

CLSText::CLSText() : fText(LSExtra_TextNew()), fHeld(nullptr) {}

// A null source leaves fText null, whereas the default constructor makes an empty text object;
// isEmpty treats both alike, but compare does not.
CLSText::CLSText(LSText other) : fText(other ? LSExtra_TextDup(other) : nullptr), fHeld(nullptr) {}

CLSText::CLSText(uint32_t number) : fText(LSExtra_TextFromUns32(number)), fHeld(nullptr) {}

// Goes through a two-byte string, so a zero character gives an empty text.
CLSText::CLSText(char c) : fText(nullptr), fHeld(nullptr) {
  const char s[2] = {c, 0};
  fText = LSExtra_TextFromPDFString(s);
}

CLSText::CLSText(const CLSText& other)
    : fText(other.fText ? LSExtra_TextDup(other.fText) : nullptr), fHeld(nullptr) {}

// asEncoded of 0 reads the bytes as a PDF string and ignores code. Otherwise code chooses the
// encoding, with -1 meaning the host encoding. Strings and streams are converted by length, so
// zero bytes inside them do not end the input.
CLSText::CLSText(KelObj obj, uint16_t asEncoded, int32_t code) : fText(nullptr), fHeld(nullptr) {
  switch (Kel_GetType(obj)) {
  case KelName: {
    const char* name = Core_AtomText(Kel_NameValue(obj));
    if (!name) name = "";
    if (!asEncoded)
      fText = LSExtra_TextFromPDFString(name);
    else if (code == -1)
      fText = LSExtra_TextFromEncoded(name, PDModel_HostEncoding());
    else
      fText = LSExtra_TextFromCoded(name, code);
    break;
  }
  case KelString:
  case KelStream: {
    int32_t n = 0;
    char* volatile bytes = nullptr;
    if (Kel_GetType(obj) == KelString) {
      bytes = Kel_StringCopy(obj, &n);
    } else {
      uint32_t length = 0;
      bytes = getStreamBuff(obj, length);
      // An empty stream ends here with fText still null, unlike an object of another type, which
      // gets an empty text.
      if (!bytes) break;
      // The conversion calls take a signed length, so a longer stream is refused after its buffer
      // is freed.
      if (length > INT32_MAX) {
        LudoSupport_Free(bytes);
        Core_Raise(LSErrNoMemory);
      }
      n = static_cast<int32_t>(length);
    }
    volatile LSText made = nullptr;
    const volatile int32_t len = n;
    MI_DURING
    if (!asEncoded)
      made = LSExtra_TextFromPDFStringLen(bytes, len);
    else if (code == -1)
      made = LSExtra_TextFromEncodedLen(bytes, len, PDModel_HostEncoding());
    else
      made = LSExtra_TextFromCodedLen(bytes, len, code);
    MI_HANDLER
    LSErrorCode c = MI_ERRORCODE;
    // The byte copy belongs to this constructor, so it is freed here before the error goes on to
    // the caller.
    LSIfNotNullFree(bytes);
    Core_Raise(c);
    MI_END_HANDLER
    LSIfNotNullFree(bytes);
    fText = made;
    break;
  }
  default:
    fText = LSExtra_TextNew();
    break;
  }
}

CLSText::~CLSText() {
  erase(true);
}

// The argument has no effect. Afterwards fText is null, and a kPDFText pointer obtained earlier
// from getString is no longer valid.
void CLSText::erase(bool) {
  if (fText) LSExtra_TextDestroy(dropped(fText));
  if (fHeld) {
    char* h = fHeld;
    fHeld = nullptr;
    LudoSupport_Free(h);
  }
}

void CLSText::ensure() {
  if (!fText) fText = LSExtra_TextNew();
}

// The old text is destroyed before other is duplicated, so other must not be this object's own
// handle.
void CLSText::set(LSText const& other) {
  erase(true);
  if (other) fText = LSExtra_TextDup(other);
}

void CLSText::set(StrIDS id) {
  // The string is loaded into an existing text object, so one has to be created when fText is
  // null.
  ensure();
  miGetLSText(id, fText);
}

// Replaces the text but leaves fHeld alone, so a buffer from an earlier kPDFText getString stays
// readable, with the old content.
void CLSText::set(int32_t number) {
  if (fText) LSExtra_TextDestroy(dropped(fText));
  fText = LSExtra_TextFromInt32(number);
}

// A byteLength of 0 means zero-terminated, not empty. Callers that want an empty result from the
// middle of a buffer must empty the text themselves, as snarf does.
void CLSText::set(const uint16_t* ucs, int32_t byteLength, int16_t format) {
  if (fText) LSExtra_TextDestroy(dropped(fText));
  const LSUnicodeFormat f = static_cast<LSUnicodeFormat>(format);
  fText =
      byteLength ? LSExtra_TextFromUnicodeLen(ucs, f, byteLength) : LSExtra_TextFromUnicode(ucs, f);
}

void CLSText::set(const char* bytes, encodingType form, int32_t code) {
  // With a version of 0 the call returns before touching anything, so the previous text remains.
  if (gLSExtraVersion == 0) return;
  if (fText) LSExtra_TextDestroy(dropped(fText));
  // Null bytes are the empty string, ended by zeros wide enough for a UTF-16 form too.
  static const char kNone[4] = {0, 0, 0, 0};
  if (!bytes) bytes = kNone;
  // Forms above kUnicode are read as PDF text. code means a different thing per form: a code for
  // kCoded, a host encoding for kEncoded, a Unicode format for kUnicode; the remaining forms
  // ignore it.
  switch (form > kUnicode ? kPDFText : form) {
  case kCoded:
    fText = LSExtra_TextFromCoded(bytes, code);
    break;
  case kEncoded:
    fText = LSExtra_TextFromEncoded(bytes, code);
    break;
  case kPDFSide:
    fText = LSExtra_TextFromEncoded(bytes, PDModel_HostEncoding());
    break;
  case kUISide:
    fText = LSExtra_TextFromEncoded(bytes, LudoView_UIEncoding());
    break;
  case kUnicode:
    fText = LSExtra_TextFromUnicode(bytes, static_cast<LSUnicodeFormat>(code));
    break;
  default:
    fText = LSExtra_TextFromPDFString(bytes);
    break;
  }
}

void CLSText::set(const char* bytes, int32_t byteLength, encodingType form, int32_t code) {
  if (fText) LSExtra_TextDestroy(dropped(fText));
  // The length is cleared together with the pointer, so a null with a nonzero length does not read
  // past the empty string.
  if (!bytes) {
    bytes = "";
    byteLength = 0;
  }
  switch (form > kUnicode ? kPDFText : form) {
  case kCoded:
    fText = LSExtra_TextFromCodedLen(bytes, byteLength, code);
    break;
  case kEncoded:
    fText = LSExtra_TextFromEncodedLen(bytes, byteLength, code);
    break;
  case kPDFSide:
    fText = LSExtra_TextFromEncodedLen(bytes, byteLength, PDModel_HostEncoding());
    break;
  case kUISide:
    fText = LSExtra_TextFromEncodedLen(bytes, byteLength, LudoView_UIEncoding());
    break;
  case kUnicode:
    fText = LSExtra_TextFromUnicodeLen(bytes, static_cast<LSUnicodeFormat>(code), byteLength);
    break;
  default:
    fText = LSExtra_TextFromPDFStringLen(bytes, byteLength);
    break;
  }
}

CLSText& CLSText::operator+=(LSText other) {
  // Appending nothing leaves the object as it is, so a null fText stays null.
  if (!other || LSExtra_TextIsEmpty(other)) return *this;
  if (!fText)
    fText = LSExtra_TextDup(other);
  else
    LSExtra_TextAppend(fText, other);
  return *this;
}

CLSText CLSText::operator+(LSText other) const {
  CLSText sum(*this);
  sum += other;
  return sum;
}

void CLSText::appendInt32(int32_t n) {
  CLSText t;
  t.set(n);
  *this += t.get();
}

void CLSText::appendUns32(uint32_t n, int16_t radix) {
  CLSText t;
  if (radix == 10) {
    // The default constructor already made a text; it is destroyed first, because the next line
    // overwrites the handle.
    t.erase();
    t.fText = LSExtra_TextFromUns32(n);
  } else {
    // Any other radix gives the decimal text of the number read as signed.
    char buf[16];
    // The longest output is "-2147483648", 11 characters and a zero, which fits in 16 bytes.
    std::snprintf(buf, sizeof buf, "%d", static_cast<int32_t>(n));
    t.set(buf, kPDFText, 0);
  }
  *this += t.get();
}

// No text sorts before any text object, even an empty one, and equals another null; the library is
// called only when both handles exist.
int32_t CLSText::compare(LSText other) const {
  if (!fText) return other ? -1 : 0;
  if (!other) return 1;
  return LSExtra_TextCompare(fText, other);
}

int32_t CLSText::compareCaseSensitive(LSText other) const {
  if (!fText) return other ? -1 : 0;
  if (!other) return 1;
  return LSExtra_TextCompareCase(fText, other);
}

// The result is an index in UTF-16 units, while snarf works in byte offsets. An empty text to find
// gives 0, and -1 means not found or a null handle.
int32_t CLSText::find(LSText other) const {
  if (!fText || !other) return -1;
  const uint16_t* hay = LSExtra_TextUnicode(fText);
  const uint16_t* needle = LSExtra_TextUnicode(other);
  const uint16_t* hit = utf16strstr(hay, needle);
  return hit ? static_cast<int32_t>(hit - hay) : -1;
}

bool CLSText::isEmpty() const {
  return !fText || LSExtra_TextIsEmpty(fText);
}

// Empties the text object in place and keeps it, whereas erase destroys it and leaves fText null.
// It can be const because the handle itself does not change.
void CLSText::makeEmpty() const {
  if (fText) LSExtra_TextMakeEmpty(fText);
}

// Converts to a PDF string and looks for the leading bytes FE FF, the mark of the UTF-16 form,
// which shows that the text did not fit the single-byte encoding. An empty text yields no copy and
// counts as encodable.
bool CLSText::canPDEncode() const {
  int32_t n = 0;
  char* copy = getStringCopy(&n, kPDFText, 0);
  if (!copy) return true;
  const bool wide = n > 1 && static_cast<unsigned char>(copy[0]) == 0xFE &&
                    static_cast<unsigned char>(copy[1]) == 0xFF;
  LudoSupport_Free(copy);
  return !wide;
}

// Makes a full copy just to measure it, so it costs as much as getStringCopy. "ab" is 4 bytes as
// native kUnicode and 6 as kMarkedUTF16, whose two mark bytes are counted.
int32_t CLSText::len(encodingType form, int32_t code) const {
  int32_t n = 0;
  char* copy = getStringCopy(&n, form, code);
  if (copy) LudoSupport_Free(copy);
  return n;
}

LSAtom CLSText::getLSAtom() const {
  if (isEmpty()) return LSAtomNull;
  const char* s = getString(nullptr, kUISide, 0);
  return s ? Core_Atom(s) : LSAtomNull;
}

LSHostEncoding CLSText::getBestEncoding() const {
  if (isEmpty()) return 0;
  return LSExtra_TextBestEncoding(fText, PDModel_HostEncoding());
}

int32_t CLSText::getDefaultFormat(encodingType form) {
  if (form == kEncoded) return LudoView_UIEncoding();
  if (form == kUnicode) return LSUnicodeNative;
  return 0;
}

namespace {
// Lengths are reported as signed 32-bit values, so a longer one is cut to INT32_MAX instead of
// turning negative.
int32_t measured(const char* s) {
  uint32_t n = miStrlen(s);
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}
} // namespace

// The caller must not free the result. A kPDFText pointer lasts until the next kPDFText call,
// erase or destruction. An empty text gives null with length 0, and kMarkedUTF16 is refused
// because only getStringCopy builds it.
const char* CLSText::getString(int32_t* byteLength, encodingType form, int32_t code) const {
  if (byteLength) *byteLength = 0;
  if (isEmpty() || form > kUnicode || form < kPDFText) return nullptr;
  const char* s = nullptr;
  switch (form) {
  case kPDFText: {
    int32_t n = 0;
    char* copy = LSExtra_TextPDFStringCopy(fText, &n);
    // The new copy is made before the old one is freed, so if the conversion raises, fHeld still
    // points at a live buffer.
    if (fHeld) LudoSupport_Free(fHeld);
    fHeld = copy;
    if (byteLength) *byteLength = n;
    return copy;
  }
  case kCoded:
    s = LSExtra_TextCodedBytes(fText, code);
    break;
  case kEncoded:
    s = LSExtra_TextEncodedBytes(fText, code);
    break;
  case kPDFSide:
    s = LSExtra_TextEncodedBytes(fText, PDModel_HostEncoding());
    break;
  case kUISide:
    s = LSExtra_TextEncodedBytes(fText, LudoView_UIEncoding());
    break;
  case kUnicode: {
    // Takes no format, so code is ignored for this form here, unlike in getStringCopy.
    const uint16_t* u = LSExtra_TextUnicode(fText);
    if (byteLength) *byteLength = static_cast<int32_t>(utf16bytelen(u));
    return reinterpret_cast<const char*>(u);
  }
  default:
    return nullptr;
  }
  if (byteLength && s) *byteLength = measured(s);
  return s;
}

// The caller owns the result and frees it with LudoSupport_Free. An empty text gives null, not an
// empty string, so the pointer must be tested.
char* CLSText::getStringCopy(int32_t* byteLength, encodingType form, int32_t code) const {
  if (byteLength) *byteLength = 0;
  if (isEmpty() || form > kMarkedUTF16 || form < kPDFText) return nullptr;
  char* s = nullptr;
  switch (form) {
  case kPDFText: {
    int32_t n = 0;
    s = LSExtra_TextPDFStringCopy(fText, &n);
    if (byteLength) *byteLength = n;
    return s;
  }
  case kCoded:
    s = LSExtra_TextCodedCopy(fText, code);
    break;
  case kEncoded:
    s = LSExtra_TextEncodedCopy(fText, code);
    break;
  case kPDFSide:
    s = LSExtra_TextEncodedCopy(fText, PDModel_HostEncoding());
    break;
  case kUISide:
    s = LSExtra_TextEncodedCopy(fText, LudoView_UIEncoding());
    break;
  case kUnicode: {
    s = static_cast<char*>(LSExtra_TextUnicodeCopy(fText, static_cast<LSUnicodeFormat>(code)));
    if (byteLength && s)
      *byteLength = code == LSUnicodeUTF8
                        ? measured(s)
                        : static_cast<int32_t>(utf16bytelen(reinterpret_cast<const uint16_t*>(s)));
    return s;
  }
  case kMarkedUTF16: {
    char* be = static_cast<char*>(LSExtra_TextUnicodeCopy(fText, LSUnicodeBigEndian));
    if (!be) return nullptr;
    uint32_t n = 0;
    // Looks for a pair of zero bytes, because one zero byte is ordinary in big-endian UTF-16: 'A'
    // is 00 41.
    while (be[n] || be[n + 1])
      n += 2;
    // Two bytes for the mark and two for the terminator. "A" has n of 2, so 6 bytes are allocated,
    // FE FF 00 41 00 00, and the reported length is 4.
    char* out = static_cast<char*>(LudoSupport_Malloc(n + 4));
    if (!out) {
      LudoSupport_Free(be);
      Core_Raise(LSErrNoMemory);
    }
    out[0] = static_cast<char>(0xFE);
    out[1] = static_cast<char>(0xFF);
    std::memcpy(out + 2, be, n);
    out[n + 2] = out[n + 3] = 0;
    LudoSupport_Free(be);
    if (byteLength) *byteLength = static_cast<int32_t>(n + 2);
    return out;
  }
  default:
    return nullptr;
  }
  if (byteLength && s) *byteLength = measured(s);
  return s;
}

void CLSText::replace(const CLSText& find, const CLSText& replacement) {
  if (fText) LSExtra_TextReplaceText(fText, find.fText, replacement.fText);
}

void CLSText::replace(const char* find, const CLSText& replacement) {
  if (fText) LSExtra_TextReplaceAll(fText, find, replacement.fText);
}

namespace {
// Names the two table entries whose value is not itself a zero digit; in those sets just the
// digits one to nine, at entry + 1 to entry + 9, can be exchanged.
bool hasNoZero(uint32_t zero) {
  return zero == 0x1368 || zero == 0x0BE6;
}
} // namespace

// Moves each digit by the distance between the two zeros: from 0x30 to 0x0660, '5' (0x35) becomes
// 0x0665. If the target set has no zero, a zero is written as ASCII 0x30. If the source has none,
// its entry value is left unchanged. Zeros not in the table, or two equal ones, change nothing.
void CLSText::replaceDigits(uint32_t fromZero, uint32_t toZero) {
  if (!fText || fromZero == toZero || !IsValidZeroDigit(fromZero) || !IsValidZeroDigit(toZero))
    return;
  uint16_t* u = static_cast<uint16_t*>(LSExtra_TextUnicodeCopy(fText, LSUnicodeNative));
  if (!u) return;
  const uint32_t n = utf16len(u);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t c = u[i];
    if (!hasNoZero(fromZero) && c == fromZero)
      u[i] = static_cast<uint16_t>(hasNoZero(toZero) ? 0x30 : toZero);
    else if (c >= fromZero + 1 && c <= fromZero + 9)
      u[i] = static_cast<uint16_t>(c - fromZero + toZero);
  }
  volatile uint16_t* keep = u;
  volatile int32_t byteLength = static_cast<int32_t>(2 * n);
  MI_DURING
  set(const_cast<uint16_t*>(keep), byteLength, LSUnicodeNative);
  MI_HANDLER
  LSErrorCode code = MI_ERRORCODE;
  LudoSupport_Free(const_cast<uint16_t*>(keep));
  Core_Raise(code);
  MI_END_HANDLER
  LudoSupport_Free(u);
}

void CLSText::stripSpaces(bool all) {
  if (!fText) return;
  uint16_t* u = static_cast<uint16_t*>(LSExtra_TextUnicodeCopy(fText, LSUnicodeNative));
  if (!u) return;
  // The strip works in place on the private copy, and its result tells whether any text is left.
  const bool left = all ? miUCSStripAll(u) : miUCSStrip(u);
  if (left)
    set(u, static_cast<int32_t>(utf16bytelen(u)), LSUnicodeNative);
  else
    erase(true);
  LudoSupport_Free(u);
}

// Extracts the text between two markers. start and the result are byte offsets, and the result is
// where the next call continues. In "a(b)c" with "(" and ")" from 0, out becomes "b" and the
// result is 2 * (3 + 1) = 8. A missing opening marker gives 0; an empty one means out begins at
// start itself.
int32_t CLSText::snarf(int32_t start, const CLSText& open, const CLSText& close,
                       CLSText& out) const {
  // out is erased first, so it must not be this object or either marker.
  out.erase(true);
  if (!fText || start < 0) return 0;
  const uint16_t* u = LSExtra_TextUnicode(fText);
  const int32_t n = static_cast<int32_t>(utf16bytelen(u));
  if (n == 0 || n <= start) return 0;
  const uint16_t* p = u + start / 2;
  auto findFrom = [&](const uint16_t* from, const uint16_t* needle) -> const uint16_t* {
    if (gCoreToolHFT) return CoreTool_UnicodeFind(from, needle);
    return utf16strstr(from, needle);
  };
  if (!open.isEmpty()) {
    const uint16_t* o = LSExtra_TextUnicode(open.fText);
    const uint16_t* hit = findFrom(p, o);
    if (!hit) return 0;
    p = hit + utf16len(o);
  }
  if (!close.isEmpty()) {
    const uint16_t* c = LSExtra_TextUnicode(close.fText);
    const uint16_t* q = findFrom(p, c);
    if (q) {
      const int32_t after = static_cast<int32_t>(2 * ((q - u) + utf16len(c)));
      out.set(p, static_cast<int32_t>(2 * (q - p)), LSUnicodeNative);
      // set was given length 0 here and so read on to the terminator, taking in the closing marker
      // and what follows; this discards that.
      if (q == p) out.makeEmpty();
      return after;
    }
  }
  // Without a closing marker the remainder is taken, and returning n makes a following call from
  // that offset give 0, which ends a loop.
  const uint32_t rest = utf16len(p);
  out.set(p, static_cast<int32_t>(2 * rest), LSUnicodeNative);
  return n;
}

// Takes one comma-separated entry and moves the byte offset past it. For a, "b,c" the first call
// from 0 gives a and offset 4, the second gives b,c and offset 16, and the third returns false. An
// empty entry also returns false but still advances the offset, so false alone does not mean the
// end.
bool CLSText::snarfEntry(uint32_t* position, CLSText& out, uint16_t) {
  out.erase(true);
  if (!fText || !position) return false;
  const uint16_t* u = LSExtra_TextUnicode(fText);
  const uint32_t n = utf16bytelen(u);
  if (n == 0 || n <= *position) return false;
  uint32_t i = *position / 2;
  while (u[i] && miUCSIsSpace(u[i]))
    ++i;
  // n is the byte length of the whole text, so even an entry spanning all of it fits with its
  // terminator.
  uint16_t* entry = static_cast<uint16_t*>(LSSureMalloc(n + 2));
  uint32_t w = 0;
  if (u[i] && u[i] != 0x2C) {
    bool quoted = false;
    while (u[i]) {
      const uint16_t c = u[i];
      // A comma inside quotes belongs to the entry. Quotes are dropped from the output, and an
      // unclosed one makes the entry run to the end of the text.
      if (c == 0x2C && !quoted) break;
      if (c == 0x22) {
        quoted = !quoted;
        ++i;
      } else if (c == 0x5C) {
        ++i;
        if (u[i]) ++i; // a backslash at the very end escapes nothing
      } else {
        entry[w++] = c;
        ++i;
      }
    }
  }
  *position = 2 * i;
  if (u[i] == 0x2C) *position += 2;
  // Trailing spaces are trimmed from the collected units, after quotes are gone, so spaces at the
  // end of a quoted part are trimmed too.
  while (w > 0 && miUCSIsSpace(entry[w - 1]))
    --w;
  entry[w] = 0;
  volatile uint16_t* keep = entry;
  if (w) {
    MI_DURING
    out.set(const_cast<uint16_t*>(keep), static_cast<int32_t>(2 * w), LSUnicodeNative);
    MI_HANDLER
    LSErrorCode code = MI_ERRORCODE;
    LudoSupport_Free(const_cast<uint16_t*>(keep));
    Core_Raise(code);
    MI_END_HANDLER
  }
  LudoSupport_Free(entry);
  return w != 0;
}

// Turns CR, LF, CR LF and LF CR each into a single LF. If the working copy cannot be allocated,
// the text is left unchanged.
void CLSText::normalizeEndOfLineFast() {
  if (!fText) return;
  const uint16_t* u = LSExtra_TextUnicode(fText);
  if (!u) return;
  const uint32_t n = utf16len(u);
  uint16_t* copy = static_cast<uint16_t*>(LudoSupport_Malloc(2 * n + 2));
  if (!copy) return;
  uint32_t w = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t c = u[i];
    if (c == 0x0D || c == 0x0A) {
      copy[w++] = 0x0A;
      const uint16_t other = c == 0x0D ? 0x0A : 0x0D;
      // Skips a partner only when it is the other character, so two LFs stay two line ends, and CR
      // LF CR becomes two.
      if (i + 1 < n && u[i + 1] == other) ++i;
    } else {
      copy[w++] = c;
    }
  }
  copy[w] = 0;
  volatile uint16_t* keep = copy;
  MI_DURING
  LSExtra_TextSetUnicodeLen(fText, const_cast<uint16_t*>(keep), LSUnicodeNative,
                            static_cast<int32_t>(2 * w));
  MI_HANDLER
  LSErrorCode code = MI_ERRORCODE;
  LudoSupport_Free(const_cast<uint16_t*>(keep));
  Core_Raise(code);
  MI_END_HANDLER
  LudoSupport_Free(copy);
}

// Reads leading decimal digits and ignores what follows, so "12abc" gives 12; a text with no
// leading number gives 0, the same as a real zero.
int32_t CLSText::valueAsLSInt32() const {
  if (!fText) return 0;
  return unix_wtoi(LSExtra_TextUnicode(fText));
}

// Counts UTF-16 units, so a character stored as a surrogate pair counts as 2.
uint32_t CLSText::charLen() const {
  if (!fText) return 0;
  return utf16len(LSExtra_TextUnicode(fText));
}

// An index past the end gives 0. The length is counted afresh on each call, so a loop over a long
// text should fetch the UTF-16 pointer once instead.
uint16_t CLSText::operator[](uint32_t index) const {
  if (!fText) return 0;
  const uint16_t* u = LSExtra_TextUnicode(fText);
  return index < utf16len(u) ? u[index] : 0;
}
