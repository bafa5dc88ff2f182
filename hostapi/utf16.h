/* UTF-16 surrogates: the one home of their arithmetic. A code point from 0x10000 to 0x10FFFF
   is a high surrogate (0xD800-0xDBFF) followed by a low one (0xDC00-0xDFFF). */
#ifndef HOSTAPI_UTF16_H
#define HOSTAPI_UTF16_H

#include <stdint.h>

#define LSUnicodeFirstSupplementary 0x10000u /* the first code point that needs a pair */
#define LSUnicodeLast 0x10FFFFu              /* the last code point */

static inline int LSUnicodeIsHighSurrogate(uint32_t u) {
  return u >= 0xD800u && u <= 0xDBFFu;
}

static inline int LSUnicodeIsLowSurrogate(uint32_t u) {
  return u >= 0xDC00u && u <= 0xDFFFu;
}

static inline int LSUnicodeIsSurrogate(uint32_t u) {
  return u >= 0xD800u && u <= 0xDFFFu;
}

/* The code point of a high and a low surrogate. */
static inline uint32_t LSUnicodeFromSurrogates(uint32_t high, uint32_t low) {
  return LSUnicodeFirstSupplementary + ((high - 0xD800u) << 10) + (low - 0xDC00u);
}

/* The two units of a code point from LSUnicodeFirstSupplementary to LSUnicodeLast. */
static inline uint16_t LSUnicodeHighSurrogate(uint32_t cp) {
  return (uint16_t)(0xD800u + ((cp - LSUnicodeFirstSupplementary) >> 10));
}

static inline uint16_t LSUnicodeLowSurrogate(uint32_t cp) {
  return (uint16_t)(0xDC00u + ((cp - LSUnicodeFirstSupplementary) & 0x3FFu));
}

#endif
