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
  } cases[] = {{"x.dat", "x_%y4.dat"},          {"out/x.dat", "out/x_%y4.dat"},
               {"x", "x_%y4"},                  {"run.1/x.old.dat", "run.1/x_%y4.old.dat"},
               {".hidden", ".hidden_%y4"},      {"/data/u.bin", "/data/u_%y4.bin"}};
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
      {"a file a year", series({2000, 1, 16}, {1, "mo"}, {12, 12, 12}), "%y4",
       {{"out/x_2000.dat", 0, 12}, {"out/x_2001.dat", 12, 12}, {"out/x_2002.dat", 24, 12}}},
      {"a file a month of days", series({2000, 1, 1}, {1, "dy"}, {31, 29, 31}), "%y4%m2",
       {{"out/x_200001.dat", 0, 31}, {"out/x_200002.dat", 31, 29}, {"out/x_200003.dat", 60, 31}}},
      {"a file a day of hours", series({2000, 2, 28}, {6, "hr"}, {4, 4}), "%y4%m2%d2",
       {{"out/x_20000228.dat", 0, 4}, {"out/x_20000229.dat", 4, 4}}},
      {"a file a step of hours", series({2000, 1, 1}, {1, "hr"}, {1, 1, 1}), "%y4%m2%d2%h2",
       {{"out/x_2000010100.dat", 0, 1},
        {"out/x_2000010101.dat", 1, 1},
        {"out/x_2000010102.dat", 2, 1}}},
      {"one file of one year", series({1990, 1, 16}, {1, "mo"}, {12}), "%y4",
       {{"out/x_1990.dat", 0, 12}}},
      {"a file of two years", series({1990, 1, 16}, {1, "mo"}, {24, 12}), std::nullopt, {}, 0},
      {"two files of half a year", series({1990, 1, 16}, {1, "mo"}, {6, 6}), std::nullopt, {}, 1},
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
}

}  // namespace
}  // namespace kelvora
