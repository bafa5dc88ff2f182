/*
 * Converts text between TALMString and the bytes of PDF strings, which are either PDFDocEncoding
 * or big-endian UTF-16 behind the mark FE FF. On the way out, a test of the whole string picks the
 * form, and host strings are created through one guarded call. On the way in, the bytes are first
 * copied out of the host, then the mark decides between decoding here and letting the host decode.
 * The 8-bit paths rest on the three tables, and characters found in none of them fall back to a
 * bullet or to their low 8 bits.
 */
#include "talmpdftext.h"

#include "talmblock.h"
#include "talmhostadapters.h"
#include "talmludoerrors.h"

#include "plugin/shell/miHFT.h"
#include "hostapi/errors.h"

#include <cstring>

// PDFDocEncoding bytes of the Windows-1252 bytes 0x7F-0xA0; the bullet 0x80 where
// PDFDocEncoding has no such character.
const uint8_t s_WinANSIToPDFDocEncodingTable[34] = {
    0x80, 0xA0, 0x80, 0x91, 0x86, 0x8C, 0x83, 0x81, 0x82, 0x1A, 0x8B, 0x97,
    0x88, 0x96, 0x80, 0x99, 0x80, 0x80, 0x8F, 0x90, 0x8D, 0x8E, 0x80, 0x85,
    0x84, 0x1F, 0x92, 0x9D, 0x89, 0x9C, 0x80, 0x9E, 0x98, 0x80};

// IsWinANSIBytePDFDocEncodable refuses these bytes, so a string holding a no-break space (0xA0),
// for one, is written as UTF-16.
const uint8_t WinANSINotPDFDocEncodingCodePoints[8] = {0x7F, 0x81, 0x8D, 0x8F,
                                                       0x90, 0x9D, 0xA0, 0xAD};

// Each entry holds a code point, its PDFDocEncoding byte and its Windows-1252 byte, where 0 means
// there is none. The entries must stay in ascending order for the binary search in
// LookupUnicodeMapping, which also repeats the count of 38.
const _UnicodeToPDFDocOrWINAnsiEncEntry s_UnicodeToPDFDocOrWinANSIEncodingTable[38] = {
    {0x0131, 0x9A, 0},    {0x0141, 0x95, 0},    {0x0142, 0x9B, 0},    {0x0152, 0x96, 0x8C},
    {0x0153, 0x9C, 0x9C}, {0x0160, 0x97, 0x8A}, {0x0161, 0x9D, 0x9A}, {0x0178, 0x98, 0x9F},
    {0x017D, 0x99, 0x8E}, {0x017E, 0x9E, 0x9E}, {0x0192, 0x86, 0x83}, {0x02C6, 0x1A, 0x88},
    {0x02C7, 0x19, 0},    {0x02D8, 0x18, 0},    {0x02D9, 0x1B, 0},    {0x02DA, 0x1E, 0},
    {0x02DB, 0x1D, 0},    {0x02DC, 0x1F, 0x98}, {0x02DD, 0x1C, 0},    {0x2013, 0x85, 0x96},
    {0x2014, 0x84, 0x97}, {0x2018, 0x8F, 0x91}, {0x2019, 0x90, 0x92}, {0x201A, 0x91, 0x82},
    {0x201C, 0x8D, 0x93}, {0x201D, 0x8E, 0x94}, {0x201E, 0x8C, 0x84}, {0x2020, 0x81, 0x86},
    {0x2021, 0x82, 0x87}, {0x2022, 0x80, 0x95}, {0x2026, 0x83, 0x85}, {0x2030, 0x8B, 0x89},
    {0x2039, 0x88, 0x8B}, {0x203A, 0x89, 0x9B}, {0x2044, 0x87, 0},    {0x20AC, 0xA0, 0x80},
    {0x2122, 0x92, 0x99}, {0x2212, 0x8A, 0}};

