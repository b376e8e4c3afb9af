/*
 * Checks QTimer against a tick that the tests move by hand, and QDate and the date texts under a
 * fixed time zone. The Timer fixture installs the fake tick before each of its tests and removes
 * it afterwards, so elapsed times come out exact. The date tests that depend on the zone set it
 * themselves first, because the setting belongs to the whole process and outlasts a test. Only the
 * system tick test really sleeps.
 */
#include "vendax/core/qdate.h"
#include "vendax/core/qtimer.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <thread>

namespace {

uint32_t tick;
// Zero freezes time between assignments to tick. A test of code that polls the clock needs a
// nonzero step, or the wait would never end.
uint32_t step; // added after every reading
uint32_t FakeTick() {
  uint32_t now = tick;
  tick += step;
  return now;
}

class Timer : public testing::Test {
protected:
  void SetUp() override {
    tick = 1000;
    step = 0;
    QSetTickSource(FakeTick);
  }
  // A null source brings back the system tick, which the later Tick test relies on.
  void TearDown() override { QSetTickSource(nullptr); }
};

// A zone with daylight saving that needs no zone database.
void UseCentralEuropeanTime() {
  // In this notation CET-1 means one hour ahead of UTC. Summer time runs from the last Sunday of
  // March to the last Sunday of October, ending at 3:00. tzset makes the C library take up the new
  // value.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
}

QDate Make(int day, int month, int year) {
  QDate d;
  d.Set(day, month, year);
  return d;
}

} // namespace

TEST_F(Timer, StartStopAndContinue) {
  QTimer t;
  EXPECT_EQ(t.GetMilliSeconds(), 0);
  EXPECT_EQ(t.Start(), 1000u);
  tick = 2500;
  EXPECT_EQ(t.Stop(), 2500u);
  EXPECT_EQ(t.GetMilliSeconds(), 1500);
  // Whole seconds are cut off, not rounded: 1500 ms gives 1.
  EXPECT_EQ(t.GetSeconds(), 1);
  tick = 9000; // stopped: nothing counts
  EXPECT_EQ(t.GetMilliSeconds(), 1500);
  EXPECT_EQ(t.Stop(), 0u);
  // Starting again adds to the 1500 ms already held, so 100 ticks later the timer reads 1600.
  // Start and Stop return the tick when they take effect and 0 when they change nothing.
  t.Start();
  tick = 9100;
  EXPECT_EQ(t.GetMilliSeconds(), 1600);
  // Start on a running timer changes nothing.
  EXPECT_EQ(t.Start(), 0u);
  tick = 9200;
  EXPECT_EQ(t.GetMilliSeconds(), 1700);
  EXPECT_TRUE(t.IsRunning());
}

TEST_F(Timer, ResetRestartAdjustAndBaseTick) {
  QTimer t;
  t.Start();
  tick = 3000;
  t.AdjustMilliSeconds(-500);
  EXPECT_EQ(t.GetMilliSeconds(), 1500);
  t.AdjustMilliSeconds(250);
  EXPECT_EQ(t.GetMilliSeconds(), 1750);

  tick = 4000;
  // The reading at tick 3000 has already put its time into the total. Moving the base to 4000
  // discards what came after it, so 100 ticks later the timer shows 1750 + 100 = 1850.
  EXPECT_EQ(t.ResetBaseTick(), 4000u); // the last 1000 ms are dropped
  tick = 4100;
  EXPECT_EQ(t.GetMilliSeconds(), 1850);

  t.Restart();
  EXPECT_TRUE(t.IsRunning());
  tick = 4150;
  EXPECT_EQ(t.GetMilliSeconds(), 50);

  // Unlike Restart, Reset leaves the timer stopped, so the ticks up to 5000 don't count; Resume
  // counts on from there.
  t.Reset();
  tick = 5000;
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(t.GetMilliSeconds(), 0);
  t.Resume();
  tick = 5020;
  EXPECT_EQ(t.GetMilliSeconds(), 20);
}

TEST_F(Timer, TickWrappingPast32Bits) {
  tick = 0xFFFFFF00u;
  QTimer t;
  t.Start();
  // The unsigned difference survives the wrap: 0x100 ticks up to zero and 0x100 after it make
  // 0x200. The second run adds 0x20 across another wrap, giving 0x1120 in total.
  tick = 0x100;
  EXPECT_EQ(t.GetMilliSeconds(), 0x200);
  tick = 0x1000;
  EXPECT_EQ(t.GetMilliSeconds(), 0x1100);
  t.Stop();
  tick = 0xFFFFFFF0u;
  t.Start();
  tick = 0x10;
  EXPECT_EQ(t.Stop(), 0x10u);
  EXPECT_EQ(t.GetMilliSeconds(), 0x1120);
}

