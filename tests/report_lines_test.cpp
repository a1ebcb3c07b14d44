// The -v report of how a run reads its inputs' time axis, through the built program, where the
// file rather than the options decides it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace kelvora {
namespace {

using testing::run_kelvora;
using testing::TempDir;

// var(time, lat, lon) of `steps` steps `every` days apart from day `first` of `units`.
std::string axis_file(int steps, double first, double every, const std::string& units) {
  return testing::fill_in(
      "netcdf a {\ndimensions:\n  time = $steps ;\n  lat = 2 ;\n  lon = 3 ;\nvariables:\n"
      "  double time(time) ;\n    time:units = \"$units\" ;\n"
      "  double lat(lat) ;\n    lat:units = \"degrees_north\" ;\n"
      "  double lon(lon) ;\n    lon:units = \"degrees_east\" ;\n  float var(time, lat, lon) ;\n"
      "data:\n  time = $times ;\n  lat = 0, 10 ;\n  lon = 0, 10, 20 ;\n}\n",
      {{"steps", std::to_string(steps)},
       {"units", units},
       {"times", testing::cdl_values(testing::evenly(first, every, steps))}});
}

// Without -m, -w or -t the report says what the file made of the run: a weekly climatology its
// weeks, a monthly one its months, a series its time steps.
TEST(ReportLines, TheReportSaysHowTheFileIsRead) {
  const struct {
    const char* name;
    std::string file;
    std::vector<std::string> lines;
  } cases[] = {
      {"a weekly climatology",
       axis_file(52, 3, 7, "days since 0001-01-01"),
       {"       Range of weeks: 1 52\n", "          WEEKLY mode: 1 \n",
        "         MONTHLY mode: 0 \n"}},
      {"a monthly climatology",
       axis_file(12, 15, 30, "days since 0001-01-01"),
       {"      Range of months: 1 12\n", "          WEEKLY mode: 0 \n",
        "         MONTHLY mode: 1 \n"}},
      {"a daily series",
       axis_file(5, 0, 1, "days since 2000-01-01"),
       {"  Range of time steps: 1 5 1\n", "          WEEKLY mode: 0 \n"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    testing::make_cdl(c.file, dir / "a.nc");
    const auto r = run_kelvora({"-v", "a.nc"}, dir.path());
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    for (const std::string& line : c.lines)
      EXPECT_NE(r.out.find(line), std::string::npos) << c.name << ": no " << line << r.out;
  }
}

}  // namespace
}  // namespace kelvora
