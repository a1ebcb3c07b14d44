// --jobs through the built program: workers write the bytes, print the lines and end with the
// status of a run in one process, whatever the inputs' layouts, the selection and the faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli/settings.h"
#include "model/text.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::join;
using testing::read_file;
using testing::run_kelvora;
using testing::TempDir;

// A run and what it leaves: its status, both streams, the data file and the descriptor.
struct Outcome {
  int status;
  std::string out, err, data, descriptor;
  std::vector<std::string> names;
};

Outcome outcome_of(const TempDir& dir, std::vector<std::string> args, const std::string& jobs) {
  args.insert(args.begin(), {"--jobs", jobs});
  const testing::RunResult r = run_kelvora(args, dir.path());
  Outcome o{r.status, r.out, r.err, "", "", testing::folder_names(dir.path())};
  if (testing::file_exists(dir / "x.dat")) o.data = read_file(dir / "x.dat");
  if (testing::file_exists(dir / "x.ctl")) o.descriptor = read_file(dir / "x.ctl");
  std::filesystem::remove(dir / "x.dat"), std::filesystem::remove(dir / "x.ctl");
  return o;
}

void expect_same(const Outcome& one, const Outcome& many, const std::string& name) {
  EXPECT_EQ(many.status, one.status) << name;
  EXPECT_EQ(many.out, one.out) << name;
  EXPECT_EQ(many.err, one.err) << name;
  EXPECT_TRUE(many.data == one.data) << name << ": data files differ";
  EXPECT_EQ(many.descriptor, one.descriptor) << name;
  EXPECT_EQ(many.names, one.names) << name;
}

// Weekly inputs in several layouts, each large enough to be cut into parts, under selections of
// steps, rows, columns and forms.
TEST(Jobs, WorkersWriteWhatOneProcessWrites) {
  TempDir dir;
  std::vector<std::string> inputs;
  const std::vector<testing::FileLayout>& layouts = testing::file_layouts();
  for (const char* name :
       {"classic", "netCDF-4 deflated chunks across times", "netCDF-4 deflated int"}) {
    const auto layout = std::find_if(layouts.begin(), layouts.end(),
                                     [&](const auto& l) { return std::string(l.name) == name; });
    ASSERT_NE(layout, layouts.end()) << name;
    SampleOptions sample = testing::place_sample(true);
    sample.place_offset = 1e5 * static_cast<double>(inputs.size());
    if (layout->type == NC_INT) sample.place_modulus = 1 << 20;
    inputs.push_back("in" + std::to_string(inputs.size()) + ".nc");
    testing::make_sample(testing::in_layout(sample, *layout), dir / inputs.back());
  }
  const std::vector<std::vector<std::string>> cases = {
      {"-v", "-w", "1,52"},
      {"-v", "-w", "3,50", "-s", "-j", "2,359,3"},
      {"-a", "-w", "5,40", "-i", "100,600,7"},
  };
  for (std::vector<std::string> args : cases) {
    args.insert(args.end(), {"-o", "x.dat"});
    args.insert(args.end(), inputs.begin(), inputs.end());
    const Outcome one = outcome_of(dir, args, "1");
    ASSERT_EQ(one.status, 0) << join(args) << one.err;
    for (const char* jobs : {"3", "64"}) {
      expect_same(one, outcome_of(dir, args, jobs), join(args) + " --jobs " + jobs);
    }
  }
}

