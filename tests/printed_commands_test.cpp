// The commands that refusals print: each, run as printed on its fixture, makes a file that
// kelvora converts.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

namespace kelvora {
namespace {

using testing::join;
using testing::place_sample;
using testing::run_kelvora;
using testing::TempDir;

// A field of `type` named `variable` over (`time`, lat, lon), values naming their place (modulo 3
// for classes of bytes), on a 2-degree grid whose longitudes run from east to west, so that
// kelvora refuses it, with Gaussian weights gw(lat) beside the field and the `more`
// variables after them.
struct TwoDegreeField {
  const char* type = "float";
  const char* variable = "var";
  const char* time = "month";
  int times = 12;
  const char* more = "";
};

void two_degree_grid(const TwoDegreeField& f, const std::string& path) {
  const char* const cdl = R"(netcdf f {
dimensions:
  $time = $times ;
  lat = 90 ;
  lon = 180 ;
variables:
  int $time($time) ;
  float lat(lat) ;
    lat:units = "degrees_north" ;
  float lon(lon) ;
    lon:units = "degrees_east" ;
  $type $variable($time, lat, lon) ;
  double gw(lat) ;$more
data:
  $time = $steps ;
  lat = $lats ;
  lon = $lons ;
  $variable = $values ;
}
)";
  const std::vector<double> lons = testing::evenly(358, -2, 180);
  std::vector<double> values;
  for (int place = 0; place < f.times * 90 * 180; ++place)
    values.push_back(std::string(f.type) == "byte" ? place % 3 : place);
  testing::make_cdl(
      testing::fill_in(cdl, {{"type", f.type},
                             {"variable", f.variable},
                             {"time", f.time},
                             {"times", std::to_string(f.times)},
                             {"more", f.more},
                             {"steps", testing::cdl_values(testing::evenly(1, 1, f.times))},
                             {"lats", testing::cdl_values(testing::evenly(-89, 2, 90))},
                             {"lons", testing::cdl_values(lons)},
                             {"values", testing::cdl_values(values)}}),
      path);
}

// Two fields on the grid, sst and air, and none named var.
void two_fields(const std::string& path) {
  const char* const cdl = R"(netcdf f {
dimensions:
  month = 2 ;
  lat = 360 ;
  lon = 720 ;
variables:
  int month(month) ;
  float lat(lat) ;
    lat:units = "degrees_north" ;
  float lon(lon) ;
    lon:units = "degrees_east" ;
  float sst(month, lat, lon) ;
  float air(month, lat, lon) ;
data:
  month = 1, 2 ;
  lat = $lats ;
  lon = $lons ;
  sst = $values ;
}
)";
  testing::make_cdl(
      testing::fill_in(cdl,
                       {{"lats", testing::cdl_values(testing::evenly(-89.75, 0.5, 360))},
                        {"lons", testing::cdl_values(testing::evenly(0.25, 0.5, 720))},
                        {"values", testing::cdl_values(testing::evenly(0, 1, 2 * 360 * 720))}}),
      path);
}

// var(lat, lon, month), two months, on the grid; with `dated`, a time coordinate of dates, so
// that -t reads it.
void time_last(const std::string& path, bool dated = false) {
  const char* const cdl = R"(netcdf f {
dimensions:
  lat = 360 ;
  lon = 720 ;
  month = 2 ;
variables:
  float lat(lat) ;
    lat:units = "degrees_north" ;
  float lon(lon) ;
    lon:units = "degrees_east" ;$month
  float var(lat, lon, month) ;
data:
  lat = $lats ;
  lon = $lons ;$months
  var = $values ;
}
)";
  testing::make_cdl(
      testing::fill_in(
          cdl, {{"month",
                 dated ? "\n  double month(month) ;\n    month:units = \"days since 1958-01-16\" ;"
                       : ""},
                {"months", dated ? "\n  month = 0, 31 ;" : ""},
                {"lats", testing::cdl_values(testing::evenly(-89.75, 0.5, 360))},
                {"lons", testing::cdl_values(testing::evenly(0.25, 0.5, 720))},
                {"values", testing::cdl_values(std::vector<double>(360 * 720 * 2, 1.5))}}),
      path);
}

