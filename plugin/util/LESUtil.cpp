/*
 * Moves data between script engine values and the host's plain structures: rectangles, colours,
 * times and typed strings. A string is first sorted into a value type by its spelling, and that
 * type then picks the conversion, with the untouched original kept for whatever stays a string.
 * Dates go into the engine by evaluating a constructor expression and come back through method
 * calls on the date object. Those method calls run inside an event and an entered context, and
 * cleanup comes before a caught error is raised again. Two helpers at the end keep singly linked
 * lists threaded through the items themselves.
 */
#include "plugin/util/LESUtil.h"

#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miMVStr.h"
#include "plugin/util/miMemory.h"
#include "plugin/util/miStrings.h"
#include "plugin/util/miChars.h"
#include "plugin/util/miTime.h"
#include "plugin/util/mdUtils.h"
#include "hostapi/utf16.h"
#include "hostapi/fixed.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Every function here holds only trivially destructible locals across host calls.

namespace {

// The position doubles as the colour space code: LESUtilInitPDColorValue casts 0 to 2 straight to
// the space, so the order must not change. "T" at 3 ends up as no colour, and the null stops the
// scan.
const char* const s_cColor[] = {"G", "RGB", "CMYK", "T", nullptr};

double fixedToNumber(LSFixed f) {
  return LSFixedToFloat(f);
}

// Number × 65536 + 0.5, truncated toward zero; beyond the range of 16.16, the nearest end.
LSFixed numberToFixed(double d) {
  return LSFixedFromDoublePlusHalf(d);
}

MVVal keyValue(MVContext ctx, int32_t i) {
  return MV_ValCreateInt32(ctx, MVEngineOwned, i);
}

// Element i of an object into out; false when there is none.
LSBool element(MVContext ctx, MVObject obj, int32_t i, MVVal out) {
  return MV_ObjectGet(obj, keyValue(ctx, i), out);
}

bool isUcsSpace(uint16_t u) {
  return miUCSIsSpace(u);
}

} // namespace

// ---- geometry and colour ----

MVObject LESObjectFromFixedRect(MVContext ctx, const LSFixedRect* rect) {
  MVVal items[4];
  const LSFixed f[4] = {rect->left, rect->top, rect->right, rect->bottom};
  for (int i = 0; i < 4; ++i)
    items[i] = MV_ValCreateDouble(ctx, MVEngineOwned, fixedToNumber(f[i]));
  return MV_ObjectCreateArrayFromMVVals(ctx, items, 4, 1);
}

// Reads elements 0 to 3 as left, top, right and bottom. It stops at the first missing element and
// returns 0, by which time earlier fields of out are already overwritten, so callers must not use
// out after a failure.
LSBool LESValueToFixedRect(MVContext ctx, MVVal value, LSFixedRect* out) {
  if (MV_ValGetType(value) != MVValObject) return 0;
  MVObject obj = MV_ValGetObject(value, 0);
  if (!obj) return 0;
  LSFixed* fields[4] = {&out->left, &out->top, &out->right, &out->bottom};
  MVVal v = MV_ValCreate(ctx, MVEngineOwned);
  LSBool all = 1;
  for (int32_t i = 0; i < 4 && all; ++i) {
    if (element(ctx, obj, i, v))
      *fields[i] = numberToFixed(MV_ValGetDouble(v));
    else
      all = 0;
  }
  MV_ObjectDestroy(obj);
  return all;
}

// An unknown name leaves index at -1 and gives the same result as "T": PDColorSpaceNone. Only the
// space is written; the component values are left as they were.
void LESUtilInitPDColorValue(PDColorValue* out, const char* name) {
  int index = -1;
  for (int i = 0; s_cColor[i]; ++i)
    if (miStrEq(s_cColor[i], name)) {
      index = i;
      break;
    }
  out->space = index >= 0 && index <= 2 ? static_cast<uint8_t>(index) : PDColorSpaceNone;
}

