/*
 * Answers a library's platform requests from three stores: file paths by extension id, button
 * labels and separator in one resettable state, and a main widget built once on demand. The
 * setters below write those stores, and the functions placed in the host tables read them. Strings
 * go back as pointers into the maps, so each is good only while its entry stays unchanged. Filling
 * the tables puts labels and separator back to their defaults but leaves the recorded paths and
 * the widget alone.
 */
#include "platform.h"

#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/thunk.h"

#include <gtk/gtk.h>

#include <climits>
#include <dlfcn.h>
#include <cstdlib>
#include <map>

namespace host {
namespace view {
namespace {

std::map<uint32_t, std::string>& pluginPaths() {
  static std::map<uint32_t, std::string> m;
  return m;
}

const std::map<std::string, std::string> kEnglishLabels = {
    {"lvOKButton", "OK"},
    {"lvCancelButton", "Cancel"},
    {"lvYesButton", "Yes"},
    {"lvNoButton", "No"},
};

struct State {
  std::map<std::string, std::string> labels = kEnglishLabels;
  char separator = '.';
};
State& S() {
  static State s;
  return s;
}

// The returned pointer belongs to the stored string, so recording a new path for this id or
// forgetting it ends its life. An id with no entry raises LSErrBadParameter rather than giving
// null.
const char* unixPluginPath(uint32_t extensionID) {
  auto it = pluginPaths().find(extensionID);
  if (it == pluginPaths().end())
    throw HostError(LSErrBadParameter, "no library was loaded with that extension id");
  return it->second.c_str();
}

const char* unixButtonLabel(void* widget, const char* resourceName, const char* defaultText) {
  if (!widget) throw HostError(LSErrBadParameter, "a button label for no widget");
  // Without a name there is nothing to look up, so the caller's own default pointer goes back
  // unchanged, even when it is null.
  if (!resourceName) return defaultText;
  auto it = S().labels.find(resourceName);
  return it == S().labels.end() ? defaultText : it->second.c_str();
}

void* unixMainWidget(void) {
  return gtkMainWidget();
}

char uiDecimalSeparator(void) {
  return S().separator;
}

} // namespace

void* gtkMainWidget() {
  static bool tried = false;
  static GtkWidget* widget = nullptr;
  if (!tried) {
    // Set before the attempt, so a failed load, a missing symbol or an unopenable display is not
    // tried again: later calls just return the null widget.
    tried = true;
    // GTK+ is loaded here, at the first ask for the main widget, not with ludo: a run that
    // shows nothing never maps it and the libraries beneath it. Never unloaded.
    void* lib = ::dlopen("libgtk-x11-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) {
      ::dlerror();
      return nullptr;
    }
    // The GTK headers supply only the function types here; the addresses come from dlsym, so these
    // calls need no link-time GTK symbols.
    auto disableSetlocale =
        reinterpret_cast<decltype(&gtk_disable_setlocale)>(::dlsym(lib, "gtk_disable_setlocale"));
    auto initCheck = reinterpret_cast<decltype(&gtk_init_check)>(::dlsym(lib, "gtk_init_check"));
    auto windowNew = reinterpret_cast<decltype(&gtk_window_new)>(::dlsym(lib, "gtk_window_new"));
    auto realize =
        reinterpret_cast<decltype(&gtk_widget_realize)>(::dlsym(lib, "gtk_widget_realize"));
    if (!disableSetlocale || !initCheck || !windowNew || !realize) return nullptr;
    // The host's numbers and texts are read and written in the C locale; GTK must not change it.
    disableSetlocale();
    if (initCheck(nullptr, nullptr)) {
      widget = windowNew(GTK_WINDOW_TOPLEVEL);
      realize(widget);
    }
  }
  return widget;
}

void setPluginPath(uint32_t extensionID, const std::string& path) {
  char resolved[PATH_MAX];
  // realpath makes the path absolute and resolves symbolic links. If it fails, as for a file that
  // does not exist, the path is kept just as given.
  pluginPaths()[extensionID] = ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

void forgetPluginPath(uint32_t extensionID) {
  pluginPaths().erase(extensionID);
}

void setButtonLabel(const std::string& resourceName, const std::string& label) {
  S().labels[resourceName] = label;
}

void setDecimalSeparator(char separator) {
  S().separator = separator;
}

void resetPlatform() {
  S() = State{};
}

} // namespace view

void fillPlatformTables(HostTable& unixTable, HostTable& ui) {
  view::resetPlatform();
  HOST_FILL(unixTable, Unix, PluginPath, view::unixPluginPath);
  HOST_FILL(unixTable, Unix, ButtonLabel, view::unixButtonLabel);
  HOST_FILL(unixTable, Unix, MainWidget, view::unixMainWidget);
  HOST_FILL(ui, LudoViewUserInterface, DecimalSeparator, view::uiDecimalSeparator);
}

} // namespace host
