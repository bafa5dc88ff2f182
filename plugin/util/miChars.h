// Character helpers: UTF-16 units (native order) and the stripping of spaces.
#ifndef PLUGIN_UTIL_MICHARS_H
#define PLUGIN_UTIL_MICHARS_H

#include "hostapi/types.h"

#include <cstdint>

LSBool miIsspace(int c);
LSBool miUCSIsSpace(uint32_t c);
LSBool miUCSIsComma(uint32_t c);
LSBool miUCSIsQuote(uint32_t c, uint16_t* partner);
LSBool miUCSIsDigit(uint32_t c, LSBool asciiOnly);
uint16_t miGetUserNativeZeroDigit();
LSBool miIsCurrentKeyBoardRightToLeft();
// A code point above 0xFFFF takes two UTF-16 units, a surrogate pair, so what is searched for can
// span two elements of units. The result drops the const of the input, as strchr does in C.
uint16_t* miUCSStrchr(const uint16_t* units, uint32_t codePoint);
uint16_t* miUCSStrrchr(const uint16_t* units, uint32_t codePoint);
LSBool miUCSStrip(uint16_t* units);
LSBool miUCSStripAll(uint16_t* units);
LSBool miStrip(char* s);
LSBool miStripAll(char* s);

#endif
