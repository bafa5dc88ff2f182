/*
 * Converts between LSTimeRec, date text and dictionary entries. Going out, miTimeRecToString picks
 * a pattern, patternString runs it through miTimePrintf, and the LSText, MVStr and dictionary
 * writers wrap the result. Coming in, miTimeKelDictGetDate passes an entry's text to
 * miTimeStringToTimeRec. A record's gmtOffset counts half hours, while miTimeGMTOffset and
 * miTimeGMTOffsetAt count minutes. Strings handed back as char* are host memory that the caller
 * must free with LudoSupport_Free.
 */
#include "miTime.h"

#include "plugin/util/miMemory.h"
#include "plugin/util/miStrings.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Indexed from 0, so month 6 of a record is entry 5.
const char* const s_cDayLongMap[12] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};

namespace {

int16_t localHalfHours() {
  // An offset of 330 minutes becomes 11; a remainder under half an hour is dropped.
  return static_cast<int16_t>(miTimeGMTOffset() / 30);
}

void appendText(MVStr out, const char* text) {
  MVStr t = MVStrNewImpl(text, 0);
  MVStrCatMVStr(out, t, static_cast<MVStr>(nullptr));
  MVStrDelete(t);
}

void appendField(MVStr out, const char* format, int value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, value);
  appendText(out, buf);
}

void appendZone(MVStr out, const LSTimeRec* rec, bool bigZ, int32_t run) {
  const int offset = rec->gmtOffset;
  // A single Z leaves the zone out when it equals the machine's current one, and ZZ forces it. The
  // reader matches this by assuming the local offset when a full date and time has no zone.
  if (bigZ && offset == localHalfHours() && run != 2) return;
  if (offset == 0) {
    appendText(out, "Z");
    return;
  }
  const int a = offset < 0 ? -offset : offset;
  char buf[32];
  // An offset of -7 half hours gives -03'30' for Z and -0330 for z.
  std::snprintf(buf, sizeof buf, bigZ ? "%c%02d'%02d'" : "%c%02d%02d", offset < 0 ? '-' : '+',
                a / 2, a % 2 ? 30 : 0);
  appendText(out, buf);
}

