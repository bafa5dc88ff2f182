// Dates and times: the current time as a record (CoreTool 327), a record's display text
// (LudoView 270) and time objects that move a record into the local zone (LSExtra 98-120).
// The local zone is the C library's (TZ); offsets are kept in half-hours, as the record does.
#include "clock.h"

#include "error.h"
#include "handles.h"
#include "host.h"
#include "memory.h"
#include "thunk.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

struct _t_LSTime {
  LSTimeRec rec{};
};

namespace host {
namespace clock {
namespace {
bool gFixed = false;
std::time_t gAt = 0;
} // namespace

std::time_t now() {
  return gFixed ? gAt : std::time(nullptr);
}
void fix(std::time_t t) {
  gFixed = true;
  gAt = t;
}
void release() {
  gFixed = false;
}
} // namespace clock

namespace {

HandleRegistry<_t_LSTime>& times() {
  static HandleRegistry<_t_LSTime> m;
  return m;
}

_t_LSTime& timeOf(LSTime t) {
  _t_LSTime* record = t ? times().find(t) : nullptr;
  if (!record) throw HostError(LSErrBadHandle, "a time object that is not live");
  return *record;
}

LSTimeRec recordOf(const std::tm& tm) {
  LSTimeRec r{};
  r.year = static_cast<int16_t>(tm.tm_year + 1900);
  r.month = static_cast<int16_t>(tm.tm_mon + 1);
  r.day = static_cast<int16_t>(tm.tm_mday);
  r.hour = static_cast<int16_t>(tm.tm_hour);
  r.minute = static_cast<int16_t>(tm.tm_min);
  r.second = static_cast<int16_t>(tm.tm_sec);
  r.dayOfWeek = static_cast<int16_t>(tm.tm_wday);
  r.gmtOffset = static_cast<int16_t>(tm.tm_gmtoff / 1800);
  return r;
}

void checkRecord(const LSTimeRec* rec) {
  if (!rec) throw HostError(LSErrBadParameter, "no time record");
}

void ctTimeNow(LSTimeRec* rec) {
  checkRecord(rec);
  std::time_t t = clock::now();
  std::tm tm{};
  if (!localtime_r(&t, &tm)) throw HostError(LSErrGeneral, "the local time is not known");
  *rec = recordOf(tm);
}

// "2020-01-05 04:07:09": fixed, not the locale's, so what the tools print is the same on
// every machine.
char* lvTimeRecDisplayText(const LSTimeRec* rec) {
  checkRecord(rec);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", rec->year, rec->month, rec->day,
                rec->hour, rec->minute, rec->second);
  std::size_t n = std::strlen(text) + 1;
  char* out = static_cast<char*>(memAlloc(static_cast<uint32_t>(n)));
  if (!out) throw HostError(LSErrNoMemory, "no memory for a date's text");
  std::memcpy(out, text, n);
  return out;
}

LSTime lsTimeNew() {
  return times().add(std::make_unique<_t_LSTime>());
}

void lsTimeDestroy(LSTime time) {
  timeOf(time);
  times().erase(time);
}

void lsTimeSetRec(LSTime time, const LSTimeRec* rec) {
  checkRecord(rec);
  timeOf(time).rec = *rec;
}

void lsTimeGetRec(LSTime time, LSTimeRec* rec) {
  checkRecord(rec);
  *rec = timeOf(time).rec;
}

// The same instant as local time: the record's fields less its own offset are the instant
// in GMT, which the C library breaks down in the local zone.
void lsTimeToLocal(LSTime time) {
  _t_LSTime& t = timeOf(time);
  std::tm tm{};
  tm.tm_year = t.rec.year - 1900;
  tm.tm_mon = t.rec.month - 1;
  tm.tm_mday = t.rec.day;
  tm.tm_hour = t.rec.hour;
  tm.tm_min = t.rec.minute;
  tm.tm_sec = t.rec.second;
  std::time_t instant = timegm(&tm) - std::time_t(t.rec.gmtOffset) * 1800;
  std::tm local{};
  if (!localtime_r(&instant, &local)) throw HostError(LSErrBadParameter, "a date out of range");
  int16_t ms = t.rec.millisecond;
  t.rec = recordOf(local);
  t.rec.millisecond = ms;
}

} // namespace

void stopTimes() {
  times().takeAll();
  clock::release();
}

void fillTimeTables(HostTable& coretool, HostTable& lsextra, HostTable& view) {
  HOST_FILL(coretool, CoreTool, TimeNow, ctTimeNow);
  HOST_FILL(view, LudoView, TimeRecDisplayText, lvTimeRecDisplayText);
  HOST_FILL(lsextra, LSExtra, TimeNew, lsTimeNew);
  HOST_FILL(lsextra, LSExtra, TimeDestroy, lsTimeDestroy);
  HOST_FILL(lsextra, LSExtra, TimeToLocal, lsTimeToLocal);
  HOST_FILL(lsextra, LSExtra, TimeSetRec, lsTimeSetRec);
  HOST_FILL(lsextra, LSExtra, TimeGetRec, lsTimeGetRec);
}

} // namespace host