namespace {

// A character as UTF-16 units; answers their number (0 when it has no UTF-16 form).
uint32_t toUTF16(wchar_t c, uint16_t units[2]) {
  TALMUnicodeStateType state;
  const wchar_t* in = &c;
  uint16_t* out = units;
  // The converter moves out forward, so its distance from units is the count: 1 for U+0041, 2 for
  // U+1F600.
  TALMUnicodeConvertUCS4ToUTF16(in, &c + 1, out, units + 2, state);
  return static_cast<uint32_t>(out - units);
}

void putBigEndian(unsigned char* at, uint16_t u) {
  at[0] = static_cast<unsigned char>(u >> 8);
  at[1] = static_cast<unsigned char>(u & 0xFF);
}

// The longest string whose bytes and two zero bytes fit a LocalOrHeapBuffer's own room.
constexpr uint32_t kLocalRoom = LocalOrHeapBuffer::kLocalCapacity - 2;

int32_t hostLength(uint32_t n) {
  // The host takes signed 32-bit lengths, so a longer string is refused instead of turning
  // negative in the cast.
  if (n > uint32_t(INT32_MAX)) throw TALMLudoException(LSErrBadParameter);
  return static_cast<int32_t>(n);
}

KelObj newString(KelDoc doc, bool indirect, const unsigned char* bytes, uint32_t length) {
  int32_t n = hostLength(length);
  const char* b = reinterpret_cast<const char*>(bytes);
  return TALMGuardedHostCall([&] { return Kel_NewString(doc, indirect, b, n); });
}

} // namespace

bool IsWinANSIBytePDFDocEncodable(unsigned char b) {
  // Tabs and line breaks count as not encodable too, so one of them is enough to send a whole
  // string to UTF-16.
  if (b < 0x20) return false;
  for (uint8_t x : WinANSINotPDFDocEncodingCodePoints)
    if (x == b) return false;
  return true;
}

const _UnicodeToPDFDocOrWINAnsiEncEntry* LookupUnicodeMapping(wchar_t codePoint) {
  int32_t c = static_cast<int32_t>(codePoint);
  // Checked before the cast to 16 bits, which would otherwise turn U+12022 into U+2022 and find
  // the bullet.
  if (c < 0 || c > 0xFFFF) return nullptr;
  const _UnicodeToPDFDocOrWINAnsiEncEntry* found = nullptr;
  TALMBinarySearch<UnicodeToPDFDocOrWinANSITableKeyCompareAndFetchClass>(
      s_UnicodeToPDFDocOrWinANSIEncodingTable, 38, static_cast<uint16_t>(c), found);
  return found;
}

bool IsUnicodeCharPDFDocEncodable(wchar_t codePoint) {
  int32_t c = static_cast<int32_t>(codePoint);
  if (c < 0) return false;
  // Code points up to 255 are judged as Windows-1252 bytes; the table has entries only above that.
  if (c <= 255) return IsWinANSIBytePDFDocEncodable(static_cast<unsigned char>(c));
  return LookupUnicodeMapping(codePoint) != nullptr;
}

bool IsTALMStringRangePDFDocEncodable(TALMString::const_iterator& it,
                                      const TALMString::const_iterator& end) {
  // Looked up once for the whole walk, because InnerIncrementOnce has to be told the encoding. On
  // a false answer the iterator is left on the first character that cannot be encoded; an empty
  // range is encodable.
  TALMString::Encoding e = it.GetString() ? it.GetString()->GetEncoding() : TALMString::kUTF8;
  for (; it != end; it.InnerIncrementOnce(e))
    if (!IsUnicodeCharPDFDocEncodable(*it)) return false;
  return true;
}

bool IsTALMStringPDFDocEncodable(const TALMString& s) {
  TALMString::const_iterator it = s.begin();
  return IsTALMStringRangePDFDocEncodable(it, s.end());
}

bool ConvertUnicodeCharToWINAnsiEncoding(wchar_t codePoint, unsigned char& byte) {
  int32_t c = static_cast<int32_t>(codePoint);
  if (c >= 0 && c <= 255) {
    byte = static_cast<unsigned char>(c);
    return true;
  }
  const _UnicodeToPDFDocOrWINAnsiEncEntry* e = LookupUnicodeMapping(codePoint);
  // An entry without a Windows-1252 byte, such as U+0141, is treated like a missing one.
  if (e && e->winANSI) {
    byte = e->winANSI;
    return true;
  }
  // 0x95 is the Windows-1252 bullet. byte is set even when the answer is false, so callers may
  // store it without looking at the result.
  byte = 0x95;
  return false;
}

