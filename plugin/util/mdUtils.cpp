/*
 * Supplies the plug-in's platform helpers: alerts, the hidden root window, the language module,
 * named resources, network probes and text conversion. Alerts narrow down to two host calls, one
 * behind miAVAlertEx and one behind mdAlertText, and the two families answer with different codes.
 * mdInitUtils makes the root widget that button labels are asked from, and mdCommonInit chooses
 * the module that later resource lookups by name search. GTK+ and GLib are reached through tables
 * filled at first need, so code using them has to cope with a null table. Host raises are mostly
 * caught on the spot and turned into a default answer.
 */
#include "mdUtils.h"

#include "hostapi/resaccess.h"
#include "plugin/shell/PIMain.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/shell/plugin.h"
#include "plugin/util/mdFile.h"
#include "plugin/util/miMemory.h"
#include "plugin/util/miStrings.h"
#include "plugin/util/miZStrings.h"
#include "hostapi/fixed.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <locale.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Last: Xlib's macros (None, Bool, Status, ...) must not reach the headers above.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

// Turns the host's button number into a code that depends on buttonKind: kind 4 maps answers 1, 2
// and 3 to 3, 4 and 2, so its third button shares code 2 with the second of kind 2. A raise, an
// unknown kind or an unexpected answer gives 0. These codes differ from mdAlertText's, where the
// first button of a Yes/No alert is 4 and not 3.
uint16_t miAVAlertEx(void* a, void* b, uint16_t buttonKind, LSText message, void* c, void* d,
                     void* e, uint16_t flag) {
  LVAlertRec rec;
  std::memset(&rec, 0, sizeof rec);
  rec.size = sizeof rec;
  rec.a = a;
  rec.b = b;
  rec.message = message;
  rec.flag = flag;
  rec.c = c;
  rec.d = d;
  rec.e = e;
  rec.buttonKind = buttonKind;
  volatile int32_t answer = 0;
  MI_DURING
  answer = LudoView_Alert(&rec);
  MI_HANDLER
  return 0;
  MI_END_HANDLER
  uint16_t result = 0;
  switch (buttonKind) {
  case 1:
    result = answer == 1 ? 1 : 0;
    break;
  case 2:
    result = answer == 1 ? 1 : answer == 2 ? 2 : 0;
    break;
  case 3:
    result = answer == 1 ? 3 : answer == 2 ? 4 : 0;
    break;
  case 4:
    result = answer == 1 ? 3 : answer == 2 ? 4 : answer == 3 ? 2 : 0;
    break;
  default:
    result = 0;
    break;
  }
  return result & 7;
}

uint16_t miAVAlert(void* a, void* b, uint16_t buttonKind, LSText message, uint16_t flag) {
  return miAVAlertEx(a, b, buttonKind, message, nullptr, nullptr, nullptr, flag);
}

// A null message is shown as an empty text. The answer is 0 when the text cannot be made, and
// destroying the text has a frame of its own so that a raise there does not lose the user's
// answer.
uint16_t miAVAlertChar(void* a, void* b, uint16_t buttonKind, const char* message, uint16_t flag) {
  volatile LSText text = nullptr;
  MI_DURING
  text = LSExtra_TextFromEncoded(message ? message : "", LudoView_UIEncoding());
  MI_HANDLER
  return 0;
  MI_END_HANDLER
  uint16_t result = miAVAlert(a, b, buttonKind, text, flag);
  MI_DURING
  LSExtra_TextDestroy(text);
  MI_HANDLER
  MI_END_HANDLER
  return result;
}

uint16_t miAVAlertCode(void* a, void* b, uint16_t buttonKind, uint16_t messageId, LSText argument,
                       uint16_t flag) {
  volatile LSText text = nullptr;
  // Separate from text, because the text may exist while filling it raised: then no alert is shown
  // with a half-made message, but the text is still destroyed below.
  volatile bool ok = false;
  MI_DURING
  text = LSExtra_TextNew();
  miGetLSText(messageId, text);
  if (argument) LSExtra_TextReplaceAll(text, "%s", argument);
  ok = true;
  MI_HANDLER
  MI_END_HANDLER
  uint16_t result = ok ? miAVAlertEx(a, b, buttonKind, text, nullptr, nullptr, nullptr, flag) : 0;
  if (text) {
    MI_DURING
    LSExtra_TextDestroy(text);
    MI_HANDLER
    MI_END_HANDLER
  }
  return result;
}

