/*
 * Converts doubles to 32-bit integers, splits and joins 64-bit integers, and reads decimal numbers
 * from text. The range parsers advance the caller's iterator and report success, and the double
 * one hands its exponent to the integer one. The terminated parser takes its characters from a
 * callback, so one loop serves TALMString, 8-bit and 16-bit text.
 */
#include "talmnumeric.h"

#include "talmstringutils.h"

#include <cmath>

namespace {

// Every case outside the 32-bit range returns before the cast, which would be undefined for it.
// NaN needs its own test because it compares false with both limits.
int32_t toInt32(double ip) {
  if (std::isnan(ip)) return std::signbit(ip) ? INT32_MIN : INT32_MAX;
  if (ip >= 2147483647.0) return INT32_MAX;
  if (ip <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(ip);
}

} // namespace

int32_t TALMRoundDouble(double d) {
  double ip;
  // modf gives the fraction the sign of d, so a negative d never passes the 0.5 test and is just
  // truncated.
  double frac = std::modf(d, &ip);
  int32_t r = toInt32(ip);
  if (frac > 0.5 && r < INT32_MAX) ++r; // saturated, never past the limit
  return r;
}

uint32_t TALMRoundDoubleToUnsigned(double d) {
  // Tested first, since a NaN would pass both range checks below and reach the cast.
  if (std::isnan(d)) return std::signbit(d) ? 0 : UINT32_MAX;
  if (d < 0) return 0;
  double ip;
  double frac = std::modf(d, &ip);
  // Returning here also keeps the increment below from wrapping: the largest value that gets there
  // is 4294967294, so 4294967294.7 gives 4294967295.
  if (ip >= 4294967295.0) return UINT32_MAX;
  uint32_t r = static_cast<uint32_t>(ip);
  if (frac > 0.5) ++r;
  return r;
}

void TALMCrackDouble(double d, int32_t& integerPart, double& fraction) {
  double ip;
  fraction = std::modf(d, &ip);
  integerPart = toInt32(ip);
}

void TALMCrackDouble(double d, double& integerPart, double& fraction) {
  fraction = std::modf(d, &integerPart);
}

double TALMPow(double x, double y) {
  return std::pow(x, y);
}

int64_t TALMInitializeInt64(int32_t high, uint32_t low) {
  // high becomes unsigned before it is widened, so its sign does not spread and no negative value
  // is shifted. high -1 and low 5 give 0xFFFFFFFF00000005, which is -4294967291.
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
}

void TALMCrackInt64(int64_t v, int32_t& high, uint32_t& low) {
  uint64_t u = static_cast<uint64_t>(v);
  high = static_cast<int32_t>(static_cast<uint32_t>(u >> 32));
  low = static_cast<uint32_t>(u & 0xFFFFFFFFu);
}

int32_t TALMConvertDigitToInt(wchar_t c) {
  // Nothing is rejected: a space gives -16 and 'A' gives 17.
  return static_cast<int32_t>(c & 0xFF) - 0x30;
}

namespace {

typedef TALMString::const_iterator It;

inline bool isDigit(wchar_t c) {
  return c >= '0' && c <= '9';
}
// The offset test also stops an iterator that already stands past end, which equality alone would
// miss.
inline bool atEnd(const It& it, const It& end) {
  return it == end || it.Offset() >= end.Offset();
}

void skipSpace(It& it, const It& end) {
  while (!atEnd(it, end) && TALMUnicodeCharacterTraits<1>::IsSpace(*it))
    ++it;
}

} // namespace

// Without a digit the result is 0, and the iterator stays past the white space and sign it has
// already consumed.
int32_t ParseSignedIntegerFromTALMStringRange(It& it, const It& end, bool* ok) {
  if (ok) *ok = false;
  skipSpace(it, end);
  if (atEnd(it, end)) return 0;
  bool negative = false;
  if (*it == '-') {
    negative = true;
    ++it;
  } else if (*it == '+') {
    ++it;
  }
  int64_t magnitude = 0;
  bool digits = false, saturated = false;
  while (!atEnd(it, end) && isDigit(*it)) {
    digits = true;
    // Once saturated, magnitude stops growing and cannot overflow, but the remaining digits are
    // still stepped over. "-2147483648" saturates too, and INT32_MIN is its exact value.
    if (!saturated) {
      magnitude = magnitude * 10 + (*it - '0');
      if (magnitude > 2147483647) saturated = true;
    }
    ++it;
  }
  if (!digits) return 0;
  int32_t value;
  if (saturated)
    value = negative ? INT32_MIN : INT32_MAX;
  else
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  skipSpace(it, end);
  if (ok) *ok = true;
  return value;
}

int32_t ParseSignedIntegerFromTALMStringRange(It& it, const It& end, bool* ok, bool* percent) {
  // A local flag, because the % test needs the outcome even when the caller passes no ok.
  bool read = false;
  int32_t value = ParseSignedIntegerFromTALMStringRange(it, end, &read);
  bool pct = read && !atEnd(it, end) && *it == '%';
  if (pct) ++it;
  if (ok) *ok = read;
  if (percent) *percent = pct;
  return value;
}

int32_t ParseSignedIntegerFromTALMString(const TALMString& s, bool* ok) {
  It it = s.begin();
  return ParseSignedIntegerFromTALMStringRange(it, s.end(), ok);
}

int32_t ParseSignedIntegerFromTALMString(const TALMString& s, bool* ok, bool* percent) {
  It it = s.begin();
  return ParseSignedIntegerFromTALMStringRange(it, s.end(), ok, percent);
}

double ParseDoubleFromTALMStringRange(It& it, const It& end, bool* ok) {
  if (ok) *ok = false;
  skipSpace(it, end);
  if (atEnd(it, end)) return 0;
  // value collects all digits as if there were no point, while scale carries the sign and the
  // power of ten. For "-12.5e2" value is 125 and scale goes from -1 to -0.1 to -10, which gives
  // -1250.
  double scale = 1.0, value = 0;
  if (*it == '-') {
    scale = -1.0;
    ++it;
  } else if (*it == '+') {
    ++it;
  }
  bool digits = false;
  while (!atEnd(it, end) && isDigit(*it)) {
    value = value * 10 + (*it - '0');
    digits = true;
    ++it;
  }
  if (!atEnd(it, end) && *it == '.') {
    ++it;
    while (!atEnd(it, end) && isDigit(*it)) {
      value = value * 10 + (*it - '0');
      scale /= 10;
      digits = true;
      ++it;
    }
  }
  // A lone sign or point ends here, with ok still false.
  if (!digits) return 0;
  if (!atEnd(it, end) && (*it == 'e' || *it == 'E')) {
    ++it;
    bool read = false;
    // The integer parser skips white space before the exponent, so "1e 5" reads as 100000.
    int32_t exponent = ParseSignedIntegerFromTALMStringRange(it, end, &read);
    if (read) scale *= TALMPow(10, exponent);
  }
  value *= scale;
  skipSpace(it, end);
  if (ok) *ok = true;
  return value;
}

double ParseDoubleFromTALMString(const TALMString& s, bool* ok) {
  It it = s.begin();
  return ParseDoubleFromTALMStringRange(it, s.end(), ok);
}

// The plain parser over any iterator range.
template <class I> double TALMParseDoubleStringTemplate(I it, I end) {
  // White space is not skipped, so text that starts with a space gives 0.
  if (it == end) return 0;
  bool negative = false;
  if (*it == '-') {
    negative = true;
    ++it;
  } else if (*it == '+') {
    ++it;
  }
  double value = 0, f = 1.0;
  bool point = false;
  for (; it != end; ++it) {
    wchar_t c = *it;
    if (isDigit(c)) {
      if (point) {
        // f is the weight of the current decimal place: "1.25" adds 2 x 0.1 and then 5 x 0.01. A
        // second point ends the number.
        f /= 10;
        value += (c - '0') * f;
      } else {
        value = value * 10 + (c - '0');
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  return negative ? -value : value;
}

double TALMConvertStringToDouble(const TALMString& s) {
  return TALMParseDoubleStringTemplate(s.begin(), s.end());
}

namespace {
inline wchar_t lowerASCII(wchar_t c) {
  return c >= 'A' && c <= 'Z' ? c + 32 : c;
}
} // namespace

// The terminated parser; next(c) answers false at the end of the text.
template <class Next>
double TALMParseTerminatedDoubleStringTemplate(Next next, wchar_t terminator) {
  wchar_t t = lowerASCII(terminator);
  wchar_t c = 0;
  bool have = next(c);
  double f = 1.0, value = 0;
  if (have && c == '-') {
    f = -1.0;
    have = next(c);
  } else if (have && c == '+') {
    have = next(c);
  }
  while (have && c != '.' && lowerASCII(c) != t) {
    value = value * 10 + TALMConvertDigitToInt(c);
    have = next(c);
  }
  // f keeps the sign as it shrinks, so the fraction digits move value away from zero: "-1.5" goes
  // from -1 to -1 + 5 x -0.1.
  value *= f;
  if (have && c == '.') {
    have = next(c);
    while (have && lowerASCII(c) != t) {
      f /= 10;
      value += TALMConvertDigitToInt(c) * f;
      have = next(c);
    }
  }
  return value;
}

double TALMParseTerminatedDoubleString(const TALMString& s, wchar_t terminator) {
  It it = s.begin(), end = s.end();
  return TALMParseTerminatedDoubleStringTemplate(
      [&](wchar_t& c) {
        if (atEnd(it, end)) return false;
        c = *it;
        ++it;
        return true;
      },
      terminator);
}

double TALMConvertStringToDouble(const char* s) {
  return TALMParseTerminatedDoubleStringTemplate(
      [&](wchar_t& c) {
        // A null pointer acts as empty text and gives 0. The zero byte ends the text here, so the
        // terminator 0 passed below never has to match.
        if (!s || *s == 0) return false;
        c = static_cast<unsigned char>(*s++);
        return true;
      },
      0);
}

double TALMConvertStringToDouble(const unsigned short* s) {
  return TALMParseTerminatedDoubleStringTemplate(
      [&](wchar_t& c) {
        if (!s || *s == 0) return false;
        c = *s++;
        return true;
      },
      0);
}
