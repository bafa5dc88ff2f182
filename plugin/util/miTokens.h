// Paths and small tokenisers.
#ifndef PLUGIN_UTIL_MITOKENS_H
#define PLUGIN_UTIL_MITOKENS_H

#include "hostapi/types.h"

#include <cstdint>

void miSubstituteDots(char* path);
// The caller owns the returned string; *position moves past the comma that ended the entry, or to
// the terminator.
char* miSnarfEntry(const char* s, uint32_t* position, LSBool keepEscapes);
const char* miSnarf(const char* s, const char* start, const char* end, char* out, uint32_t max);
const char* miStrftime(const char* format);

#endif