// The argument is read in the host's UI encoding. A null one stays null on its way to
// miAVAlertCode, which then leaves any "%s" in the message as it is.
uint16_t miAVAlertCodeEx(void* a, void* b, uint16_t buttonKind, uint16_t messageId,
                         const char* argument, uint16_t flag) {
  volatile LSText text = nullptr;
  if (argument) {
    MI_DURING
    text = LSExtra_TextFromEncoded(argument, LudoView_UIEncoding());
    MI_HANDLER
    return 0;
    MI_END_HANDLER
  }
  uint16_t result = miAVAlertCode(a, b, buttonKind, messageId, text, flag);
  if (text) {
    MI_DURING
    LSExtra_TextDestroy(text);
    MI_HANDLER
    MI_END_HANDLER
  }
  return result;
}

// ---- windows ----

namespace {

// GTK+ (with GDK, GObject and Xlib beneath it) and GLib are loaded when a widget or a locale
// text first needs them, not with the library: a run without a display or a dialog never
// maps them (their pages were most of the library's start-up memory). A host with GTK+
// running has them loaded already, and dlopen answers that same copy.
#define MD_GTK_CALLS(X)                                                                            \
  X(gtk_widget_get_realized)                                                                       \
  X(gtk_widget_realize)                                                                            \
  X(gtk_widget_get_window)                                                                         \
  X(gtk_widget_destroy)                                                                            \
  X(gtk_layout_get_type)                                                                           \
  X(gtk_layout_get_bin_window)                                                                     \
  X(gtk_window_new)                                                                                \
  X(gtk_window_set_position)                                                                       \
  X(gtk_window_set_default_size)                                                                   \
  X(gdk_window_set_decorations)                                                                    \
  X(gdk_x11_drawable_get_xdisplay)                                                                 \
  X(gdk_x11_drawable_get_xid)                                                                      \
  X(g_type_check_instance_is_a)                                                                    \
  X(XGetWindowAttributes)
#define MD_GLIB_CALLS(X)                                                                           \
  X(g_free)                                                                                        \
  X(g_error_free)                                                                                  \
  X(g_locale_from_utf8)                                                                            \
  X(g_locale_to_utf8)                                                                              \
  X(g_utf8_validate)                                                                               \
  X(g_utf8_strchr)
// Each field takes its type from the header's declaration, so calls through the table are still
// type-checked. decltype does not evaluate the name, so no link-time reference to the library
// arises. A name added to a list above gets both its field and its lookup.
#define MD_CALL_FIELD(name) decltype(&::name) name = nullptr;
struct GtkCalls {
  MD_GTK_CALLS(MD_CALL_FIELD)
};
struct GlibCalls {
  MD_GLIB_CALLS(MD_CALL_FIELD)
};
#undef MD_CALL_FIELD

// Fills every call from the library of that name (and what it loads); false when the library
// or one of its calls is missing. Tried once: the libraries are never unloaded.
template <class Calls, class Fill> const Calls* loadCalls(const char* soname, Fill fill) {
  // Every instantiation has its own pair of statics, so GTK+ and GLib are tried independently. A
  // table that was only partly filled is never handed out.
  static Calls calls;
  static int state = 0; // 0 not tried, 1 loaded, 2 missing
  if (state == 0) {
    // Marked missing before the attempt, so any way of failing leaves that state and later callers
    // get null without another dlopen.
    state = 2;
    if (void* lib = ::dlopen(soname, RTLD_NOW | RTLD_GLOBAL)) {
      if (fill(lib, calls)) state = 1;
    } else {
      ::dlerror();
    }
  }
  return state == 1 ? &calls : nullptr;
}

template <class T> bool bind(void* lib, const char* name, T& call) {
  call = reinterpret_cast<T>(::dlsym(lib, name));
  return call != nullptr;
}

// bind stands before ok, so the remaining names are still looked up after one has failed.
#define MD_BIND_CALL(name) ok = bind(lib, #name, calls.name) && ok;
const GtkCalls* gtk() {
  return loadCalls<GtkCalls>("libgtk-x11-2.0.so.0", [](void* lib, GtkCalls& calls) {
    bool ok = true;
    MD_GTK_CALLS(MD_BIND_CALL)
    return ok;
  });
}
const GlibCalls* glib() {
  return loadCalls<GlibCalls>("libglib-2.0.so.0", [](void* lib, GlibCalls& calls) {
    bool ok = true;
    MD_GLIB_CALLS(MD_BIND_CALL)
    return ok;
  });
}
#undef MD_BIND_CALL

// A widget has no window until it is realized, so that comes first. A GtkLayout keeps its children
// in a separate bin window, and that one is answered instead of the outer window.
GdkWindow* windowOf(const GtkCalls& g, GtkWidget* widget) {
  if (!g.gtk_widget_get_realized(widget)) g.gtk_widget_realize(widget);
  const GType layout = g.gtk_layout_get_type();
  if (g.g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(widget), layout))
    return g.gtk_layout_get_bin_window(reinterpret_cast<GtkLayout*>(widget));
  return g.gtk_widget_get_window(widget);
}

