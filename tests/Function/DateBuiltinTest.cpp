/*
 * Calls the date built-ins by name and compares what they return with known doubles, fixed texts
 * and the answers of Python's time module. Moments travel as day counts: Date_FromSeconds turns
 * Unix seconds into the value a script would hold, and Date_ToSeconds turns a result back for
 * checking. The results depend on two pieces of process-wide state, the TZ variable and the clock
 * hook, so a test sets what it needs before its first call, and ScopedZone and TearDown put things
 * back.
 */
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "Function/Function_Date.h"
#include "TestUtil.h"

namespace builtintest {
namespace {

// Runs the test under a time zone and puts the old one back.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    // Copied at once, because a later setenv may change or free the text that getenv pointed to.
    if (old) old_ = old;
    setenv("TZ", zone, 1);
    // The C library keeps its own parsed form of the zone, and tzset makes it read TZ again.
    tzset();
  }
  ~ScopedZone() {
    // An unset TZ and an empty one can mean different zones, so had_ remembers which of the two it
    // was.
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

class Dates : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    InitDateFunctions();
  }
  void TearDown() override {
    // The clock hook is not part of the fixture object, so a fixed clock left in place would reach
    // the tests that follow.
    Date_SetClock(nullptr);
    BuiltinTest::TearDown();
  }
};

// Day 25569 is 1 January 1970, and this is half a second before it (0.5 / 86400 = 0.000005787).
// The last second of 1969 is expected to give the same value, so a result cannot tell that second
// from a failure.
constexpr double kFailed = 25568.999994212963;

// Gives only the number of the result; a test that needs the text or the message uses Call itself.
double Num(const char* name, std::vector<double> a) {
  std::vector<GameValue> args;
  for (double d : a) args.push_back(R(d));
  return Call(name, args).real;
}