// Builds the array form that LESUtilUnloadColor reads back: the name first, then the components,
// so an RGB colour becomes four elements and no colour becomes just ["T"].
MVObject LESUtilNewColor(MVContext ctx, const PDColorValue* colour) {
  int comps = -1;
  const char* name = nullptr;
  switch (colour->space) {
  case PDColorSpaceGray:
    comps = 1, name = "G";
    break;
  case PDColorSpaceRGB:
    comps = 3, name = "RGB";
    break;
  case PDColorSpaceCMYK:
    comps = 4, name = "CMYK";
    break;
  case PDColorSpaceNone:
    comps = 0, name = "T";
    break;
  // A space outside the four known ones yields whatever object the engine gives for a null value,
  // not an array.
  default: {
    MVVal none = MV_ValCreate(ctx, MVEngineOwned);
    MV_ValSetNull(none);
    return MV_ValGetObject(none, 0);
  }
  }
  // Sized for the longest case, CMYK: one name and four components.
  MVVal items[5];
  items[0] = MV_ValCreateString(ctx, MVEngineOwned, name);
  for (int i = 0; i < comps; ++i)
    items[i + 1] = MV_ValCreateDouble(ctx, MVEngineOwned, fixedToNumber(colour->value[i]));
  return MV_ObjectCreateArrayFromMVVals(ctx, items, comps + 1, 1);
}

// Returns 0 only when the value gives no object or no array. An array with an unknown name still
// returns 1, with the space set to none and no components read.
LSBool LESUtilUnloadColor(MVContext ctx, MVVal value, PDColorValue* out) {
  // Zeroing first means that components which are missing from the array, or which the space does
  // not use, come out as 0.
  std::memset(out, 0, sizeof *out);
  out->space = PDColorSpaceNone;
  MVObject obj = MV_ValGetObject(value, 0);
  if (!obj) return 0;
  if (!MV_ObjectIsArrayObject(obj)) {
    MV_ObjectDestroy(obj);
    return 0;
  }
  MVVal v = MV_ValCreate(ctx, MVEngineOwned);
  if (element(ctx, obj, 0, v)) {
    char* name = MV_ValGetString(v, MVCallerOwned);
    LESUtilInitPDColorValue(out, name);
    // The name was requested as caller-owned, so it is given back here through the context, with
    // size 0.
    MV_ContextAlloc(ctx, name, 0);
  }
  const int comps = out->space == PDColorSpaceGray   ? 1
                    : out->space == PDColorSpaceRGB  ? 3
                    : out->space == PDColorSpaceCMYK ? 4
                                                     : 0;
  for (int i = 0; i < comps; ++i)
    if (element(ctx, obj, i + 1, v)) out->value[i] = numberToFixed(MV_ValGetDouble(v));
  // Clamps to 0 through 1 in 16.16, so a component of 1.5 is stored as LSFixedOne and -0.2 as 0.
  for (LSFixed& c : out->value)
    c = c < 0 ? 0 : c > LSFixedOne ? LSFixedOne : c;
  MV_ObjectDestroy(obj);
  return 1;
}

// ---- typing strings ----

LSBool LESUtilHasOnly(const char* s, const char* set) {
  // Null, like an empty or all-space string, counts as holding nothing outside the set.
  if (!s) return 1;
  while (*s && miIsspace(static_cast<unsigned char>(*s)))
    ++s;
  const char* end = s + std::strlen(s);
  while (end > s && miIsspace(static_cast<unsigned char>(end[-1])))
    --end;
  // Only the ends were trimmed. A space between other characters must itself be in the set, or the
  // answer is 0.
  for (const char* p = s; p < end; ++p)
    if (!miStrchr(set, static_cast<unsigned char>(*p))) return 0;
  return 1;
}

// Unlike LESUtilHasOnly, this trims nothing: leading and trailing spaces are tested against the
// set too.
LSBool LESUtilHasOnlyUCS(const uint16_t* s, const uint16_t* set) {
  if (!s) return 1;
  for (; *s; ++s)
    if (!miUCSStrchr(set, *s)) return 0;
  return 1;
}