struct ButtonStringData {
  const char* resource;
  const char* text;
};
// The index is the button code that GetButtonString takes, and mdAlertText passes these numbers
// directly, so the order must not change. The second member is the label used when the host offers
// none.
const ButtonStringData buttonStringData[4] = {
    {"lvOKButton", "OK"},
    {"lvCancelButton", "Cancel"},
    {"lvYesButton", "Yes"},
    {"lvNoButton", "No"},
};
// The label found for each code; empty until asked. Copies, as the host's texts may not last.
char buttonStringCache[4][256];

} // namespace

// Null until mdInitUtils has succeeded, and replaced by each later success.
GtkWidget* rootWidget = nullptr;

// Null for a null widget, when GTK+ cannot be loaded, or when there is no window. Asking may
// realize the widget as a side effect, and the same holds for gtk_widget_get_xwindow.
struct _XDisplay* gtk_widget_get_xdisplay(GtkWidget* widget) {
  const GtkCalls* g = widget ? gtk() : nullptr;
  if (!g) return nullptr;
  GdkWindow* w = windowOf(*g, widget);
  return w ? g->gdk_x11_drawable_get_xdisplay(w) : nullptr;
}

unsigned long gtk_widget_get_xwindow(GtkWidget* widget) {
  const GtkCalls* g = widget ? gtk() : nullptr;
  if (!g) return 0;
  GdkWindow* w = windowOf(*g, widget);
  return w ? g->gdk_x11_drawable_get_xid(w) : 0;
}

void* gtk_widget_get_xscreen(GtkWidget* widget) {
  Display* display = gtk_widget_get_xdisplay(widget);
  ::Window window = gtk_widget_get_xwindow(widget);
  if (!display || !window) return nullptr;
  XWindowAttributes attributes;
  // The table cannot be null here: a display was answered above, which takes a loaded GTK+.
  if (!gtk()->XGetWindowAttributes(display, window, &attributes)) return nullptr;
  return attributes.screen;
}

GtkWidget* mdInitUtils() {
  void* volatile mainWidget = nullptr;
  MI_DURING
  mainWidget = Unix_MainWidget();
  MI_HANDLER
  mainWidget = nullptr;
  MI_END_HANDLER
  // Without a main widget there is no display, and GTK is not running.
  const GtkCalls* g = mainWidget ? gtk() : nullptr;
  if (!g) return nullptr;
  // The answer is dropped; what remains of the call is that the main widget is realized.
  gtk_widget_get_xscreen(static_cast<GtkWidget*>(mainWidget));
  if (rootWidget) g->gtk_widget_destroy(rootWidget);
  GtkWidget* w = g->gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = reinterpret_cast<GtkWindow*>(w);
  g->gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  g->gtk_window_set_default_size(window, 1, 1);
  // Realizing creates the window without showing it. It has to come before the decorations are
  // set, since gtk_widget_get_window has nothing to answer earlier.
  g->gtk_widget_realize(w);
  // Any value of the variable, even an empty one, keeps the window manager's decorations.
  if (!std::getenv("LUDO_PLUGIN_PARENTLESS_ROOT"))
    g->gdk_window_set_decorations(g->gtk_widget_get_window(w), static_cast<GdkWMDecoration>(0));
  rootWidget = w;
  // Labels come from the root widget: a new one is asked again.
  std::memset(buttonStringCache, 0, sizeof buttonStringCache);
  return w;
}

// ---- simple alerts ----

namespace {

// The root widget's label of the button, null when it has none or its lookup raises (a frame
// of its own, so that the caller holds no local across it).
const char* RootWidgetLabel(const ButtonStringData& data) {
  const char* volatile label = nullptr;
  MI_DURING
  label = Unix_ButtonLabel(rootWidget, data.resource, data.text);
  MI_HANDLER
  label = nullptr;
  MI_END_HANDLER
  return label;
}

} // namespace

// The pointer leads into the cache, so the caller must not free it, and mdInitUtils empties it. A
// label is cut to 255 bytes. A default text used because there was no root widget is cached as
// well, and stays until the next mdInitUtils. Codes outside 0 to 3 give "".
const char* GetButtonString(int code) {
  if (code < 0 || code > 3) return "";
  char* cached = buttonStringCache[code];
  if (!cached[0]) {
    const ButtonStringData& data = buttonStringData[code];
    const char* label = rootWidget ? RootWidgetLabel(data) : nullptr;
    std::snprintf(cached, sizeof buttonStringCache[0], "%s", label && label[0] ? label : data.text);
  }
  return cached;
}

