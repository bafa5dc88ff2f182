// Host alerts, and the library's layer over its platform: X windows behind GTK widgets, the
// hidden root window, simple alerts with localised buttons, the per-language resource module,
// icon and data resources, host names and connection probes, locale texts and numbers.
// Nothing here raises: every failure is an answer.
#ifndef PLUGIN_UTIL_MDUTILS_H
#define PLUGIN_UTIL_MDUTILS_H

#include "hostapi/types.h"
#include "plugin/util/miColor.h"
#include "plugin/util/miZStrings.h"

#include <cstdarg>
#include <cstdint>

// Shows an alert through the host and maps the button pressed to a result by button kind:
// kind 1: 1; kind 2: 1 or 2; kind 3: 3 or 4; kind 4: 3, 4 or 2; 0 when the host raised.
uint16_t miAVAlertEx(void* a, void* b, uint16_t buttonKind, LSText message, void* c, void* d,
                     void* e, uint16_t flag);
uint16_t miAVAlert(void* a, void* b, uint16_t buttonKind, LSText message, uint16_t flag);
uint16_t miAVAlertChar(void* a, void* b, uint16_t buttonKind, const char* message, uint16_t flag);
// An alert of a numbered message; when argument is given it fills the message's "%s".
uint16_t miAVAlertCode(void* a, void* b, uint16_t buttonKind, uint16_t messageId, LSText argument,
                       uint16_t flag);
// The same with the argument as a C string in the user-interface encoding.
uint16_t miAVAlertCodeEx(void* a, void* b, uint16_t buttonKind, uint16_t messageId,
                         const char* argument, uint16_t flag);

// ---- windows ----
typedef struct _GtkWidget GtkWidget;
struct _XDisplay;
// The X display (Display*), window id (Window) and screen (Screen*) behind a widget, realised
// first when it is not; the bin window for a GtkLayout. Xlib's own header stays out of here.
struct _XDisplay* gtk_widget_get_xdisplay(GtkWidget* widget);
unsigned long gtk_widget_get_xwindow(GtkWidget* widget);
void* gtk_widget_get_xscreen(GtkWidget* widget);

// The hidden 1 x 1 top-level window that parentless dialogs hang from; null before
// mdInitUtils, and null when the host has no main widget (no display).
extern GtkWidget* rootWidget;
// Makes rootWidget (a new one each call; the earlier one is destroyed): centred, default size
// 1 x 1, realised, without decorations unless LUDO_PLUGIN_PARENTLESS_ROOT is set.
GtkWidget* mdInitUtils();

// ---- simple alerts ----
// The label of button code 0 OK, 1 Cancel, 2 Yes, 3 No: the host's (Unix 14) when rootWidget
// exists at the first ask, else the default English text. mdInitUtils forgets them.
const char* GetButtonString(int code);
// Icon 0..3 and buttons 0 OK, 1 OK Cancel, 2 Yes No, 3 Yes No Cancel; answers 1 OK, 2 Cancel,
// 3 No, 4 Yes, 0 for other button sets.
int mdAlertText(void* unused, int icon, int buttons, const char* text);
// The same with a printf format; the text is cut at 2,049 bytes.
int mdAlertDoIt(void* a, int icon, int buttons, const char* format, va_list args);
int mdAlertStr(void* a, int icon, int buttons, const char* format, ...);
// The format is the message id's text.
int mdAlert(int icon, int buttons, StrIDS id, ...);
int mdAlertEx(void* a, int icon, int buttons, StrIDS id, ...);

// ---- system values and small helpers ----
void mdAssert();
void mdFillWindowRect();
void mdReleaseIconBundle();
void mdReleaseBitmap();
void mdTerm();
void* mdGetBitmap();
void* mdGetIconBundle();
int32_t mdGetBitmapSize();
void* mdGetIconDataFromID();
int32_t mdGetSystemScrollWidth(); // 15
// RGB white when light is set, else black; answers 1.
int32_t mdGetSystemHighlightColor(PDColorValue* colour, bool light);
void mdOutputDebugString(const char* text); // to stderr
// -1, 0, 1 by bytes compared after tolower (as unsigned); a prefix compares lower.
int mdStricmp(const char* a, const char* b);
// dst gets each whole pair of bytes of src swapped; an odd last byte is left alone.
void mdSwab(const void* src, void* dst, int32_t n);

// ---- the per-language resource module ----
// The 15 language codes of the host preference "UnixLanguageStartup" (packed big-endian).
extern const char* const kLanguageCodes[15];
// Sets the locale resource handle: the module "vettlers.<code>" in this library's folder for a
// language other than ENU, from the preference or else from LUDO_LANG (only one of the 15
// codes is taken); this library's own handle when there is none or it cannot be opened.
int mdCommonInit();
int mdInit();

// ---- resources by name (the resource-access library, in the locale resource module) ----
// "*.png" names are "PNGI" resources, "*.bundle" names "BNDL" ones (either case); the id is
// the GLib string hash of the name. A new host block with the bytes and *size, or null.
void* mdGetDataFromName(const char* name, uint32_t* size);
// A host read stream of the resource's bytes (read on first use), or null when there is none.
LSStm mdGetIconDataFromName(const char* name);
int32_t FileIconStmReadProc(char* buffer, int32_t count, void* state);
void FileIconStmDestroyProc(void* state);

// ---- network ----
// The first IPv4 address of the host name in dotted form into out (at least 16 bytes); false
// when there is none or the resolver took longer than seconds (0: no limit). Neither signals
// nor the process's alarm are touched.
bool mdNetworkResolveHostname(const char* host, char* out, uint32_t seconds);
// Whether a TCP connection to the dotted IPv4 address and port succeeds within the time.
bool mdNetworkCanConnect(const char* address, uint16_t port, uint32_t milliseconds);

// ---- texts and numbers ----
// atof of s read with the user-interface decimal separator (LudoViewUserInterface 502) as
// the decimal point: the first '.' stands for it too. Independent of the process's locale.
double mdAtof(const char* s);
// GLib's locale conversions into new host blocks; a host copy of the input when they fail.
char* unix_locale_from_utf8(const char* utf8);
char* unix_locale_to_utf8(const char* text);
// False for text that is not UTF-8 or holds one of ; ` $ > < | ' { } * ? &. This is no test
// that a text is safe in a shell command (newlines, quotes, spaces and more pass): never
// build a command line from outside text with it.
bool mdIsCommandLineSafe(const char* s);

#endif
