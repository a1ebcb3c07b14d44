// Dates of a time axis and the GrADS time axis they make: calendars, steps and formats.
#pragma once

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

enum class Calendar { standard, noleap, day360 };

// The calendar a CF `calendar` attribute names ("standard" when empty), or nothing for one kelvora
// does not read (julian, all_leap, ...).
std::optional<Calendar> calendar_of(const std::string& name);

// `origin` moved on by `minutes` in `calendar`.
Date add_minutes(const Date& origin, long long minutes, Calendar calendar);
// `origin` moved on by `months` calendar months, its day and time kept.
Date add_months(const Date& origin, long long months);

// Whole minutes from a to b in `calendar`.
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
// counts it whole. Nothing when the steps are not all alike.
std::optional<TimeStep> even_step(const std::vector<Date>& dates, Calendar calendar);

// True for steps of one calendar month, or of seven days.
bool monthly_steps(const std::vector<Date>& dates);
bool weekly_steps(const std::vector<Date>& dates, Calendar calendar);

// "1958-01-16 12:00", as messages name a date.
std::string describe_date(const Date& date);
// "12:00Z16jan1958", as a GrADS TDEF line writes a date.
std::string grads_date(const Date& date);

// The three letters of month `month` (1 to 12) in a GrADS date, "jan" to "dec", not terminated.
const char* month_letters(int month);

// The date of week `week` (1 to 52) of a weekly climatology: noon of 3 January 1900 plus 7 (week
// - 1) days, as its TDEF dates the weeks.
Date climatological_week(int week);

}  // namespace kelvora