// Answers 1 for OK, 2 for Cancel, 3 for No and 4 for Yes, or 0 when the host raises. With an
// unknown buttons value the alert is still shown, without labels, and the answer is 0. An icon
// outside 0 to 3 is passed on as 0.
int mdAlertText(void*, int icon, int buttons, const char* text) {
  static const int32_t kIcons[4] = {1, 3, 2, 3};
  const int32_t iconCode = icon >= 0 && icon <= 3 ? kIcons[icon] : 0;
  const char* b[3] = {nullptr, nullptr, nullptr};
  switch (buttons) {
  case 0:
    b[0] = GetButtonString(0);
    break;
  case 1:
    b[0] = GetButtonString(0);
    b[1] = GetButtonString(1);
    break;
  case 2:
    b[0] = GetButtonString(2);
    b[1] = GetButtonString(3);
    break;
  case 3:
    b[0] = GetButtonString(2);
    b[1] = GetButtonString(3);
    b[2] = GetButtonString(1);
    break;
  default:
    break;
  }
  volatile int32_t answer = 0;
  MI_DURING
  answer = LudoView_AlertButtons(iconCode, text, b[0], b[1], b[2], 1);
  MI_HANDLER
  return 0;
  MI_END_HANDLER
  switch (buttons) {
  case 0:
    return 1;
  case 1:
    // Whatever is not the first button counts as Cancel, so an unexpected host answer is not taken
    // for OK. The three-button case below falls back to Cancel in the same way.
    return answer == 1 ? 1 : 2;
  case 2:
    return answer == 1 ? 4 : 3;
  case 3:
    return answer == 1 ? 4 : answer == 2 ? 3 : 2;
  default:
    return 0;
  }
}

// Text beyond 2049 bytes is cut, and a null format gives an empty message. The call uses up args,
// so the caller may only end the list afterwards.
int mdAlertDoIt(void* a, int icon, int buttons, const char* format, va_list args) {
  char text[2050];
  text[0] = 0;
  if (format) std::vsnprintf(text, sizeof text, format, args);
  return mdAlertText(a, icon, buttons, text);
}

int mdAlertStr(void* a, int icon, int buttons, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int answer = mdAlertDoIt(a, icon, buttons, format, args);
  va_end(args);
  return answer;
}

namespace {

// The message's text, used as a format: the library's own data.
void messageFormat(StrIDS id, char* format, uint16_t size) {
  format[0] = 0;
  MI_DURING
  mdGetString(id, format, size);
  MI_HANDLER
  format[0] = 0;
  MI_END_HANDLER
}

} // namespace

// The conversions come from the message table, so the compiler cannot check the arguments: they
// must fit the text of that id, in every language. If the lookup raises, the format is empty and
// the alert appears without text.
int mdAlert(int icon, int buttons, StrIDS id, ...) {
  char format[2050];
  messageFormat(id, format, sizeof format);
  va_list args;
  va_start(args, id);
  int answer = mdAlertDoIt(nullptr, icon, buttons, format, args);
  va_end(args);
  return answer;
}

int mdAlertEx(void* a, int icon, int buttons, StrIDS id, ...) {
  char format[2050];
  messageFormat(id, format, sizeof format);
  va_list args;
  va_start(args, id);
  int answer = mdAlertDoIt(a, icon, buttons, format, args);
  va_end(args);
  return answer;
}

// ---- system values and small helpers ----

void mdAssert() {}
void mdFillWindowRect() {}
void mdReleaseIconBundle() {}
void mdReleaseBitmap() {}
void mdTerm() {}
void* mdGetBitmap() {
  return nullptr;
}
void* mdGetIconBundle() {
  return nullptr;
}
int32_t mdGetBitmapSize() {
  return 0;
}
void* mdGetIconDataFromID() {
  return nullptr;
}
int32_t mdGetSystemScrollWidth() {
  return 15;
}

// Sets all three RGB components to the same value, full for light and zero otherwise. The answer
// is 1 even when colour is null and nothing is written.
int32_t mdGetSystemHighlightColor(PDColorValue* colour, bool light) {
  LSFixed v = light ? LSFixedOne : 0;
  if (colour) LFPDColorValueSet(colour, PDColorSpaceRGB, v, v, v, 0);
  return 1;
}

// Adds no line end; the caller's text has to bring its own.
void mdOutputDebugString(const char* text) {
  if (text) std::fputs(text, stderr);
}

// Ordered as signed characters (bytes from 0x80 before the ASCII ones), and a string that ends
// first as the lower; tolower is given the byte as unsigned, the only form it is defined for.
int mdStricmp(const char* a, const char* b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a ? a : "");
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b ? b : "");
  for (;; ++p, ++q) {
    // Null counts as empty. "ab" against "abc" ends first and gives -1; two strings that end
    // together give 0.
    if (!*p || !*q) return *p ? 1 : (*q ? -1 : 0);
    const int x = static_cast<signed char>(std::tolower(*p));
    const int y = static_cast<signed char>(std::tolower(*q));
    if (x != y) return x < y ? -1 : 1;
  }
}

