// Calendar arithmetic of time axes and the dates and steps of GrADS's TDEF.
#include "model/dates.h"

#include <cstdio>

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

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month, Calendar calendar) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (calendar == Calendar::day360) return 30;
  if (month == 2 && calendar == Calendar::standard && leap(year)) return 29;
  return days[month - 1];
}

// Days from 1 January of year 1 to `date`, in `calendar` (the standard one proleptic).
long long day_number(const Date& date, Calendar calendar) {
  long long days = 0;
  const long long y = date.year - 1;
  if (calendar == Calendar::day360) {
    days = y * 360;
  } else if (calendar == Calendar::noleap) {
    days = y * 365;
  } else {
    days = y * 365 + y / 4 - y / 100 + y / 400;
  }
  for (int m = 1; m < date.month; ++m) days += days_in_month(date.year, m, calendar);
  return days + date.day - 1;
}

long long minute_number(const Date& date, Calendar calendar) {
  return day_number(date, calendar) * MINUTES_A_DAY + date.hour * 60 + date.minute;
}

long long month_number(const Date& date) { return date.year * 12LL + date.month - 1; }

}  // namespace

std::optional<Calendar> calendar_of(const std::string& name) {
  if (name.empty() || name == "standard" || name == "gregorian" || name == "proleptic_gregorian")
    return Calendar::standard;
  if (name == "noleap" || name == "365_day") return Calendar::noleap;
  if (name == "360_day") return Calendar::day360;
  return std::nullopt;
}

Date add_minutes(const Date& origin, long long minutes, Calendar calendar) {
  long long total = minute_number(origin, calendar) + minutes;
  long long days = total / MINUTES_A_DAY, rest = total % MINUTES_A_DAY;
  if (rest < 0) rest += MINUTES_A_DAY, --days;
  Date date{1, 1, 1, static_cast<int>(rest / 60), static_cast<int>(rest % 60)};
  // Whole years first, then months and days.
  while (true) {
    const long long year_days =
        day_number({date.year + 1, 1, 1}, calendar) - day_number({date.year, 1, 1}, calendar);
    if (days < year_days) break;
    days -= year_days, ++date.year;
  }
  while (days >= days_in_month(date.year, date.month, calendar))
    days -= days_in_month(date.year, date.month, calendar), ++date.month;
  date.day = static_cast<int>(days) + 1;
  return date;
}

Date add_months(const Date& origin, long long months) {
  const long long n = month_number(origin) + months;
  Date date = origin;
  date.year = static_cast<int>(n / 12), date.month = static_cast<int>(n % 12) + 1;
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
  const long long months = month_number(dates[1]) - month_number(dates[0]);
  bool by_months = months >= 1;
  const long long minutes = minutes_between(dates[0], dates[1], calendar);
  bool by_minutes = minutes >= 1;
  for (std::size_t k = 1; k < dates.size(); ++k) {
    const Date& a = dates[k - 1];
    const Date& b = dates[k];
    // Monthly means lie in mid-month, a day or so apart from month to month.
    const long long apart = minutes_between(a, b, calendar);
    by_months = by_months && month_number(b) - month_number(a) == months &&
                apart >= months * 28 * MINUTES_A_DAY && apart <= months * 31 * MINUTES_A_DAY;
    by_minutes = by_minutes && apart == minutes;
  }
  // Steps of 28 to 31 days, one a month, are months, as GrADS's sdfopen takes them, even where
  // the file counts a mean month of fixed length (730.5 hours).
  if (by_months && months % 12 == 0) return TimeStep{static_cast<int>(months / 12), "yr"};
  if (by_months) return TimeStep{static_cast<int>(months), "mo"};
  if (!by_minutes) return std::nullopt;
  if (minutes % MINUTES_A_DAY == 0)
    return TimeStep{static_cast<int>(minutes / MINUTES_A_DAY), "dy"};
  if (minutes % 60 == 0) return TimeStep{static_cast<int>(minutes / 60), "hr"};
  return TimeStep{static_cast<int>(minutes), "mn"};
}

std::string describe_date(const Date& d) {
  return format("%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, d.hour, d.minute);
}

const char* month_letters(int month) { return cmon + 3 * (month - 1); }

Date climatological_week(int week) { return {1900, mm[week - 1], dd[week - 1], 12, 0}; }

std::string grads_date(const Date& d) {
  const char* m = month_letters(d.month);
  return format("%02d:%02dZ%02d%c%c%c%04d", d.hour, d.minute, d.day, m[0], m[1], m[2], d.year);
}

}  // namespace kelvora