void ConvertWinANSIToPDFDocEncoding(const unsigned char* in, uint32_t inLength, unsigned char* out,
                                    uint32_t outLength) {
  // The shorter length wins. Each output byte depends only on the input byte at the same place, so
  // in and out may be the same buffer, as CreateKelTextStringFromTALMString uses it.
  uint32_t n = inLength < outLength ? inLength : outLength;
  for (uint32_t i = 0; i < n; ++i) {
    unsigned char b = in[i];
    // Control characters and 0xAD become the bullet 0x80. The table covers 0x7F (entry 0) to 0xA0
    // (entry 33), and other bytes are the same in both encodings.
    if (b < 0x20)
      b = 0x80;
    else if (b >= 0x7F && b <= 0xA0)
      b = s_WinANSIToPDFDocEncodingTable[b - 0x7F];
    else if (b == 0xAD)
      b = 0x80;
    out[i] = b;
  }
}

void ConvertTALMStringToPDFDocEncoding(const TALMString& s, unsigned char* buf, uint32_t size,
                                       uint32_t& written, uint32_t& consumed) {
  written = consumed = 0;
  TALMString::Encoding e = s.GetEncoding();
  // CR and CR LF both become a single LF. The skipped LF still counts as consumed: "a", CR, LF,
  // "b" gives written 3 and consumed 4.
  bool afterCR = false;
  for (TALMString::const_iterator it = s.begin(), end = s.end(); it != end && written < size;
       it.InnerIncrementOnce(e)) {
    wchar_t c = *it;
    ++consumed;
    if (c == 10 && afterCR) {
      afterCR = false;
      continue;
    }
    afterCR = c == 13;
    // A character above 255 takes its table byte, or just its low 8 bits when it has no entry:
    // U+0416 gives 0x16.
    unsigned char b;
    if (c == 13)
      b = 10;
    else if (const _UnicodeToPDFDocOrWINAnsiEncEntry* m = LookupUnicodeMapping(c))
      b = static_cast<int32_t>(c) > 255 ? m->pdfDoc : static_cast<unsigned char>(c);
    else
      b = static_cast<unsigned char>(c & 0xFF);
    buf[written++] = b;
  }
}

void ConvertTALMStringToLudovaneUnicode(const TALMString& s, unsigned char* buf, uint32_t size,
                                        uint32_t& written, uint32_t& consumed) {
  written = consumed = 0;
  // Without room for the mark nothing is written, and both counts stay 0.
  if (size < 2) return;
  buf[0] = 0xFE;
  buf[1] = 0xFF;
  written = 2;
  TALMString::Encoding e = s.GetEncoding();
  for (TALMString::const_iterator it = s.begin(), end = s.end(); it != end;
       it.InnerIncrementOnce(e)) {
    uint16_t units[2];
    uint32_t n = toUTF16(*it, units);
    // Stops before a character that does not fit whole, so a surrogate pair is never split and
    // consumed counts complete characters only. With size 5 and "AB", the mark and "A" take 4
    // bytes, "B" is left out, and consumed is 1.
    if (size - written < 2 * n) break;
    for (uint32_t i = 0; i < n; ++i, written += 2)
      putBigEndian(buf + written, units[i]);
    ++consumed;
  }
}

void ConvertTALMStringToPDFDocEncodingOrLudovaneUnicode(
    const TALMString& s, unsigned char* buf, uint32_t size, uint32_t& written, uint32_t& consumed,
    ConvertTALMStringToPDFDocEncodingOrLudovaneUnicode_EncodingUsed& used) {
  // The form is chosen from the whole string, not from the part that fits buf, so one unencodable
  // character moves everything to UTF-16.
  if (IsTALMStringPDFDocEncodable(s)) {
    ConvertTALMStringToPDFDocEncoding(s, buf, size, written, consumed);
    used = kEncodingUsedPDFDocEncoding;
  } else {
    ConvertTALMStringToLudovaneUnicode(s, buf, size, written, consumed);
    used = kEncodingUsedLudovaneUnicode;
  }
}

