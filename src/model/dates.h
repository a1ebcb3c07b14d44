// Dates of a time axis and the GrADS time axis they make: calendars, steps and formats.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

// A date to the minute, the finest step GrADS counts.
struct Date {
  int year = 1, month = 1, day = 1, hour = 0, minute = 0;
  bool operator==(const Date&) const = default;
};

// The years a date may have: GrADS writes and reads a year in four digits, from year 1.
inline constexpr int FIRST_YEAR = 1, LAST_YEAR = 9999;

// The standard calendar is UDUNITS-2's, which decodes every time in it: Julian before
// 15 October 1582, Gregorian from then on, the ten days between them none. `gregorian` is the
// proleptic Gregorian calendar, Gregorian in every year: the one GrADS counts on in from a first
// date, and that of files whose calendar is proleptic_gregorian (from 15 October 1582 on, the
// standard calendar's too).
enum class Calendar { standard, noleap, day360, julian, all_leap, gregorian };

// The calendar a CF `calendar` attribute names ("standard" when empty), or nothing for one kelvora
// does not read.
std::optional<Calendar> calendar_of(const std::string& name);

// The calendar GrADS counts a time line in: its 365-day calendar, or its own Gregorian one.
inline Calendar grads_calendar(bool noleap) {
  return noleap ? Calendar::noleap : Calendar::gregorian;
}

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
  bool operator==(const TimeStep& other) const {
    return count == other.count && std::string_view(unit) == other.unit;
  }
};

// The step between every two neighbours of `dates` (at least two): months where each is as many
// calendar months after the one before and 28 to 31 days a month apart (monthly means fall on
// days 14 to 17, or a mean month of 730.5 hours apart), else minutes, in the largest unit that
// counts it whole. Nothing when the steps are not all alike, or too large for GrADS to count.
// The dates are of `calendar`.
std::optional<TimeStep> even_step(const std::vector<Date>& dates, Calendar calendar);

// Dates `first` up to `end` (from 0, `end` excluded) of a list.
struct DateRun {
  std::size_t first = 0, end = 0;
  bool operator==(const DateRun&) const = default;
};

// The longest run of neighbouring `dates` among `first` up to `end` that even_step finds evenly
// spaced, the earliest of the longest; nothing when no two neighbours are. One pass, so that an
// axis of millions of steps is told at once.
std::optional<DateRun> longest_even_run(const std::vector<Date>& dates, std::size_t first,
                                        std::size_t end, Calendar calendar);

// How GrADS shows `dates`, a step of `minutes` apart, counting on from a first date by that step in
// `calendar` (GrADS's): the first of them that it shows on another date, or that is none of its
// calendar (dates.size() where it shows each on its own), and the longest run of them that it shows
// each on its own date when counting from the run's first, the earliest of the longest (none where
// no date is one of its calendar).
struct GradsCount {
  std::size_t first_wrong = 0;
  std::optional<DateRun> longest;
};
GradsCount grads_count(const std::vector<Date>& dates, long long minutes, Calendar calendar);

// True for steps of one calendar month, or of seven days.
bool monthly_steps(const std::vector<Date>& dates);
bool weekly_steps(const std::vector<Date>& dates, Calendar calendar);

// "1958-01-16 12:00", as messages name a date.
std::string describe_date(const Date& date);
// "12:00Z16jan1958", as a GrADS TDEF line writes a date.
std::string grads_date(const Date& date);

// The three letters of month `month` (1 to 12) in a GrADS date, "jan" to "dec", not terminated;
// "???" for any other number.
const char* month_letters(int month);

// The date of week `week` (1 to 52) of a weekly climatology: noon of 3 January 1900 plus 7 (week
// - 1) days, as its TDEF dates the weeks.
Date climatological_week(int week);

}  // namespace kelvora
