// Lagged ensembles told from series over files: files of one variable whose dates overlap on one
// time line are its members, in date order; overlaps of no ensemble are refused with one line.
#include "cli/lagged_members.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/series.h"
#include "model/dates.h"
#include "model/failure.h"
#include "test_util.h"

namespace kelvora {
namespace {

// An axis of `n` steps from `first`, `hours` apart, or a month apart where 0.
TimeAxis axis(Date first, int n, int hours) {
  TimeAxis a;
  a.timeless = false, a.steps = n, a.origin = {1900, 1, 1};
  for (int k = 0; k < n; ++k) {
    a.dates.push_back(hours ? *add_minutes(first, 60LL * hours * k, Calendar::standard)
                            : *add_months(first, k, Calendar::standard));
  }
  return a;
}

InputFileTable table(const std::vector<std::string>& paths) {
  InputFileTable t;
  for (const std::string& path : paths) t.entries.push_back({path, path, "tas", path});
  return t;
}

// Files whose dates overlap on one time line are a lagged ensemble, in date order, each from its
// step of that line; files that follow each other stay a series.
TEST(LaggedMembers, ToldFromASeries) {
  const struct Case {
    const char* name;
    std::vector<TimeAxis> axes;  // of a.nc, b.nc, ... in turn
    std::vector<int> entries, offsets;
    int steps;  // of the ensemble's time line
  } cases[] = {
      {"forecasts a day apart, given out of order",
       {axis({2000, 1, 2}, 10, 24), axis({2000, 1, 1}, 10, 24), axis({2000, 1, 3}, 10, 24)},
       {1, 0, 2},
       {0, 1, 2},
       12},
      {"a year and a month twice",
       {axis({2000, 1, 16}, 12, 0), axis({2000, 12, 16}, 13, 0)},
       {0, 1},
       {0, 11},
       24},
      {"one within another",
       {axis({2000, 1, 1}, 10, 24), axis({2000, 1, 3}, 3, 24)},
       {0, 1},
       {0, 2},
       10},
      {"two started together and one later",
       {axis({2000, 1, 1}, 5, 6), axis({2000, 1, 2}, 5, 6), axis({2000, 1, 1}, 5, 6)},
       {0, 2, 1},
       {0, 0, 4},
       9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> paths;
    for (std::size_t k = 0; k < c.axes.size(); ++k)
      paths.push_back(std::string(1, 'a' + k) + ".nc");
    const std::vector<Series> got = series_of(table(paths), c.axes);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].lagged);
    EXPECT_EQ(got[0].entries, c.entries);
    EXPECT_EQ(got[0].offsets, c.offsets);
    EXPECT_EQ(got[0].axis.steps, c.steps);
    EXPECT_EQ(got[0].axis.dates.size(), static_cast<std::size_t>(c.steps));
    for (std::size_t m = 0; m < c.entries.size(); ++m)
      EXPECT_EQ(got[0].lengths[m], c.axes[c.entries[m]].steps) << m;
  }
  const std::vector<Series> years =
      series_of(table({"a.nc", "b.nc"}), {axis({2001, 1, 16}, 12, 0), axis({2000, 1, 16}, 12, 0)});
  ASSERT_EQ(years.size(), 1u);
  EXPECT_FALSE(years[0].lagged);
  EXPECT_EQ(years[0].entries, (std::vector<int>{1, 0}));
}

// Files that overlap off one time line, step otherwise, continue where the others end, or are one
// file twice, are neither a series nor an ensemble: one line says why.
TEST(LaggedMembers, OverlapsOfNoEnsembleAreRefused) {
  const std::string rule =
      "; the files of one variable make a series when each starts one step after the one before "
      "ends, and the members of a lagged ensemble when each starts a whole number of steps after "
      "the first and before those before it end, else convert them in separate runs\n";
  const struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::vector<TimeAxis> axes;
    std::string line;
  } cases[] = {
      {"half a step off",
       {"a.nc", "b.nc"},
       {axis({2000, 1, 1}, 10, 24), axis({2000, 1, 2, 12}, 10, 24)},
       "kelvora: b.nc: its dates (2000-01-02 12:00 to 2000-01-11 12:00) do not follow those of "
       "a.nc (2000-01-01 00:00 to 2000-01-10 00:00): they overlap" +
           rule},
      {"one continues where the others end",
       {"a.nc", "b.nc", "c.nc"},
       {axis({2000, 1, 1}, 10, 24), axis({2000, 1, 5}, 10, 24), axis({2000, 1, 15}, 10, 24)},
       "kelvora: b.nc: its dates (2000-01-05 00:00 to 2000-01-14 00:00) do not follow those of "
       "a.nc (2000-01-01 00:00 to 2000-01-10 00:00): they overlap" +
           rule},
      {"one file twice",
       {"a.nc", "b.nc", "a.nc"},
       {axis({2000, 1, 1}, 10, 24), axis({2000, 1, 2}, 10, 24), axis({2000, 1, 1}, 10, 24)},
       "kelvora: a.nc: its dates (2000-01-01 00:00 to 2000-01-10 00:00) do not follow those of "
       "a.nc (2000-01-01 00:00 to 2000-01-10 00:00): they overlap" +
           rule},
      {"other steps",
       {"a.nc", "b.nc"},
       {axis({2000, 1, 1}, 10, 24), axis({2000, 1, 3}, 4, 48)},
       "kelvora: b.nc: its dates (2000-01-03 00:00 to 2000-01-09 00:00) do not follow those of "
       "a.nc (2000-01-01 00:00 to 2000-01-10 00:00): it steps every 2dy, the series every 1dy; "
       "the files of one variable make a series when each starts one step after the one before "
       "ends, else convert them in separate runs\n"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(testing::refused([&] { series_of(table(c.paths), c.axes); }, STATUS_INPUT, c.line))
        << c.name;
  }
}

}  // namespace
}  // namespace kelvora