// Takes an optional sign, then digits with at most one point. Exponents, spaces and grouping
// commas make it fail, so "1e5" is not a number here.
LSBool LESUtilIsNumber(const char* s) {
  if (!s) return 0;
  if (*s == '-' || *s == '+') ++s;
  int points = 0;
  for (; *s; ++s) {
    if (*s == '.')
      ++points;
    else if (!std::isdigit(static_cast<unsigned char>(*s)))
      return 0;
  }
  return points <= 1;
}

LSBool LESUtilIsNumberUCS(const uint16_t* s) {
  if (!s) return 0;
  if (*s == '-' || *s == '+') ++s;
  // Digits are counted separately on each side of the point because the sides have different
  // rules.
  int before = 0, after = 0, points = 0;
  for (; *s; ++s) {
    if (LSUnicodeIsSurrogate(*s)) return 0;
    if (*s == '.') {
      if (++points > 1) return 0;
    } else if (miUCSIsDigit(*s, 1)) {
      (points ? after : before)++;
    } else {
      return 0;
    }
  }
  // With digits in front, a point needs digits behind it as well: "5" and "5.2" pass, "5." does
  // not. Without digits in front, ".5" passes, while "." and a lone sign fail.
  if (before) return points == 0 || after > 0;
  return after > 0;
}

double LESUtilGetDoubleValue(const char* s) {
  return mdAtof(s);
}

int32_t LESUtilGetIntValue(const char* s) {
  return miAtol(s);
}

// Reads the digits right after the first point: "%.2f" gives 2. No point, no digit after it, or a
// null format gives 0.
int32_t ExtractPrecision(const char* format) {
  if (!format) return 0;
  char* copy = miCopyStrImpl(format);
  int32_t precision = 0;
  if (copy) {
    const char* point = std::strchr(copy, '.');
    if (point && std::isdigit(static_cast<unsigned char>(point[1]))) precision = miAtol(point + 1);
    LudoSupport_Free(copy);
  }
  return precision;
}

// Tests run from the narrowest spelling to the widest, with string as the fallback. Leading spaces
// are skipped for the test only; the caller's string is not changed.
int LESUtilGetValueType(const char* s) {
  if (!s) return LESValueString;
  while (*s && miIsspace(static_cast<unsigned char>(*s)))
    ++s;
  if (!*s) return LESValueString;
  if (miStrEq(s, "true") || miStrEq(s, "false")) return LESValueBoolean;
  if (LESUtilIsNumber(s)) {
    // A point alone does not make a number: "3.0" equals its integer part and is typed as an
    // integer, while "3.5" is not.
    if (std::strchr(s, '.') && static_cast<double>(miAtol(s)) != mdAtof(s)) return LESValueNumber;
    return LESValueInteger;
  }
  const std::size_t n = std::strlen(s);
  // A date needs "D:" and then 1 to 21 characters from the set. This checks the spelling only;
  // valueOfType still lets the date reader refuse it.
  if (miStrncmp(s, "D:", 2) == 0 && n > 2 && n < 24 && LESUtilHasOnly(s + 2, "-+'0123456789Z"))
    return LESValueDate;
  return LESValueString;
}

