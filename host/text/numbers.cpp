// Numbers as text: fixed-point values with a number of decimals (LudoSupport 14), and the
// user-interface forms of a percentage (LudoViewUserInterface 460) and of a count with digit
// grouping (LudoViewUserInterface 641). The forms are fixed, not taken from the locale, so
// what the tools print is the same on every machine.
#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/thunk.h"
#include "host/text/text.h"
#include "hostapi/fixed.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace host {
namespace {

void checkBuffer(char* buffer, int32_t size) {
  if (!buffer || size <= 0) throw HostError(LSErrBadParameter, "no buffer for a number's text");
}

// Copies s into the buffer, cut to what fits before the terminating zero.
void copyOut(const std::string& s, char* buffer, int32_t size) {
  std::size_t n = std::min(s.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(buffer, s.data(), n);
  buffer[n] = 0;
}

// The value with `places` decimals (0 to 10), trailing zeros and a trailing point dropped:
// 1.5 is "1.5", 612 is "612", as a PDF writer puts a real number.
void supFixedToText(LSFixed value, char* buffer, int32_t size, int32_t places) {
  checkBuffer(buffer, size);
  if (places < 0) places = 0;
  if (places > 10) places = 10;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", static_cast<int>(places), LSFixedToDouble(value));
  std::string s(text);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0')
      s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  copyOut(s, buffer, size);
}

// One decimal: "25.0". A value that is not a number shows as "0.0".
void uiPercentToText(double value, LSText text) {
  _t_LSText& t = text::get(text);
  if (!std::isfinite(value)) value = 0;
  char out[64];
  std::snprintf(out, sizeof out, "%.1f", value);
  t.units = text::utf8ToUtf16(out);
}

// The whole number with a comma between groups of three digits: "4,294,967,295".
void uiCountToText(double value, char* buffer, int32_t size, int32_t) {
  checkBuffer(buffer, size);
  if (!std::isfinite(value)) value = 0;
  double whole = std::floor(std::fabs(value) + 0.5);
  if (whole > 1e18) whole = 1e18;
  std::string digits = std::to_string(static_cast<unsigned long long>(whole));
  std::string s;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
    s += digits[i];
  }
  if (value < 0 && whole > 0) s = "-" + s;
  copyOut(s, buffer, size);
}

} // namespace

void fillNumberTables(HostTable& support, HostTable& ui) {
  HOST_FILL(support, LudoSupport, FixedToText, supFixedToText);
  HOST_FILL(ui, LudoViewUserInterface, PercentToText, uiPercentToText);
  HOST_FILL(ui, LudoViewUserInterface, CountToText, uiCountToText);
}

} // namespace host
