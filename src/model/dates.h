// Dates of a time axis and the GrADS time axis they make: calendars, steps and formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kelvora {

// A date to the minute, the finest step GrADS counts.
struct Date {
  int year = 1, month = 1, day = 1, hour = 0, minute = 0;
  bool operator==(const Date&) const = default;
};

// The years a date may have: GrADS writes and reads a year in four digits, from year 1.
inline constexpr int FIRST_YEAR = 1, LAST_YEAR = 9999;

// The standard calendar is UDUNITS-2's, which decodes every time in it: Julian before
// 15 October 1582, Gregorian from then on, the ten days between them none.
enum class Calendar { standard, noleap, day360 };

// The calendar a CF `calendar` attribute names ("standard" when empty), or nothing for one kelvora
// does not read (julian, all_leap, ...).
std::optional<Calendar> calendar_of(const std::string& name);

// True for a date of `calendar` in the years FIRST_YEAR to LAST_YEAR, at a time of day.
bool is_date(const Date& date, Calendar calendar);

// `origin` (a date of `calendar`) moved on by `minutes` in `calendar`; nothing when that is no
// date of the years FIRST_YEAR to LAST_YEAR.
std::optional<Date> add_minutes(const Date& origin, long long minutes, Calendar calendar);
// `origin` moved on by `months` calendar months, its day and time kept; nothing when that is no
// date of those years in `calendar` (the 31st of a shorter month).
std::optional<Date> add_months(const Date& origin, long long months, Calendar calendar);

// Whole minutes from a to b, dates of `calendar`.
long long minutes_between(const Date& a, const Date& b, Calendar calendar);

// The step of a GrADS time axis: a count of minutes, hours, days, months or years.
struct TimeStep {
  int count = 1;
  const char* unit = "mo";  // "mn", "hr", "dy", "mo" or "yr"
};

// A run of dates of one calendar, told one by one and summed up without being held, so that an
// axis of any length takes the same memory: how many, the first and the last, and how they are
// spaced.
class DateSeries {
 public:
  explicit DateSeries(Calendar calendar) : calendar_(calendar) {}
  void add(const Date& date);

  std::size_t count() const { return count_; }
  const Date& first() const { return first_; }  // once there is one
  const Date& last() const { return last_; }
  // The step between every two neighbours (at least two): months where each is as many calendar
  // months after the one before and 28 to 31 days a month apart (monthly means fall on days 14 to
  // 17, or a mean month of 730.5 hours apart), else minutes, in the largest unit that counts it
  // whole. Nothing when the steps are not all alike, or too large for GrADS to count.
  std::optional<TimeStep> even_step() const;
  // True for more than one date, each one calendar month, or seven days, after the one before.
  bool monthly() const { return count_ > 1 && monthly_; }
  bool weekly() const { return count_ > 1 && weekly_; }
  // True when both hold the same dates in the same order: the same count, ends and steps, and
  // the same digest of every date.
  bool operator==(const DateSeries& other) const;

 private:
  Calendar calendar_;
  std::size_t count_ = 0;
  Date first_, last_;
  long long months_ = 0, minutes_ = 0;  // from the first date to the second
  long long last_minutes_ = 0;          // of the last date, from the calendar's first
  bool by_months_ = true, by_minutes_ = true, monthly_ = true, weekly_ = true;
  std::uint64_t digest_ = 14695981039346656037u;  // FNV-1a of every date
};

// "1958-01-16 12:00", as messages name a date.
std::string describe_date(const Date& date);
// "12:00Z16jan1958", as a GrADS TDEF line writes a date.
std::string grads_date(const Date& date);

}  // namespace kelvora
