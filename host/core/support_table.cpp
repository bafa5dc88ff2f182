// The "LudoSupport" selectors of the core: memory, error texts and table facts.
#include "host.h"

#include "error.h"
#include "memory.h"
#include "table.h"
#include "thunk.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace host {
namespace {

void* supMalloc(uint32_t size) {
  return memAlloc(size);
}
void* supRealloc(void* block, uint32_t size) {
  return memRealloc(block, size);
}
void supFree(void* block) {
  memFree(block);
}
void supErrorMessage(LSErrorCode code, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return;
  std::string text = errorMessage(code);
  std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}
// The decimal form of a 16.16 number with at most `places` decimals, trailing zeros dropped
// ("1.5", "-0.25", "792"); at most size - 1 characters and a zero byte go into buffer.
void supFixedToText(LSFixed value, char* buffer, int32_t size, int32_t places) {
  if (size <= 0) return;
  if (!buffer) throw HostError(LSErrBadParameter, "no buffer for the text of a fixed number");
  if (places < 0) places = 0;
  if (places > 10) places = 10;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", static_cast<int>(places), value / 65536.0);
  std::string t(text);
  if (t.find('.') != std::string::npos) {
    while (!t.empty() && t.back() == '0')
      t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
  }
  if (t == "-0") t = "0";
  std::size_t n = t.size() < static_cast<std::size_t>(size) - 1 ? t.size() : size - 1;
  std::memcpy(buffer, t.data(), n);
  buffer[n] = 0;
}
LSBool supTableValid(HFT table) {
  return registry().valid(table) ? 1 : 0;
}
uint32_t supTableVersion(HFT table) {
  return registry().versionOf(table);
}

} // namespace

void fillSupportCore(HostTable& t) {
  HOST_FILL(t, LudoSupport, Malloc, supMalloc);
  HOST_FILL(t, LudoSupport, Realloc, supRealloc);
  HOST_FILL(t, LudoSupport, Free, supFree);
  HOST_FILL(t, LudoSupport, ErrorMessage, supErrorMessage);
  HOST_FILL(t, LudoSupport, FixedToText, supFixedToText);
  HOST_FILL(t, LudoSupport, TableValid, supTableValid);
  HOST_FILL(t, LudoSupport, TableVersion, supTableVersion);
}

} // namespace host
