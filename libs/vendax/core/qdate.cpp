/*
 * Formats moments through strftime and does calendar arithmetic on a count of seconds. Numeric
 * fields take the same road as texts: format writes the field and atoi turns it back into a
 * number, so a time that can't be converted reads as 0. QDate gets its seconds from SetFromString,
 * which Set and SetToday both go through, and moves by adding fixed 86400-second days. DaysTo and
 * the stepping methods depend on the hour that SetFromString chooses.
 */
#include "vendax/core/qdate.h"

#include "vendax/core/log.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int SECONDS_PER_DAY = 86400;

void format(char *buf, size_t size, const char *fmt, time_t t, bool utc = false) {
  struct tm tm;
  bool ok = utc ? gmtime_r(&t, &tm) != nullptr : localtime_r(&t, &tm) != nullptr;
  // strftime leaves the buffer undefined when the text doesn't fit, so it is emptied here and
  // callers always get a terminated string.
  if (!ok || strftime(buf, size, fmt, &tm) == 0) buf[0] = 0;
}

int nowField(const char *fmt) {
  char buf[40];
  format(buf, sizeof buf, fmt, time(nullptr));
  return atoi(buf);
}

} // namespace

const char *QGetDateString(const char *fmt) {
  static char buf[40];
  format(buf, sizeof buf, fmt ? fmt : "%d-%m-%Y", time(nullptr));
  return buf;
}

const char *QGetTimeString(const char *fmt) {
  static char buf[40];
  format(buf, sizeof buf, fmt ? fmt : "%H:%M:%S", time(nullptr));
  return buf;
}

const char *QGetDateTimeString(const char *fmt, int64_t t) {
  static char buf[80];
  format(buf, sizeof buf, fmt ? fmt : "%d-%m-%y/%H:%M:%S", t ? time_t(t) : time(nullptr));
  return buf;
}

const char *QGetLogTimeString() {
  static char buf[128];
  format(buf, sizeof buf, "[%d/%b/%Y:%H:%M:%S +0000]", time(nullptr), true);
  return buf;
}

int QGetSeconds() { return nowField("%S"); }
int QGetMinutes() { return nowField("%M"); }
int QGetHours() { return nowField("%H"); }
int QGetDayOfMonth() { return nowField("%d"); }
int QGetMonth() { return nowField("%m"); }
// "%y" gives the last two digits, so 24 becomes 2024.
int QGetYear() { return nowField("%y") + 2000; }

bool QIsValidDate(int day, int month, int year) {
  if (day < 1) return false;
  switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
      return day <= 31;
    case 4:
    case 6:
    case 9:
    case 11:
      return day <= 30;
    // Leap years are found by measuring from one 1 January to the next: 366 days for 2024, 365 for
    // 2023.
    case 2: {
      if (day <= 28) return true;
      if (day > 29) return false;
      QDate a, b;
      a.Set(1, 1, year);
      b.Set(1, 1, year + 1);
      return a.DaysTo(b) == 366;
    }
    default:
      return false;
  }
}

void QDate::AddDays(int n) { t_ += int64_t(n) * SECONDS_PER_DAY; }

// The division drops part days towards zero, so 36 hours count as 1 day, and the result is
// negative when other is earlier.
int QDate::DaysTo(const QDate &other) const { return int((other.t_ - t_) / SECONDS_PER_DAY); }

void QDate::Subtract(const QDate &) { qfatal("QDate:Subtract NYI"); }

const char *QDate::ToString(int fmt) const {
  static const char *const formats[] = {"%d-%m",    "%d",     "%Y-%m-%d", "%d-%m-%Y",
                                        "%d-%m-%y", "%Y%m%d", "%d-%b-%y", "%m-%d-%Y"};
  static char buf[256];
  if (fmt < 0 || fmt >= int(sizeof formats / sizeof formats[0])) return "<QDate bad fmt>";
  format(buf, sizeof buf, formats[fmt], time_t(t_));
  return buf;
}

int64_t QDate::SetFromString(const char *text) {
  // Every date takes today's daylight-saving flag, so dates differ by whole
  // days even across a change of the clocks.
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  // The text is read by position: year at 0..3, month at 5..6, day from 8. The zeroed 13th byte
  // terminates the copy however long the text is.
  char buf[13] = {};
  strncpy(buf, text ? text : "", 12);
  char year[5] = {}, month[3] = {};
  memcpy(year, buf, 4);
  memcpy(month, buf + 5, 2);
  tm.tm_year = atoi(year) - 1900;
  tm.tm_mon = atoi(month) - 1;
  tm.tm_mday = atoi(buf + 8);
  // With a one-hour clock change, a date under the other daylight-saving setting shows as 00:00 or
  // 02:00, still the same day. Starting at midnight could slip into the day before.
  tm.tm_hour = 1;
  tm.tm_min = 0;
  tm.tm_sec = 0;
  // mktime carries surplus days over, so "2023-02-30" becomes 2 March; it returns -1 for a time it
  // can't represent.
  t_ = int64_t(mktime(&tm));
  return t_;
}

void QDate::Set(int day, int month, int year) {
  char buf[64];
  // The month is padded to keep the day at position 8; the day needs no padding as it comes last.
  // Day 5, month 3 of 2024 gives "2024-03-5". The year must have four digits.
  snprintf(buf, sizeof buf, "%d-%s%d-%d", year, month < 10 ? "0" : "", month, day);
  SetFromString(buf);
}

void QDate::SetToday() { SetFromString(QGetDateString("%Y-%m-%d")); }

int QDate::Field(const char *fmt) const {
  char buf[40];
  format(buf, sizeof buf, fmt, time_t(t_));
  return atoi(buf);
}

int QDate::GetDay() const { return Field("%d"); }
int QDate::GetMonth() const { return Field("%m"); }
int QDate::GetYear() const { return Field("%Y"); }
int QDate::GetWeek(int kind) const { return Field(kind == 0 ? "%U" : kind == 1 ? "%V" : "%W"); }
int QDate::GetWeekDay() const { return Field("%w"); }

bool QDate::IsWeekend() const {
  int d = GetWeekDay();
  return d == 0 || d == 6;
}

// Bounded: a date local time can't show reads as weekday 0 / day 0.
void QDate::GoToMonday() {
  // Steps backwards only: a Monday stays put and a Sunday goes back 6 days.
  for (int i = 0; i < 7 && GetWeekDay() != 1; i++) AddDays(-1);
}

void QDate::GoToSaturday() {
  for (int i = 0; i < 7 && GetWeekDay() != 6; i++) AddDays(-1);
}

int QDate::GoToFirstOfMonth() {
  // The 31st needs 30 steps, so the bound covers the longest month.
  for (int i = 0; i < 31 && GetDay() != 1; i++) AddDays(-1);
  return 1;
}