unsigned char* GetKelTextFromTALMString(const TALMString& s,
                                        const TALMRefcountPointer<AllocatorBase>& allocator,
                                        uint32_t& length) {
  uint32_t max = s.GetMaxUTF16Len();
  // Keeps the two bytes added for the mark from wrapping the size.
  if (max > UINT32_MAX - 2) throw TALMMemoryException();
  TALMAllocatedBlock block(allocator, max + 2);
  unsigned char* b = block.get();
  b[0] = 0xFE;
  b[1] = 0xFF;
  uint32_t written = 0;
  s.GetUTF16Data(b + 2, max, written);
  // GetUTF16Data writes units in the machine's byte order, and this swaps them to big-endian in
  // place. written counts bytes without the mark, hence the + 2. memcpy reads a unit without
  // asking for alignment.
  for (uint32_t i = 2; i + 1 < written + 2; i += 2) {
    uint16_t u;
    std::memcpy(&u, b + i, 2);
    putBigEndian(b + i, u);
  }
  // The length includes the mark, so an empty string gives 2.
  length = written + 2;
  // Ownership passes to the caller, who has to give the block back to allocator.
  return block.release();
}

KelObj CreateKelTextStringFromWinANSI(KelDoc doc, const unsigned char* bytes, uint32_t length,
                                      bool indirect,
                                      const TALMRefcountPointer<AllocatorBase>& allocator) {
  // Null bytes are accepted with length 0, since the conversion then reads nothing.
  if (length && !bytes) throw TALMLudoException(LSErrBadParameter);
  TALMAllocatedBlock block(allocator, length);
  ConvertWinANSIToPDFDocEncoding(bytes, length, block.get(), length);
  return newString(doc, indirect, block.get(), length);
}

KelObj CreateKelTextStringFromTALMString(KelDoc doc, const TALMString& s, bool indirect,
                                         const TALMRefcountPointer<AllocatorBase>& allocator,
                                         bool tryPDFDoc) {
  uint32_t n = s.size();
  TALMString::Encoding e = s.GetEncoding();
  if (!tryPDFDoc || !IsTALMStringPDFDocEncodable(s)) {
    // Room for a pair per character and the mark.
    uint32_t max = s.GetMaxUTF16Len();
    if (max > UINT32_MAX - 2) throw TALMMemoryException();
    TALMAllocatedBlock block(allocator, max + 2);
    unsigned char* b = block.get();
    uint32_t length = 0;
    // An empty string gets no mark and becomes a host string of length 0, unlike in
    // GetKelTextFromTALMString.
    if (n) {
      TALMString::const_iterator it = s.begin(), end = s.end();
      // A string that starts with U+FEFF brings its own mark, as the loop writes that character as
      // FE FF. Adding another would leave a stray character at the front of the text.
      if (*it != 0xFEFF) {
        b[length++] = 0xFE;
        b[length++] = 0xFF;
      }
      for (; it != end; it.InnerIncrementOnce(e)) {
        uint16_t units[2];
        uint32_t k = toUTF16(*it, units);
        if (max + 2 - length < 2 * k) break;
        for (uint32_t i = 0; i < k; ++i, length += 2)
          putBigEndian(b + length, units[i]);
      }
    }
    return newString(doc, indirect, b, length);
  }
  // Two passes over one block: each character becomes a Windows-1252 byte, then the bytes are
  // converted in place. U+2014 goes to 0x97 and from there to 0x84.
  TALMAllocatedBlock block(allocator, n);
  unsigned char* b = block.get();
  uint32_t length = 0;
  for (TALMString::const_iterator it = s.begin(), end = s.end(); it != end && length < n;
       it.InnerIncrementOnce(e))
    ConvertUnicodeCharToWINAnsiEncoding(*it, b[length++]);
  ConvertWinANSIToPDFDocEncoding(b, length, b, length);
  return newString(doc, indirect, b, length);
}

