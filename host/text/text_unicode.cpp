// Host texts in their Unicode forms: format 1 is UTF-16 in host byte order, format 2 UTF-8;
// comparison, copies, emptiness and the preparation for display.
#include "text.h"

#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/memory.h"
#include "host/core/thunk.h"

#include <cstring>

namespace host {
namespace {

constexpr uint16_t kFormatUTF16 = 1;
// The two values a caller may pass as format. fromUnits and txUnicodeCopy throw LSErrBadParameter
// for others, so a new form needs a branch in both.
constexpr uint16_t kFormatUTF8 = 2;

// Reads caller memory up to the first zero, so a text with a zero inside is cut there. A pointer
// straight to a zero gives an empty text, while a null pointer throws. Format 1 copies units
// unchecked, unpaired surrogates included.
std::u16string fromUnits(const void* units, uint16_t format) {
  if (!units) throw HostError(LSErrBadParameter, "a text of no characters");
  if (format == kFormatUTF16) {
    std::u16string s;
    for (const uint16_t* p = static_cast<const uint16_t*>(units); *p; ++p)
      s.push_back(static_cast<char16_t>(*p));
    return s;
  }
  if (format == kFormatUTF8) return text::utf8ToUtf16(static_cast<const char*>(units));
  throw HostError(LSErrBadParameter, "an unknown Unicode format " + std::to_string(format));
}

LSText txFromUnicode(const void* units, uint16_t format) {
  return text::make(fromUnits(units, format));
}
void txSetUnicode(LSText t, const void* units, uint16_t format) {
  // The new units are complete before the old ones are replaced: an unknown format throws and
  // leaves the text as it was.
  text::get(t).units = fromUnits(units, format);
}
void txSetEncoded(LSText t, const char* bytes, LSHostEncoding encoding) {
  // Building a std::string from null is undefined, so null must be stopped before decode.
  if (!bytes) throw HostError(LSErrBadParameter, "a text of null bytes");
  text::get(t).units = text::decode(bytes, encoding);
}
void txSetBytes(LSText t, const char* bytes) {
  if (!bytes) throw HostError(LSErrBadParameter, "a text of null bytes");
  text::get(t).units = text::decode(bytes, LSEncodingUTF8);
}
const uint16_t* txUnicode(LSText t) {
  // A char16_t string's buffer is the text's own, zero-ended, valid until the text changes.
  return reinterpret_cast<const uint16_t*>(text::get(t).units.c_str());
}
void* txUnicodeCopy(LSText t, uint16_t format) {
  const std::u16string& u = text::get(t).units;
  if (format == kFormatUTF16) {
    // The count takes in the ending zero: three units need (3 + 1) * 2 = 8 bytes. It is held in
    // size_t so that the limit check comes before the narrowing to 32 bits.
    const std::size_t bytes = (u.size() + 1) * sizeof(uint16_t);
    if (bytes > UINT32_MAX) throw HostError(LSErrNoMemory, "a text too long to copy");
    void* block = memAlloc(static_cast<uint32_t>(bytes));
    if (!block) throw HostError(LSErrNoMemory);
    std::memcpy(block, u.c_str(), bytes);
    return block;
  }
  if (format == kFormatUTF8) {
    const std::string s = text::utf16ToUtf8(u);
    // The limit applies to the UTF-8 length, which can differ from the number of units: one unit
    // 0x20AC becomes three bytes.
    if (s.size() + 1 > UINT32_MAX) throw HostError(LSErrNoMemory, "a text too long to copy");
    void* block = memAlloc(static_cast<uint32_t>(s.size() + 1));
    if (!block) throw HostError(LSErrNoMemory);
    std::memcpy(block, s.c_str(), s.size() + 1);
    return block;
  }
  throw HostError(LSErrBadParameter, "an unknown Unicode format " + std::to_string(format));
}
LSText txDup(LSText t) {
  return text::make(text::get(t).units);
}

// Both ranges lie 32 below their small letters: 0x41 gives 0x61 and 0xC9 gives 0xE9. 0xD7 is the
// multiplication sign and is left out, or it would equal the division sign 0xF7.
char16_t folded(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

// Case-insensitive order of two texts (ASCII and Latin-1 letters fold); then by length.
int32_t txCompare(LSText a, LSText b) {
  const std::u16string& x = text::get(a).units;
  const std::u16string& y = text::get(b).units;
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    char16_t p = folded(x[i]), q = folded(y[i]);
    // The order is by folded 16-bit unit, not by code point or locale: a surrogate pair starting
    // with 0xD83D sorts before 0xFF01.
    if (p != q) return p < q ? -1 : 1;
  }
  // Reached when the shared part is equal: "ab" against "ABC" agrees over two units, then 2 < 3
  // gives -1.
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}
LSBool txIsEmpty(LSText t) {
  return text::get(t).units.empty() ? 1 : 0;
}
// Dialog items show a text as it is: nothing to prepare.
void txForDisplay(LSText t) {
  (void)text::get(t);
}
void txMakeEmpty(LSText t) {
  // Only the units go; language and country keep their values. A pointer from txUnicode is no
  // longer valid after this.
  text::get(t).units.clear();
}

} // namespace

void fillTextUnicodeTables(HostTable& t) {
  HOST_FILL(t, LSExtra, TextFromUnicode, txFromUnicode);
  HOST_FILL(t, LSExtra, TextSetUnicode, txSetUnicode);
  HOST_FILL(t, LSExtra, TextSetEncoded, txSetEncoded);
  HOST_FILL(t, LSExtra, TextSetBytes, txSetBytes);
  HOST_FILL(t, LSExtra, TextUnicode, txUnicode);
  HOST_FILL(t, LSExtra, TextUnicodeCopy, txUnicodeCopy);
  HOST_FILL(t, LSExtra, TextDup, txDup);
  HOST_FILL(t, LSExtra, TextCompare, txCompare);
  HOST_FILL(t, LSExtra, TextIsEmpty, txIsEmpty);
  HOST_FILL(t, LSExtra, TextForDisplay, txForDisplay);
  HOST_FILL(t, LSExtra, TextMakeEmpty, txMakeEmpty);
}

} // namespace host
