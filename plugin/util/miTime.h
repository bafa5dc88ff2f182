// Dates and times over the host's time record (LSTimeRec): the current time, the local
// offset from GMT, PDF date strings ("D:yyyymmddHHmmss" and a zone) both ways, a small
// pattern formatter and the date entries of PDF dictionaries.
//
// Kept as the interface has them:
// - Format 0 ("D:yyyymmddHHMMssZ", what miTimeKelDictSetDate writes) leaves the zone out when
//   it equals this machine's offset now; a reader elsewhere then takes the time as its own.
// - The parser takes month 0, day 31 of any month and "+24'00'", and rounds zone minutes down
//   to half-hours ("+05'45'" is 11 half-hours); a date may stop after any field.
#ifndef PLUGIN_UTIL_MITIME_H
#define PLUGIN_UTIL_MITIME_H

#include "hostapi/types.h"
#include "plugin/util/miMVStr.h"

#include <cstdint>
#include <ctime>

extern const char* const s_cDayLongMap[12]; // "January" .. "December"

std::time_t miTimeSecs();
// Minutes from GMT to local time, now / at the instant t (the C library's own offset).
int16_t miTimeGMTOffset();
int16_t miTimeGMTOffsetAt(std::time_t t);
// seconds 0: the host's current time; otherwise that instant in the local zone.
void miTimeGetTime(LSTimeRec* rec, std::time_t seconds);
// Formats: 0 "D:yyyymmddHHMMssZ", 1 "yyyy.mm.dd HH:MM:ss Z", 2 the host's display text and
// " Z", 4 the host's display text of the time in the local zone, others
// "D:yyyymmddHHMMssZZ". A C string in host memory, freed by the caller.
char* miTimeRecToString(const LSTimeRec* rec, int16_t format);
void LSTextFromTimeRec(const LSTimeRec* rec, int16_t format, LSText text);
MVStr MVStrNewFromTimeRec(const LSTimeRec* rec, int16_t format);
// Runs of y, m, d, H, h, M, s and t print fields; Z and z the zone; '\' quotes.
void miTimePrintf(MVStr out, const LSTimeRec* rec, MVStr pattern);
// 1 on success, 0 on failure (the record then holds what was read so far).
int16_t miTimeStringToTimeRec(const char* text, LSTimeRec* rec);
int16_t miTimeGetDayOfWeek(const LSTimeRec* rec);
// A null record removes the entry. Raises LSErrGeneral when no date string could be made.
void miTimeKelDictSetDate(KelObj dict, LSAtom key, const LSTimeRec* rec);
int16_t miTimeKelDictGetDate(KelObj dict, LSAtom key, LSTimeRec* rec);

#endif
