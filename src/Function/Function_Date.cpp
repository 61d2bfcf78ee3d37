/*
 * Computes with date-times held as reals counted in days, and registers the date_* routines that
 * scripts call. A routine reads its arguments as reals, turns a date-time into whole seconds,
 * splits those into calendar fields through the C library, and joins changed fields back into
 * seconds and then into a real. Getters, texts and creation work in local time, while the
 * increments work in UTC. A seconds value of -1 is the common failure mark: it passes through
 * Date_FromSeconds like any other number and comes out as kFailedDate. The only changeable state
 * used is the clock pointer kept in Function_State().
 */
#include "Function/Function_Date.h"
#include "Function/FunctionState.h"

#include <cmath>
#include <cstdlib>

#include "Core/Function.h"

namespace {

int64_t SystemClock() { return static_cast<int64_t>(time(nullptr)); }
// F_DateCurrentDateTime and F_DateIsToday both take the time from here, so a clock set with
// Date_SetClock moves the two together. The pointer is fetched on each call, so a new clock takes
// effect at once.
int64_t Now() {
  DateClock clock = Function_State().date_clock;
  return clock ? clock() : SystemClock();
}

// 1969 is let through because second 0 still falls on 31 December 1969 in zones behind UTC.
// Joining reaches one year further than splitting, so a date in 3001 can be created but has no
// parts to read back.
constexpr int64_t kFirstYear = 1969, kLastJoinYear = 3001, kLastPartsYear = 3000;
// Equals Date_FromSeconds(-1), so an early exit that never reaches a join gives the same value as
// a failed join. Keep the two formulas in step.
constexpr double kFailedDate = (-1.0 + 0.5) / 86400.0 + 25569.0;

double DateArg(int argc, const GameValue* args, int i) { return Builtin_ArgReal(argc, args, i); }
// Scripts can see which conversion a routine picks: for 2.7 Rounded gives 3 and Truncated gives 2.
// The choice differs between routines and even between arguments of one routine.
int32_t Rounded(int argc, const GameValue* args, int i) { return Builtin_RoundToInt32(DateArg(argc, args, i)); }
int32_t Truncated(int argc, const GameValue* args, int i) { return Real_ToInt32(DateArg(argc, args, i)); }

// The fields must be those that mktime or timegm has already rewritten, because the year is tested
// on the final date: month 13 of 3001 counts as January 3002 and is refused. The -1 of a failed
// library call is caught by the first test.
int64_t Checked(int64_t seconds, const struct tm& normalised) {
  int64_t year = int64_t{normalised.tm_year} + 1900;
  if (seconds < 0 || year < kFirstYear || year > kLastJoinYear) return -1;
  return seconds;
}

// Adds to a field in 64 bits; false when the sum leaves the field's range
// (such a moment lies far outside the years the joining accepts).
bool AddField(int* field, int64_t amount) {
  // The bounds are half the int range, about 1.07 billion either way, and are tested before the
  // narrowing cast, so the cast cannot change the value. On refusal the field keeps its old value.
  int64_t sum = int64_t{*field} + amount;
  if (sum < INT32_MIN / 2 || sum > INT32_MAX / 2) return false;
  *field = static_cast<int>(sum);
  return true;
}

bool Parts(double d, struct tm* out) { return Date_LocalParts(Date_ToSeconds(d), out); }

// Counts by the calendar: 1 March 2023 at 00:00:00 gives 31 + 28 = 59 whole days, so 59 * 86400 =
// 5097600. Days count as 24 hours throughout, so a daylight change earlier in the year does not
// shift the result.
int64_t SecondsIntoYear(int64_t year, int32_t month, int64_t day, int64_t hour, int64_t minute, int64_t second) {
  int64_t days = 0;
  for (int32_t m = 1; m < month; ++m) days += Date_DaysInMonth(year, m);
  return ((days + day - 1) * 24 + hour) * 3600 + minute * 60 + second;
}

// The day form moves the day on by one so that dividing by 86400 counts from 1: 1 January gives
// 86400 / 86400 = 1. Hours, minutes and seconds of the year count from 0. A date-time without
// parts gives 0 in both forms.
int64_t LocalSecondsIntoYear(double d, bool day_form) {
  struct tm t;
  if (!Parts(d, &t)) return 0;
  return SecondsIntoYear(int64_t{t.tm_year} + 1900, t.tm_mon + 1, t.tm_mday + (day_form ? 1 : 0), t.tm_hour,
                         t.tm_min, t.tm_sec);
}

int32_t Compare(double a, double b) { return a == b ? 0 : (a > b ? 1 : -1); }

// ---- Now and creation ----

BUILTIN_ROUTINE(F_DateCurrentDateTime) { Builtin_SetReal(result, Date_FromSeconds(Now())); }

// Expects the year already less 1900 and the month counted from 0. Fields past their usual range
// are carried over by the join, so day 32 of January becomes 1 February. A refused join yields -1
// and so kFailedDate.
void Create(GameValue& result, int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
            int64_t second) {
  struct tm t {};
  t.tm_year = static_cast<int>(year);
  t.tm_mon = static_cast<int>(month);
  t.tm_mday = static_cast<int>(day);
  t.tm_hour = static_cast<int>(hour);
  t.tm_min = static_cast<int>(minute);
  t.tm_sec = static_cast<int>(second);
  Builtin_SetReal(result, Date_FromSeconds(Date_JoinLocal(t)));
}

// The fields come in as 32-bit numbers; the year less 1900 and the month less
// one are formed in 64 bits and refused when they leave the field.
bool Field(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Only the year is rounded here and the other fields are truncated, while F_DateCreateDate rounds
// all of its fields: month 2.7 is February here and March there. A year before 1900 is raised to
// 1900, which with ordinary other fields still lies before the epoch and gives kFailedDate.
BUILTIN_ROUTINE(F_DateCreateDateTime) {
  int64_t year = int64_t{Rounded(argc, args, 0)} - 1900;
  if (year < 0) year = 0;
  int64_t month = int64_t{Truncated(argc, args, 1)} - 1;
  if (!Field(year) || !Field(month)) return Builtin_SetReal(result, kFailedDate);
  Create(result, year, month, Truncated(argc, args, 2), Truncated(argc, args, 3), Truncated(argc, args, 4),
         Truncated(argc, args, 5));
}

BUILTIN_ROUTINE(F_DateCreateDate) {
  int64_t year = int64_t{Rounded(argc, args, 0)} - 1900;
  int64_t month = int64_t{Rounded(argc, args, 1)} - 1;
  if (!Field(year) || !Field(month)) return Builtin_SetReal(result, kFailedDate);
  Create(result, year, month, Rounded(argc, args, 2), 0, 0, 0);
}

BUILTIN_ROUTINE(F_DateCreateTime) {
  Create(result, 0, 0, 0, Rounded(argc, args, 0), Rounded(argc, args, 1), Rounded(argc, args, 2));
}

// ---- Validity ----

// Exactly `count` real arguments, each a whole 32-bit number.
bool WholeArguments(int argc, const GameValue* args, int count, int64_t* out) {
  if (argc != count) return false;
  for (int i = 0; i < count; ++i) {
    const GameValue& v = Builtin_Arg(argc, args, i);
    // Comparing with the converted value refuses fractions (2.5 against 2), numbers beyond 32 bits
    // and NaN, which equals nothing. After a refusal `out` may be partly filled, so callers must
    // test the result before reading it, as their && chains do.
    if (!v.IsReal() || v.real != static_cast<double>(Real_ToInt32(v.real))) return false;
    out[i] = Real_ToInt32(v.real);
  }
  return true;
}

// Any year from 0 up can pass, so a valid date is not always one that can be created: 1 January
// 1800 passes, yet F_DateCreateDate gives kFailedDate for it. The month is tested before it is
// narrowed for the day lookup.
bool ValidDate(int64_t year, int64_t month, int64_t day) {
  return year >= 0 && month >= 1 && month <= 12 && day >= 1 && day <= Date_DaysInMonth(year, static_cast<int32_t>(month));
}
bool ValidTime(int64_t hour, int64_t minute, int64_t second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

BUILTIN_ROUTINE(F_DateValidDateTime) {
  int64_t v[6];
  bool ok = WholeArguments(argc, args, 6, v) && ValidDate(v[0], v[1], v[2]) && ValidTime(v[3], v[4], v[5]);
  Builtin_SetReal(result, ok ? 1 : 0);
}
BUILTIN_ROUTINE(F_DateValidDate) {
  int64_t v[3];
  Builtin_SetReal(result, WholeArguments(argc, args, 3, v) && ValidDate(v[0], v[1], v[2]) ? 1 : 0);
}
BUILTIN_ROUTINE(F_DateValidTime) {
  int64_t v[3];
  Builtin_SetReal(result, WholeArguments(argc, args, 3, v) && ValidTime(v[0], v[1], v[2]) ? 1 : 0);
}

// ---- Increments (UTC parts) ----

enum class Unit { Year, Month, Week, Day, Hour, Minute, Second };

// Changes one field and leaves the carrying to timegm: 31 January 2023 plus one month is 31
// February, which becomes 3 March. Working in UTC keeps daylight changes out, so one day more is
// exactly 86400 seconds.
void Increment(GameValue& result, int argc, const GameValue* args, Unit unit) {
  double d = DateArg(argc, args, 0);
  // Only the day amount is truncated: 1.7 adds one day, but two hours.
  int64_t amount = unit == Unit::Day ? Truncated(argc, args, 1) : Rounded(argc, args, 1);
  struct tm t;
  if (!Date_UtcParts(Date_ToSeconds(d), &t)) return Builtin_SetReal(result, kFailedDate);
  bool ok = false;
  switch (unit) {
    case Unit::Year: ok = AddField(&t.tm_year, amount); break;
    case Unit::Month: ok = AddField(&t.tm_mon, amount); break;
    // The product is formed in 64 bits, so even the largest 32-bit amount reaches AddField's range
    // test without overflow.
    case Unit::Week: ok = AddField(&t.tm_mday, 7 * amount); break;
    case Unit::Day: ok = AddField(&t.tm_mday, amount); break;
    case Unit::Hour: ok = AddField(&t.tm_hour, amount); break;
    case Unit::Minute: ok = AddField(&t.tm_min, amount); break;
    case Unit::Second: ok = AddField(&t.tm_sec, amount); break;
  }
  Builtin_SetReal(result, Date_FromSeconds(ok ? Date_JoinUtc(t) : -1));
}

BUILTIN_ROUTINE(F_DateIncYear) { Increment(result, argc, args, Unit::Year); }
BUILTIN_ROUTINE(F_DateIncMonth) { Increment(result, argc, args, Unit::Month); }
BUILTIN_ROUTINE(F_DateIncWeek) { Increment(result, argc, args, Unit::Week); }
BUILTIN_ROUTINE(F_DateIncDay) { Increment(result, argc, args, Unit::Day); }
BUILTIN_ROUTINE(F_DateIncHour) { Increment(result, argc, args, Unit::Hour); }
BUILTIN_ROUTINE(F_DateIncMinute) { Increment(result, argc, args, Unit::Minute); }
BUILTIN_ROUTINE(F_DateIncSecond) { Increment(result, argc, args, Unit::Second); }

// ---- Getters (local parts; 0 for a date-time without parts) ----

template <int (*Get)(const struct tm&)>
BUILTIN_ROUTINE(F_DateGet) {
  struct tm t;
  Builtin_SetReal(result, Parts(DateArg(argc, args, 0), &t) ? Get(t) : 0);
}
int Year(const struct tm& t) { return t.tm_year + 1900; }
int Month(const struct tm& t) { return t.tm_mon + 1; }
// Blocks of seven days counted from 1 January, whatever its weekday, starting at 0: 8 January has
// tm_yday 7 and is in week 1. The highest result is 365 / 7 = 52.
int Week(const struct tm& t) { return t.tm_yday / 7; }
int Day(const struct tm& t) { return t.tm_mday; }
int Hour(const struct tm& t) { return t.tm_hour; }
int Minute(const struct tm& t) { return t.tm_min; }
int Second(const struct tm& t) { return t.tm_sec; }
int Weekday(const struct tm& t) { return t.tm_wday; }
int DaysInMonth(const struct tm& t) { return Date_DaysInMonth(int64_t{t.tm_year} + 1900, t.tm_mon + 1); }
int DaysInYear(const struct tm& t) { return Date_IsLeapYear(int64_t{t.tm_year} + 1900) ? 366 : 365; }
int LeapYear(const struct tm& t) { return Date_IsLeapYear(int64_t{t.tm_year} + 1900) ? 1 : 0; }

BUILTIN_ROUTINE(F_DateGetDayOfYear) {
  Builtin_SetReal(result, static_cast<double>(LocalSecondsIntoYear(DateArg(argc, args, 0), true) / 86400));
}
BUILTIN_ROUTINE(F_DateGetHourOfYear) {
  Builtin_SetReal(result, static_cast<double>(LocalSecondsIntoYear(DateArg(argc, args, 0), false) / 3600));
}
BUILTIN_ROUTINE(F_DateGetMinuteOfYear) {
  Builtin_SetReal(result, static_cast<double>(LocalSecondsIntoYear(DateArg(argc, args, 0), false) / 60));
}
BUILTIN_ROUTINE(F_DateGetSecondOfYear) {
  Builtin_SetReal(result, static_cast<double>(LocalSecondsIntoYear(DateArg(argc, args, 0), false)));
}

BUILTIN_ROUTINE(F_DateIsToday) {
  struct tm t, now;
  // Both moments are split in the local zone, so the day changes at local midnight.
  bool today = Parts(DateArg(argc, args, 0), &t) && Date_LocalParts(Now(), &now) && t.tm_year == now.tm_year &&
               t.tm_mon == now.tm_mon && t.tm_yday == now.tm_yday;
  Builtin_SetReal(result, today ? 1 : 0);
}

// ---- Spans and comparisons ----

BUILTIN_ROUTINE(F_DateYearSpan) { Builtin_SetReal(result, std::fabs(DateArg(argc, args, 0) - DateArg(argc, args, 1)) * 0.0027378507871321013); }
// The factor is 12 / 365.25, so this counts average months and not calendar ones: 31 days give
// about 1.02. Like the other spans it ignores the order of the two dates and keeps the fraction.
BUILTIN_ROUTINE(F_DateMonthSpan) { Builtin_SetReal(result, std::fabs(DateArg(argc, args, 0) - DateArg(argc, args, 1)) * 0.03285420944558522); }
BUILTIN_ROUTINE(F_DateWeekSpan) { Builtin_SetReal(result, std::fabs(DateArg(argc, args, 0) - DateArg(argc, args, 1)) * 0.14285714285714285); }
BUILTIN_ROUTINE(F_DateDaySpan) { Builtin_SetReal(result, std::fabs(DateArg(argc, args, 0) - DateArg(argc, args, 1))); }
BUILTIN_ROUTINE(F_DateHourSpan) { Builtin_SetReal(result, std::fabs(DateArg(argc, args, 0) - DateArg(argc, args, 1)) * 24); }
BUILTIN_ROUTINE(F_DateMinuteSpan) { Builtin_SetReal(result, std::fabs(DateArg(argc, args, 0) - DateArg(argc, args, 1)) * 1440); }
BUILTIN_ROUTINE(F_DateSecondSpan) { Builtin_SetReal(result, std::fabs(DateArg(argc, args, 0) - DateArg(argc, args, 1)) * 86400); }

// The fraction keeps the sign of its input, so -1.25 gives -0.25. Together with std::trunc in
// F_DateDateOf it splits a date-time into two parts that add up to it again.
double Fraction(double d) {
  double whole;
  return std::modf(d, &whole);
}

BUILTIN_ROUTINE(F_DateCompareDateTime) { Builtin_SetReal(result, Compare(DateArg(argc, args, 0), DateArg(argc, args, 1))); }
// Compares the stored day numbers. Date_FromSeconds applies no zone, so these turn over at UTC
// midnight, unlike the getters and F_DateIsToday.
BUILTIN_ROUTINE(F_DateCompareDate) {
  Builtin_SetReal(result, Compare(std::trunc(DateArg(argc, args, 0)), std::trunc(DateArg(argc, args, 1))));
}
BUILTIN_ROUTINE(F_DateCompareTime) {
  Builtin_SetReal(result, Compare(Fraction(DateArg(argc, args, 0)), Fraction(DateArg(argc, args, 1))));
}
BUILTIN_ROUTINE(F_DateDateOf) { Builtin_SetReal(result, std::trunc(DateArg(argc, args, 0))); }
BUILTIN_ROUTINE(F_DateTimeOf) { Builtin_SetReal(result, Fraction(DateArg(argc, args, 0))); }

// ---- Texts ----

void Format(GameValue& result, double d, const char* format) {
  struct tm t;
  char text[1024];
  if (!Parts(d, &t)) return Builtin_SetText(result, "invalid time");
  // strftime returns 0 when the text does not fit and leaves the buffer undefined, so the text is
  // built from the returned length and not from a terminator.
  size_t n = strftime(text, sizeof text, format, &t);
  Builtin_SetText(result, std::string_view(text, n));
}
// %c, %x and %X follow the time locale of the process, so the wording and field order are not
// fixed.
BUILTIN_ROUTINE(F_DateDateTimeString) { Format(result, DateArg(argc, args, 0), "%c"); }
BUILTIN_ROUTINE(F_DateDateString) { Format(result, DateArg(argc, args, 0), "%x"); }
BUILTIN_ROUTINE(F_DateTimeString) { Format(result, DateArg(argc, args, 0), "%X"); }

struct Row {
  const char* name;
  BuiltinRoutine routine;
  int32_t argument_count;
};

// The rows are registered from top to bottom, so their order is part of the result. The three
// date_current_* names share one routine, so each gives the full moment, with neither the day nor
// the time removed.
const Row kDateRows[] = {
    {"date_current_datetime", F_DateCurrentDateTime, 0},
    {"date_current_date", F_DateCurrentDateTime, 0},
    {"date_current_time", F_DateCurrentDateTime, 0},
    {"date_create_datetime", F_DateCreateDateTime, 6},
    {"date_create_date", F_DateCreateDate, 3},
    {"date_create_time", F_DateCreateTime, 3},
    {"date_valid_datetime", F_DateValidDateTime, 6},
    {"date_valid_date", F_DateValidDate, 3},
    {"date_valid_time", F_DateValidTime, 3},
    {"date_inc_year", F_DateIncYear, 2},
    {"date_inc_month", F_DateIncMonth, 2},
    {"date_inc_week", F_DateIncWeek, 2},
    {"date_inc_day", F_DateIncDay, 2},
    {"date_inc_hour", F_DateIncHour, 2},
    {"date_inc_minute", F_DateIncMinute, 2},
    {"date_inc_second", F_DateIncSecond, 2},
    {"date_get_year", F_DateGet<Year>, 1},
    {"date_get_month", F_DateGet<Month>, 1},
    {"date_get_week", F_DateGet<Week>, 1},
    {"date_get_day", F_DateGet<Day>, 1},
    {"date_get_hour", F_DateGet<Hour>, 1},
    {"date_get_minute", F_DateGet<Minute>, 1},
    {"date_get_second", F_DateGet<Second>, 1},
    {"date_get_weekday", F_DateGet<Weekday>, 1},
    {"date_get_day_of_year", F_DateGetDayOfYear, 1},
    {"date_get_hour_of_year", F_DateGetHourOfYear, 1},
    {"date_get_minute_of_year", F_DateGetMinuteOfYear, 1},
    {"date_get_second_of_year", F_DateGetSecondOfYear, 1},
    {"date_year_span", F_DateYearSpan, 2},
    {"date_month_span", F_DateMonthSpan, 2},
    {"date_week_span", F_DateWeekSpan, 2},
    {"date_day_span", F_DateDaySpan, 2},
    {"date_hour_span", F_DateHourSpan, 2},
    {"date_minute_span", F_DateMinuteSpan, 2},
    {"date_second_span", F_DateSecondSpan, 2},
    {"date_compare_datetime", F_DateCompareDateTime, 2},
    {"date_compare_date", F_DateCompareDate, 2},
    {"date_compare_time", F_DateCompareTime, 2},
    {"date_date_of", F_DateDateOf, 1},
    {"date_time_of", F_DateTimeOf, 1},
    {"date_datetime_string", F_DateDateTimeString, 1},
    {"date_date_string", F_DateDateString, 1},
    {"date_time_string", F_DateTimeString, 1},
    {"date_days_in_month", F_DateGet<DaysInMonth>, 1},
    {"date_days_in_year", F_DateGet<DaysInYear>, 1},
    {"date_leap_year", F_DateGet<LeapYear>, 1},
    {"date_is_today", F_DateIsToday, 1},
};

}  // namespace

void InitDateFunctions() {
  // Numbers in, a number or a text out (the clock read at most).
  for (const Row& row : kDateRows)
    Function_Register(row.name, row.routine, row.argument_count, BuiltinReach::kValuesOnly);
}

// The half second puts the value in the middle of its second, so that rounding in the double
// cannot push Date_ToSeconds, which truncates, into the second before. Second 0 is stored about
// 0.0000058 above 25569 and comes back as 0.5, then 0.
double Date_FromSeconds(int64_t seconds) {
  long double sum = (static_cast<long double>(seconds) + 0.5L) / 86400.0L + 25569.0L;
  return static_cast<double>(sum);
}

int64_t Date_ToSeconds(double datetime) { return Real_ToInt64((datetime - 25569.0) * 86400.0); }

// A negative time returns before `out` is written, so callers may read the parts only after true.
// The year limit applies to the local year.
bool Date_LocalParts(int64_t seconds, struct tm* out) {
  if (seconds < 0) return false;
  time_t t = static_cast<time_t>(seconds);
  return localtime_r(&t, out) && int64_t{out->tm_year} + 1900 <= kLastPartsYear;
}

bool Date_UtcParts(int64_t seconds, struct tm* out) {
  if (seconds < 0) return false;
  time_t t = static_cast<time_t>(seconds);
  return gmtime_r(&t, out) && int64_t{out->tm_year} + 1900 <= kLastPartsYear;
}

int64_t Date_JoinLocal(struct tm parts) {
  parts.tm_isdst = -1;
  // Checked takes the fields by reference, so it sees what mktime wrote into them. Passed by
  // value, they could be copied before mktime runs. `parts` is itself a copy, so the caller's
  // fields stay as they were.
  return Checked(static_cast<int64_t>(mktime(&parts)), parts);
}

int64_t Date_JoinUtc(struct tm parts) {
  parts.tm_isdst = 0;
  return Checked(static_cast<int64_t>(timegm(&parts)), parts);
}

bool Date_IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A month outside 1 to 12 gives 0 days instead of reading past the table.
int32_t Date_DaysInMonth(int64_t year, int32_t month) {
  static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && Date_IsLeapYear(year) ? 29 : kDays[month - 1];
}

void Date_SetClock(DateClock clock) { Function_State().date_clock = clock; }
