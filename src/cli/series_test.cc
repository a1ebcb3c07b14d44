// The series that files of one variable make, in date order, the faults that keep them from
// making one, and the steps of each file that a window of the series takes.
#include "cli/series.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/dates.h"
#include "model/failure.h"

namespace kelvora {
namespace {

// An axis of `n` steps from `first`, one every `step_days` days, or every month where 0.
TimeAxis axis(Date first, int n, int step_days) {
  TimeAxis a;
  a.timeless = false, a.steps = n, a.origin = {1900, 1, 1};
  for (int k = 0; k < n; ++k) {
    a.dates.push_back(step_days ? *add_minutes(first, 1440LL * step_days * k, Calendar::standard)
                                : *add_months(first, k, Calendar::standard));
  }
  return a;
}

InputFileTable table(const std::vector<std::pair<std::string, std::string>>& entries) {
  InputFileTable t;
  for (const auto& [path, variable] : entries) t.entries.push_back({path, path, variable, path});
  return t;
}

TEST(Series, EntriesOfOneVariableJoinInDateOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<TimeAxis> axes;
    std::vector<std::vector<int>> series;  // entries of each series, in date order
  };
  const TimeAxis y2000 = axis({2000, 1, 16}, 12, 0), y2001 = axis({2001, 1, 16}, 12, 0);
  const TimeAxis day1 = axis({2000, 3, 1}, 1, 1), day2 = axis({2000, 3, 2}, 1, 1);
  TimeAxis climatology = axis({1, 1, 15}, 12, 0);
  climatology.origin = {1, 1, 1};
  const Case cases[] = {
      {"two years given backwards", {{"b.nc", "sst"}, {"a.nc", "sst"}}, {y2001, y2000}, {{1, 0}}},
      {"u and v files", {{"u1.nc", "u"}, {"v1.nc", "v"}, {"u2.nc", "u"}, {"v2.nc", "v"}},
       {y2000, y2000, y2001, y2001}, {{0, 2}, {1, 3}}},
      {"days of one step each", {{"d2.nc", "t"}, {"d1.nc", "t"}}, {day2, day1}, {{1, 0}}},
      {"one file twice: two variables", {{"a.nc", "sst"}, {"a.nc", "sst"}}, {y2000, y2000},
       {{0}, {1}}},
      {"climatologies: each its own", {{"a.nc", "var"}, {"b.nc", "var"}},
       {climatology, climatology}, {{0}, {1}}},
      {"other variables of one file", {{"w.nc", "U"}, {"w.nc", "V"}}, {y2000, y2000},
       {{0}, {1}}},
  };
  for (const Case& c : cases) {
    const std::vector<Series> got = series_of(table(c.entries), c.axes);
    ASSERT_EQ(got.size(), c.series.size()) << c.name;
    for (std::size_t s = 0; s < got.size(); ++s) {
      EXPECT_EQ(got[s].entries, c.series[s]) << c.name << ", series " << s;
      int steps = 0;
      for (const int k : c.series[s]) steps += c.axes[k].steps;
      EXPECT_EQ(got[s].axis.steps, steps) << c.name;
      EXPECT_EQ(got[s].axis.dates.size(), static_cast<std::size_t>(steps)) << c.name;
    }
  }
  const std::vector<Series> years = series_of(table({{"b.nc", "sst"}, {"a.nc", "sst"}}),
                                              {y2001, y2000});
  EXPECT_EQ(years[0].offsets, (std::vector<int>{0, 12}));
  EXPECT_EQ(years[0].axis.dates[12], (Date{2001, 1, 16}));
}

TEST(Series, GapsOverlapsAndOtherStepsAreRefused) {
  struct Case {
    const char* name;
    TimeAxis a, b;
    std::string line;
  };
  const Case cases[] = {
      {"a month missing", axis({2000, 1, 16}, 12, 0), axis({2001, 2, 16}, 11, 0),
       "kelvora: b.nc: its dates (2001-02-16 00:00 to 2001-12-16 00:00) do not follow those of "
       "a.nc (2000-01-16 00:00 to 2000-12-16 00:00): there is a gap between them; the files of one "
       "variable make a series when each starts one step after the one before ends, else convert "
       "them in separate runs\n"},
      {"a month twice, off the months of the first", axis({2000, 1, 16}, 12, 0),
       axis({2000, 12, 1}, 13, 0),
       "kelvora: b.nc: its dates (2000-12-01 00:00 to 2001-12-01 00:00) do not follow those of "
       "a.nc (2000-01-16 00:00 to 2000-12-16 00:00): they overlap; the files of one variable make "
       "a series when each starts one step after the one before ends, and the members of a lagged "
       "ensemble when each starts a whole number of steps after the first and before those before "
       "it end, else convert them in separate runs\n"},
      {"days after months", axis({2000, 1, 16}, 12, 0), axis({2001, 1, 16}, 5, 1),
       "kelvora: b.nc: its dates (2001-01-16 00:00 to 2001-01-20 00:00) do not follow those of "
       "a.nc (2000-01-16 00:00 to 2000-12-16 00:00): it steps every 1dy, the series every 1mo; "
       "the files of one variable make a series when each starts one step after the one before "
       "ends, else convert them in separate runs\n"},
  };
  for (const Case& c : cases) {
    try {
      series_of(table({{"a.nc", "sst"}, {"b.nc", "sst"}}), {c.a, c.b});
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const Failure& f) {
      EXPECT_EQ(f.status, STATUS_INPUT) << c.name;
      EXPECT_EQ(f.text, c.line) << c.name;
    }
  }
}

// The steps of each file that a window of the series' steps takes.
TEST(Series, WindowsOfTheSeriesFallOnTheFilesSteps) {
  Series series;
  series.offsets = {0, 12, 24};
  series.axis.steps = 30;
  struct Case {
    Window selected;
    std::vector<std::optional<Window>> members;
  };
  const Case cases[] = {
      {{1, 30, 1}, {Window{1, 12, 1}, Window{1, 12, 1}, Window{1, 6, 1}}},
      {{13, 13, 1}, {std::nullopt, Window{1, 1, 1}, std::nullopt}},
      {{5, 29, 12}, {Window{5, 5, 12}, Window{5, 5, 12}, Window{5, 5, 12}}},
      {{2, 30, 5}, {Window{2, 12, 5}, Window{5, 10, 5}, Window{3, 3, 5}}},
      {{11, 14, 3}, {Window{11, 11, 3}, Window{2, 2, 3}, std::nullopt}},
  };
  for (const Case& c : cases) {
    for (std::size_t m = 0; m < 3; ++m) {
      const auto got = member_steps(series, m, c.selected);
      ASSERT_EQ(got.has_value(), c.members[m].has_value())
          << c.selected.first << "," << c.selected.last << "," << c.selected.stride << " member "
          << m;
      if (got) {
        EXPECT_EQ(*got, *c.members[m]) << c.selected.first << "," << c.selected.last << ","
                                       << c.selected.stride << " member " << m;
      }
    }
  }
}

}  // namespace
}  // namespace kelvora
