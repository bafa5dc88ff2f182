// Cabinets kept in the host's preferences (LudoView 368, LudoViewUserInterface 75), persisted
// in a file so that saved options last from one run to the next.
//
// The file is $XDG_CONFIG_HOME/ludo/preferences (else ~/.config/ludo/preferences): one line per
// value, "section<TAB>key<TAB>path<TAB>type<TAB>value", where path names the entry inside the
// stored cabinet (sub-cabinet keys joined by '/'), type is bool, int, double, text, string or
// cab (an empty sub-cabinet), and tabs, line breaks, '/' and '\' in names and values are
// written as \t, \n, \s and \\. Pointer entries are not kept. The file is rewritten whole,
// through a temporary file and a rename, each time a cabinet is stored.
#ifndef HOST_VIEW_CABPREFS_H
#define HOST_VIEW_CABPREFS_H

#include "hostapi/types.h"

#include <optional>
#include <string>

namespace host {
namespace prefs {

// The file the preferences live in; an empty path keeps them in memory only. Setting it
// forgets what was loaded, so the next read loads the new file.
void setPreferencesFile(const std::string& path);
std::string preferencesFile();
// The default file from the environment.
std::string defaultPreferencesFile();

// A copy of the stored cabinet (the caller owns it), or null.
LSCab getCab(const std::string& section, const std::string& key);
// Stores a copy of cab (the caller keeps cab) and writes the file.
void putCab(const std::string& section, const std::string& key, LSCab cab);
void clearCabs();

// String preferences (LudoView 366, LudoViewUserInterface 73), kept in the same file as the
// lines "section<TAB>key<TAB>-<TAB>pref<TAB>value".
std::optional<std::string> getString(const std::string& section, const std::string& key);
void putString(const std::string& section, const std::string& key, const std::string& value);

} // namespace prefs
} // namespace host

#endif