TEST_F(Timer, WaitUntilStartsAndReturnsOnTime) {
  step = 7;
  QTimer t;
  t.WaitUntil(1, 500);
  EXPECT_TRUE(t.IsRunning());
  // Freezes the tick, so that the readings below can be compared exactly.
  step = 0;
  int ms = t.GetMilliSeconds();
  EXPECT_GE(ms, 1500);
  EXPECT_LT(ms, 1500 + 2 * 7); // one step late at most, plus this reading
  // Already past: returns at once.
  t.WaitUntil(0, 10);
  EXPECT_EQ(t.GetMilliSeconds(), ms);
}

TEST_F(Timer, GetTimeIsObsolete) {
  vtest::MessageCapture cap;
  QTimer t;
  EXPECT_EQ(t.GetTime(), 0);
  ASSERT_EQ(cap.count(), 1u);
  EXPECT_EQ(cap.texts()[0], "** Error: QTimer::GetTime() called; is OBSOLETE\n");
}

TEST(Tick, SystemTickIsMonotonicMilliseconds) {
  EXPECT_EQ(QSetTickSource(nullptr), nullptr);
  auto outerStart = std::chrono::steady_clock::now();
  uint32_t a = QGetTick();
  // The sleep lasts at least 30 ms, and cutting both readings to whole milliseconds can't bring
  // their difference below 30. It can add one: readings at 0.9 and 31.1 differ by 31 when 30.2 ms
  // passed, hence the + 1 in the upper bound.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  uint32_t b = QGetTick();
  auto outer = std::chrono::steady_clock::now() - outerStart;
  EXPECT_GE(b - a, 30u);
  // Milliseconds: never more than the steady clock saw around the readings.
  EXPECT_LE(int64_t(b - a),
            std::chrono::duration_cast<std::chrono::milliseconds>(outer).count() + 1);
}