int LESUtilGetValueTypeUCS(const uint16_t* s) {
  if (!s) return LESValueString;
  while (*s && isUcsSpace(*s))
    ++s;
  if (!*s) return LESValueString;
  static const uint16_t kTrue[] = {'t', 'r', 'u', 'e', 0}, kFalse[] = {'f', 'a', 'l', 's', 'e', 0};
  // As the host's text comparison finds them: letters of either case.
  auto fold = [](uint16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint16_t>(c + 32) : c; };
  // Stops at the first difference or at the end of a. If b ends first, its zero differs from a's
  // letter, so neither string is read past its end; the final test makes a longer text such as
  // "trues" fail.
  auto same = [&](const uint16_t* a, const uint16_t* b) {
    while (*a && fold(*a) == fold(*b))
      ++a, ++b;
    return fold(*a) == fold(*b);
  };
  if (same(s, kTrue) || same(s, kFalse)) return LESValueBoolean;
  if (LESUtilIsNumberUCS(s)) {
    // A narrow copy for the number readers, cut after 63 units. It only decides between integer
    // and number and is then dropped.
    char bytes[64];
    std::size_t n = 0;
    bool point = false;
    for (const uint16_t* p = s; *p && n + 1 < sizeof bytes; ++p) {
      bytes[n++] = static_cast<char>(*p < 0x80 ? *p : '?');
      point = point || *p == '.';
    }
    bytes[n] = 0;
    if (point && static_cast<double>(miAtol(bytes)) != mdAtof(bytes)) return LESValueNumber;
    return LESValueInteger;
  }
  std::size_t n = 0;
  while (s[n])
    ++n;
  static const uint16_t kDateSet[] = {'-', '+', '\'', '0', '1', '2', '3', '4',
                                      '5', '6', '7',  '8', '9', 'Z', 0};
  // The same length limits as in LESUtilGetValueType: 3 to 23 units with the "D:" included.
  if (n >= 3 && n <= 23 && s[0] == 'D' && s[1] == ':' && LESUtilHasOnlyUCS(s + 2, kDateSet))
    return LESValueDate;
  return LESValueString;
}

// ---- times ----

void LESUtilTimeRecToScriptDate(const LSTimeRec* t, char* out, uint32_t size) {
  // Months count from 1 here, and one out of range gives an empty name instead of reading outside
  // the table.
  const char* month = t->month >= 1 && t->month <= 12 ? s_cDayLongMap[t->month - 1] : "";
  char zone[8];
  if (t->gmtOffset == 0) {
    std::snprintf(zone, sizeof zone, "GMT");
  } else {
    // The offset is kept in half hours. 11 becomes 330 minutes and prints as "+0530"; -7 becomes
    // -210 and prints as "-0330". The sign is taken off first so that division and remainder work
    // on a positive number.
    const int minutes = t->gmtOffset * 30;
    const int a = minutes < 0 ? -minutes : minutes;
    std::snprintf(zone, sizeof zone, "%c%02d%02d", minutes < 0 ? '-' : '+', a / 60 % 100, a % 60);
  }
  std::snprintf(out, size, "%u %s %04u %02u:%02u:%02u %s", t->day, month, t->year, t->hour,
                t->minute, t->second, zone);
}

// Formats the time as text and lets the engine evaluate a Date constructor on it, so the engine
// does the calendar and zone arithmetic. A raise inside is held in error until the context has
// been left, then raised again.
void MVValSetTime(MVVal value, const LSTimeRec* time) {
  MVContext ctx = MV_ValGetContext(value);
  MV_ContextEnter(ctx);
  volatile LSErrorCode error = 0;
  MI_DURING
  char date[96];
  LESUtilTimeRecToScriptDate(time, date, sizeof date);
  char expression[128];
  std::snprintf(expression, sizeof expression, "new Date(\"%s\")", date);
  // UTF-16BE behind FE FF, as the evaluation takes it.
  char source[2 + 2 * sizeof expression + 2];
  std::size_t n = 0;
  source[n++] = '\xFE';
  source[n++] = '\xFF';
  // Each byte is widened with a zero high byte, so '5' becomes 00 35. This holds only while the
  // expression is plain ASCII.
  for (const char* p = expression; *p; ++p) {
    source[n++] = 0;
    source[n++] = *p;
  }
  source[n++] = 0;
  source[n++] = 0;
  MVVal result = MV_ValCreate(ctx, MVEngineOwned);
  MVObject holder = MV_EventGetHolder(ctx, 0);
  LSCab cab = static_cast<LSCab>(MV_ObjectGetPrivateData(holder, "Event"));
  if (cab) {
    LSExtra_CabPutAtom(cab, "asType", Core_Atom("Internal"));
    LSExtra_CabPutAtom(cab, "asName", Core_Atom("Exec"));
  }
  MV_EvalScript(nullptr, source, holder, result, 1, 0);
  MVObject date_ = MV_ValGetObject(result, 0);
  // The date text stops at whole seconds, so milliseconds have to be set on the finished object.
  if (date_ && time->millisecond != 0) {
    MVVal ms = MV_ValCreateInt32(ctx, MVEngineOwned, time->millisecond);
    MVObject args = MV_ObjectCreateArrayFromMVVals(ctx, &ms, 1, 1);
    MV_ObjectCall(date_, "setMilliseconds", args, MV_ValCreate(ctx, MVEngineOwned));
    MV_ObjectDestroy(args);
  }
  MV_ValSetObject(value, date_);
  if (date_) MV_ObjectDestroy(date_);
  MI_HANDLER
  error = MI_ERRORCODE;
  MI_END_HANDLER
  MV_ContextLeave(ctx);
  if (error) Core_Raise(error);
}

