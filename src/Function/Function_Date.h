// The date and time built-ins of the miscellaneous family. A date-time is a
// real: days since 1899-12-30 00:00 with the time of day as the fraction, made
// from seconds since the epoch as (seconds + 0.5) / 86400 + 25569. Parts come
// from the C library under the process's time zone (local) or UTC; moments
// before the epoch or after the year 3000 have no parts, and a joining of parts
// outside that range gives -1 seconds (the date-time 25568.999994212963).
#pragma once

#include <cstdint>
#include <ctime>

#include "Function/BuiltinArgs.h"

// Registers the date built-ins in their order, last in the family.
void InitDateFunctions();

double Date_FromSeconds(int64_t seconds);
// Seconds since the epoch, truncated toward zero (the distance from 25569 is
// what is scaled, also within 0.0001 of it).
int64_t Date_ToSeconds(double datetime);
// Local parts; false before the epoch or after the year 3000.
bool Date_LocalParts(int64_t seconds, struct tm* out);
bool Date_UtcParts(int64_t seconds, struct tm* out);
// Parts to seconds (mktime with the daylight flag -1, or timegm), normalising
// out-of-range fields; -1 outside 1970 to the end of 3001.
int64_t Date_JoinLocal(struct tm parts);
int64_t Date_JoinUtc(struct tm parts);
bool Date_IsLeapYear(int64_t year);
int32_t Date_DaysInMonth(int64_t year, int32_t month);  // month 1..12

// The clock date_current_* read (seconds since the epoch); null restores time().
using DateClock = int64_t (*)();
void Date_SetClock(DateClock clock);
