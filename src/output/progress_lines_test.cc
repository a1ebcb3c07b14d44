// The progress lines of a verbose run, in the data file's order whatever the order of the reads.
#include "output/progress_lines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

#include "test_util.h"

namespace kelvora {
namespace {

// The lines come time by time, input by input, each once its field and every earlier one are
// read, whether the inputs are read whole in turn, in bands, or a time of each at once.
TEST(ProgressLines, FollowTheDataFilesOrderWhateverTheReadsOrder) {
  InputFileTable inputs;
  inputs.entries = {{"a.nc", "a", "var", "a.nc"}, {"b.nc", "b", "var", "b.nc"}};
  // Time `index` (from 0) of a data set of months 2 and 3.
  auto month = [](int index) { return index + 2; };
  const std::string all =
      " [] reading a.nc for month 2\n [] reading b.nc for month 2\n"
      " [] reading a.nc for month 3\n [] reading b.nc for month 3\n";
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> reads;  // input, last time read
    std::vector<std::size_t> lines_after;    // lines printed after each read
  };
  const Case cases[] = {
      {"each input whole in turn", {{0, 2}, {0, 3}, {1, 2}, {1, 3}}, {1, 1, 3, 4}},
      {"a band of both times at once", {{0, 3}, {1, 3}}, {1, 4}},
      {"a time of each in turn", {{0, 2}, {1, 2}, {0, 3}, {1, 3}}, {1, 2, 3, 4}},
      {"the second input first", {{1, 3}, {0, 3}}, {0, 4}},
  };
  for (const Case& c : cases) {
    RunSettings s;
    s.m1 = 2, s.m2 = 3;
    const DataSet set = testing::data_set_of(s, inputs);
    std::ostringstream out;
    ProgressLines lines(set, true, out);
    for (std::size_t k = 0; k < c.reads.size(); ++k) {
      lines.read_through(c.reads[k].first, c.reads[k].second - month(0));
      std::size_t count = 0;
      for (const char ch : out.str()) count += ch == '\n';
      EXPECT_EQ(count, c.lines_after[k]) << c.name << ", read " << k;
    }
    EXPECT_EQ(out.str(), all) << c.name;
  }
  const DataSet year = testing::data_set_of(RunSettings{}, inputs);
  std::ostringstream out;
  ProgressLines lines(year, false, out);
  lines.read_through(0, 11);
  lines.read_through(1, 11);
  EXPECT_EQ(out.str(), "");

  RunSettings weekly;
  weekly.weekly = true, weekly.w1 = weekly.w2 = 52;
  const DataSet week_set = testing::data_set_of(weekly, inputs);
  std::ostringstream week;
  ProgressLines week_lines(week_set, true, week);
  week_lines.read_through(0, 0);
  week_lines.read_through(1, 0);
  EXPECT_EQ(week.str(), " [] reading a.nc for week 52\n [] reading b.nc for week 52\n");
}

// With -t, a line for each step the stride takes, and none for those between; a stride past the
// largest int ends after the first.
TEST(ProgressLines, StridedStepsHaveALineEach) {
  InputFileTable inputs;
  inputs.entries = {{"a.nc", "a", "var", "a.nc"}, {"b.nc", "b", "var", "b.nc"}};
  const struct {
    int t1, t2, tdel;
    std::vector<int> steps;
  } cases[] = {{1, 7, 3, {1, 4, 7}}, {2, 9, 3, {2, 5, 8}}, {1, 1, 2147483647, {1}}};
  for (const auto& c : cases) {
    RunSettings s;
    s.dated = true, s.t1 = c.t1, s.t2 = c.t2, s.tdel = c.tdel;
    const DataSet set = testing::data_set_of(s, inputs);
    std::ostringstream out;
    ProgressLines lines(set, true, out);
    for (int k = 0; k < 2; ++k) {
      for (std::size_t n = 0; n < c.steps.size(); ++n) lines.read_through(k, static_cast<int>(n));
    }
    std::string expected;
    for (const int t : c.steps) {
      for (const char* name : {"a.nc", "b.nc"})
        expected +=
            std::string(" [] reading ") + name + " for time step " + std::to_string(t) + "\n";
    }
    EXPECT_EQ(out.str(), expected) << c.t1 << "," << c.t2 << "," << c.tdel;
  }
}

}  // namespace
}  // namespace kelvora
