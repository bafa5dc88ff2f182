// The host's platform side: its main GTK widget (made and realised on first use, when a
// display can be opened), the file each loaded library came from, button labels for a
// library's own alerts, and the user-interface decimal separator.
#ifndef HOST_VIEW_PLATFORM_H
#define HOST_VIEW_PLATFORM_H

#include <cstdint>
#include <string>

namespace host {
namespace view {

// The main widget (a realised top-level GtkWindow, never shown), or null when no display can
// be opened. GTK is started once, without touching the process's locale.
void* gtkMainWidget();

// The absolute file path of the library with that extension id (the loader records it).
void setPluginPath(uint32_t extensionID, const std::string& path);
void forgetPluginPath(uint32_t extensionID);

// Button labels by resource name ("lvOKButton", ...); a name without one gets the caller's
// default text. Starts with the English labels.
void setButtonLabel(const std::string& resourceName, const std::string& label);

// The user-interface decimal separator (LudoViewUserInterface 502); '.' until set.
void setDecimalSeparator(char separator);

void resetPlatform(); // labels and separator back to their defaults

} // namespace view
} // namespace host

#endif