void mdSwab(const void* src, void* dst, int32_t n) {
  if (!src || !dst || n < 2) return;
  const unsigned char* s = static_cast<const unsigned char*>(src);
  unsigned char* d = static_cast<unsigned char*>(dst);
  for (int32_t i = 0; i + 1 < n; i += 2) {
    // Both bytes are read before either is written, so src and dst may be the same buffer. With n
    // = 5 two pairs are swapped and the fifth byte of dst is left untouched.
    const unsigned char first = s[i], second = s[i + 1];
    d[i] = second;
    d[i + 1] = first;
  }
}

// ---- the per-language resource module ----

const char* const kLanguageCodes[15] = {"CHS", "CHT", "DAN", "DEU", "ENU", "ESP", "FRA", "ITA",
                                        "JPN", "KOR", "NLD", "NOR", "PTB", "SUO", "SVE"};

namespace {

void* sLanguageModule = nullptr; // the module mdCommonInit opened, if any

const char* codeOfPreference(int32_t value) {
  for (const char* code : kLanguageCodes) {
    // The preference packs the three letters into one number, first letter highest: "DEU" is
    // 0x444555.
    const int32_t packed = (int32_t(code[0]) << 16) | (int32_t(code[1]) << 8) | int32_t(code[2]);
    if (packed == value) return code;
  }
  return nullptr;
}

// The match is exact, case included, and the answer is the table's own string, so the
// environment's text itself never becomes part of a path.
const char* codeOfText(const char* text) {
  for (const char* code : kLanguageCodes)
    if (std::strcmp(code, text) == 0) return code;
  return nullptr;
}

} // namespace

// May be called again to change language. The handle is cleared before the old module is closed,
// so that it never names an unloaded one. Without a usable module the library's own handle takes
// over, and the answer is 1 either way.
int mdCommonInit() {
  mdSetLocaleDependentResourceHandle(0);
  if (sLanguageModule) {
    ::dlclose(sLanguageModule);
    sLanguageModule = nullptr;
  }
  volatile int32_t preference = 0;
  MI_DURING
  preference = LudoView_PrefGetInt("LVPrivate", "UnixLanguageStartup", 0);
  MI_HANDLER
  preference = 0;
  MI_END_HANDLER
  const char* language = nullptr;
  // A preference that is set wins outright: even when it matches no code, LUDO_LANG is not looked
  // at.
  if (preference) {
    language = codeOfPreference(preference);
  } else if (const char* env = std::getenv("LUDO_LANG")) {
    // Only a language code is taken: the value names a module file to load.
    language = codeOfText(env);
    if (!language && env[0])
      mdOutputDebugString("vettlers: LUDO_LANG is not one of the language codes; ignored\n");
  }
  uintptr_t handle = gHandle;
  // ENU needs no module, as gHandle already stands for it.
  if (language && miStrcmp(language, "ENU") != 0) {
    char dir[4096];
    mdGetAppDir(dir, sizeof dir);
    // The longest folder has 4095 bytes; "/vettlers.", three letters and the terminator bring that
    // to 4109 of the 4112 here.
    char path[4096 + 16];
    // An empty dir means that mdGetAppDir found nothing. Demanding a leading '/' also keeps the
    // module's path from depending on the current directory.
    if (dir[0] != '/') {
      mdOutputDebugString("vettlers: the library's folder is not known; no language module\n");
    } else if (std::snprintf(path, sizeof path, "%s/vettlers.%s", dir, language) <
               static_cast<int>(sizeof path)) {
      void* module = ::dlopen(path, RTLD_NOW);
      if (module) {
        sLanguageModule = module;
        handle = reinterpret_cast<uintptr_t>(module);
      } else {
        ::dlerror();
      }
    }
  }
  mdSetLocaleDependentResourceHandle(handle);
  return 1;
}

int mdInit() {
  return mdCommonInit();
}

// ---- resources by name ----

