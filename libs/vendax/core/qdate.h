// Date and time texts of the current moment, and QDate, a calendar date held
// as seconds since 1970-01-01 00:00 UTC whose fields are read in local time.
#pragma once

#include <cstdint>

// Each text function returns its own static buffer, overwritten by its next
// call. A null format means the default.
const char *QGetDateString(const char *fmt = nullptr); // "%d-%m-%Y"
const char *QGetTimeString(const char *fmt = nullptr); // "%H:%M:%S"
// t = 0 means now
const char *QGetDateTimeString(const char *fmt = nullptr, int64_t t = 0); // "%d-%m-%y/%H:%M:%S"
const char *QGetLogTimeString(); // now in UTC: "[%d/%b/%Y:%H:%M:%S +0000]"

int QGetSeconds();
int QGetMinutes();
int QGetHours();
int QGetDayOfMonth();
int QGetMonth();
int QGetYear(); // 4 digits

bool QIsValidDate(int day, int month, int year);

class QDate {
public:
  QDate() : t_(0) {}

  void AddDays(int n);
  int DaysTo(const QDate &other) const; // whole days from this to other
  void Subtract(const QDate &other);    // not available: fatal

  // 0 "%d-%m", 1 "%d", 2 "%Y-%m-%d", 3 "%d-%m-%Y", 4 "%d-%m-%y", 5 "%Y%m%d",
  // 6 "%d-%b-%y", 7 "%m-%d-%Y"; static buffer.
  const char *ToString(int fmt) const;
  int64_t SetFromString(const char *text); // "YYYY-MM-DD", at 01:00 local time
  void Set(int day, int month, int year);
  void SetToday();

  int GetDay() const;
  int GetMonth() const;
  int GetYear() const;
  int GetWeek(int kind) const; // 0 "%U" (from Sunday), 1 "%V" (ISO 8601), else "%W" (from Monday)
  int GetWeekDay() const;      // 0 Sunday .. 6
  bool IsWeekend() const;
  void GoToMonday();
  void GoToSaturday();
  int GoToFirstOfMonth(); // 1

  bool operator==(const QDate &o) const { return t_ == o.t_; }
  bool operator<(const QDate &o) const { return t_ < o.t_; }
  bool operator<=(const QDate &o) const { return t_ <= o.t_; }
  bool operator>(const QDate &o) const { return t_ > o.t_; }
  bool operator>=(const QDate &o) const { return t_ >= o.t_; }

private:
  int Field(const char *fmt) const; // a strftime field of the date as a number

  int64_t t_;
};