// Accepts only objects whose class is named "Date"; anything else returns 0 with out untouched. If
// a getter raises, the fields read before it are already stored.
LSBool MVValGetTime(MVVal value, LSTimeRec* out) {
  if (MV_ValGetType(value) != MVValObject) return 0;
  MVObject obj = MV_ValGetObject(value, 0);
  if (!obj) return 0;
  if (!miStrEq(MV_ClassGetName(MV_ObjectGetClass(obj)), "Date")) {
    MV_ObjectDestroy(obj);
    return 0;
  }
  // Created without the engine-owned flag, so this function destroys it itself, after a raise as
  // well.
  MVVal scratch = MV_ValCreate(MV_ObjectGetContext(obj), 0);
  volatile LSErrorCode error = 0;
  MI_DURING
  static const char* const kMethods[8] = {"getFullYear",     "getMonth",   "getDate",
                                          "getHours",        "getMinutes", "getSeconds",
                                          "getMilliseconds", "getDay"};
  // Must stay in step with kMethods: entry i receives the result of method i.
  int16_t* fields[8] = {&out->year,   &out->month,  &out->day,         &out->hour,
                        &out->minute, &out->second, &out->millisecond, &out->dayOfWeek};
  for (int i = 0; i < 8; ++i) {
    // The engine counts months from 0, so index 1 gets one added: March is returned as 2 and
    // stored as 3. The other fields are stored as returned.
    MVObjectSafeCall(obj, kMethods[i], nullptr, scratch);
    *fields[i] = static_cast<int16_t>(MV_ValGetInt32(scratch) + (i == 1 ? 1 : 0));
  }
  MVObjectSafeCall(obj, "getTimezoneOffset", nullptr, scratch);
  // The engine gives minutes behind UTC, the record half hours ahead of it, hence the sign change:
  // -330 becomes 11, and 300 becomes -10.
  out->gmtOffset = static_cast<int16_t>(-MV_ValGetInt32(scratch) / 30);
  MI_HANDLER
  error = MI_ERRORCODE;
  MI_END_HANDLER
  MV_ValDestroy(scratch);
  MV_ObjectDestroy(obj);
  if (error) Core_Raise(error);
  return 1;
}

// ---- safe calls ----

LSBool MVObjectSafeCallWithPDDoc(MVObject obj, PDDoc doc, const char* method, MVObject args,
                                 MVVal out) {
  MVContext ctx = MV_ObjectGetContext(obj);
  MV_ContextEnter(ctx);
  volatile LSBool result = 0;
  volatile LSErrorCode error = 0;
  // Set only after MV_EventBegin has returned, so that a raise before that does not end an event
  // that never started.
  volatile bool begun = false;
  // The event ends and the context is left on every path, a raise before the call included.
  MI_DURING
  MVObject holder = MV_EventGetHolder(ctx, 0);
  // Without a document the event's target is left as it is; MVObjectSafeCall relies on this.
  if (doc) MV_EventSetTarget(holder, MV_DocObjFromPDDoc(doc));
  LSCab cab = static_cast<LSCab>(MV_ObjectGetPrivateData(holder, "Event"));
  if (cab) {
    LSExtra_CabPutAtom(cab, "asType", Core_Atom("Internal"));
    LSExtra_CabPutAtom(cab, "asName", Core_Atom("Exec"));
  }
  MV_EventBegin(holder);
  begun = true;
  result = MV_ObjectCall(obj, method, args, out);
  MI_HANDLER
  error = MI_ERRORCODE;
  // A raise that carries code 0 would look like success below, so it is given a general code.
  if (!error) error = LSErrGeneral;
  MI_END_HANDLER
  if (begun) MV_EventEnd();
  MV_ContextLeave(ctx);
  if (error) Core_Raise(error);
  return result;
}

