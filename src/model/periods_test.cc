// A data file a period: the template that names each input after its own period, the names and
// times of periods, and what GrADS would misread on a time line of several runs' periods.
#include "model/periods.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

// A data set of one variable whose segments hold `counts` steps in turn, on a time line from
// `first` by `step`.
DataSet series(const Date& first, TimeStep step, const std::vector<int>& counts) {
  DataSet set;
  set.data_file = "out/x.dat";
  int total = 0;
  Variable v;
  for (const int count : counts) {
    std::string path = "f";  // its first step's index names the file
    path += std::to_string(total);
    v.segments.push_back({path, "u", {1, count, 1}, "", total, {}, {}});
    total += count;
  }
  set.variables = {v};
  set.times.kind = TimeKind::steps;
  set.times.count = total;
  set.times.dates = TimeLine{total, first, step};
  return set;
}

TEST(Periods, NamesBeforeTheExtension) {
  const struct {
    const char* name;
    const char* templated;
  } cases[] = {{"x.dat", "x_%y4.dat"},
               {"out/x.dat", "out/x_%y4.dat"},
               {"x", "x_%y4"},
               {"run.1/x.old.dat", "run.1/x_%y4.old.dat"},
               {".hidden", ".hidden_%y4"},
               {"/data/u.bin", "/data/u_%y4.bin"}};
  for (const auto& c : cases) EXPECT_EQ(templated_name(c.name, "%y4"), c.templated) << c.name;
  EXPECT_EQ(filled("x_%y4%m2%d2%h2%n2.dat", {2001, 3, 9, 6, 30}), "x_200103090630.dat");
}

// The coarsest template that names each input after its own period, and the files it makes.
TEST(Periods, EachInputItsPeriod) {
  const struct {
    const char* name;
    DataSet set;
    std::optional<std::string> period;
    std::vector<DataFile> files;
    int misfit = -1;  // where there is no template: the segment that a year cannot name alone
  } cases[] = {
      {"a file a year",
       series({2000, 1, 16}, {1, "mo"}, {12, 12, 12}),
       "%y4",
       {{"out/x_2000.dat", 0, 12}, {"out/x_2001.dat", 12, 12}, {"out/x_2002.dat", 24, 12}}},
      {"a file a month of days",
       series({2000, 1, 1}, {1, "dy"}, {31, 29, 31}),
       "%y4%m2",
       {{"out/x_200001.dat", 0, 31}, {"out/x_200002.dat", 31, 29}, {"out/x_200003.dat", 60, 31}}},
      {"a file a day of hours",
       series({2000, 2, 28}, {6, "hr"}, {4, 4}),
       "%y4%m2%d2",
       {{"out/x_20000228.dat", 0, 4}, {"out/x_20000229.dat", 4, 4}}},
      {"a file a step of hours",
       series({2000, 1, 1}, {1, "hr"}, {1, 1, 1}),
       "%y4%m2%d2%h2",
       {{"out/x_2000010100.dat", 0, 1},
        {"out/x_2000010101.dat", 1, 1},
        {"out/x_2000010102.dat", 2, 1}}},
      {"one file of one year",
       series({1990, 1, 16}, {1, "mo"}, {12}),
       "%y4",
       {{"out/x_1990.dat", 0, 12}}},
      {"a file of two years", series({1990, 1, 16}, {1, "mo"}, {24, 12}), std::nullopt, {}, 0},
      {"two files of half a year", series({1990, 1, 16}, {1, "mo"}, {6, 6}), std::nullopt, {}, 1},
      // Each file after its own span, whatever the others: not the coarsest that tells them apart.
      {"one file of one day",
       series({1987, 1, 1}, {1, "dy"}, {1}),
       "%y4%m2%d2",
       {{"out/x_19870101.dat", 0, 1}}},
      {"one file of a day of hours",
       series({1987, 1, 1}, {6, "hr"}, {4}),
       "%y4%m2%d2",
       {{"out/x_19870101.dat", 0, 4}}},
      {"two files of a day each",
       series({1987, 1, 1}, {1, "dy"}, {1, 1}),
       "%y4%m2%d2",
       {{"out/x_19870101.dat", 0, 1}, {"out/x_19870102.dat", 1, 1}}},
      {"one file of a month of days",
       series({1987, 1, 1}, {1, "dy"}, {31}),
       "%y4%m2",
       {{"out/x_198701.dat", 0, 31}}},
      {"a year's first month beside a whole year",
       series({1999, 1, 16}, {1, "mo"}, {12, 1}),
       "%y4",
       {{"out/x_1999.dat", 0, 12}, {"out/x_2000.dat", 12, 1}}},
      {"ten days a file", series({1987, 1, 1}, {1, "dy"}, {10, 10}), std::nullopt, {}, 1},
  };
  for (const auto& c : cases) {
    PeriodFault fault{-1, -1};
    EXPECT_EQ(period_template(c.set, &fault), c.period) << c.name;
    if (!c.period) {
      EXPECT_EQ(fault.segment, c.misfit) << c.name;
      continue;
    }
    EXPECT_EQ(period_files(c.set, *c.period), c.files) << c.name;
  }
  DataSet climatology = series({1900, 1, 15}, {1, "mo"}, {12});
  climatology.times.dates.reset();
  EXPECT_EQ(period_template(climatology), std::nullopt) << "no dates";

  // The span of the data set a run joins, where it is coarser than the run's own.
  const DataSet month = series({2002, 1, 16}, {1, "mo"}, {1});
  EXPECT_EQ(period_template(month), "%y4%m2");
  EXPECT_EQ(period_template(month, nullptr, PeriodUnit::year), "%y4");
  EXPECT_EQ(period_template(series({2002, 1, 1}, {1, "dy"}, {31, 28}), nullptr, PeriodUnit::year),
            std::nullopt)
      << "two months in one year's file";
}

