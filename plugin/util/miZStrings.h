// User-interface strings of the library's own string dictionary, by message id or by key. A
// lookup points the host at this library's resources, fetches the key's string through the
// host's "LW Access Suite", passes it through the host's text filter and hands it back as a
// host text or as bytes in the user-interface encoding.
#ifndef PLUGIN_UTIL_MIZSTRINGS_H
#define PLUGIN_UTIL_MIZSTRINGS_H

#include "hostapi/types.h"
#include "plugin/resources/message_ids.h" // generated: the IDS_ names of the ids, kNumZStrings

#include <cstdint>

typedef uint16_t StrIDS; // a message id, 0 .. kNumZStrings - 1
// The message keys in id order ("$$$IDS_..."), then an empty string that ends the table.
extern const char* const miZStrings[kNumZStrings + 1];

void AcquireZStringSuites();
// The filter preference is read once; after this the next lookup reads it again.
void miForgetZStringFilter();
// Releases the string-access suite, when it was acquired.
void ReleaseZStringSuites();

void miGetZStringExRaw(const char* key, LSText text);
char* miGetZStringRaw(const char* key, char* buffer, uint16_t size);
char* miGetZString(StrIDS id, char* buffer, uint16_t size);
char* mdGetString(StrIDS id, char* buffer, uint16_t size);
void miGetZStringEx(StrIDS id, LSText text);
void miGetLSText(StrIDS id, LSText text);
char* mdGetButtonString(StrIDS id, char* buffer, uint16_t size);
void miAddZString(const char* key, LSText text);
// The id of a key given without its "$$$"; kNumZStrings when none.
StrIDS miGetZStringID(const char* name);
// The key of an id, "$$$IDS_..."; null for kNumZStrings and above.
const char* miGetZStringTagName(StrIDS id);

// Removes the access-key marker '&' from a label in place: "&Full Check..." gives
// "Full Check...", and "&&" gives one '&'.
void miRemoveMnemonicMarker(char* label);

#endif
