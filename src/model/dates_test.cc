// The calendar arithmetic of every calendar, the steps of a run of dates and how GrADS counts
// dates of another calendar.
#include "model/dates.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {
namespace {

// Calendar arithmetic at the edges that a time axis meets: leap days of each calendar and era,
// the ten days that 1582 lost, whole cycles of years, and the first and last years GrADS counts,
// past which no date is made (and no count overflows).
TEST(Dates, MinutesAddedInEveryCalendar) {
  constexpr long long DAY = 24 * 60;
  const auto standard = Calendar::standard, noleap = Calendar::noleap, day360 = Calendar::day360;
  const auto julian = Calendar::julian, all_leap = Calendar::all_leap;
  const auto gregorian = Calendar::gregorian;
  const struct {
    const char* name;
    Date origin;
    long long minutes;
    Calendar calendar;
    std::optional<Date> date;
  } cases[] = {
      {"28 February 1900, no leap year", {1900, 2, 28}, DAY, standard, Date{1900, 3, 1}},
      {"28 February 2000, a leap year", {2000, 2, 28}, DAY, standard, Date{2000, 2, 29}},
      {"28 February 1500, Julian", {1500, 2, 28}, DAY, standard, Date{1500, 2, 29}},
      {"4 October 1582, the last Julian day", {1582, 10, 4}, DAY, standard, Date{1582, 10, 15}},
      {"15 October 1582, back", {1582, 10, 15}, -1, standard, Date{1582, 10, 4, 23, 59}},
      {"400 years", {2000, 1, 1}, 146097 * DAY, standard, Date{2400, 1, 1}},
      {"2001-01-01, an hour before", {2001, 1, 1}, -60, standard, Date{2000, 12, 31, 23}},
      {"the last minute",
       {1, 1, 1},
       3652059 * DAY - 1 + 2 * DAY,
       standard,
       Date{9999, 12, 31, 23, 59}},
      {"past the last year", {9999, 12, 31, 23, 59}, 1, standard, std::nullopt},
      {"before the first", {1, 1, 1}, -1, standard, std::nullopt},
      {"the largest count", {1958, 1, 1}, LLONG_MAX, standard, std::nullopt},
      {"the smallest count", {1958, 1, 1}, LLONG_MIN, standard, std::nullopt},
      {"no 29 February in 365 days", {2000, 2, 28}, DAY, noleap, Date{2000, 3, 1}},
      {"9998 years of 365 days", {1, 1, 1}, 9998 * 365 * DAY, noleap, Date{9999, 1, 1}},
      {"a million years of 365 days", {2000, 1, 1}, 365000000 * DAY, noleap, std::nullopt},
      {"30 February in 360 days", {2000, 2, 29}, DAY, day360, Date{2000, 2, 30}},
      {"a month of 360 days", {2000, 2, 30}, DAY, day360, Date{2000, 3, 1}},
      {"29 February 1900, Julian", {1900, 2, 28}, DAY, julian, Date{1900, 2, 29}},
      {"Julian across 1582", {1582, 10, 4}, DAY, julian, Date{1582, 10, 5}},
      {"2000 Julian years", {1, 1, 1}, 730500 * DAY, julian, Date{2001, 1, 1}},
      {"29 February 2001 in 366 days", {2001, 2, 28}, DAY, all_leap, Date{2001, 2, 29}},
      {"9998 years of 366 days", {1, 1, 1}, 9998 * 366 * DAY, all_leap, Date{9999, 1, 1}},
      {"no 29 February 1500, GrADS's Gregorian", {1500, 2, 28}, DAY, gregorian, Date{1500, 3, 1}},
      {"GrADS's Gregorian across 1582", {1582, 10, 4}, DAY, gregorian, Date{1582, 10, 5}},
      {"400 years of GrADS's Gregorian", {1200, 3, 1}, 146097 * DAY, gregorian, Date{1600, 3, 1}},
      {"no date to start from", {2000, 13, 1}, 0, standard, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(add_minutes(c.origin, c.minutes, c.calendar), c.date) << c.name;
    if (c.date) {
      EXPECT_EQ(minutes_between(c.origin, *c.date, c.calendar), c.minutes) << c.name;
    }
  }
}

TEST(Dates, MonthsAddedAndDatesThatAreNone) {
  EXPECT_EQ(add_months({1958, 1, 16}, 1, Calendar::standard), (Date{1958, 2, 16}));
  EXPECT_EQ(add_months({1958, 1, 16}, 12 * 8041 + 11, Calendar::standard), (Date{9999, 12, 16}));
  EXPECT_EQ(add_months({1958, 1, 16}, 12 * 8042, Calendar::standard), std::nullopt);
  EXPECT_EQ(add_months({1958, 1, 16}, -1957 * 12 - 1, Calendar::standard), std::nullopt);
  EXPECT_EQ(add_months({1958, 1, 31}, 1, Calendar::standard), std::nullopt);  // no 31 February
  EXPECT_EQ(add_months({1958, 1, 30}, 1, Calendar::day360), (Date{1958, 2, 30}));
  EXPECT_EQ(add_months({1958, 1, 16}, LLONG_MAX, Calendar::standard), std::nullopt);
  const struct {
    Date date;
    Calendar calendar;
    bool is;
  } dates[] = {
      {{1582, 10, 4}, Calendar::standard, true},
      {{1582, 10, 10}, Calendar::standard, false},
      {{1582, 10, 15}, Calendar::standard, true},
      {{1900, 2, 29}, Calendar::standard, false},
      {{1500, 2, 29}, Calendar::standard, true},
      {{2000, 2, 29}, Calendar::noleap, false},
      {{2000, 2, 30}, Calendar::day360, true},
      {{2000, 1, 31}, Calendar::day360, false},
      {{1900, 2, 29}, Calendar::julian, true},
      {{1582, 10, 10}, Calendar::julian, true},
      {{2001, 2, 29}, Calendar::all_leap, true},
      {{2001, 2, 30}, Calendar::all_leap, false},
      {{1500, 2, 29}, Calendar::gregorian, false},
      {{1582, 10, 10}, Calendar::gregorian, true},
      {{9999, 12, 31, 23, 59}, Calendar::standard, true},
      {{10000, 1, 1}, Calendar::standard, false},
      {{0, 12, 31}, Calendar::standard, false},
      {{2000, 0, 1}, Calendar::standard, false},
      {{2000, 1, 1, 24}, Calendar::standard, false},
  };
  for (const auto& d : dates) EXPECT_EQ(is_date(d.date, d.calendar), d.is) << describe_date(d.date);
  EXPECT_EQ(grads_date({2000, 13, 1}), "00:00Z01???2000");  // no month letters past December
}

// The step of a run of dates: months where they fall a calendar month or year apart, else the
// largest unit of minutes that counts it; none for repeated, falling or uneven ones, or for steps
// of more minutes than GrADS counts.
TEST(Dates, StepsOfARunOfDates) {
  const auto standard = Calendar::standard;
  const struct {
    const char* name;
    std::vector<Date> dates;
    Calendar calendar;
    std::string step;  // "" for none
    bool monthly, weekly;
  } cases[] = {
      {"mid-month", {{1958, 1, 16}, {1958, 2, 15}, {1958, 3, 16}}, standard, "1mo", true, false},
      {"every January",
       {{1958, 1, 16}, {1959, 1, 16}, {1960, 1, 16}},
       standard,
       "1yr",
       false,
       false},
      {"weekly", {{1958, 1, 1}, {1958, 1, 8}, {1958, 1, 15}}, standard, "7dy", false, true},
      {"hourly",
       {{1958, 1, 1, 0}, {1958, 1, 1, 1}, {1958, 1, 1, 2}},
       standard,
       "1hr",
       false,
       false},
      {"90 minutes", {{1958, 1, 1, 0}, {1958, 1, 1, 1, 30}}, standard, "90mn", false, false},
      {"over 29 February 1500",
       {{1500, 2, 28}, {1500, 2, 29}, {1500, 3, 1}},
       standard,
       "1dy",
       false,
       false},
      {"over the lost days of 1582",
       {{1582, 10, 4}, {1582, 10, 15}, {1582, 10, 16}},
       standard,
       "1dy",
       false,
       false},
      {"no 29 February",
       {{2000, 2, 27}, {2000, 2, 28}, {2000, 3, 1}},
       Calendar::noleap,
       "1dy",
       false,
       false},
      {"repeated", {{1958, 1, 1}, {1958, 1, 1}}, standard, "", false, false},
      {"falling", {{1958, 1, 2}, {1958, 1, 1}}, standard, "", false, false},
      {"uneven", {{1958, 1, 1}, {1958, 1, 2}, {1958, 1, 4}}, standard, "", false, false},
      {"one date", {{1958, 1, 1}}, standard, "", false, false},
      // 2,200,000,000 minutes apart, more than GrADS's increment holds, in months unlike.
      {"minutes past what GrADS counts",
       {{1, 1, 1}, {4183, 11, 28, 18, 40}, {8366, 10, 28, 13, 20}},
       standard,
       "",
       false,
       false},
  };
  for (const auto& c : cases) {
    const auto step = even_step(c.dates, c.calendar);
    EXPECT_EQ(step ? std::to_string(step->count) + step->unit : "", c.step) << c.name;
    EXPECT_EQ(monthly_steps(c.dates), c.monthly) << c.name;
    EXPECT_EQ(weekly_steps(c.dates, c.calendar), c.weekly) << c.name;
  }
}

// The longest evenly spaced run among some of the dates, as a refusal of uneven steps offers it:
// the earliest of the longest, months or minutes alike, none where no two neighbours step evenly.
TEST(Dates, LongestEvenRun) {
  const auto days = [](std::vector<int> offsets) {
    std::vector<Date> dates;
    for (const int d : offsets)
      dates.push_back(*add_minutes({1958, 1, 1}, d * 1440LL, Calendar::standard));
    return dates;
  };
  const std::vector<Date> mid_months = {{1958, 1, 16}, {1958, 2, 15}, {1958, 3, 16}, {1958, 5, 16},
                                        {1958, 6, 16}, {1958, 7, 16}, {1958, 8, 16}};
  const struct {
    const char* name;
    std::vector<Date> dates;
    std::size_t first, end;
    std::optional<DateRun> run;
  } cases[] = {
      {"all even", days({0, 1, 2, 3}), 0, 4, DateRun{0, 4}},
      {"a day missing: the earlier of two alike", days({0, 1, 2, 4, 5, 6}), 0, 6, DateRun{0, 3}},
      {"the longer after it", days({0, 1, 3, 4, 5, 6}), 0, 6, DateRun{2, 6}},
      {"within the steps asked for", days({0, 1, 3, 4, 5, 6}), 0, 4, DateRun{0, 2}},
      {"from a later first", days({0, 1, 2, 4, 5, 6}), 1, 6, DateRun{3, 6}},
      {"a month missing", mid_months, 0, 7, DateRun{3, 7}},
      {"steps of a month, then of a year",
       {{1958, 1, 1}, {1958, 2, 1}, {1959, 2, 1}, {1960, 2, 1}},
       0,
       4,
       DateRun{1, 4}},
      {"repeated dates only", days({0, 0, 0}), 0, 3, std::nullopt},
      {"falling then even", days({5, 4, 5, 6}), 0, 4, DateRun{1, 4}},
      {"one date", days({0}), 0, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(longest_even_run(c.dates, c.first, c.end, Calendar::standard), c.run) << c.name;
    // The run it finds is one that even_step finds even.
    if (const auto run = longest_even_run(c.dates, c.first, c.end, Calendar::standard)) {
      EXPECT_TRUE(even_step({c.dates.begin() + static_cast<std::ptrdiff_t>(run->first),
                             c.dates.begin() + static_cast<std::ptrdiff_t>(run->end)},
                            Calendar::standard))
          << c.name;
    }
  }
}

// How GrADS, counting on from the first date in its own calendar, shows dates of another: the
// first it names otherwise (or that it has not), and the longest run it names as the file does.
TEST(Dates, GradsCountsInItsOwnCalendar) {
  const auto days = [](Date first, int n, Calendar calendar) {
    std::vector<Date> dates;
    for (int k = 0; k < n; ++k) dates.push_back(*add_minutes(first, k * 1440LL, calendar));
    return dates;
  };
  const struct {
    const char* name;
    std::vector<Date> dates;
    long long minutes;
    std::size_t first_wrong;
    std::optional<DateRun> longest;
  } cases[] = {
      {"Julian days of 1952", days({1952, 2, 27}, 5, Calendar::julian), 1440, 5, DateRun{0, 5}},
      {"Julian days over 29 February 1900", days({1900, 2, 27}, 6, Calendar::julian), 1440, 2,
       DateRun{3, 6}},
      {"360-day days over a month's end", days({2001, 1, 29}, 4, Calendar::day360), 1440, 2,
       DateRun{0, 2}},
      {"360-day days from 30 February", days({2001, 2, 30}, 3, Calendar::day360), 1440, 0,
       DateRun{1, 3}},
      {"one date GrADS has", {{2001, 2, 28}}, 1440, 1, DateRun{0, 1}},
      {"one date it has not", {{2001, 2, 29}}, 1440, 0, std::nullopt},
      {"366-day hours over 29 February 2001",
       {{2001, 2, 28, 23}, {2001, 2, 29, 0}, {2001, 2, 29, 1}},
       60,
       1,
       DateRun{0, 1}},
  };
  for (const auto& c : cases) {
    const GradsCount count = grads_count(c.dates, c.minutes, Calendar::gregorian);
    EXPECT_EQ(count.first_wrong, c.first_wrong) << c.name;
    EXPECT_EQ(count.longest, c.longest) << c.name;
  }
}

}  // namespace
}  // namespace kelvora
