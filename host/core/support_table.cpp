// The "LudoSupport" selectors of the core: memory, error texts and table facts.
#include "host.h"

#include "error.h"
#include "memory.h"
#include "table.h"
#include "thunk.h"

#include <cstring>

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
  // A size of 0 has to leave here, because size - 1 below would wrap round to the largest
  // uint32_t.
  if (!buffer || size == 0) return;
  std::string text = errorMessage(code);
  // One byte is kept for the terminator: with a size of 8, a text of 20 bytes is cut to 7 and a
  // text of 3 is copied whole.
  std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}
LSBool supTableValid(HFT table) {
  // Holds for the registry's own tables and for served tables noted there; null is not valid.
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
  HOST_FILL(t, LudoSupport, TableValid, supTableValid);
  HOST_FILL(t, LudoSupport, TableVersion, supTableVersion);
}

} // namespace host