LSBool MVObjectSafeCall(MVObject obj, const char* method, MVObject args, MVVal out) {
  return MVObjectSafeCallWithPDDoc(obj, nullptr, method, args, out);
}

// Errors end here: a raise or a failed call gives null, so callers need only test the result.
LSText MVObjectSafeToSource(MVObject obj) {
  MVVal scratch = MV_ValCreate(MV_ObjectGetContext(obj), 0);
  volatile LSText text = nullptr;
  MI_DURING
  if (MVObjectSafeCall(obj, "toSource", nullptr, scratch)) text = MV_ValGetText(scratch);
  MI_HANDLER
  text = nullptr;
  MI_END_HANDLER
  MV_ValDestroy(scratch);
  return text;
}

// ---- safe strings ----

// The private data holds the atom plus one, so that atom 0 is not taken for "none".
MVVal MVValCreateSafeString(MVContext ctx, LSBool flag, const char* bytes) {
  if (!bytes) return nullptr;
  MVStr s = MVStrNewImpl(bytes, 3);
  if (MVStrGetEncoding(s) == 2) MVStrSetEncoding(s, 0);
  MVVal v = nullptr;
  MI_DURING
  v = MV_ValCreateString(ctx, flag, MVStrGetBytes(s));
  if (v) {
    MVObject obj = MV_ValGetObject(v, 0);
    if (obj) {
      // The atom records the text at creation, which MVValIsSafeString later compares with the
      // value's current text.
      const LSAtom a = Core_Atom(MVStrGetBytes(s));
      MV_ObjectSetPrivateData(obj, "SafeString", reinterpret_cast<void*>(uintptr_t(a) + 1));
      // The value must hold the very object that was tagged, or a later lookup would not find the
      // private data.
      MV_ValSetObject(v, obj);
      MV_ObjectDestroy(obj);
    }
  }
  MI_HANDLER
  MVStrDelete(s);
  MI_RERAISE();
  MI_END_HANDLER
  MVStrDelete(s);
  return v;
}

// The tag alone is not enough. The value's text must still equal the recorded atom, so an untagged
// value or a differing text gives 0.
LSBool MVValIsSafeString(MVVal value) {
  MVObject obj = MV_ValGetObject(value, 0);
  if (!obj) return 0;
  void* p = MV_ObjectGetPrivateData(obj, "SafeString");
  MV_ObjectDestroy(obj);
  if (!p) return 0;
  char* s = MV_ValGetString(value, MVCallerOwned);
  const char* text = Core_AtomText(static_cast<LSAtom>(reinterpret_cast<uintptr_t>(p) - 1));
  const LSBool same = text && s && miStrEq(text, s);
  MV_ContextAlloc(MV_ValGetContext(value), s, 0);
  return same;
}

// ---- strings to values ----