// A file's own period follows from the series' step and the file's steps alone.
TEST(Periods, OwnPeriodOfAFile) {
  const struct {
    const char* name;
    TimeLine line;
    int first, count;
    std::optional<PeriodUnit> unit;
  } cases[] = {
      {"a step of a day", {1, {1987, 1, 1}, {1, "dy"}}, 0, 1, PeriodUnit::day},
      {"a day of 6-hourly steps", {8, {1987, 1, 1}, {6, "hr"}}, 4, 4, PeriodUnit::day},
      {"a 6-hourly step", {8, {1987, 1, 1}, {6, "hr"}}, 1, 1, PeriodUnit::hour},
      {"a month of days", {31, {1987, 1, 1}, {1, "dy"}}, 0, 31, PeriodUnit::month},
      {"the rest of a month", {31, {1987, 1, 1}, {1, "dy"}}, 4, 27, PeriodUnit::month},
      {"a weekly step", {2, {1987, 1, 1}, {7, "dy"}}, 1, 1, PeriodUnit::day},
      {"half-hourly steps of an hour", {2, {1987, 1, 1, 3, 0}, {30, "mn"}}, 0, 2, PeriodUnit::hour},
      {"a half-hourly step", {2, {1987, 1, 1, 3, 0}, {30, "mn"}}, 1, 1, PeriodUnit::minute},
      {"a monthly step", {1, {1987, 3, 16}, {1, "mo"}}, 0, 1, PeriodUnit::month},
      {"three months", {3, {1987, 1, 16}, {1, "mo"}}, 0, 3, PeriodUnit::year},
      {"a year of months", {12, {1987, 1, 16}, {1, "mo"}}, 0, 12, PeriodUnit::year},
      {"a yearly step", {1, {1987, 7, 1}, {1, "yr"}}, 0, 1, PeriodUnit::year},
      {"a day across two months", {2, {1987, 1, 31, 12, 0}, {12, "hr"}}, 0, 2, PeriodUnit::year},
      {"two years of months", {24, {1987, 1, 16}, {1, "mo"}}, 0, 24, std::nullopt},
      {"two yearly steps", {2, {1987, 7, 1}, {1, "yr"}}, 0, 2, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(own_period(c.line, c.first, c.count), c.unit) << c.name;
}

// The span and the date a period's name says, beside the data file's name.
TEST(Periods, NamesOfPeriods) {
  const struct {
    const char* name;
    const char* data_file;
    std::optional<PeriodUnit> unit;
    Date start;
  } cases[] = {
      {"x_1987.dat", "out/x.dat", PeriodUnit::year, {1987, 1, 1}},
      {"x_198702.dat", "out/x.dat", PeriodUnit::month, {1987, 2, 1}},
      {"x_19870203.dat", "x.dat", PeriodUnit::day, {1987, 2, 3}},
      {"x_1987020306.dat", "x.dat", PeriodUnit::hour, {1987, 2, 3, 6, 0}},
      {"x_198702030630.dat", "x.dat", PeriodUnit::minute, {1987, 2, 3, 6, 30}},
      {"run_1987.old.dat", "run.old.dat", PeriodUnit::year, {1987, 1, 1}},
      {"x_1987", "x", PeriodUnit::year, {1987, 1, 1}},
      {"x_19871.dat", "x.dat", std::nullopt, {}},
      {"x_198713.dat", "x.dat", std::nullopt, {}},
      {"x_19870230.dat", "x.dat", PeriodUnit::day, {1987, 2, 30}},  // no file GrADS looks for
      {"x_1987.dat.tmp", "x.dat", std::nullopt, {}},
      {"y_1987.dat", "x.dat", std::nullopt, {}},
      {"x_abcd.dat", "x.dat", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const std::optional<NamedPeriod> named = named_period(c.name, c.data_file);
    ASSERT_EQ(named.has_value(), c.unit.has_value()) << c.name;
    if (!named) continue;
    EXPECT_EQ(named->unit, *c.unit) << c.name;
    EXPECT_EQ(named->start, c.start) << c.name;
  }
}

TEST(Periods, TimesOfDatesOnALine) {
  const TimeLine months{12, {2000, 1, 16}, {1, "mo"}};
  const TimeLine hours{4, {2000, 2, 28, 18, 0}, {6, "hr"}};
  const TimeLine days{4, {2000, 2, 28}, {1, "dy"}, true};
  const struct {
    const char* name;
    TimeLine line;
    Date date;
    std::optional<int> time;
  } cases[] = {
      {"the first", months, {2000, 1, 16}, 0},
      {"past the end", months, {2003, 2, 16}, 37},
      {"another day of a month", months, {2000, 3, 1}, std::nullopt},
      {"before the first", months, {1999, 12, 16}, std::nullopt},
      {"over a leap day", hours, {2000, 3, 1, 0, 0}, 5},
      {"between two steps", hours, {2000, 2, 29, 3, 0}, std::nullopt},
      {"no leap day in 365 days", days, {2000, 3, 1}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(time_at(c.line, c.date), c.time) << c.name;
}

// GrADS finds each time in the file its date names, from the file's first time: a period that
// holds part of its span only where the time line does not run through the rest, and no file
// named after times it does not hold.
TEST(Periods, WhatGradsWouldMisread) {
  const std::string pattern = "x_%y4.dat";
  const struct {
    const char* name;
    std::vector<DataFile> files;
    std::optional<std::string> misread;
    int times = 36;  // of the line, from 16 January 2000 by a month
    std::vector<UnknownPeriod> unknown = {};
  } cases[] = {
      {"whole years", {{"x_2000.dat", 0, 12}, {"x_2001.dat", 12, 12}, {"x_2002.dat", 24, 12}}, {}},
      {"a year missing", {{"x_2002.dat", 24, 12}, {"x_2000.dat", 0, 12}}, {}},
      {"the last year begun", {{"x_2000.dat", 0, 12}, {"x_2002.dat", 24, 3}}, {}, 27},
      {"a line past the last year's times",
       {{"x_2000.dat", 0, 12}, {"x_2002.dat", 24, 3}},
       "x_2002.dat"},
      {"a year begun, then the next", {{"x_2000.dat", 0, 3}, {"x_2001.dat", 12, 12}}, "x_2000.dat"},
      {"a year from its April", {{"x_2000.dat", 0, 12}, {"x_2001.dat", 15, 9}}, "x_2001.dat"},
      {"two files of a year", {{"x_2000.dat", 0, 6}, {"x_2000.dat", 6, 6}}, "x_2000.dat"},
      {"a file named after another year", {{"x_2000.dat", 12, 12}}, "x_2000.dat"},
      {"files that overlap", {{"x_2000.dat", 0, 12}, {"x_2001.dat", 11, 13}}, "x_2001.dat"},
      {"a file of no known times in a gap of the line",
       {{"x_2000.dat", 0, 12}, {"x_2002.dat", 24, 12}},
       "x_2001.dat",
       36,
       {{"x_2001.dat", {2001, 1, 1}}}},
      {"a file of no known times past the line",
       {{"x_2000.dat", 0, 12}},
       {},
       12,
       {{"x_2009.dat", {2009, 1, 1}}, {"x_1999.dat", {1999, 1, 1}}}},
  };
  for (const auto& c : cases) {
    const TimeLine line{c.times, {2000, 1, 16}, {1, "mo"}};
    EXPECT_EQ(misread_file(line, pattern, c.files, c.unknown), c.misread) << c.name;
  }
  // A period of no known times that no time of the line falls in: a day between weekly steps.
  const TimeLine weeks{3, {2000, 1, 3}, {7, "dy"}};
  EXPECT_EQ(misread_file(weeks, "x_%y4%m2%d2.dat", {{"x_20000103.dat", 0, 1}},
                         {{"x_20000105.dat", {2000, 1, 5}}, {"x_20000110.dat", {2000, 1, 10}}}),
            "x_20000110.dat");
}

TEST(Periods, FirstTimesFromADate) {
  const TimeLine months{12, {2000, 1, 16}, {1, "mo"}};
  const TimeLine hours{8, {2000, 1, 1, 3, 0}, {6, "hr"}};
  EXPECT_EQ(time_from(months, {1999, 1, 1}), 0);
  EXPECT_EQ(time_from(months, {2000, 1, 16}), 0);
  EXPECT_EQ(time_from(months, {2000, 2, 1}), 1);
  EXPECT_EQ(time_from(months, {2000, 2, 20}), 2);
  EXPECT_EQ(time_from(months, {2001, 1, 1}), 12);
  EXPECT_EQ(time_from(hours, {2000, 1, 1, 4, 0}), 1);
  EXPECT_EQ(time_from(hours, {2000, 1, 2}), 4);
}

}  // namespace
}  // namespace kelvora