// Reads width digits at p[at]; false for a character that is not a digit.
bool digits(const char* p, std::size_t at, int width, int* out) {
  int v = 0;
  for (int k = 0; k < width; ++k) {
    // The terminator is not a digit, so reading stops there; on failure *out keeps its old value.
    const unsigned char c = static_cast<unsigned char>(p[at + k]);
    if (!std::isdigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

char* patternString(const LSTimeRec* rec, const char* pattern, const char* prefix) {
  MVStr out = MVStrNewImpl(prefix, 0);
  MVStr pat = MVStrNewImpl(pattern, 0);
  // The time needs a string of its own because miTimePrintf empties its output first, which would
  // wipe the prefix.
  MVStr part = MVStrNewImpl(nullptr, 0);
  miTimePrintf(part, rec, pat);
  MVStrCatMVStr(out, part, static_cast<MVStr>(nullptr));
  char* s = miCopyStrImpl(MVStrGetBytes(out));
  MVStrDelete(part);
  MVStrDelete(pat);
  MVStrDelete(out);
  return s;
}

char* displayText(const LSTimeRec* rec, const char* zonePattern) {
  char* shown = LudoView_TimeRecDisplayText(rec);
  if (!shown) return nullptr;
  // With a zone pattern, the host's text becomes the prefix and the zone follows it. Either way
  // the result is a separate block, so shown can be freed.
  char* s = zonePattern ? patternString(rec, zonePattern, shown) : miCopyStrImpl(shown);
  LudoSupport_Free(shown);
  return s;
}

char* localDisplayText(const LSTimeRec* rec) {
  // Starts as a plain copy, which is what gets displayed when no conversion is needed.
  LSTimeRec copy = *rec;
  if (rec->gmtOffset != localHalfHours()) {
    // volatile, because t is set inside the guarded block and read after a possible raise, when it
    // must be destroyed.
    LSTime volatile t = nullptr;
    MI_DURING
    t = LSExtra_TimeNew();
    LSExtra_TimeSetRec(t, rec);
    LSExtra_TimeToLocal(t);
    LSExtra_TimeGetRec(t, &copy);
    MI_HANDLER
    MI_END_HANDLER
    if (t) LSExtra_TimeDestroy(t);
  }
  return displayText(&copy, nullptr);
}

} // namespace

std::time_t miTimeSecs() {
  return std::time(nullptr);
}

int16_t miTimeGMTOffsetAt(std::time_t t) {
  std::tm local{};
  if (!localtime_r(&t, &local)) return 0;
  // tm_gmtoff is in seconds east of UTC and includes daylight saving time at t.
  return static_cast<int16_t>(local.tm_gmtoff / 60);
}

int16_t miTimeGMTOffset() {
  return miTimeGMTOffsetAt(miTimeSecs());
}

void miTimeGetTime(LSTimeRec* rec, std::time_t seconds) {
  // Zero asks for the current time, not for the start of 1970.
  if (seconds == 0) {
    // The table is looked up on first use and kept in gCoreToolHFT for later calls.
    if (!gCoreToolHFT) {
      gCoreToolHFT = Core_TableByAtom(Core_Atom("CoreTool"), 0x50010);
      gCoreToolVersion = 0x50010;
    }
    CoreTool_TimeNow(rec);
    return;
  }
  std::tm tm{};
  if (!localtime_r(&seconds, &tm)) return;
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 5 become 2024 and 6.
  rec->year = static_cast<int16_t>(tm.tm_year <= 999 ? tm.tm_year + 1900 : tm.tm_year);
  rec->month = static_cast<int16_t>(tm.tm_mon + 1);
  rec->day = static_cast<int16_t>(tm.tm_mday);
  rec->hour = static_cast<int16_t>(tm.tm_hour);
  rec->minute = static_cast<int16_t>(tm.tm_min);
  rec->second = static_cast<int16_t>(tm.tm_sec);
  rec->millisecond = 0;
  rec->dayOfWeek = static_cast<int16_t>(tm.tm_wday);
  // The offset of that instant, not of now: a summer date read in winter keeps its own.
  rec->gmtOffset = static_cast<int16_t>(tm.tm_gmtoff / 1800);
}

char* miTimeRecToString(const LSTimeRec* rec, int16_t format) {
  switch (format) {
  case 0:
    return patternString(rec, "D:yyyymmddHHMMssZ", nullptr);
  case 1:
    return patternString(rec, "yyyy.mm.dd HH:MM:ss Z", nullptr);
  case 2:
    return displayText(rec, " Z");
  case 4:
    return localDisplayText(rec);
  default:
    // Differs from case 0 just in ZZ, which writes the offset even when it is the local one.
    return patternString(rec, "D:yyyymmddHHMMssZZ", nullptr);
  }
}

void LSTextFromTimeRec(const LSTimeRec* rec, int16_t format, LSText text) {
  // Emptied first, so text is left empty if either step below yields nothing.
  LSExtra_TextMakeEmpty(text);
  char* s = miTimeRecToString(rec, format);
  if (!s) return;
  LSText t = LSExtra_TextFromEncoded(s, PDModel_HostEncoding());
  LudoSupport_Free(s);
  if (!t) return;
  LSExtra_TextSetText(text, t);
  LSExtra_TextDestroy(t);
}

MVStr MVStrNewFromTimeRec(const LSTimeRec* rec, int16_t format) {
  char* s = miTimeRecToString(rec, format);
  if (!s) return nullptr;
  LSText t = LSExtra_TextFromEncoded(s, PDModel_HostEncoding());
  LudoSupport_Free(s);
  if (!t) return nullptr;
  MVStr m = MVStrNewFromLSText(t);
  LSExtra_TextDestroy(t);
  return m;
}

void miTimePrintf(MVStr out, const LSTimeRec* rec, MVStr pattern) {
  // Discards what out held and gives it the pattern's encoding before characters are added.
  MVStrSetBytes(out, nullptr, MVStrGetEncoding(pattern));
  const int32_t n = static_cast<int32_t>(MVStrGetCharLen(pattern));
  int32_t i = 0;
  while (i < n) {
    const uint16_t c = MVStrCharAt(pattern, i);
    // A backslash prints the next character literally, even a pattern letter; at the very end of
    // the pattern it prints nothing.
    if (c == '\\') {
      if (i + 1 < n) MVStrCatChar(out, MVStrCharAt(pattern, i + 1));
      i += 2;
      continue;
    }
    // Equal neighbouring characters form one token whose length selects the form, so 2024 prints
    // as 24 for yy and 2024 for yyyy. Date and time letters with a length that has no form print
    // nothing but are still consumed.
    int32_t run = 1;
    while (i + run < n && MVStrCharAt(pattern, i + run) == c)
      ++run;
    // Hours 13 to 23 become 1 to 11; the others stay as they are.
    const int hour12 = rec->hour > 12 ? rec->hour - 12 : rec->hour;
    switch (c) {
    case 'y':
      if (run == 2) appendField(out, "%02d", rec->year % 100);
      if (run == 4) appendField(out, "%04d", rec->year);
      break;
    case 'm':
    case 'd':
    case 'H':
    case 'h':
    case 'M':
    case 's': {
      const int v = c == 'm'   ? rec->month
                    : c == 'd' ? rec->day
                    : c == 'H' ? rec->hour
                    : c == 'h' ? hour12
                    : c == 'M' ? rec->minute
                               : rec->second;
      const bool padded = c == 'H' || c == 'M' || c == 's';
      // A single H, M or s keeps two columns by padding with a space, so 7 prints as " 7"; a
      // single m, d or h prints "7".
      if (run == 1) appendField(out, padded ? "%2d" : "%d", v);
      if (run == 2) appendField(out, "%02d", v);
      break;
    }
    case 't':
      if (run == 1) appendText(out, rec->hour > 11 ? "p" : "a");
      if (run == 2) appendText(out, rec->hour > 11 ? "pm" : "am");
      break;
    case 'Z':
      appendZone(out, rec, true, run);
      break;
    case 'z':
      // Each z is a token of its own, so the run is cut to 1 and the step below moves on by one
      // character.
      run = 1;
      appendZone(out, rec, false, 1);
      break;
    case 'j':
      break; // a token of its own that prints nothing
    default:
      for (int32_t k = 0; k < run; ++k)
        MVStrCatChar(out, c);
      break;
    }
    i += run;
  }
}

int16_t miTimeStringToTimeRec(const char* text, LSTimeRec* rec) {
  // The record is reset even for null or bad text, and a later failure leaves the fields read so
  // far. A caller must therefore look at the result before using it.
  std::memset(rec, 0, sizeof *rec);
  rec->month = 1;
  rec->day = 1;
  if (!text) return 0;
  const char* p = text;
  if (miStrncmp(p, "D:", 2) == 0) p += 2;
  const std::size_t len = std::strlen(p);
  int v = 0;
  if (len < 4 || !digits(p, 0, 4, &v)) return 0;
  rec->year = static_cast<int16_t>(v);
  // Text may end after any complete field: "D:2024" succeeds as midnight on 1 January 2024, with
  // gmtOffset left at 0.
  if (len < 6) return 1;
  if (!digits(p, 4, 2, &v)) return 0;
  rec->month = static_cast<int16_t>(v);
  if (v > 12) return 0;
  if (len < 8) return 1;
  if (!digits(p, 6, 2, &v)) return 0;
  rec->day = static_cast<int16_t>(v);
  if (v == 0 || v > 31) return 0;
  // Needs the year, month and day, so it waits until all three are stored.
  rec->dayOfWeek = miTimeGetDayOfWeek(rec);
  if (len < 10) return 1;
  if (!digits(p, 8, 2, &v)) return 0;
  rec->hour = static_cast<int16_t>(v);
  if (v > 23) return 0;
  if (len < 12) return 1;
  if (!digits(p, 10, 2, &v)) return 0;
  rec->minute = static_cast<int16_t>(v);
  if (v > 59) return 0;
  if (len < 14) return 1;
  if (!digits(p, 12, 2, &v)) return 0;
  rec->second = static_cast<int16_t>(v);
  if (v > 59) return 0;
  // The default when no zone follows the seconds. It is the offset in force now, not the one on
  // the date being read.
  rec->gmtOffset = localHalfHours();
  if (len > 14 && p[14] == 'Z') {
    rec->gmtOffset = 0;
    return 1;
  }
  // len is at least 14 here, so the unsigned subtraction cannot wrap. A tail too short for a sign,
  // two digits and an apostrophe is ignored.
  if (len - 14 < 4) return 1;
  const char sign = p[14];
  if (sign != '+' && sign != '-') return 0;
  if (!digits(p, 15, 2, &v)) return 0;
  if (v > 24) return 0;
  // Counted in half hours: +05'30' gives 10 here and 11 once the minutes are added.
  int offset = 2 * v;
  const auto finish = [&](int o) {
    rec->gmtOffset = static_cast<int16_t>(sign == '-' ? -o : o);
    return static_cast<int16_t>(1);
  };
  if (p[17] != '\'') return 0;
  // The minutes are optional, so +05' alone ends with 10.
  if (len - 18 < 3) return finish(offset);
  if (!digits(p, 18, 2, &v)) return 0;
  offset += v / 30;
  if (p[20] != '\'') return 0;
  return finish(offset);
}

int16_t miTimeGetDayOfWeek(const LSTimeRec* rec) {
  int m = rec->month, y = rec->year;
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year.
  if (m == 1 || m == 2) {
    m += 12;
    y -= 1;
  }
  // Sunday is 0. For 1 January 2024, m is 13 and y is 2023, the sum is 2549 and the remainder 1, a
  // Monday.
  const int r = (rec->day + 2 * m + (3 * m + 3) / 5 + y + y / 4 - y / 100 + y / 400 + 1) % 7;
  return static_cast<int16_t>(r < 0 ? r + 7 : r);
}

void miTimeKelDictSetDate(KelObj dict, LSAtom key, const LSTimeRec* rec) {
  if (!rec) {
    Kel_DictRemove(dict, key);
    return;
  }
  // volatile keeps the pointer readable in the handler, since s has to be freed whether or not the
  // dictionary calls raise.
  char* volatile s = miTimeRecToString(rec, 0);
  if (!s) Core_Raise(LSErrGeneral);
  MI_DURING
  KelObj str = Kel_NewString(Kel_GetDoc(dict), 0, s, static_cast<int32_t>(std::strlen(s)));
  Kel_DictPut(dict, key, str);
  MI_HANDLER
  LudoSupport_Free(s);
  // The caller still gets the error; it is held back just long enough to free s.
  MI_RERAISE();
  MI_END_HANDLER
  LudoSupport_Free(s);
}

int16_t miTimeKelDictGetDate(KelObj dict, LSAtom key, LSTimeRec* rec) {
  // Done before anything can fail, so the year reads 0 when no date text is reached.
  rec->year = 0;
  MVStr volatile s = nullptr;
  int16_t volatile result = 0;
  MI_DURING
  if (Kel_GetType(dict) == KelDict && key < 0xFFFF) {
    s = MVStrNewFromKelObjImpl(Kel_DictGet(dict, key));
    MVStrSetEncoding(s, 1);
    result = miTimeStringToTimeRec(MVStrGetBytes(s), rec);
  }
  MI_HANDLER
  result = 0;
  MI_END_HANDLER
  MVStrDelete(s);
  return result;
}