TEST_F(Dates, CasesInUtc) {
  ScopedZone utc("UTC");
  // The rows pin which routines round and which truncate. date_create_date rounds its parts, while
  // date_create_datetime cuts them: {2000, 2.9, 30.9, 25.9} becomes 30 February, hour 25; that day
  // is 1 March, and the extra hours lead to 2 March 01:00. The upper limits differ too: a date can
  // be created up to the end of 3001, but date_get_year gives 0 from the start of 3001.
  struct Case {
    const char* name;
    std::vector<double> args;
    // Compared for exact equality, so the year span row repeats the multiplication by 1/365.25
    // instead of stating 1.
    double expected;
  } cases[] = {
      {"date_create_date", {2013, 12, 1}, Date_FromSeconds(1385856000)},
      {"date_create_date", {2013, 13, 1}, Date_FromSeconds(1388534400)},
      {"date_create_date", {2013.5, 1.5, 1.5}, Date_FromSeconds(1391299200)},  // 2014-02-02: halves to even
      {"date_create_datetime", {1850, 1, 1, 0, 0, 0}, kFailed},
      {"date_create_datetime", {1970, 1, 1, 0, 0, 0}, Date_FromSeconds(0)},
      {"date_create_datetime", {1969, 12, 31, 23, 59, 59}, kFailed},
      {"date_create_datetime", {3001, 12, 31, 23, 59, 59}, Date_FromSeconds(32566751999)},
      {"date_create_datetime", {3002, 1, 1, 0, 0, 0}, kFailed},
      {"date_create_datetime", {2000, 2.9, 30.9, 25.9, 0, 0}, Date_FromSeconds(951872400 + 86400)},
      {"date_create_datetime", {1e12, 1, 1, 0, 0, 0}, kFailed},
      {"date_create_time", {12, 0, 0}, kFailed},
      {"date_valid_date", {2012, 2, 29}, 1},
      {"date_valid_date", {2013, 2, 29}, 0},
      {"date_valid_date", {2013, 2.5, 1}, 0},
      {"date_valid_date", {2013, 2}, 0},
      {"date_valid_date", {0, 1, 31}, 1},
      {"date_valid_date", {-1, 1, 1}, 0},
      {"date_valid_time", {24, 0, 0}, 0},
      {"date_valid_time", {-1, 0, 0}, 0},
      {"date_valid_time", {23, 59, 59}, 1},
      {"date_valid_datetime", {2000, 2, 29, 23, 59, 59}, 1},
      {"date_valid_datetime", {2100, 2, 29, 0, 0, 0}, 0},
      {"date_valid_datetime", {2000, 1, 1, 0, 60, 0}, 0},
      {"date_valid_datetime", {2000, 1, 1, 0, 0, 1e10}, 0},
      {"date_get_week", {Date_FromSeconds(1388534400 + 6 * 86400)}, 0},   // 7 January 2014
      {"date_get_week", {Date_FromSeconds(1388534400 + 7 * 86400)}, 1},   // 8 January
      {"date_get_day_of_year", {Date_FromSeconds(1388534400)}, 1},
      {"date_get_day_of_year", {Date_FromSeconds(1388534400 + 364 * 86400)}, 365},
      {"date_get_hour_of_year", {Date_FromSeconds(1388534400 + 86400 + 7200 + 59)}, 26},
      {"date_get_minute_of_year", {Date_FromSeconds(1388534400 + 3600 + 61)}, 61},
      {"date_get_second_of_year", {Date_FromSeconds(1388534400 + 3600 + 61)}, 3661},
      {"date_days_in_month", {Date_FromSeconds(951782400)}, 29},    // 29 February 2000
      {"date_days_in_month", {Date_FromSeconds(4105123200)}, 28},   // 1 February 2100
      {"date_days_in_year", {Date_FromSeconds(951782400)}, 366},
      {"date_leap_year", {Date_FromSeconds(4105123200)}, 0},
      {"date_get_year", {25000}, 0},                                // before the epoch: no parts
      {"date_get_year", {kFailed}, 1970},                           // -0.5 s truncates to the epoch
      {"date_get_year", {Date_FromSeconds(32535216000)}, 0},        // 3001: after the year 3000
      {"date_get_year", {Date_FromSeconds(32535215999)}, 3000},
      {"date_get_weekday", {Date_FromSeconds(1385856000)}, 0},      // a Sunday
      {"date_compare_date", {41609.1, 41609.9}, 0},
      {"date_compare_date", {41610.1, 41609.9}, 1},
      {"date_compare_time", {41610.1, 41609.9}, -1},
      {"date_compare_datetime", {1.5, 1.5}, 0},
      {"date_compare_datetime", {1.5, 2}, -1},
      {"date_date_of", {-1.25}, -1},
      {"date_time_of", {-1.25}, -0.25},
      {"date_day_span", {3, 1}, 2},
      {"date_hour_span", {1, 3}, 48},
      {"date_second_span", {1, 1.5}, 43200},
      {"date_year_span", {0, 365.25}, 365.25 * 0.0027378507871321013},
  };
  for (const Case& c : cases) EXPECT_EQ(Num(c.name, c.args), c.expected) << c.name << " " << ::testing::PrintToString(c.args);
}

// Days are cut toward zero (1.9 adds 1, -1.9 takes 1), while hours, minutes and seconds round
// halves to even: 1.5 and 2.5 hours both add 7200 seconds. The month and year results stay in
// winter time, so no clock change enters the differences.
TEST_F(Dates, IncrementsRoundOrTruncateTheirAmount) {
  ScopedZone zone("America/New_York");
  double d = Num("date_create_datetime", {2013, 1, 31, 10, 0, 0});
  int64_t s = Date_ToSeconds(d);
  struct Case {
    const char* name;
    double amount;
    int64_t added;
  } cases[] = {
      {"date_inc_day", 1.9, 86400},       {"date_inc_day", -1.9, -86400},   {"date_inc_hour", 1.5, 7200},
      {"date_inc_hour", 2.5, 7200},       {"date_inc_minute", 0.5, 0},      {"date_inc_second", 3.5, 4},
      {"date_inc_week", 1, 7 * 86400},    {"date_inc_month", 1, 31 * 86400}, // 31 January + 1 month = 3 March
      {"date_inc_year", 1, 365 * 86400},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Date_ToSeconds(Num(c.name, {d, c.amount})) - s, c.added) << c.name << " " << c.amount;
  // Each of these leaves the supported range: a year near two billion, a moment before 1970 (about
  // 1.36e9 - 2e9 seconds), and a start that already lies before 1970.
  EXPECT_EQ(Num("date_inc_year", {d, 2e9}), kFailed);
  EXPECT_EQ(Num("date_inc_second", {d, -2e9}), kFailed);
  EXPECT_EQ(Num("date_inc_day", {25000, 1}), kFailed);
}

// 14 November 2023, 22:13:20 in UTC.
int64_t FixedClock() { return 1700000000; }