// sst(time, lat, lon) of 2 steps on 180 x 90 points without latitude or longitude coordinates,
// or with coordinate variables that lack their units.
void without_coordinates(const std::string& path, bool coordinate_variables) {
  const char* const cdl = R"(netcdf f {
dimensions:
  time = 2 ;
  lat = 90 ;
  lon = 180 ;
variables:$coordinates
  float sst(time, lat, lon) ;
data:$values
  sst = $field ;
}
)";
  testing::make_cdl(
      testing::fill_in(
          cdl, {{"coordinates", coordinate_variables ? "\n  double lat(lat) ;\n  double lon(lon) ;" : ""},
                {"values", coordinate_variables
                               ? "\n  lat = " + testing::cdl_values(testing::evenly(-89, 2, 90)) +
                                     " ;\n  lon = " +
                                     testing::cdl_values(testing::evenly(0, 2, 180)) + " ;"
                               : ""},
                {"field", testing::cdl_values(std::vector<double>(2 * 90 * 180, 1.5))}}),
      path);
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Every kind of refusal that prints a command: the command, run as printed in the folder of the
// run, writes a file that the same run, with the options the line adds, converts.
TEST(Recipes, EveryPrintedCommandRunsAndItsFileConverts) {
  for (const char* tool : {"cdo", "ncrename", "ncecat", "ncpdq", "ncatted"}) {
    if (!testing::require_tool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    std::vector<std::string> args;  // the run, before the file's name
    const char* command;            // how the printed command starts
    const char* converted;          // the file it writes, or changes
    const char* input = "f.nc";     // the file refused
  };
  const auto sample = [](auto change) {
    return [change](const std::string& path) {
      SampleOptions s = place_sample();
      s.times = 2;
      change(s);
      testing::make_sample(s, path);
    };
  };
  const Case cases[] = {
      // Named with --var, a file of another variable is refused; without, its own converts.
      {"another variable name",
       sample([](SampleOptions& s) { s.variable = "sst"; }),
       {"--var", "var", "-m", "1,2"},
       "ncrename -v sst,var f.nc",
       "f.nc"},
      {"two fields, neither var",
       two_fields,
       {"--var", "var", "-m", "1,2"},
       "ncrename -v sst,var f.nc",
       "f.nc"},
      {"another time name",
       sample([](SampleOptions& s) { s.time_name = std::string(1, 't'); }),
       {"-m", "1,2"},
       "ncrename -d t,month f.nc",
       "f.nc"},
      // A field without time converts as it is, unless a time dimension is named.
      {"no time, a time dimension named",
       sample([](SampleOptions& s) { s.rank = 2; }),
       {"--time", "month"},
       "ncecat -u month -v var",
       "out.nc"},
      {"a 2-degree grid with Gaussian weights",
       [](const std::string& path) { two_degree_grid({}, path); },
       {"-m", "3,4"},
       "cdo remapbil,",
       "out.nc"},
      {"byte classes on a 2-degree grid",
       [](const std::string& path) {
         two_degree_grid({.type = "byte", .times = 1, .more = "\n  byte mask(month, lat, lon) ;"},
                         path);  // a second field
       },
       {"--var", "var", "-m", "1,1"},
       "cdo remapnn,",
       "out.nc"},
      {"another name, another time and another grid, all at once",
       [](const std::string& path) {
         two_degree_grid({.variable = "sst", .time = "t", .times = 2}, path);
       },
       {"--var", "var", "-m", "1,2"},
       "cdo remapbil,",
       "out.nc"},
      {"byte classes otherwise named on a 2-degree grid, all at once",
       [](const std::string& path) {
         two_degree_grid({.type = "byte", .variable = "mask", .times = 1}, path);
       },
       {"--var", "var", "-m", "1,1"},
       "cdo remapnn,",
       "out.nc"},
      {"time last",
       [](const std::string& path) { time_last(path); },
       {"-m", "1,2"},
       "ncpdq -a month,lat,lon f.nc out.nc",
       "out.nc"},
      {"no coordinates, another size than the half-degree grid's",
       [](const std::string& path) { without_coordinates(path, false); },
       {},
       "cdo setgrid,r180x90 f.nc out.nc",
       "out.nc"},
      {"coordinate variables without units",
       [](const std::string& path) { without_coordinates(path, true); },
       {},
       "ncatted -a units,lat,o,c,degrees_north -a units,lon,o,c,degrees_east f.nc",
       "f.nc"},
      // A recipe never writes over its own input.
      {"an input named out.nc on another grid",
       [](const std::string& path) { two_degree_grid({}, path); },
       {"-m", "3,4"},
       "cdo remapbil,",
       "out2.nc",
       "out.nc"},
      // -t takes the first dimension, here the latitude, for the time: the latitude stays a
      // latitude in the order.
      {"time last, read by index",
       [](const std::string& path) { time_last(path, true); },
       {"-t", "1,2,1"},
       "ncpdq -a month,lat,lon f.nc out.nc",
       "out.nc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir / c.input);
    std::vector<std::string> args = c.args;
    args.push_back(c.input);
    const auto refused = run_kelvora(args, dir.path());
    ASSERT_EQ(refused.status, 3) << refused.err;
    // The recipe of several faults closes their lines.
    const std::string err = refused.err.substr(0, refused.err.size() - 1);
    const std::string line = err.substr(err.rfind('\n') + 1);
    const std::size_t with = line.rfind("with: ");
    ASSERT_NE(with, std::string::npos) << line;
    const std::string rest = line.substr(with + 6);
    const std::size_t then = rest.find(", and convert ");
    const std::string command = rest.substr(0, then);
    EXPECT_EQ(command.rfind(c.command, 0), 0u) << line;
    const auto ran = testing::run("sh", {"-c", command}, dir.path());
    ASSERT_EQ(ran.status, 0) << command << "\n" << ran.err;

    std::vector<std::string> again = c.args;
    if (then != std::string::npos && rest.find(" with ", then) != std::string::npos) {
      const std::vector<std::string> added = words_of(rest.substr(rest.find(" with ", then) + 6));
      again.insert(again.end(), added.begin(), added.end());
    }
    again.push_back(c.converted);
    const auto converted = run_kelvora(again, dir.path());
    ASSERT_EQ(converted.status, 0) << join(again) << "\n" << converted.err;
    EXPECT_EQ(converted.err, "") << join(again);
    // Classes stay classes: nearest neighbours, not blends of them.
    if (std::string(c.command) != "cdo remapnn,") continue;
    for (const float v : testing::read_floats(dir / "oskcoads.dat")) {
      ASSERT_TRUE(v == 0 || v == 1 || v == 2) << v;
    }
  }
}

}  // namespace
}  // namespace kelvora
