// The dictionary strings as texts (LudoViewUserInterface 535 adds one, 536 reads one): the
// strings themselves are the resource reader's (host/core/resources.h).
#include "text.h"

#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/resources.h"
#include "host/core/thunk.h"

namespace host {
namespace {

void uiAddString(const char* key, LSText text) {
  if (!key) throw HostError(LSErrBadParameter, "a string without a key");
  resources::addString(key, text::get(text).units);
}

void uiGetString(LWStringAccess access, const char* key, LSText text) {
  if (!key) throw HostError(LSErrBadParameter, "a string without a key");
  _t_LSText& t = text::get(text);
  std::optional<std::u16string> s =
      resources::dictionaryString(reinterpret_cast<LWPluginRef>(access), key);
  if (s) {
    t.units = *s;
  } else {
    t.units.clear();
    resources::noteMissingKey(key);
  }
}

} // namespace

void fillDictionaryStringTables(HostTable& ui) {
  HOST_FILL(ui, LudoViewUserInterface, AddString, uiAddString);
  HOST_FILL(ui, LudoViewUserInterface, GetString, uiGetString);
}

} // namespace host
