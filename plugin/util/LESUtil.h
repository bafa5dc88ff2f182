// Script-value utilities: values moved between the host's script engine ("MVHFT") and the
// library's own types (fixed rectangles, colours, typed strings, times as script Dates), safe
// calls of script methods inside a host frame, safe strings and a tiny intrusive list.
// Everything here runs only while the script engine is present (MarveskInit answered true).
#ifndef PLUGIN_UTIL_LESUTIL_H
#define PLUGIN_UTIL_LESUTIL_H

#include "hostapi/mvhft.h"
#include "hostapi/types.h"
#include "plugin/util/miColor.h"

#include <cstdint>

// Value types of LESUtilGetValueType.
enum {
  LESValueString = 0,
  LESValueInteger = 1,
  LESValueNumber = 2,
  LESValueDate = 3,
  LESValueBoolean = 4
};

// Geometry and colour.
MVObject LESObjectFromFixedRect(MVContext ctx, const LSFixedRect* rect);
LSBool LESValueToFixedRect(MVContext ctx, MVVal value, LSFixedRect* out);
void LESUtilInitPDColorValue(PDColorValue* out, const char* name);
MVObject LESUtilNewColor(MVContext ctx, const PDColorValue* colour);
LSBool LESUtilUnloadColor(MVContext ctx, MVVal value, PDColorValue* out);

// Typing strings.
int LESUtilGetValueType(const char* s);
int LESUtilGetValueTypeUCS(const uint16_t* units);
LSBool LESUtilIsNumber(const char* s);
LSBool LESUtilIsNumberUCS(const uint16_t* units);
LSBool LESUtilHasOnly(const char* s, const char* set);
LSBool LESUtilHasOnlyUCS(const uint16_t* s, const uint16_t* set);
double LESUtilGetDoubleValue(const char* s);
int32_t LESUtilGetIntValue(const char* s);
int32_t ExtractPrecision(const char* format);

// Values made from strings (engine-owned: flag 1).
MVVal LESUtilStringToValue(MVContext ctx, const char* s);
// text: a mark unit, then NUL-ended UTF-16 in the format (LSUnicodeBigEndian or
// LSUnicodeNative).
MVVal LESUtilStringToValueUCS(MVContext ctx, const uint16_t* text, int16_t format);

// Times as script Dates.
void MVValSetTime(MVVal value, const LSTimeRec* time);
LSBool MVValGetTime(MVVal value, LSTimeRec* out);

// Method calls inside an "Internal"/"Exec" event and a host frame; a raise inside is raised
// again once the event has ended and the context is left.
LSBool MVObjectSafeCallWithPDDoc(MVObject obj, PDDoc doc, const char* method, MVObject args,
                                 MVVal out);
LSBool MVObjectSafeCall(MVObject obj, const char* method, MVObject args, MVVal out);
// The object's "toSource" as a new host text, or null when the call failed.
LSText MVObjectSafeToSource(MVObject obj);

// Safe strings: string values that carry the atom of their own text.
MVVal MVValCreateSafeString(MVContext ctx, LSBool flag, const char* bytes);
LSBool MVValIsSafeString(MVVal value);

// Intrusive lists: an item's first word points to the next item.
void E_AddToList(void** list, void* item);
void* E_RemoveFromList(void** list, void* item);

// The script form of a date: "5 January 2020 04:07:09 GMT" / "+0100" (size includes the
// terminator).
void LESUtilTimeRecToScriptDate(const LSTimeRec* time, char* out, uint32_t size);

#endif