namespace {

char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII letters only, whatever the locale.
bool endsWithIgnoringCase(const char* s, std::size_t n, const char* suffix) {
  const std::size_t k = std::strlen(suffix);
  // Without this test a name shorter than the suffix would make the index below wrap around.
  if (n < k) return false;
  for (std::size_t i = 0; i < k; ++i)
    if (asciiLower(s[n - k + i]) != asciiLower(suffix[i])) return false;
  return true;
}

// The resources' ids (tools/qrvcomp.py): GLib's hash of a C string, g_str_hash: h = h * 33 + c
// from 5381 over the name's bytes as signed chars, in 32 bits. Computed here, so that looking
// an icon up does not load GLib.
uint32_t resourceId(const char* name) {
  // "a" gives 5381 * 33 + 97 = 177670. The sum wraps at 32 bits, and a byte from 0x80 up is
  // sign-extended and so lowers it; reading it as unsigned would give other ids than the resources
  // carry.
  uint32_t h = 5381;
  for (const signed char* p = reinterpret_cast<const signed char*>(name); *p; ++p)
    h = (h << 5) + h + static_cast<uint32_t>(static_cast<int32_t>(*p));
  return h;
}

// The resource of a name and its type, or null.
const QrvResource* findByName(const char* name, uintptr_t* module) {
  if (!name) return nullptr;
  const std::size_t n = std::strlen(name);
  // The ending alone decides the type, so "logo.PNG" is sought as "PNGI", while a name with
  // another ending is not found and leaves *module unset.
  const char* type = endsWithIgnoringCase(name, n, ".png")      ? "PNGI"
                     : endsWithIgnoringCase(name, n, ".bundle") ? "BNDL"
                                                                : nullptr;
  if (!type) return nullptr;
  *module = mdGetLocaleDependentResourceHandle();
  return QrvFindResource(*module, resourceId(name), type, nullptr);
}

// Made by mdGetIconDataFromName and given up in FileIconStmDestroyProc. stream and data are set
// together, so either both are present or neither is.
struct FileIconStmState {
  char* name;   // host block
  LSStm stream; // null until the first read
  void* data;   // host block behind the stream
};

const LSStmHandlerRec gFileIconStmHandler = {sizeof(LSStmHandlerRec),
                                             &FileIconStmReadProc,
                                             &FileIconStmDestroyProc,
                                             {nullptr, nullptr, nullptr}};

} // namespace

// Answers a copy that the caller must free with LudoSupport_Free. On failure *size is not written.
void* mdGetDataFromName(const char* name, uint32_t* size) {
  uintptr_t module = 0;
  const QrvResource* r = findByName(name, &module);
  if (!r) return nullptr;
  const uint32_t n = QrvSizeofResource(module, r);
  const void* bytes = QrvLoadResource(module, r);
  if (!bytes && n) return nullptr;
  // An empty resource still gets a block of one byte, so that null keeps its single meaning of
  // failure.
  void* block = LudoSupport_Malloc(n ? n : 1);
  if (!block) return nullptr;
  if (n) std::memcpy(block, bytes, n);
  if (size) *size = n;
  return block;
}

// Checks at once that the resource exists but leaves loading its bytes to the first read. The name
// is copied because the read may come after the caller's string is gone.
LSStm mdGetIconDataFromName(const char* name) {
  uintptr_t module = 0;
  if (!findByName(name, &module)) return nullptr;
  FileIconStmState* state =
      static_cast<FileIconStmState*>(LudoSupport_Malloc(sizeof(FileIconStmState)));
  if (!state) return nullptr;
  std::memset(state, 0, sizeof *state);
  const std::size_t n = std::strlen(name);
  state->name = static_cast<char*>(LudoSupport_Malloc(static_cast<uint32_t>(n + 1)));
  if (!state->name) {
    LudoSupport_Free(state);
    return nullptr;
  }
  std::memcpy(state->name, name, n + 1);
  volatile LSStm stream = nullptr;
  MI_DURING
  stream = LudoSupport_ProcReadStream(&gFileIconStmHandler, state);
  MI_HANDLER
  stream = nullptr;
  MI_END_HANDLER
  if (!stream) {
    // With no stream to hold the state, it has to be freed here.
    LudoSupport_Free(state->name);
    LudoSupport_Free(state);
  }
  return stream;
}

int32_t FileIconStmReadProc(char* buffer, int32_t count, void* state) {
  FileIconStmState* s = static_cast<FileIconStmState*>(state);
  if (!s || !buffer || count <= 0) return 0;
  // Runs on the first read. If it fails, the read answers 0 and the state stays unopened, so the
  // next read tries again.
  if (!s->stream) {
    uint32_t size = 0;
    void* data = mdGetDataFromName(s->name, &size);
    if (!data) return 0;
    volatile LSStm stream = nullptr;
    // The memory stream takes a signed 32-bit length, so a larger resource is refused before the
    // cast.
    MI_DURING
    stream = size > INT32_MAX ? nullptr
                              : LudoSupport_MemoryStream(static_cast<const char*>(data),
                                                         static_cast<int32_t>(size));
    MI_HANDLER
    stream = nullptr;
    MI_END_HANDLER
    if (!stream) {
      LudoSupport_Free(data);
      return 0;
    }
    s->data = data;
    s->stream = stream;
  }
  volatile int32_t got = 0;
  MI_DURING
  got = LudoSupport_StreamRead(buffer, 1, count, s->stream);
  MI_HANDLER
  got = 0;
  MI_END_HANDLER
  return got;
}

void FileIconStmDestroyProc(void* state) {
  FileIconStmState* s = static_cast<FileIconStmState*>(state);
  if (!s) return;
  if (s->stream) {
    LudoSupport_Free(s->data);
    LSStm stream = s->stream;
    MI_DURING
    LudoSupport_StreamClose(stream);
    MI_HANDLER
    MI_END_HANDLER
  }
  LudoSupport_Free(s->name);
  LudoSupport_Free(s);
}