TALMString KelStringBufferToTALMStringHelper::ConvertKelStringBuffer(const unsigned char* bytes,
                                                                     uint32_t length) {
  TALMString result;
  if (!bytes || !length) return result;
  if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    // An even length keeps bytes[at + 1] inside the buffer for the last unit.
    if (length % 2) throw TALMLudoException(LSErrBadParameter);
    // Units are gathered in runs of up to 512, so long text needs no heap buffer here. A string of
    // just the mark gives an empty result.
    uint16_t units[512];
    for (uint32_t at = 2; at < length;) {
      uint32_t k = 0;
      for (; k < 512 && at < length; ++k, at += 2)
        units[k] = static_cast<uint16_t>(bytes[at] * 256 + bytes[at + 1]);
      result.appendUTF16(units, k);
    }
    return result;
  }
  int32_t n = hostLength(length);
  const char* b = reinterpret_cast<const char*>(bytes);
  LSText text = nullptr;
  // The host's text object must be destroyed on both ways out. appendUTF16 stays inside the try
  // because it reads units owned by text and may throw. Cleanup uses the call that does not throw,
  // so the first error is the one that reaches the caller.
  try {
    text = TALMGuardedHostCall([&] { return LSExtra_TextFromPDFStringLen(b, n); });
    const uint16_t* units = TALMGuardedHostCall([&] { return LSExtra_TextUnicode(text); });
    result.appendUTF16(units, StrLenW(units));
  } catch (...) {
    if (text) TALMHostCallNoThrow([&] { LSExtra_TextDestroy(text); });
    throw;
  }
  TALMHostCallNoThrow([&] { LSExtra_TextDestroy(text); });
  return result;
}

TALMString TALMStringFromKelText(const unsigned char* bytes, uint32_t length,
                                 const TALMRefcountPointer<AllocatorBase>& allocator) {
  // Decodes from a copy, so the host calls made for unmarked text cannot disturb bytes that belong
  // to the host.
  TALMAllocatedBlock block(allocator, length);
  if (length) std::memcpy(block.get(), bytes, length);
  return KelStringBufferToTALMStringHelper::ConvertKelStringBuffer(block.get(), length);
}

TALMURL KelStringBufferToTALMURLHelper::ConvertKelStringBuffer(const unsigned char* bytes,
                                                               uint32_t) {
  // The length is dropped, so TALMURL has only the bytes to go by. ConvertKelStringToType puts two
  // zero bytes behind them.
  return TALMURL(bytes);
}

template <class T, class Helper>
T KelStringToTypeHelper<T, Helper>::ConvertKelStringToType(
    KelObj object, const TALMRefcountPointer<AllocatorBase>& allocator) {
  // Short strings are copied within the same guarded call that gets the pointer. For longer ones
  // that call yields only the length, and the buffer is allocated after it, outside the guard.
  LocalOrHeapBuffer buffer(allocator);
  uint32_t n = 0;
  bool copied = false;
  TALMGuardedHostCall([&] {
    int32_t length = 0;
    const char* bytes = Kel_StringValue(object, &length);
    // A negative length counts as empty.
    n = length > 0 ? static_cast<uint32_t>(length) : 0;
    // Leaves copied false but n set, which is how the code below learns the size it needs.
    if (n > kLocalRoom) return;
    buffer.SetRequiredBufferSize(n + 2); // on the stack: nothing to fail
    if (n && bytes) std::memcpy(buffer.GetBuffer(), bytes, n);
    copied = true;
  });
  if (!copied) {
    if (n > UINT32_MAX - 2) throw TALMMemoryException();
    buffer.SetRequiredBufferSize(n + 2);
    // The bytes again, now that there is room for them: the host's pointer lives no longer
    // than its next call.
    n = TALMCopyKelStringBytes(object, buffer.GetBuffer(), n);
  }
  unsigned char* b = buffer.GetBuffer();
  // The 2 bytes asked for beyond n make room for these zeros, which end the text for a reader of
  // 8-bit or 16-bit units. They are not counted in n.
  b[n] = 0;
  b[n + 1] = 0;
  return Helper::ConvertKelStringBuffer(b, n);
}

// The template's body is in this source file, so other sources can link only against the two
// instantiations made here.
template struct KelStringToTypeHelper<TALMString, KelStringBufferToTALMStringHelper>;
template struct KelStringToTypeHelper<TALMURL, KelStringBufferToTALMURLHelper>;

TALMString TALMStringFromKelString(KelObj* obj,
                                   const TALMRefcountPointer<AllocatorBase>& allocator) {
  // The handle is passed by pointer and dereferenced below, so null is turned into a parameter
  // error first.
  if (!obj) throw TALMLudoException(LSErrBadParameter);
  return KelStringToTypeHelper<
      TALMString, KelStringBufferToTALMStringHelper>::ConvertKelStringToType(*obj, allocator);
}
