// Calendar arithmetic of time axes and the dates and steps of GrADS's TDEF.
#include "model/dates.h"

#include <algorithm>
#include <climits>

#include "model/grid.h"
#include "model/text.h"

namespace kelvora {
namespace {

// The months as GrADS dates name them, three letters each.
constexpr char cmon[] = "janfebmaraprmayjunjulaugsepoctnovdec";

// Climatological week w is dated 3 January 1900 plus 7 (w - 1) days: day dd[w-1] of month mm[w-1].
constexpr unsigned char dd[WEEKS] = {3, 10, 17, 24, 31, 7, 14, 21, 28, 7, 14, 21, 28,
                                     4, 11, 18, 25, 2,  9, 16, 23, 30, 6, 13, 20, 27,
                                     4, 11, 18, 25, 1,  8, 15, 22, 29, 5, 12, 19, 26,
                                     3, 10, 17, 24, 31, 7, 14, 21, 28, 5, 12, 19, 26};
constexpr unsigned char mm[WEEKS] = {
    1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4,  4,  4,  4,  5,  5,  5,  5,  5,  6,  6,  6,  6,
    7, 7, 7, 7, 8, 8, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10, 10, 11, 11, 11, 11, 12, 12, 12, 12};

constexpr long long MINUTES_A_DAY = 24 * 60;

// Days of whole cycles of years, which every calendar here repeats.
constexpr long long DAYS_IN_4_YEARS = 4 * 365 + 1;
constexpr long long DAYS_IN_100_YEARS = 25 * DAYS_IN_4_YEARS - 1;
constexpr long long DAYS_IN_400_YEARS = 4 * DAYS_IN_100_YEARS + 1;

// The first Gregorian day of the standard calendar; the day before it is 4 October 1582, Julian.
constexpr int SWITCH_YEAR = 1582, SWITCH_MONTH = 10, SWITCH_DAY = 15, LAST_JULIAN_DAY = 4;

constexpr bool julian_leap(long long year) { return year % 4 == 0; }
constexpr bool gregorian_leap(long long year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr bool before_switch(long long year, int month, int day) {
  return year < SWITCH_YEAR ||
         (year == SWITCH_YEAR &&
          (month < SWITCH_MONTH || (month == SWITCH_MONTH && day < SWITCH_DAY)));
}

// True for a year with 29 February in `calendar`: the standard calendar's by the Julian rule
// before 1582 and the Gregorian one after.
constexpr bool leap_year(long long year, Calendar calendar) {
  switch (calendar) {
    case Calendar::standard:
      return year < SWITCH_YEAR ? julian_leap(year) : gregorian_leap(year);
    case Calendar::julian:
      return julian_leap(year);
    case Calendar::gregorian:
      return gregorian_leap(year);
    case Calendar::all_leap:
      return true;
    case Calendar::noleap:
    case Calendar::day360:
      return false;
  }
  return false;
}

// Days of `month` of `year` (0 for no month).
constexpr int days_in_month(long long year, int month, Calendar calendar) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (calendar == Calendar::day360) return 30;
  if (month == 2 && leap_year(year, calendar)) return 29;
  return days[month - 1];
}

constexpr long long days_before_month(long long year, int month, Calendar calendar) {
  long long days = 0;
  for (int m = 1; m < month && m <= 12; ++m) days += days_in_month(year, m, calendar);
  return days;
}

// Days from 1 January of year 1 in the Julian and in the proleptic Gregorian calendar.
constexpr long long julian_days(long long year, int month, int day) {
  const long long y = year - 1;
  return y * 365 + y / 4 + days_before_month(year, month, Calendar::julian) + day - 1;
}
constexpr long long gregorian_days(long long year, int month, int day) {
  const long long y = year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400 + days_before_month(year, month, Calendar::gregorian) +
         day - 1;
}

// The standard calendar's days count on without a gap from the Julian 1 January of year 1: its
// Gregorian dates lie this many days after their proleptic Gregorian count.
constexpr long long FIRST_GREGORIAN_DAY =
    julian_days(SWITCH_YEAR, SWITCH_MONTH, LAST_JULIAN_DAY) + 1;
constexpr long long GREGORIAN_SHIFT =
    FIRST_GREGORIAN_DAY - gregorian_days(SWITCH_YEAR, SWITCH_MONTH, SWITCH_DAY);

// Days from 1 January of year 1 to `date` in `calendar`.
long long day_number(const Date& date, Calendar calendar) {
  const long long y = date.year - 1LL;
  const long long in_year = days_before_month(date.year, date.month, calendar) + date.day - 1;
  switch (calendar) {
    case Calendar::day360:
      return y * 360 + in_year;
    case Calendar::noleap:
      return y * 365 + in_year;
    case Calendar::all_leap:
      return y * 366 + in_year;
    case Calendar::julian:
      return julian_days(date.year, date.month, date.day);
    case Calendar::gregorian:
      return gregorian_days(date.year, date.month, date.day);
    case Calendar::standard:
      break;
  }
  if (before_switch(date.year, date.month, date.day))
    return julian_days(date.year, date.month, date.day);
  return gregorian_days(date.year, date.month, date.day) + GREGORIAN_SHIFT;
}

long long minute_number(const Date& date, Calendar calendar) {
  return day_number(date, calendar) * MINUTES_A_DAY + date.hour * 60LL + date.minute;
}

long long month_number(const Date& date) { return date.year * 12LL + date.month - 1; }

// Two neighbouring dates as steps of a GrADS time line: as many calendar months apart, 28 to 31
// days a month (monthly means fall on days 14 to 17, or a mean month of 730.5 hours apart), or as
// many minutes apart, in a count GrADS writes (a step of minutes past the largest int is none).
struct Neighbours {
  long long months = 0, minutes = 0;
  bool by_months = false, by_minutes = false;
};

Neighbours neighbours(const Date& a, const Date& b, Calendar calendar) {
  Neighbours n;
  n.months = month_number(b) - month_number(a);
  n.minutes = minute_number(b, calendar) - minute_number(a, calendar);
  n.by_months = n.months >= 1 && n.minutes >= n.months * 28 * MINUTES_A_DAY &&
                n.minutes <= n.months * 31 * MINUTES_A_DAY;
  n.by_minutes = n.minutes >= 1 && (n.minutes % 60 == 0 || n.minutes <= INT_MAX);
  return n;
}

struct YearAndDay {
  long long year, day_of_year;  // from 0
};

// The year of day `days` (from 0, at 1 January of year 1) and its day in that year, by whole
// cycles of years rather than year by year.
YearAndDay julian_year_of(long long days) {
  const long long cycles = days / DAYS_IN_4_YEARS, rest = days % DAYS_IN_4_YEARS;
  const long long years = std::min(rest / 365, 3LL);
  return {1 + 4 * cycles + years, rest - 365 * years};
}

YearAndDay gregorian_year_of(long long days) {
  const long long cycles = days / DAYS_IN_400_YEARS;
  long long rest = days % DAYS_IN_400_YEARS;
  const long long centuries = std::min(rest / DAYS_IN_100_YEARS, 3LL);
  rest -= centuries * DAYS_IN_100_YEARS;
  const long long fours = rest / DAYS_IN_4_YEARS;
  rest %= DAYS_IN_4_YEARS;
  const long long years = std::min(rest / 365, 3LL);
  return {1 + 400 * cycles + 100 * centuries + 4 * fours + years, rest - 365 * years};
}

YearAndDay year_of(long long days, Calendar calendar) {
  switch (calendar) {
    case Calendar::day360:
      return {1 + days / 360, days % 360};
    case Calendar::noleap:
      return {1 + days / 365, days % 365};
    case Calendar::all_leap:
      return {1 + days / 366, days % 366};
    case Calendar::julian:
      return julian_year_of(days);
    case Calendar::gregorian:
      return gregorian_year_of(days);
    case Calendar::standard:
      break;
  }
  if (days < FIRST_GREGORIAN_DAY) return julian_year_of(days);
  return gregorian_year_of(days - GREGORIAN_SHIFT);
}

// The date of day `days` (from 0); nothing past the last year.
std::optional<Date> date_of_day(long long days, Calendar calendar) {
  const YearAndDay y = year_of(days, calendar);
  if (days < 0 || y.year > LAST_YEAR) return std::nullopt;
  Date date{static_cast<int>(y.year), 1, 1};
  long long rest = y.day_of_year;
  while (date.month < 12 && rest >= days_in_month(y.year, date.month, calendar))
    rest -= days_in_month(y.year, date.month++, calendar);
  date.day = static_cast<int>(rest) + 1;
  return date;
}

}  // namespace

std::optional<Calendar> calendar_of(const std::string& name) {
  if (name.empty() || name == "standard" || name == "gregorian") return Calendar::standard;
  if (name == "proleptic_gregorian") return Calendar::gregorian;
  if (name == "noleap" || name == "365_day") return Calendar::noleap;
  if (name == "360_day") return Calendar::day360;
  if (name == "julian") return Calendar::julian;
  if (name == "all_leap" || name == "366_day") return Calendar::all_leap;
  return std::nullopt;
}

bool is_date(const Date& d, Calendar calendar) {
  const bool in_gap = calendar == Calendar::standard && d.year == SWITCH_YEAR &&
                      d.month == SWITCH_MONTH && d.day > LAST_JULIAN_DAY && d.day < SWITCH_DAY;
  return d.year >= FIRST_YEAR && d.year <= LAST_YEAR && d.day >= 1 &&
         d.day <= days_in_month(d.year, d.month, calendar) && !in_gap && d.hour >= 0 &&
         d.hour < 24 && d.minute >= 0 && d.minute < 60;
}

std::optional<Date> add_minutes(const Date& origin, long long minutes, Calendar calendar) {
  long long total = 0;
  if (!is_date(origin, calendar) ||
      __builtin_add_overflow(minute_number(origin, calendar), minutes, &total) || total < 0)
    return std::nullopt;
  std::optional<Date> date = date_of_day(total / MINUTES_A_DAY, calendar);
  if (!date) return std::nullopt;
  date->hour = static_cast<int>(total % MINUTES_A_DAY / 60);
  date->minute = static_cast<int>(total % 60);
  return date;
}

std::optional<Date> add_months(const Date& origin, long long months, Calendar calendar) {
  long long n = 0;
  if (!is_date(origin, calendar) || __builtin_add_overflow(month_number(origin), months, &n) ||
      n < 0 || n / 12 > LAST_YEAR)
    return std::nullopt;
  Date date = origin;
  date.year = static_cast<int>(n / 12), date.month = static_cast<int>(n % 12) + 1;
  if (!is_date(date, calendar)) return std::nullopt;
  return date;
}

long long minutes_between(const Date& a, const Date& b, Calendar calendar) {
  return minute_number(b, calendar) - minute_number(a, calendar);
}

bool monthly_steps(const std::vector<Date>& dates) {
  for (std::size_t k = 1; k < dates.size(); ++k) {
    if (month_number(dates[k]) - month_number(dates[k - 1]) != 1) return false;
  }
  return dates.size() > 1;
}

bool weekly_steps(const std::vector<Date>& dates, Calendar calendar) {
  for (std::size_t k = 1; k < dates.size(); ++k) {
    if (minutes_between(dates[k - 1], dates[k], calendar) != 7 * MINUTES_A_DAY) return false;
  }
  return dates.size() > 1;
}

std::optional<TimeStep> even_step(const std::vector<Date>& dates, Calendar calendar) {
  if (dates.size() < 2) return std::nullopt;
  const Neighbours first = neighbours(dates[0], dates[1], calendar);
  bool by_months = first.by_months, by_minutes = first.by_minutes;
  for (std::size_t k = 2; k < dates.size(); ++k) {
    const Neighbours n = neighbours(dates[k - 1], dates[k], calendar);
    by_months = by_months && n.by_months && n.months == first.months;
    by_minutes = by_minutes && n.by_minutes && n.minutes == first.minutes;
  }
  // Steps of 28 to 31 days, one a month, are months, as GrADS's sdfopen takes them, even where
  // the file counts a mean month of fixed length (730.5 hours).
  if (by_months && first.months % 12 == 0)
    return TimeStep{static_cast<int>(first.months / 12), "yr"};
  if (by_months) return TimeStep{static_cast<int>(first.months), "mo"};
  if (!by_minutes) return std::nullopt;
  const long long minutes = first.minutes;
  if (minutes % MINUTES_A_DAY == 0)
    return TimeStep{static_cast<int>(minutes / MINUTES_A_DAY), "dy"};
  if (minutes % 60 == 0) return TimeStep{static_cast<int>(minutes / 60), "hr"};
  return TimeStep{static_cast<int>(minutes), "mn"};
}

std::optional<DateRun> longest_even_run(const std::vector<Date>& dates, std::size_t first,
                                        std::size_t end, Calendar calendar) {
  // A run is even where its neighbours are all as many months apart or all as many minutes, so
  // the longest is one of the longest stretches of either kind, each found as it ends.
  std::optional<DateRun> best;
  std::size_t by_months_from = first, by_minutes_from = first;
  Neighbours before;
  for (std::size_t k = first; k + 1 < end; ++k) {
    const Neighbours n = neighbours(dates[k], dates[k + 1], calendar);
    if (k == first || !before.by_months || !n.by_months || n.months != before.months)
      by_months_from = k;
    if (k == first || !before.by_minutes || !n.by_minutes || n.minutes != before.minutes)
      by_minutes_from = k;
    for (const auto& [from, even] :
         {std::pair{by_months_from, n.by_months}, std::pair{by_minutes_from, n.by_minutes}}) {
      if (even && (!best || k + 2 - from > best->end - best->first)) best = DateRun{from, k + 2};
    }
    before = n;
  }
  return best;
}

GradsCount grads_count(const std::vector<Date>& dates, long long minutes, Calendar calendar) {
  GradsCount count{dates.size(), std::nullopt};
  std::optional<std::size_t> from;
  for (std::size_t k = 0; k < dates.size(); ++k) {
    const auto steps = static_cast<long long>(k - from.value_or(k));
    const bool counted =
        k == 0 ? is_date(dates[0], calendar)
               : from && add_minutes(dates[*from], minutes * steps, calendar) == dates[k];
    if (!counted && count.first_wrong == dates.size()) count.first_wrong = k;
    // A date GrADS's calendar has starts a new run where the one before ends.
    if (!counted || k == 0) from = is_date(dates[k], calendar) ? std::optional(k) : std::nullopt;
    if (from && (!count.longest || k + 1 - *from > count.longest->end - count.longest->first))
      count.longest = DateRun{*from, k + 1};
  }
  return count;
}

std::string describe_date(const Date& d) {
  return format("%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, d.hour, d.minute);
}

const char* month_letters(int month) {
  return month >= 1 && month <= 12 ? cmon + 3 * (month - 1) : "???";
}

Date climatological_week(int week) { return {1900, mm[week - 1], dd[week - 1], 12, 0}; }

std::string grads_date(const Date& d) {
  const char* m = month_letters(d.month);
  return format("%02d:%02dZ%02d%c%c%c%04d", d.hour, d.minute, d.day, m[0], m[1], m[2], d.year);
}

}  // namespace kelvora