TEST(Date, ValidDates) {
  UseCentralEuropeanTime();
  // 2000 is a leap year because 400 divides it; 1900, divisible by 100 but not by 400, is not.
  struct Case {
    int day, month, year;
    bool valid;
  } cases[] = {
      {29, 2, 2000, true},  {29, 2, 1900, false}, {29, 2, 2012, true},  {29, 2, 2011, false},
      {28, 2, 2011, true},  {30, 2, 2012, false}, {31, 4, 2011, false}, {30, 4, 2011, true},
      {31, 12, 2011, true}, {32, 1, 2011, false}, {0, 1, 2011, false},  {-3, 1, 2011, false},
      {1, 13, 2011, false}, {1, 0, 2011, false},  {31, 7, 2011, true},  {31, 9, 2011, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(QIsValidDate(c.day, c.month, c.year), c.valid)
        << c.day << "-" << c.month << "-" << c.year;
}

TEST(Date, Formats) {
  UseCentralEuropeanTime();
  // Day and month differ, so swapped fields would show: format 3 puts the day first, format 7 the
  // month.
  QDate d = Make(5, 3, 2011);
  const char *expected[] = {"05-03",    "05",       "2011-03-05", "05-03-2011",
                            "05-03-11", "20110305", "05-Mar-11",  "03-05-2011"};
  for (int i = 0; i < 8; i++) EXPECT_STREQ(d.ToString(i), expected[i]) << i;
  EXPECT_STREQ(d.ToString(8), "<QDate bad fmt>");
  EXPECT_STREQ(d.ToString(-1), "<QDate bad fmt>");
  EXPECT_EQ(d.GetDay(), 5);
  EXPECT_EQ(d.GetMonth(), 3);
  EXPECT_EQ(d.GetYear(), 2011);
}

TEST(Date, SetFromStringReadsFixedColumns) {
  UseCentralEuropeanTime();
  QDate d;
  // The year, month and day come from the first ten characters; the text after them is ignored.
  int64_t t = d.SetFromString("2011-10-30 and more");
  EXPECT_NE(t, 0);
  EXPECT_STREQ(d.ToString(2), "2011-10-30");
  QDate e;
  e.Set(7, 11, 2011);
  EXPECT_STREQ(e.ToString(3), "07-11-2011");
}

TEST(Date, DaysAcrossDaylightSavingChanges) {
  UseCentralEuropeanTime();
  // Between midnights, 26 to 28 March is 47 hours and 29 to 31 October is 49. Dividing by 24 and
  // cutting off would make the first one day, yet both must count as two.
  struct Case {
    QDate from, to;
    int days;
  } cases[] = {
      {Make(26, 3, 2011), Make(28, 3, 2011), 2}, // clocks go forward on the 27th
      {Make(28, 3, 2011), Make(26, 3, 2011), -2},
      {Make(29, 10, 2011), Make(31, 10, 2011), 2}, // and back on the 30th
      {Make(1, 1, 2011), Make(1, 1, 2012), 365},
      {Make(1, 1, 2012), Make(1, 1, 2013), 366},
      {Make(1, 3, 2011), Make(1, 11, 2011), 245},
  };
  for (const Case &c : cases) EXPECT_EQ(c.from.DaysTo(c.to), c.days) << c.from.ToString(2);

  // Adding days across a change keeps the calendar day.
  QDate d = Make(26, 3, 2011);
  d.AddDays(2);
  EXPECT_STREQ(d.ToString(2), "2011-03-28");
  d = Make(29, 10, 2011);
  // Adding 72 plain hours to midnight on the 29th would reach only 23:00 on 31 October, because
  // the 30th has 25 hours.
  d.AddDays(3);
  EXPECT_STREQ(d.ToString(2), "2011-11-01");
}

TEST(Date, WeeksAndWeekdays) {
  UseCentralEuropeanTime();
  QDate sat = Make(5, 3, 2011);
  EXPECT_EQ(sat.GetWeekDay(), 6);
  EXPECT_TRUE(sat.IsWeekend());
  EXPECT_TRUE(Make(6, 3, 2011).IsWeekend());
  EXPECT_FALSE(Make(7, 3, 2011).IsWeekend());

  QDate newYear = Make(1, 1, 2011); // a Saturday
  EXPECT_EQ(newYear.GetWeek(0), 0);
  // Mode 1 counts this Saturday in the last week of 2010, hence 52; modes 0 and 2 call the days
  // before the first full week 0.
  EXPECT_EQ(newYear.GetWeek(1), 52);
  EXPECT_EQ(newYear.GetWeek(2), 0);
  QDate monday = Make(3, 1, 2011);
  EXPECT_EQ(monday.GetWeek(0), 1);
  EXPECT_EQ(monday.GetWeek(1), 1);
  EXPECT_EQ(monday.GetWeek(5), 1);

  QDate d = sat;
  d.GoToMonday();
  EXPECT_STREQ(d.ToString(2), "2011-02-28");
  QDate m = monday;
  m.GoToMonday();
  EXPECT_TRUE(m == monday);
  d = Make(3, 11, 2011); // a Thursday, after the change of the clocks
  // Goes back to the Saturday before, not on to the next, and crosses the clock change of 30
  // October on the way.
  d.GoToSaturday();
  EXPECT_STREQ(d.ToString(2), "2011-10-29");
  d = Make(17, 3, 2011);
  EXPECT_EQ(d.GoToFirstOfMonth(), 1);
  EXPECT_STREQ(d.ToString(2), "2011-03-01");
}

TEST(Date, OrderingAndCopies) {
  UseCentralEuropeanTime();
  QDate a = Make(1, 5, 2011), b = Make(2, 5, 2011);
  QDate c = a;
  EXPECT_TRUE(c == a);
  EXPECT_TRUE(a < b && a <= b && b > a && b >= a && a <= c && a >= c);
  EXPECT_FALSE(a == b || b < a || a > b);
}

TEST(Date, SubtractIsNotAvailable) {
  // The call ends the process, so it runs in a child process, whose exit status and error output
  // are checked.
  EXPECT_EXIT(QDate().Subtract(QDate()), testing::ExitedWithCode(1), "QDate:Subtract NYI");
}

TEST(Date, TextsOfNow) {
  setenv("TZ", "UTC0", 1);
  tzset();
  // The current time can't be known in advance, so the shape of the text is checked. The fixed
  // time 1300000000 below allows exact texts, and UTC makes them and the +0000 offset certain.
  EXPECT_TRUE(std::regex_match(QGetDateString(), std::regex(R"(\d{2}-\d{2}-\d{4})")));
  EXPECT_TRUE(std::regex_match(QGetTimeString(), std::regex(R"(\d{2}:\d{2}:\d{2})")));
  EXPECT_TRUE(
      std::regex_match(QGetLogTimeString(),
                       std::regex(R"(\[\d{2}/[A-Z][a-z]{2}/\d{4}:\d{2}:\d{2}:\d{2} \+0000\])")));
  EXPECT_STREQ(QGetDateTimeString(nullptr, 1300000000), "13-03-11/07:06:40");
  EXPECT_STREQ(QGetDateTimeString("%Y", 1300000000), "2011");
  EXPECT_STREQ(QGetDateString("%Y"), std::to_string(QGetYear()).c_str());
  int month = QGetMonth(), day = QGetDayOfMonth(), hours = QGetHours();
  EXPECT_TRUE(month >= 1 && month <= 12);
  EXPECT_TRUE(day >= 1 && day <= 31);
  EXPECT_TRUE(hours >= 0 && hours <= 23);
  EXPECT_TRUE(QGetMinutes() >= 0 && QGetMinutes() <= 59);
  // 60 is allowed because the C library's seconds leave room for a leap second.
  EXPECT_TRUE(QGetSeconds() >= 0 && QGetSeconds() <= 60);
}
