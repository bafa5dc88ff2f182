// Numeric utilities and number parsing. Integers are 32 bits wide; conversions of doubles to
// them saturate (a NaN gives the limit of its sign). Rounding truncates toward zero and adds
// 1 only when the fraction is greater than 0.5, so 2.5 gives 2 and -2.6 gives -2.
//
// The parsers read decimal text from TALMString ranges and zero-terminated 8-bit and 16-bit
// text; white space is TALMUnicodeCharacterTraits<1>::IsSpace. Doubles are accumulated digit
// by digit (value x 10 + digit), so long mantissas are not exact.
#ifndef PLUGIN_TALM_TALMNUMERIC_H
#define PLUGIN_TALM_TALMNUMERIC_H

#include "talmstring.h"

#include <cstdint>

int32_t TALMRoundDouble(double d);
// 0 for a negative d; an integer part beyond 32 bits gives 4294967295.
uint32_t TALMRoundDoubleToUnsigned(double d);
void TALMCrackDouble(double d, int32_t& integerPart, double& fraction);
void TALMCrackDouble(double d, double& integerPart, double& fraction);
double TALMPow(double x, double y);
int64_t TALMInitializeInt64(int32_t high, uint32_t low);
void TALMCrackInt64(int64_t v, int32_t& high, uint32_t& low);

// The low 8 bits of c minus 0x30.
int32_t TALMConvertDigitToInt(wchar_t c);

// White space, a sign, digits (saturating at 2147483647 and -2147483648), white space; it is
// left on the first character after that. ok (when given) says whether a digit was read.
int32_t ParseSignedIntegerFromTALMStringRange(TALMString::const_iterator& it,
                                              const TALMString::const_iterator& end, bool* ok);
// As above; a % right after the number (and its white space) is stepped over and reported.
int32_t ParseSignedIntegerFromTALMStringRange(TALMString::const_iterator& it,
                                              const TALMString::const_iterator& end, bool* ok,
                                              bool* percent);
int32_t ParseSignedIntegerFromTALMString(const TALMString& s, bool* ok);
int32_t ParseSignedIntegerFromTALMString(const TALMString& s, bool* ok, bool* percent);

// Tolerant: white space, sign, digits, a point and digits, an exponent (e or E and an integer
// as above; an e without one is consumed and ignored), white space.
double ParseDoubleFromTALMStringRange(TALMString::const_iterator& it,
                                      const TALMString::const_iterator& end, bool* ok);
double ParseDoubleFromTALMString(const TALMString& s, bool* ok);
// Plain: a sign, digits, a point and digits; stops at anything else.
double TALMConvertStringToDouble(const TALMString& s);
// Terminated: a sign, then digits up to a point or the terminator (A-Z matched as a-z), then
// digits up to the terminator; the text's end stops it too. Other characters count as digits
// of value TALMConvertDigitToInt: callers pass digits, at most one point and the terminator.
double TALMParseTerminatedDoubleString(const TALMString& s, wchar_t terminator);
double TALMConvertStringToDouble(const char* s);
double TALMConvertStringToDouble(const unsigned short* s);

#endif
