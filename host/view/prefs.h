// The host's preferences: values by section and key. Tests and the application set them; the
// library reads integers through LudoView 363. Kept in memory for the life of the host.
#ifndef HOST_VIEW_PREFS_H
#define HOST_VIEW_PREFS_H

#include <cstdint>
#include <optional>
#include <string>

namespace host {
namespace prefs {

void setInt(const std::string& section, const std::string& key, int32_t value);
std::optional<int32_t> getInt(const std::string& section, const std::string& key);
void remove(const std::string& section, const std::string& key);
void clear();
// How many times LudoView 363 was asked for this key (tests read it).
int intReads(const std::string& section, const std::string& key);

} // namespace prefs
} // namespace host

#endif
