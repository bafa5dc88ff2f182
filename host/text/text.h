// Host texts (LSText): a mutable Unicode string, UTF-16 inside, with the language and country
// codes a PDF language escape gives. Byte forms convert through encoding.h.
#ifndef HOST_TEXT_TEXT_H
#define HOST_TEXT_TEXT_H

#include "hostapi/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct _t_LSText {
  std::u16string units;
  std::string bytes;            // host-owned bytes handed out; valid until the next read or change
  std::vector<uint16_t> native; // host-owned UTF-16 handed out (LSExtra 21)
  uint16_t language = 0;
  uint16_t country = 0;
};

namespace host {
namespace text {

LSText make();
LSText make(const std::u16string& units);
void destroy(LSText t);
// The text behind a handle; throws HostError for a handle that names no live text.
_t_LSText& get(LSText t);
std::size_t liveTexts();

std::u16string utf8ToUtf16(const std::string& s);
std::string utf16ToUtf8(const std::u16string& s);
// Bytes in a host encoding to UTF-16, and back (false when a character cannot be written).
std::u16string decode(const std::string& bytes, LSHostEncoding encoding);
bool encode(const std::u16string& units, LSHostEncoding encoding, std::string* out);

std::string toUtf8(LSText t);
LSText fromUtf8(const std::string& s);

// The filter value last given to LSExtra 141 (-1 before any); the filter itself changes nothing.
int lastFilter();

} // namespace text
} // namespace host

#endif