// ---- network ----

namespace {

// A name lookup running on the resolver's own threads. One that ran out of time and could not
// be cancelled is kept until it finishes, since the resolver still writes into it.
struct Lookup {
  // The request points at hints and name, which is why all of them live in one heap record and not
  // on the caller's stack.
  struct gaicb request;
  struct addrinfo hints;
  char* name;
  Lookup* next;
};
Lookup* sUnfinished = nullptr;

// Only for a lookup the resolver has finished with or that never started.
void freeLookup(Lookup* l) {
  if (l->request.ar_result) ::freeaddrinfo(l->request.ar_result);
  std::free(l->name);
  std::free(l);
}

void reapUnfinished() {
  // p points at the link that leads to the current record, so removing the first one needs no
  // special case. This runs at the start of each new lookup, which is when the leftovers of
  // timed-out ones are freed.
  for (Lookup** p = &sUnfinished; *p;) {
    Lookup* l = *p;
    if (::gai_error(&l->request) != EAI_INPROGRESS) {
      *p = l->next;
      freeLookup(l);
    } else {
      p = &l->next;
    }
  }
}

// The monotonic clock is not moved by changes of the system time, so deadlines built from it hold.
int64_t nowNs() {
  struct timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

// Writes the first IPv4 address in dotted form, so out needs room for INET_ADDRSTRLEN bytes; on
// failure it holds "". With seconds = 0 the wait has no limit.
bool mdNetworkResolveHostname(const char* host, char* out, uint32_t seconds) {
  if (out) out[0] = 0;
  if (!host || !out) return false;
  reapUnfinished();
  Lookup* l = static_cast<Lookup*>(std::calloc(1, sizeof(Lookup)));
  if (!l) return false;
  l->name = ::strdup(host);
  if (!l->name) {
    std::free(l);
    return false;
  }
  l->hints.ai_family = AF_INET;
  l->hints.ai_socktype = SOCK_STREAM;
  l->request.ar_name = l->name;
  l->request.ar_request = &l->hints;
  struct gaicb* list[1] = {&l->request};
  if (::getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
    freeLookup(l);
    return false;
  }
  const int64_t deadline = nowNs() + int64_t(seconds) * 1000000000;
  // The status is asked again on every round because gai_suspend can return early, for instance on
  // a signal.
  while (::gai_error(&l->request) == EAI_INPROGRESS) {
    if (seconds == 0) {
      ::gai_suspend(list, 1, nullptr);
      continue;
    }
    const int64_t left = deadline - nowNs();
    if (left <= 0) {
      const int cancelled = ::gai_cancel(&l->request);
      // Both answers mean that the resolver no longer touches the record. With any other it may
      // still write there, so the record goes on the list instead of being freed.
      if (cancelled == EAI_CANCELED || cancelled == EAI_ALLDONE) {
        freeLookup(l);
      } else {
        l->next = sUnfinished;
        sUnfinished = l;
      }
      return false;
    }
    // With 2.5 seconds left this is {2, 500000000}.
    struct timespec wait = {static_cast<time_t>(left / 1000000000),
                            static_cast<long>(left % 1000000000)};
    ::gai_suspend(list, 1, &wait);
  }
  bool found = false;
  if (::gai_error(&l->request) == 0) {
    for (const struct addrinfo* a = l->request.ar_result; a; a = a->ai_next) {
      if (a->ai_family != AF_INET || !a->ai_addr) continue;
      const struct sockaddr_in* in = reinterpret_cast<const struct sockaddr_in*>(a->ai_addr);
      found = ::inet_ntop(AF_INET, &in->sin_addr, out, INET_ADDRSTRLEN) != nullptr;
      if (!found) out[0] = 0;
      break;
    }
  }
  freeLookup(l);
  return found;
}

// Takes a numeric IPv4 address only; a host name has to go through mdNetworkResolveHostname first.
bool mdNetworkCanConnect(const char* address, uint16_t port, uint32_t milliseconds) {
  if (!address) return false;
  struct in_addr ip;
  if (!::inet_aton(address, &ip)) return false;
  // Non-blocking, so that connect returns at once and the time limit is kept by poll below.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  struct sockaddr_in to;
  std::memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr = ip;
  bool connected = false;
  if (::connect(fd, reinterpret_cast<const struct sockaddr*>(&to), sizeof to) == 0) {
    connected = true;
  } else if (errno == EINPROGRESS || errno == EAGAIN) {
    // poll, not select: a descriptor above FD_SETSIZE must not overrun an fd_set.
    const int64_t deadline = nowNs() + int64_t(milliseconds) * 1000000;
    for (;;) {
      // Worked out afresh on each round, so an interrupted poll does not extend the limit. Part of
      // a millisecond rounds down to 0, and even then poll looks once without waiting.
      const int64_t left = (deadline - nowNs()) / 1000000;
      struct pollfd p = {fd, POLLOUT, 0};
      const int r = ::poll(&p, 1, left <= 0 ? 0 : left > INT32_MAX ? INT32_MAX : int(left));
      if (r < 0 && errno == EINTR) continue;
      if (r > 0) {
        // A refused connection makes the socket ready too; only a pending error of 0 means that it
        // was established.
        int error = 0;
        socklen_t length = sizeof error;
        connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
      }
      break;
    }
  }
  ::close(fd);
  return connected;
}

// ---- texts and numbers ----

double mdAtof(const char* s) {
  if (!s) return 0;
  volatile char separator = '.';
  MI_DURING
  // The table comes with the later imports; a call before them finds it here.
  miUserInterfaceTable();
  if (gLudoViewUserInterfaceHFT) separator = LudoViewUserInterface_DecimalSeparator();
  MI_HANDLER
  separator = '.';
  MI_END_HANDLER
  static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  char* copy = ::strdup(s);
  if (!copy) return 0;
  if (separator != '.' && separator != 0) {
    // The first '.' stands for the separator; the number is then read as atof would read it
    // where the separator is the decimal point, whatever the process's own locale is.
    if (char* dot = std::strchr(copy, '.')) *dot = separator;
    // With ',' as separator, "3,5" and "3.5" both become "3.5". "1,234.5" first turns into
    // "1,234,5" and then "1.234,5", which reads as 1.234.
    if (char* point = std::strchr(copy, separator)) *point = '.';
  }
  // Reading stops at the first character that does not fit, and a text without a number gives 0.
  // atof, which follows the process's locale, serves only when the C locale could not be made.
  const double value = cLocale ? ::strtod_l(copy, nullptr, cLocale) : std::atof(copy);
  std::free(copy);
  return value;
}

namespace {

char* hostCopyOf(const char* bytes, std::size_t n) {
  // Leaves room for the terminator within the 32-bit size.
  if (n >= UINT32_MAX) return nullptr;
  char* block = static_cast<char*>(LudoSupport_Malloc(static_cast<uint32_t>(n + 1)));
  if (!block) return nullptr;
  std::memcpy(block, bytes, n);
  block[n] = 0;
  return block;
}

char* hostCopyOfInput(const char* s) {
  const uint32_t n = miStrlen(s) + 1;
  char* block = static_cast<char*>(LudoSupport_Malloc(n + 1));
  if (!block) return nullptr;
  std::memset(block, 0, n + 1);
  miStrncpySAFE(block, s, n + 1);
  return block;
}

// GLib's result must go back through g_free, so it is copied into a host block. The caller thus
// frees the converted text and the unchanged input in the same way.
char* converted(const GlibCalls* g, gchar* result, gsize written, const char* input) {
  char* out = result ? hostCopyOf(result, written) : hostCopyOfInput(input);
  if (result) g->g_free(result);
  return out;
}

// The conversion of text in one direction, or the input unchanged when it fails.
template <class Convert> char* convertedLocaleText(const char* text, Convert convert) {
  if (!text) return nullptr;
  const GlibCalls* g = glib();
  // Without GLib the text comes back as it was, just as after a failed conversion; the caller is
  // not told which it got.
  if (!g) return hostCopyOfInput(text);
  gsize written = 0;
  GError* error = nullptr;
  // convert is a pointer to a member of the table and picks the direction; -1 says that the text
  // is NUL-ended.
  gchar* result = (g->*convert)(text, -1, nullptr, &written, &error);
  if (error) g->g_error_free(error);
  return converted(g, result, written, text);
}

} // namespace

// Null comes back only for a null input or when no block can be had. The same holds for
// unix_locale_to_utf8.
char* unix_locale_from_utf8(const char* utf8) {
  return convertedLocaleText(utf8, &GlibCalls::g_locale_from_utf8);
}

char* unix_locale_to_utf8(const char* text) {
  return convertedLocaleText(text, &GlibCalls::g_locale_to_utf8);
}

bool mdIsCommandLineSafe(const char* s) {
  const GlibCalls* g = s ? glib() : nullptr;
  // Validity is tested first because g_utf8_strchr expects valid UTF-8. A null string and a
  // missing GLib answer false as well, so the doubtful case is a refusal.
  if (!g || !g->g_utf8_validate(s, -1, nullptr)) return false;
  const gssize n = static_cast<gssize>(miStrlen(s));
  // One of these anywhere is enough: "a&b" answers false.
  for (const char c : {';', '`', '$', '>', '<', '|', '\'', '{', '}', '*', '?', '&'})
    if (g->g_utf8_strchr(s, n, static_cast<gunichar>(c))) return false;
  return true;
}