namespace {

// s is the narrow text that gets parsed; original is what a string result is made from. They
// differ when called from LESUtilStringToValueUCS, where original is the marked UTF-16 text.
MVVal valueOfType(MVContext ctx, const char* s, int type, const char* original) {
  switch (type) {
  case LESValueInteger: {
    const double d = mdAtof(s);
    const int32_t n = miAtol(s);
    // Text typed as an integer may exceed 32 bits: "3000000000" cannot equal any int32_t and falls
    // through to a double. The read-back then confirms that the engine kept the integer unchanged.
    if (d == static_cast<double>(n)) {
      MVVal v = MV_ValCreateInt32(ctx, MVEngineOwned, n);
      if (MV_ValGetInt32(v) == n) return v;
    }
    return MV_ValCreateDouble(ctx, MVEngineOwned, d);
  }
  case LESValueNumber:
    return MV_ValCreateDouble(ctx, MVEngineOwned, mdAtof(s));
  case LESValueDate: {
    LSTimeRec t;
    // A text the date reader refuses stays a string: what it had read so far is no date
    // ("D:99" would be 1 January of the year 0).
    if (!miTimeStringToTimeRec(s, &t)) return MV_ValCreateString(ctx, MVEngineOwned, original);
    MVVal v = MV_ValCreate(ctx, MVEngineOwned);
    MVValSetTime(v, &t);
    return v;
  }
  case LESValueBoolean:
    return MV_ValCreateBoolean(ctx, MVEngineOwned, miStrstr(s, "true") ? 1 : 0);
  case LESValueString:
    return MV_ValCreateString(ctx, MVEngineOwned, original);
  default: {
    MVVal v = MV_ValCreate(ctx, MVEngineOwned);
    MV_ValSetNull(v);
    return v;
  }
  }
}

} // namespace

MVVal LESUtilStringToValue(MVContext ctx, const char* s) {
  return valueOfType(ctx, s, LESUtilGetValueType(s), s);
}

MVVal LESUtilStringToValueUCS(MVContext ctx, const uint16_t* text, int16_t format) {
  // Unit 0 is the mark, so a text that is null, empty or only a mark has nothing to type and is
  // passed on as a string.
  if (!text || !text[0] || !text[1])
    return MV_ValCreateString(ctx, MVEngineOwned, reinterpret_cast<const char*>(text));
  // The units after the mark, in this machine's order, and their PDF-side bytes.
  std::size_t n = 0;
  while (text[1 + n])
    ++n;
  uint16_t* units = static_cast<uint16_t*>(LSSureMalloc(static_cast<uint32_t>(2 * (n + 1))));
  char* bytes = static_cast<char*>(LSSureMalloc(static_cast<uint32_t>(n + 1)));
  for (std::size_t i = 0; i < n; ++i) {
    uint16_t u = text[1 + i];
    // Big-endian units are swapped for this machine: '5', stored as 00 35, reads as 0x3500 and
    // becomes 0x0035.
    if (format == LSUnicodeBigEndian) u = static_cast<uint16_t>((u >> 8) | (u << 8));
    units[i] = u;
    bytes[i] = static_cast<char>(u < 0x80 ? u : '?');
  }
  units[n] = 0;
  bytes[n] = 0;
  // The type is judged on the full units, because the narrow bytes show '?' for anything beyond
  // ASCII. Conversion to other types then uses those bytes.
  const int type = LESUtilGetValueTypeUCS(units);
  MVVal v = nullptr;
  MI_DURING
  v = type == LESValueString
          ? MV_ValCreateString(ctx, MVEngineOwned, reinterpret_cast<const char*>(text))
          : valueOfType(ctx, bytes, type, reinterpret_cast<const char*>(text));
  MI_HANDLER
  LudoSupport_Free(units);
  LudoSupport_Free(bytes);
  MI_RERAISE();
  MI_END_HANDLER
  LudoSupport_Free(units);
  LudoSupport_Free(bytes);
  return v;
}

// ---- lists ----

void E_AddToList(void** list, void* item) {
  if (!list || !item) return;
  *static_cast<void**>(item) = nullptr; // a reused item must not drag its old successors in
  void** link = list;
  while (*link)
    link = static_cast<void**>(*link);
  *link = item;
}

// Returns the item that followed the removed one, with null both when it was the last and when it
// was not found. Walking the links rather than the items lets the head be removed like any other.
void* E_RemoveFromList(void** list, void* item) {
  if (!list || !item) return nullptr;
  for (void** link = list; *link; link = static_cast<void**>(*link)) {
    if (*link == item) {
      void* next = *static_cast<void**>(item);
      *link = next;
      *static_cast<void**>(item) = nullptr;
      return next;
    }
  }
  return nullptr;
}
