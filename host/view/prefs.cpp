/*
 * Keeps integer preferences in one map and, in a second map under the same section and key, how
 * often the library asked for each. The table function counts the request first and then looks the
 * value up through getInt, so the host's own getInt calls leave the counts alone.
 */
#include "prefs.h"

#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/thunk.h"

#include <map>
#include <utility>

namespace host {
namespace prefs {
namespace {
using Key = std::pair<std::string, std::string>;
std::map<Key, int32_t>& ints() {
  static std::map<Key, int32_t> m;
  return m;
}
std::map<Key, int>& reads() {
  static std::map<Key, int> m;
  return m;
}
} // namespace

void setInt(const std::string& section, const std::string& key, int32_t value) {
  ints()[Key(section, key)] = value;
}
std::optional<int32_t> getInt(const std::string& section, const std::string& key) {
  auto it = ints().find(Key(section, key));
  if (it == ints().end()) return std::nullopt;
  return it->second;
}
// Removing an absent preference does nothing, and the read count survives removal; clear drops
// both.
void remove(const std::string& section, const std::string& key) {
  ints().erase(Key(section, key));
}
void clear() {
  ints().clear();
  reads().clear();
}
int intReads(const std::string& section, const std::string& key) {
  // find is used instead of operator[] so that asking for a count does not add an entry.
  auto it = reads().find(Key(section, key));
  return it == reads().end() ? 0 : it->second;
}

} // namespace prefs

namespace {
int32_t lvPrefGetInt(const char* section, const char* key, int32_t dflt) {
  if (!section || !key) throw HostError(LSErrBadParameter, "a preference without a section or key");
  ++prefs::reads()[prefs::Key(section, key)];
  // The default stands in only for a missing value: a stored 0 is returned as 0 even when dflt is
  // 5.
  return prefs::getInt(section, key).value_or(dflt);
}
} // namespace

void fillPrefTables(HostTable& view) {
  HOST_FILL(view, LudoView, PrefGetInt, lvPrefGetInt);
}

} // namespace host