TEST_F(Dates, NowAndToday) {
  ScopedZone utc("UTC");
  Date_SetClock(FixedClock);
  double now = Num("date_current_datetime", {});
  EXPECT_EQ(now, Date_FromSeconds(1700000000));
  EXPECT_EQ(Num("date_current_date", {}), now);
  EXPECT_EQ(Num("date_current_time", {}), now);
  // The offsets are in days: 0.3 goes back 7.2 hours to 15:01 on the same date, while 1 reaches
  // the next date.
  EXPECT_EQ(Num("date_is_today", {now - 0.3}), 1);
  EXPECT_EQ(Num("date_is_today", {now + 1}), 0);
  EXPECT_EQ(Call("date_datetime_string", {R(now)}).text, "Tue Nov 14 22:13:20 2023");
  EXPECT_EQ(Call("date_date_string", {R(now)}).text, "11/14/23");
  EXPECT_EQ(Call("date_time_string", {R(now)}).text, "22:13:20");
  EXPECT_EQ(Call("date_time_string", {R(25000)}).text, "invalid time");
}

// python's time module (the same C library under the same zone) against ours.
TEST_F(Dates, ConversionsEqualPythonInThreeZones) {
  // Besides plain dates these hold local times that a clock change skips or repeats: 02:30 and
  // 01:30 in New York, and 02:15 and 01:45 on Lord Howe, whose clocks move by half an hour. Month
  // 0, day 0 and hour 48 must be carried over into a neighbouring date.
  const std::vector<std::vector<int>> created = {
      {2013, 12, 1, 0, 0, 0},  {2021, 3, 14, 2, 30, 0}, {2021, 11, 7, 1, 30, 0}, {2020, 2, 29, 23, 59, 59},
      {2024, 4, 7, 1, 45, 0},  {2023, 10, 1, 2, 15, 0}, {1999, 12, 31, 23, 59, 59}, {2038, 1, 19, 3, 14, 8},
      {2013, 0, 1, 0, 0, 0},   {2013, 1, 0, 0, 0, 0},   {2013, 1, 1, 48, 0, 0},    {2500, 6, 15, 12, 0, 0}};
  const std::vector<int64_t> moments = {0, 86399, 951782400, 1615705200, 1636263000, 1712419500, 1696090500,
                                        2147483648, 4107542399, 16725225600};
  for (const char* zone : {"UTC", "America/New_York", "Australia/Lord_Howe"}) {
    // Lives for one round of the loop, so the old zone is back before the next one is set.
    ScopedZone z(zone);
    std::ostringstream script, ours;
    script << "import time\n";
    for (const auto& c : created) {
      // The last field, -1, leaves it to the C library to decide whether summer time applies.
      script << "print(int(time.mktime((" << c[0] << "," << c[1] << "," << c[2] << "," << c[3] << "," << c[4]
             << "," << c[5] << ",0,0,-1))))\n";
      ours << Date_ToSeconds(Num("date_create_datetime", {double(c[0]), double(c[1]), double(c[2]), double(c[3]),
                                                          double(c[4]), double(c[5])}))
           << "\n";
    }
    for (int64_t m : moments) {
      // Python counts weekdays from Monday and days of the year from 1. The formulas bring them to
      // our forms: Sunday is 0, and the week is the number of full weeks since 1 January.
      script << "t=time.localtime(" << m << "); print(t.tm_year,t.tm_mon,t.tm_mday,t.tm_hour,t.tm_min,t.tm_sec,"
             << "(t.tm_wday+1)%7,t.tm_yday,(t.tm_yday-1)//7)\n";
      double d = Date_FromSeconds(m);
      ours << Num("date_get_year", {d}) << " " << Num("date_get_month", {d}) << " " << Num("date_get_day", {d}) << " "
           << Num("date_get_hour", {d}) << " " << Num("date_get_minute", {d}) << " " << Num("date_get_second", {d})
           << " " << Num("date_get_weekday", {d}) << " " << Num("date_get_day_of_year", {d}) << " "
           << Num("date_get_week", {d}) << "\n";
    }
    // TZ is given on the command line, so Python starts in the same zone as the calls above.
    std::string python = testutil::RunCommand("TZ=" + std::string(zone) + " /usr/bin/python3 -c " +
                                              testutil::ShellQuote(script.str()));
    EXPECT_EQ(ours.str(), python) << zone;
  }
}

}  // namespace
}  // namespace builtintest
