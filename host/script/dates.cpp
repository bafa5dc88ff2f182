// Dates in the long forms the library writes: MuJS reads only ISO 8601, so the host teaches
// its Date constructor and Date.parse "5 January 2020 04:07:09 GMT" and zones "+0100"/"-0530".
#include "engine.h"

#include <mujs.h>

#include <cctype>
#include <cmath>
#include <cstring>

namespace host {
namespace script {
namespace {

// Lower case, because parseDateForm lowers the input before comparing; the position is the month
// from 0.
const char* const kMonths[12] = {"january",   "february", "march",    "april",
                                 "may",       "june",     "july",     "august",
                                 "september", "october",  "november", "december"};

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count to the year before, so a leap day falls at the end of the shifted
  // year.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are moved first: -1 gives era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March. For 5 January 2020: (153 * 10 + 2) / 5 + 5 - 1 = 310.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 shifts the start from 1 March of year 0 to
  // 1970. 5 January 2020 gives 730485 + 7249 - 719468 = 18266.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// A cursor over a zero-terminated string. The closing 0 matches none of its tests, so no method
// runs past the end.
struct Reader {
  const char* p;
  void spaces() {
    while (*p == ' ' || *p == '\t')
      ++p;
  }
  // Stops at maxDigits and leaves further digits for the next step. The cursor has moved even on
  // failure, so callers give up at once.
  bool number(int minDigits, int maxDigits, int* out) {
    int n = 0, v = 0;
    while (n < maxDigits && std::isdigit(static_cast<unsigned char>(*p))) {
      v = v * 10 + (*p++ - '0');
      ++n;
    }
    *out = v;
    return n >= minDigits;
  }
  // Moves only on a match, which lets the seconds be optional.
  bool literal(char c) {
    if (*p != c) return false;
    ++p;
    return true;
  }
};

void parseDate(js_State* J) {
  // NaN reports a text that is not in the long form; the wrapper's t === t is false for NaN alone
  // and then asks the engine's Date.
  double ms = 0;
  if (js_isstring(J, 1) && parseDateForm(js_tostring(J, 1), &ms))
    js_pushnumber(J, ms);
  else
    js_pushnumber(J, NAN);
}

// The new Date: one string argument in a long form is read by the host, anything else goes
// to the engine's own Date unchanged.
const char* kDateWrapper = R"JS((function(D, P) {
  function Date(a, b, c, d, e, f, g) {
    var n = arguments.length;
    if (!(this instanceof Date)) return D();
    if (n === 1 && typeof a === 'string') { var t = P(a); return t === t ? new D(t) : new D(a); }
    switch (n) {
    case 0: return new D();
    case 1: return new D(a);
    case 2: return new D(a, b);
    case 3: return new D(a, b, c);
    case 4: return new D(a, b, c, d);
    case 5: return new D(a, b, c, d, e);
    case 6: return new D(a, b, c, d, e, f);
    default: return new D(a, b, c, d, e, f, g);
    }
  }
  Date.prototype = D.prototype;
  Object.defineProperty(D.prototype, 'constructor', {value: Date, writable: true,
    enumerable: false, configurable: true});
  Date.parse = function(s) { var t = P(String(s)); return t === t ? t : D.parse(s); };
  Date.UTC = D.UTC;
  Date.now = D.now;
  return Date;
}))JS";

} // namespace

bool parseDateForm(const std::string& text, double* ms) {
  Reader r{text.c_str()};
  r.spaces();
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  if (!r.number(1, 2, &day)) return false;
  r.spaces();
  const char* start = r.p;
  while (std::isalpha(static_cast<unsigned char>(*r.p)))
    ++r.p;
  const std::size_t len = static_cast<std::size_t>(r.p - start);
  int month = -1;
  for (int m = 0; m < 12 && len >= 3; ++m) {
    const std::size_t full = std::strlen(kMonths[m]);
    // A month is its full name or its first three letters: "Sep" and "September" pass, "Sept" does
    // not.
    if (len != full && len != 3) continue;
    bool same = true;
    for (std::size_t i = 0; i < len && same; ++i)
      same = std::tolower(static_cast<unsigned char>(start[i])) == kMonths[m][i];
    if (same) month = m;
  }
  if (month < 0) return false;
  r.spaces();
  if (!r.number(4, 4, &year)) return false;
  r.spaces();
  if (!r.number(1, 2, &hour) || !r.literal(':') || !r.number(2, 2, &minute)) return false;
  if (r.literal(':') && !r.number(2, 2, &second)) return false;
  r.spaces();
  int offset = 0; // minutes east of Greenwich
  // The zone may be absent, a name, an offset, or a name with an offset; without an offset the
  // time is taken as GMT.
  if (std::strncmp(r.p, "GMT", 3) == 0 || std::strncmp(r.p, "UTC", 3) == 0) r.p += 3;
  if (*r.p == '+' || *r.p == '-') {
    const int sign = *r.p++ == '-' ? -1 : 1;
    int hhmm = 0;
    const char* digits = r.p;
    if (!r.number(4, 4, &hhmm) || r.p - digits != 4) return false;
    if (hhmm / 100 > 23 || hhmm % 100 > 59) return false;
    // "-0530" is read as 530, giving -(5 * 60 + 30) = -330 minutes.
    offset = sign * (hhmm / 100 * 60 + hhmm % 100);
  } else if (*r.p == 'Z') {
    ++r.p;
  }
  r.spaces();
  // Trailing text makes the whole form fail, so ms is written only for a complete match.
  if (*r.p) return false;
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int monthDays = kDays[month] + (month == 1 && leap(year) ? 1 : 0);
  if (day < 1 || day > monthDays || hour > 23 || minute > 59 || second > 59) return false;
  const int64_t days =
      daysFromCivil(year, static_cast<unsigned>(month + 1), static_cast<unsigned>(day));
  // The offset is subtracted to reach GMT: 04:07:09 +0100 is 03:07:09 GMT.
  const double seconds =
      static_cast<double>(days) * 86400.0 + hour * 3600 + minute * 60 + second - offset * 60;
  *ms = seconds * 1000.0;
  return true;
}

// Replaces the global Date. The old constructor goes into the registry first, since the wrapper
// needs it as D and the global name is overwritten at the end. Both share one prototype, so dates
// made by either pass instanceof.
void installDate(js_State* J) {
  js_getglobal(J, "Date");
  js_setregistry(J, "mv.Date"); // the engine's own constructor, for internal events
  js_loadstring(J, "[date]", kDateWrapper);
  js_pushundefined(J);
  // Running the loaded script only yields the function(D, P); the second call below runs it.
  js_call(J, 0);                // the wrapper's maker
  js_pushundefined(J);          // this
  js_getregistry(J, "mv.Date"); // D
  js_newcfunction(J, parseDate, "parse", 1);
  js_call(J, 2); // the new Date
  js_defglobal(J, "Date", JS_DONTENUM);
}

} // namespace script
} // namespace host