// Inputs with faults that show only as they are read: the run ends with the line of the earliest
// in the data set's order, as one process reading them in turn would, even where a later one
// fails sooner, and the progress lines are those that one process prints before it.
TEST(Jobs, TheEarliestFaultIsTheOneReported) {
  TempDir dir;
  testing::make_sample(testing::place_sample(true), dir / "big.nc");
  SampleOptions bad = testing::place_sample(true);
  bad.type = NC_DOUBLE, bad.first_value_override = 1e300;  // week 1, row 1, column 1
  testing::make_sample(bad, dir / "bad1.nc");
  testing::make_sample(bad, dir / "bad2.nc");
  struct Case {
    std::vector<std::string> args;
    const char* failing;
  };
  const Case cases[] = {
      {{"-v", "-w", "1,52", "big.nc", "bad1.nc", "big.nc", "bad2.nc"}, "bad1.nc"},
      {{"-v", "-w", "1,52", "big.nc", "big.nc", "bad2.nc", "bad1.nc"}, "bad2.nc"},
      {{"-v", "-w", "2,52", "bad2.nc", "big.nc", "bad1.nc"}, nullptr},
      {{"-v", "-w", "1,52", "bad2.nc", "big.nc"}, "bad2.nc"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-o", "x.dat"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome one = outcome_of(dir, args, "1");
    if (c.failing) {
      EXPECT_EQ(one.status, 3) << join(args);
      EXPECT_EQ(one.err, logo_text() + "nc_get_vara_float: " + c.failing +
                             ": NetCDF: Numeric conversion not representable\n")
          << join(args);
    } else {
      EXPECT_EQ(one.status, 0) << join(args) << one.err;
    }
    for (const char* jobs : {"2", "8"}) {
      expect_same(one, outcome_of(dir, args, jobs), join(args) + " --jobs " + jobs);
    }
  }
}

// A curvilinear field var(y, x) of 8 by 6 points, whose shown grid GrADS reads through a points
// file; `type` is the stored type of var, and `first` its first value.
std::string curvilinear_cdl(const std::string& type, const std::string& first) {
  std::string lat, lon, values = first;
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 8; ++c) {
      lat += format("%s%g", lat.empty() ? "" : ", ", 40 + r + 0.2 * c);
      lon += format("%s%g", lon.empty() ? "" : ", ", 10 + c - 0.3 * r);
      if (r + c > 0) values += format(", %d", r * 8 + c);
    }
  }
  return "netcdf c {\ndimensions:\n  y = 6 ; x = 8 ;\nvariables:\n"
         "  float lat(y, x) ;\n    lat:units = \"degrees_north\" ;\n"
         "  float lon(y, x) ;\n    lon:units = \"degrees_east\" ;\n  " +
         type + " var(y, x) ;\n    var:coordinates = \"lon lat\" ;\ndata:\n  lat = " + lat +
         " ;\n  lon = " + lon + " ;\n  var = " + values + " ;\n}\n";
}

// The points file of a native grid is written beside the workers of a quiet run: the three
// outputs are those of one process, and where an input fails as it is read, its line and status
// are, and no output is left, the old points file replaced by none.
TEST(Jobs, PointsFileBesideTheWorkers) {
  TempDir dir;
  testing::make_from_cdl(curvilinear_cdl("float", "0"), dir / "a.nc");
  testing::make_from_cdl(curvilinear_cdl("double", "1e300"), dir / "bad.nc");
  for (const char* name : {"b.nc", "c.nc"}) std::filesystem::copy_file(dir / "a.nc", dir / name);
  const auto points_of = [&](const std::vector<std::string>& args, const std::string& jobs) {
    const Outcome o = outcome_of(dir, args, jobs);
    std::string points;
    if (testing::file_exists(dir / "x.pdef")) points = read_file(dir / "x.pdef");
    std::filesystem::remove(dir / "x.pdef");
    return std::pair{o, points};
  };
  for (const char* failing : {"", "bad.nc"}) {
    std::vector<std::string> args = {"-o", "x.dat", "a.nc", "b.nc", "c.nc"};
    if (*failing) args[3] = failing;
    testing::write_text(dir / "x.pdef", "old");
    const auto [one, one_points] = points_of(args, "1");
    EXPECT_EQ(one.status, *failing ? 3 : 0) << join(args) << one.err;
    EXPECT_EQ(one_points == "old", *failing != '\0') << join(args);
    for (const char* jobs : {"3", "8"}) {
      testing::write_text(dir / "x.pdef", "old");
      const auto [many, many_points] = points_of(args, jobs);
      expect_same(one, many, join(args) + " --jobs " + jobs);
      EXPECT_TRUE(many_points == one_points) << join(args) << " --jobs " << jobs;
    }
  }
}

}  // namespace
}  // namespace kelvora
