// Files on their own grids, through the built program: every value lands where the grid says, the
// descriptor declares that grid, and GrADS shows the data set exactly as its sdfopen shows the
// input; faults of a window or of several grids end the run with a recipe that works.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "input/coordinates.h"
#include "cli/recipes.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::evenly;
using testing::join;
using testing::line_of;
using testing::read_file;
using testing::read_floats;
using testing::run;
using testing::run_kelvora;
using testing::TempDir;

// Latitudes of a Gaussian grid of n rows, north to south, as model output holds them: the roots
// of the Legendre polynomial of degree n, found by Newton's method.
std::vector<double> gaussian_latitudes(int n) {
  std::vector<double> lats;
  for (int k = 1; k <= n; ++k) {
    double x = std::cos(M_PI * (k - 0.25) / (n + 0.5));
    for (int step = 0; step < 100; ++step) {
      double p0 = 1, p1 = x;
      for (int l = 2; l <= n; ++l) {
        const double p2 = ((2 * l - 1) * x * p1 - (l - 1) * p0) / l;
        p0 = p1, p1 = p2;
      }
      const double dp = n * (x * p1 - p0) / (x * x - 1);
      x -= p1 / dp;
    }
    lats.push_back(std::asin(x) * 180 / M_PI);
  }
  return lats;
}

struct GridFile {
  std::vector<double> lats, lons;  // as stored
  int times = 2;
  bool weights = false;  // a Gaussian weights variable gw(lat), as model output has
};

// A field var(time, lat, lon) whose values name their stored place: (t * rows + row) * columns +
// column, with a CF time axis that GrADS's sdfopen reads.
void write_grid_file(const std::string& path, const GridFile& g) {
  const char* const cdl = R"(netcdf grid {
dimensions:
  time = $times ;
  lat = $rows ;
  lon = $columns ;
variables:
  double time(time) ;
    time:units = "days since 0001-01-15 " ;  // a climatology
  double lat(lat) ;
    lat:units = "degrees_north" ;
  double lon(lon) ;
    lon:units = "degrees_east" ;$weights
  float var(time, lat, lon) ;
data:
  time = $days ;
  lat = $lats ;
  lon = $lons ;$weight_values
  var = $values ;
}
)";
  const std::size_t ny = g.lats.size(), nx = g.lons.size();
  const std::vector<double> weights(ny, 1.0 / static_cast<double>(ny));
  testing::make_cdl(
      testing::fill_in(
          cdl,
          {{"times", std::to_string(g.times)},
           {"rows", std::to_string(ny)},
           {"columns", std::to_string(nx)},
           {"weights", g.weights ? "\n  double gw(lat) ;" : ""},
           {"days", testing::cdl_values(evenly(0, 31, g.times))},
           {"lats", testing::cdl_values(g.lats)},
           {"lons", testing::cdl_values(g.lons)},
           {"weight_values", g.weights ? "\n  gw = " + testing::cdl_values(weights) + " ;" : ""},
           {"values", testing::cdl_values(evenly(0, 1, static_cast<int>(g.times * ny * nx)))}}),
      path);
}

// What a run on such a file writes, worked out from the coordinates alone: rows from the south,
// the columns of a global grid from its first longitude at or east of 0 (a regional grid's as
// stored), turned with -s, then the window.
struct Selected {
  int i1 = 1, i2 = 0, idel = 1, j1 = 1, j2 = 0, jdel = 1;  // 0: the last point
  bool turn = false;
};

std::vector<float> expected_values(const GridFile& g, bool global, const Selected& w) {
  const int ny = static_cast<int>(g.lats.size()), nx = static_cast<int>(g.lons.size());
  const bool north_first = ny > 1 && g.lats.front() > g.lats.back();
  int points = nx, first = 0;
  if (global) {
    // The circle's own points: a last one that repeats the first is none of them.
    points = static_cast<int>(std::count_if(g.lons.begin(), g.lons.end(), [&](double lon) {
      return lon < g.lons.front() + 360 - 1e-6;
    }));
    auto east = [](double lon) { return std::fmod(std::fmod(lon, 360) + 360 + 1e-9, 360); };
    for (int k = 1; k < points; ++k)
      if (east(g.lons[k]) < east(g.lons[first])) first = k;
  }
  std::vector<float> values;
  for (int t = 0; t < g.times; ++t) {
    for (int j = w.j1; j <= (w.j2 ? w.j2 : ny); j += w.jdel) {
      const int row = north_first ? ny - j : j - 1;
      for (int i = w.i1; i <= (w.i2 ? w.i2 : points); i += w.idel) {
        const int column = (first + i - 1 + (w.turn ? points / 2 : 0)) % points;
        values.push_back(static_cast<float>((t * ny + row) * nx + column));
      }
    }
  }
  return values;
}

// GrADS, started in another folder, prints every point of the data set and of the input's
// sdfopen over the data set's window; the two must agree value for value.
void expect_grads_agrees(const std::string& dir, const std::string& window) {
  std::ostringstream script;
  script << "function main(args)\n'sdfopen " << dir << "/in.nc'\n'open " << dir
         << "/oskcoads.ctl'\n'set gxout print'\n'set prnopts %.9g 1 1'\n'set dfile 2'\n"
         << window << "'set t 1'\n'd in'\nsay result\n'set dfile 1'\n"
         << window << "'set t 1'\n'd var'\nsay result\n'quit'\n";
  TempDir elsewhere;
  testing::write_text(elsewhere / "probe.gs", script.str());
  const auto r = run("grads", {"-blc", "run probe.gs"}, elsewhere.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto grids = testing::printed_grids(r.out);
  ASSERT_EQ(grids.size(), 2u) << r.out;
  EXPECT_FALSE(grids[0].empty()) << r.out;
  EXPECT_EQ(grids[0], grids[1]) << r.out;
}

TEST(Grids, EveryRectilinearGridConvertsAsStored) {
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  const GridFile from_180_north = {evenly(90, -2.5, 73), evenly(-180, 2.5, 144)};
  const GridFile coads = {evenly(-89, 2, 90), evenly(21, 2, 180)};
  std::vector<double> t42 = gaussian_latitudes(64);
  const GridFile gaussian = {t42, evenly(0, 2.8125, 128), 2, true};
  const GridFile regional = {evenly(20, 0.25, 81), evenly(-30.125, 0.25, 161)};
  struct Case {
    const char* name;
    const GridFile& file;
    bool global;
    std::vector<std::string> options;
    Selected window;
    std::string xdef, ydef;    // the descriptor's lines; empty: not checked
    std::string grads_window;  // in GrADS commands
  };
  const Case cases[] = {
      {"2.5 degrees from -180, north to south",
       from_180_north,
       true,
       {},
       {},
       "XDEF    144 LINEAR  0.000000 2.500000",
       "YDEF    73 LINEAR  -90.000000 2.500000",
       "'set lon 0 357.5'\n'set lat -90 90'\n"},
      {"turned",
       from_180_north,
       true,
       {"-s"},
       {.turn = true},
       "XDEF    144 LINEAR  -180.000000 2.500000",
       "",
       "'set lon -180 177.5'\n'set lat -90 90'\n"},
      {"a window across 0",
       from_180_north,
       true,
       {"-X", "-30,30,5", "-Y", "-20,20,2.5"},
       {.i1 = 61, .i2 = 85, .idel = 2, .j1 = 29, .j2 = 45, .turn = true},
       "XDEF    13 LINEAR  -30.000000 5.000000",
       "YDEF    17 LINEAR  -20.000000 2.500000",
       ""},
      {"COADS from 21 east",
       coads,
       true,
       {},
       {},
       "XDEF    180 LINEAR  1.000000 2.000000",
       "YDEF    90 LINEAR  -89.000000 2.000000",
       "'set lon 1 359'\n'set lat -89 89'\n"},
      {"COADS, strides",
       coads,
       true,
       {"-i", "3,170,4", "-j", "2,88,3"},
       {.i1 = 3, .i2 = 170, .idel = 4, .j1 = 2, .j2 = 88, .jdel = 3},
       "XDEF    42 LINEAR  5.000000 8.000000",
       "YDEF    29 LINEAR  -87.000000 6.000000",
       ""},
      {"Gaussian, with weights",
       gaussian,
       true,
       {},
       {},
       "XDEF    128 LINEAR  0.000000 2.812500",
       "",
       "'set lon 0 357.1875'\n'set lat -87.86 87.86'\n"},
      {"Gaussian, a window in degrees",
       gaussian,
       true,
       {"-Y", "-30,30,3"},
       {.j1 = 22, .j2 = 43},
       "",
       "",
       "'set lon 0 357.1875'\n'set lat -29.3 29.3'\n"},
      {"regional",
       regional,
       false,
       {},
       {},
       "XDEF    161 LINEAR  -30.125000 0.250000",
       "YDEF    81 LINEAR  20.000000 0.250000",
       "'set lon -30.125 9.875'\n'set lat 20 40'\n"},
      {"regional, a window west of 0",
       regional,
       false,
       {"-X", "-10,0,0.5"},
       {.i1 = 82, .i2 = 121, .idel = 2},
       "XDEF    20 LINEAR  -9.875000 0.500000",
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_grid_file(dir / "in.nc", c.file);
    std::vector<std::string> args = {"--time", "time", "-m", "1,2"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("in.nc");
    const auto r = run_kelvora(args, dir.path());
    ASSERT_EQ(r.status, 0) << join(args) << ": " << r.err;
    EXPECT_EQ(read_floats(dir / "oskcoads.dat"), expected_values(c.file, c.global, c.window))
        << join(args);
    const std::string descriptor = read_file(dir / "oskcoads.ctl");
    for (const std::string& line : {c.xdef, c.ydef}) {
      EXPECT_TRUE(line.empty() || descriptor.find(line + "\n") != std::string::npos) << line << "\n"
                                                                                     << descriptor;
    }
    if (!c.grads_window.empty()) expect_grads_agrees(dir.path(), c.grads_window);
  }
}

// The values a descriptor's XDEF lists, on as many lines as it takes.
std::vector<double> listed_longitudes(const std::string& descriptor) {
  const std::size_t from = descriptor.find("XDEF"), to = descriptor.find("YDEF");
  std::istringstream words(descriptor.substr(from, to - from));
  std::string word;
  words >> word >> word >> word;  // XDEF, the count, LEVELS
  std::vector<double> values;
  for (double v = 0; words >> v;) values.push_back(v);
  return values;
}

// Uneven longitudes are listed from the first at or east of 0 on a global grid, as stored on a
// regional one, and turned, windowed and strided as evenly spaced ones are. GrADS, from another
// folder, shows every value at its longitude as its sdfopen of the input shows it there.
TEST(Grids, UnevenLongitudesAreListedAndShownAtTheirLongitudes) {
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  // A circle refined here and there whose point halfway round lies 180 degrees from the first
  // at or east of 0, and a regional grid.
  const GridFile refined = {
      evenly(-10, 10, 3),
      {-170, -160, -120, -100, -90, -85, -60, -5, 10, 15, 20, 40, 80, 120, 140, 175},
      1};
  const GridFile repeated = {evenly(-10, 10, 3), {0, 10, 30, 60, 100, 180, 190, 240, 300, 360}, 1};
  const GridFile regional = {evenly(-10, 10, 3), {-30, -22, -15, -12, -10, 0, 5, 20}, 1};
  const struct {
    const char* name;
    const GridFile& file;
    bool global;
    std::vector<std::string> options;
    Selected window;
    std::vector<double> longitudes;  // as XDEF lists them
  } cases[] = {
      {"a circle as stored",
       refined,
       true,
       {},
       {},
       {10, 15, 20, 40, 80, 120, 140, 175, 190, 200, 240, 260, 270, 275, 300, 355}},
      {"turned",
       refined,
       true,
       {"-s"},
       {.turn = true},
       {-170, -160, -120, -100, -90, -85, -60, -5, 10, 15, 20, 40, 80, 120, 140, 175}},
      {"a window across 0",
       refined,
       true,
       {"-X", "-100,20,1"},
       {.i1 = 4, .i2 = 11, .turn = true},
       {-100, -90, -85, -60, -5, 10, 15, 20}},
      {"a window across 180, its east end halfway",
       refined,
       true,
       {"-X", "150,250,1"},
       {.i1 = 7, .i2 = 11},
       {140, 175, 190, 200, 240}},
      {"strides",
       refined,
       true,
       {"-i", "2,16,3"},
       {.i1 = 2, .i2 = 16, .idel = 3},
       {15, 80, 175, 240, 275}},
      {"a circle whose last longitude repeats the first",
       repeated,
       true,
       {},
       {},
       {0, 10, 30, 60, 100, 180, 190, 240, 300}},
      {"regional", regional, false, {}, {}, {-30, -22, -15, -12, -10, 0, 5, 20}},
      {"a regional window",
       regional,
       false,
       {"-X", "-14,3,1"},
       {.i1 = 3, .i2 = 7},
       {-15, -12, -10, 0, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir, elsewhere;
    write_grid_file(dir / "in.nc", c.file);
    std::vector<std::string> args = {"--time", "time", "-m", "1,1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("in.nc");
    const auto r = run_kelvora(args, dir.path());
    ASSERT_EQ(r.status, 0) << join(args) << ": " << r.err;
    EXPECT_EQ(read_floats(dir / "oskcoads.dat"), expected_values(c.file, c.global, c.window));
    const std::string descriptor = read_file(dir / "oskcoads.ctl");
    EXPECT_TRUE(line_of(descriptor, "XDEF")
                    .starts_with("XDEF    " + std::to_string(c.longitudes.size()) + " LEVELS "))
        << descriptor;
    EXPECT_EQ(listed_longitudes(descriptor), c.longitudes) << descriptor;
    // Each column of the data set, and the input's sdfopen at the same longitude as it stores it.
    std::ostringstream script;
    script << "function main(args)\n'open " << dir / "oskcoads.ctl"
           << "'\n'sdfopen " << dir / "in.nc"
           << "'\n'set gxout print'\n'set prnopts %.9g 1 1'\n";
    const double west = c.file.lons.front();
    for (const double lon : c.longitudes) {
      const double stored = west + std::fmod(std::fmod(lon - west, 360) + 360, 360);
      script << "'set dfile 1'\n'set t 1'\n'set lat -10 10'\n'set lon " << lon
             << "'\n'd in'\nsay result\n'set dfile 2'\n'set t 1'\n'set lat -10 10'\n'set lon "
             << stored << "'\n'd var'\nsay result\n";
    }
    script << "'quit'\n";
    testing::write_text(elsewhere / "probe.gs", script.str());
    const auto shown = run("grads", {"-blc", "run probe.gs"}, elsewhere.path());
    ASSERT_EQ(shown.status, 0) << shown.err;
    const auto grids = testing::printed_grids(shown.out);
    ASSERT_EQ(grids.size(), 2 * c.longitudes.size()) << shown.out;
    for (std::size_t k = 0; k < c.longitudes.size(); ++k) {
      EXPECT_EQ(grids[2 * k].size(), 3u) << c.longitudes[k];
      EXPECT_EQ(grids[2 * k], grids[2 * k + 1]) << "at longitude " << c.longitudes[k];
    }
  }
}

// Uneven latitudes are declared by their values, in the order the data file holds the rows.
TEST(Grids, GaussianLatitudesAreListed) {
  TempDir dir;
  const std::vector<double> lats = gaussian_latitudes(4);
  write_grid_file(dir / "in.nc", {lats, evenly(0, 90, 4), 1});
  const auto r = run_kelvora({"--time", "time", "-m", "1,1", "in.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string descriptor = read_file(dir / "oskcoads.ctl");
  EXPECT_NE(descriptor.find("YDEF    4 LEVELS -59.444408 -19.875719 19.875719 59.444408\n"),
            std::string::npos)
      << descriptor;
}

// Windows in degrees on a grid's own terms: a window to the poles takes the rows nearest them, a
// step finer than the grid's every point, and an end halfway between single-precision coordinates
// the inner point, as on the half-degree grid.
TEST(Grids, WindowsInDegreesOnTheGridsOwnTerms) {
  std::vector<double> twelfths;  // 1/12 degree from 1/24, as float coordinates hold them
  for (int k = 0; k < 60; ++k) twelfths.push_back(static_cast<float>(1.0 / 24 + k / 12.0));
  const struct {
    const char* name;
    GridFile file;
    std::vector<std::string> window;
    const char* key;    // the descriptor's line that shows it
    std::string line;   // its start
  } cases[] = {
      {"Gaussian, pole to pole", {gaussian_latitudes(4), evenly(0, 90, 4), 1}, {"-Y", "-90,90,1"},
       "YDEF", "YDEF    4 LEVELS -59.444408"},
      {"4 degrees, every degree", {evenly(-88, 4, 45), evenly(0, 4.8, 75), 1},
       {"-Y", "-90,90,1"}, "YDEF", "YDEF    45 LINEAR  -88.000000 4.000000"},
      {"1/12 degree, ends halfway", {evenly(-10, 1, 21), twelfths, 1}, {"-X", "1,2,0.1"}, "XDEF",
       "XDEF    12 LINEAR  1.041666"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_grid_file(dir / "in.nc", c.file);
    std::vector<std::string> args = c.window;
    args.push_back("in.nc");
    const auto r = run_kelvora(args, dir.path());
    ASSERT_EQ(r.status, 0) << join(args) << ": " << r.err;
    const std::string line = line_of(read_file(dir / "oskcoads.ctl"), c.key);
    EXPECT_EQ(line.substr(0, c.line.size()), c.line) << line;
  }
}

// A window or a turn that the grid cannot take ends the run with status 1 before anything is
// written, naming the grid.
TEST(Grids, WindowsTheGridCannotTakeAreRefused) {
  const GridFile regional = {evenly(20, 0.25, 81), evenly(-30.125, 0.25, 161), 1};
  const GridFile odd = {evenly(-88, 4, 45), evenly(0, 4.8, 75), 1};
  const std::string extent =
      "; the grid has 161 longitudes -30.125 to 9.875 step 0.25, 81 latitudes 20 to 40 step 0.25\n";
  const struct {
    const GridFile& file;
    std::vector<std::string> options;
    std::string line;
  } cases[] = {
      {regional,
       {"-s"},
       "kelvora: -s turns a global grid of an even number of longitudes, but the inputs lie on 161 "
       "longitudes -30.125 to 9.875 step 0.25, 81 latitudes 20 to 40 step 0.25\n"},
      {odd,
       {"-s"},
       "kelvora: -s turns a global grid of an even number of longitudes, but the inputs lie on 75 "
       "longitudes 0 to 355.2 step 4.8, 45 latitudes -88 to 88 step 4\n"},
      {regional,
       {"-X", "10,20,1"},
       "kelvora: invalid longitudinal range: 10.000000 19.875000 1.000000" + extent},
      {regional, {"-i", "1,162,1"}, "kelvora: invalid zonal range: 1 162 1" + extent},
      {regional,
       {"-Y", "-10,30,1"},
       "kelvora: invalid latitudinal range: -10.000000 30.000000 1.000000" + extent},
      // Every grid but the half-degree one names its extent, a global one too.
      {odd,
       {"-j", "1,46,1"},
       "kelvora: invalid meridional range: 1 46 1; the grid has 75 longitudes 0 to 355.2 step 4.8, "
       "45 latitudes -88 to 88 step 4\n"},
      {odd,
       {"-Y", "91,95,4"},
       "kelvora: invalid latitudinal range: 91.000000 95.000000 4.000000; the grid has 75 "
       "longitudes 0 to 355.2 step 4.8, 45 latitudes -88 to 88 step 4\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_grid_file(dir / "in.nc", c.file);
    std::vector<std::string> args = {"--time", "time", "-m", "1,1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("in.nc");
    const auto r = run_kelvora(args, dir.path());
    EXPECT_TRUE(testing::refused(r, 1, c.line)) << join(args);
    EXPECT_EQ(testing::folder_names(dir.path()), std::vector<std::string>{"in.nc"}) << join(args);
  }
}

// A data set has one grid: an input on another ends the run, and the command the line prints puts
// it on the first input's grid, after which both convert together.
TEST(Grids, AnotherGridGetsACommandThatWorks) {
  if (!testing::require_tool("cdo")) GTEST_SKIP() << "CDO is not installed";
  TempDir dir;
  write_grid_file(dir / "first.nc", {evenly(-89, 2, 90), evenly(1, 2, 180), 2});
  write_grid_file(dir / "second.nc", {gaussian_latitudes(64), evenly(0, 2.8125, 128), 2, true});
  const std::vector<std::string> args = {"--time", "time", "-m", "1,2", "first.nc", "second.nc"};
  const auto refused = run_kelvora(args, dir.path());
  EXPECT_EQ(refused.status, 3);
  const std::string head =
      "kelvora: second.nc: \"var\" lies on 128 longitudes 0 to 357.188 step 2.8125, 64 latitudes "
      "-87.8638 to 87.8638, unevenly spaced, but first.nc on 180 longitudes 1 to 359 step 2, 90 "
      "latitudes -89 to 89 step 2; put it on that grid with: ";
  ASSERT_EQ(refused.err.substr(0, head.size()), head);
  const std::string command = refused.err.substr(head.size(), refused.err.size() - head.size() - 1);
  EXPECT_EQ(command, "cdo remapbil,first.nc -selname,var second.nc out.nc");
  std::istringstream words(command);
  std::vector<std::string> argv;
  for (std::string w; words >> w;) argv.push_back(w);
  const auto cdo = run(argv[0], {argv.begin() + 1, argv.end()}, dir.path());
  ASSERT_EQ(cdo.status, 0) << cdo.err;
  const auto r = run_kelvora({"--time", "time", "-m", "1,2", "first.nc", "out.nc"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_floats(dir / "oskcoads.dat").size(), 2u * 2 * 90 * 180);
}

// An input on another grid whose time axis is no climatology's, beside a climatology: one line
// names both faults and one command mends both, after which GrADS, from another folder, shows
// the months CDO made.
TEST(Grids, AnotherGridAndAnotherTimeAxisInOneLine) {
  if (!testing::require_tool("cdo") || !testing::require_tool("grads"))
    GTEST_SKIP() << "CDO or GrADS is not installed";
  TempDir dir, elsewhere;
  write_grid_file(dir / "first.nc", {evenly(-89, 2, 90), evenly(1, 2, 180), 12});
  write_grid_file(dir / "t63.nc", {gaussian_latitudes(64), evenly(0, 2.8125, 128), 12, true});
  auto made =
      run("cdo", {"-s", "settaxis,2005-01-16,00:00,1mon", "t63.nc", "second.nc"}, dir.path());
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string grid =
      "  kelvora: \"var\" lies on 128 longitudes 0 to 357.188 step 2.8125, 64 latitudes -87.8638 "
      "to 87.8638, unevenly spaced, but first.nc on 180 longitudes 1 to 359 step 2, 90 latitudes "
      "-89 to 89 step 2";
  const std::string command =
      "cdo -settaxis,0001-01-15,00:00,1mon -ymonmean -remapbil,first.nc -selname,var second.nc "
      "out.nc";
  EXPECT_TRUE(testing::refused(
      run_kelvora({"first.nc", "second.nc"}, dir.path()), 3,
      "kelvora: second.nc: 2 faults:\n" + grid +
          "\n  kelvora: its time axis is no climatology but 12 steps from 2005-01-16 00:00 to "
          "2005-12-16 00:00, every 1mo\n  mend them all with: " +
          command + "\n"));
  // A series first: its dates are the data set's, which no command gives another input.
  EXPECT_TRUE(testing::refused(
      run_kelvora({"-t", "1,12,1", "second.nc", "first.nc"}, dir.path()), 3,
      "kelvora: first.nc: 2 faults:\n  kelvora: \"var\" lies on 180 longitudes 1 to 359 step 2, "
      "90 latitudes -89 to 89 step 2, but second.nc on 128 longitudes 0 to 357.188 step 2.8125, "
      "64 latitudes -87.8638 to 87.8638, unevenly spaced; put it on that grid with: cdo "
      "remapbil,second.nc -selname,var first.nc out.nc\n  kelvora: its dates (12 steps from "
      "0001-01-15 00:00 to 0001-12-22 00:00, every 1mo) are not those of second.nc; a data set "
      "has one time axis: convert them in separate runs\n"));

  std::istringstream words(command);
  std::vector<std::string> argv;
  for (std::string w; words >> w;) argv.push_back(w);
  made = run(argv[0], {argv.begin() + 1, argv.end()}, dir.path());
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(run_kelvora({"first.nc", "out.nc"}, dir.path()).status, 0);
  made = run("cdo", {"-s", "outputf,%.9g,1", "-seltimestep,2", "out.nc"}, dir.path());
  ASSERT_EQ(made.status, 0) << made.err;
  std::vector<std::string> cdo;
  std::istringstream values(made.out);
  for (std::string v; values >> v;) cdo.push_back(v);
  testing::write_text(elsewhere / "probe.gs",
                      "function main(args)\n'open " + dir / "oskcoads.ctl" +
                          "'\n'set gxout print'\n'set prnopts %.9g 1 1'\n'set x 1 180'\n"
                          "'set y 1 90'\n'set t 2'\n'd out'\nsay result\n'quit'\n");
  const auto g = run("grads", {"-blc", "run probe.gs"}, elsewhere.path());
  ASSERT_EQ(g.status, 0) << g.err;
  const auto grids = testing::printed_grids(g.out);
  ASSERT_EQ(grids.size(), 1u) << g.out;
  EXPECT_EQ(grids.front(), cdo);
}

// A field var(time, y, x) on a curvilinear grid, its latitudes and longitudes in 2-D variables that
// its `coordinates` attribute names; with a rotated pole, its axes are the rotated ones.
void write_curvilinear_file(const std::string& path, bool rotated_pole) {
  const char* const curvilinear = R"(netcdf curvilinear {
dimensions:
  time = 1 ;
  y = 12 ;
  x = 24 ;
variables:
  double time(time) ;
    time:units = "days since 0001-01-15" ;
  double lat(y, x) ;
    lat:units = "degrees_north" ;
  double lon(y, x) ;
    lon:units = "degrees_east" ;
  float var(time, y, x) ;
    var:coordinates = "lon lat" ;
data:
  time = 0 ;
  lat = $lats ;
  lon = $lons ;
  var = $values ;
}
)";
  const char* const rotated = R"(netcdf rotated {
dimensions:
  time = 1 ;
  rlat = 12 ;
  rlon = 24 ;
variables:
  double time(time) ;
    time:units = "days since 0001-01-15" ;
  double rlat(rlat) ;
    rlat:standard_name = "grid_latitude" ;
    rlat:units = "degrees" ;
  double rlon(rlon) ;
    rlon:standard_name = "grid_longitude" ;
    rlon:units = "degrees" ;
  char rotated_pole ;
    rotated_pole:grid_mapping_name = "rotated_latitude_longitude" ;
    rotated_pole:grid_north_pole_latitude = 39.25 ;
    rotated_pole:grid_north_pole_longitude = -162.0 ;
  double lat(rlat, rlon) ;
    lat:units = "degrees_north" ;
  double lon(rlat, rlon) ;
    lon:units = "degrees_east" ;
  float var(time, rlat, rlon) ;
    var:coordinates = "lon lat" ;
    var:grid_mapping = "rotated_pole" ;
data:
  time = 0 ;
  rlat = $rlats ;
  rlon = $rlons ;
  lat = $lats ;
  lon = $lons ;
  var = $values ;
}
)";
  constexpr int NY = 12, NX = 24;
  std::vector<double> lats, lons;
  for (int j = 0; j < NY; ++j) {
    for (int i = 0; i < NX; ++i) {
      lats.push_back(40 + j + 0.3 * i);
      lons.push_back(10 + i - 0.2 * j);
    }
  }
  testing::make_cdl(testing::fill_in(rotated_pole ? rotated : curvilinear,
                                     {{"rlats", testing::cdl_values(evenly(-5.5, 1, NY))},
                                      {"rlons", testing::cdl_values(evenly(-11.5, 1, NX))},
                                      {"lats", testing::cdl_values(lats)},
                                      {"lons", testing::cdl_values(lons)},
                                      {"values", testing::cdl_values(evenly(0, 1, NY * NX))}}),
                    path);
}

// A curvilinear or rotated-pole grid converts as it is stored: the data file holds the stored
// values in their order, and the descriptor declares the native grid by its PDEF.
TEST(Grids, CurvilinearAndRotatedGridsConvertAsStored) {
  for (const bool rotated : {false, true}) {
    SCOPED_TRACE(rotated ? "rotated pole" : "curvilinear");
    TempDir dir;
    write_curvilinear_file(dir / "in.nc", rotated);
    const auto r = run_kelvora({"--time", "time", "-m", "1,1", "in.nc"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<float> stored(12 * 24);
    for (std::size_t k = 0; k < stored.size(); ++k) stored[k] = static_cast<float>(k);
    EXPECT_EQ(read_floats(dir / "oskcoads.dat"), stored);
    EXPECT_EQ(testing::line_of(read_file(dir / "oskcoads.ctl"), "PDEF"),
              rotated ? "PDEF    24 12 ROTLL -162 39.25 1 1 -11.5 -5.5"
                      : "PDEF    24 12 BILIN STREAM BINARY ^oskcoads.pdef");
    EXPECT_EQ(testing::file_exists(dir / "oskcoads.pdef"), !rotated);
  }
}

// 2-D latitudes and longitudes without attributes are found by their names, their shape and their
// values, and converted as a curvilinear grid; where they are no positions, or cannot be told
// apart, the field is what it always was: a grid without coordinates.
TEST(Grids, PlainTwoDimensionalCoordinatesAreFound) {
  const std::string setgrid =
      "kelvora: in.nc: \"sst\" has no latitude or longitude coordinates, so kelvora reads it on "
      "the half-degree grid of 720 longitudes and 360 latitudes, but it has 4 longitudes and 3 "
      "latitudes; if it is a global grid from 0 E and from the south, give it its coordinates "
      "with: cdo setgrid,r4x3 in.nc out.nc, and convert out.nc\n";
  const std::string lat = "10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33";
  const std::string lon = "0, 10, 20, 30, 1, 11, 21, 31, 2, 12, 22, 32";
  const struct {
    const char* name;
    std::string variables, data;
    std::string refusal;  // "" where it converts on the positions found
  } cases[] = {
      {"NEMO's nav_lat and nav_lon", "float nav_lat(y, x) ; float nav_lon(y, x) ;",
       "nav_lat = " + lat + " ; nav_lon = " + lon + " ;", ""},
      {"a mesh's T points among others, over a step",
       "float glamu(t, y, x) ; float glamt(t, y, x) ; float gphiu(t, y, x) ; "
       "float gphit(t, y, x) ;",
       "glamu = " + lon + " ; glamt = " + lon + " ; gphiu = " + lat + " ; gphit = " + lat + " ;",
       ""},
      {"in degrees", "float lat(y, x) ; lat:units = \"degrees\" ; float lon(y, x) ;",
       "lat = " + lat + " ; lon = " + lon + " ;", ""},
      {"latitudes beyond the poles are none", "float nav_lat(y, x) ; float nav_lon(y, x) ;",
       "nav_lat = 95, " + lat.substr(4) + " ; nav_lon = " + lon + " ;", setgrid},
      {"two latitudes that pair with no longitude",
       "float alat(y, x) ; float blat(y, x) ; float xlon(y, x) ;",
       "alat = " + lat + " ; blat = " + lat + " ; xlon = " + lon + " ;", setgrid},
      {"values that do not vary", "float nav_lat(y, x) ; float nav_lon(y, x) ;",
       "nav_lat = 5 ; nav_lon = " + lon + " ;", setgrid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::make_from_cdl("netcdf in {\ndimensions:\n  t = 1 ; y = 3 ; x = 4 ;\nvariables:\n  " +
                               c.variables + "\n  float sst(t, y, x) ;\ndata:\n  " + c.data +
                               "\n  sst = 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 ;\n}\n",
                           dir / "in.nc");
    if (!c.refusal.empty()) {
      EXPECT_TRUE(
          testing::refused(run_kelvora({"--var", "sst", "in.nc"}, dir.path()), 3, c.refusal));
      continue;
    }
    // The positions are no fields of their own.
    const auto r = run_kelvora({"in.nc"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string descriptor = read_file(dir / "oskcoads.ctl");
    EXPECT_EQ(testing::line_of(descriptor, "PDEF"),
              "PDEF    4 3 BILIN STREAM BINARY ^oskcoads.pdef");
    EXPECT_NE(descriptor.find("VARS    1\nsst 0 0 in.nc\n"), std::string::npos) << descriptor;
  }
}

// A field on an unstructured mesh, which no PDEF describes, is refused with the command that puts
// it on the half-degree grid (by distance weights, as bilinear ones need cells); its output
// converts.
TEST(Grids, UnstructuredMeshesGetACommandThatWorks) {
  if (!testing::require_tool("cdo")) GTEST_SKIP() << "CDO is not installed";
  TempDir dir;
  const auto made = run(
      "cdo", {"-s", "-f", "nc", "setgridtype,unstructured", "-const,1,r12x6", "in.nc"}, dir.path());
  ASSERT_EQ(made.status, 0) << made.err;
  // With --var or without it, the line is the mesh's.
  std::string command;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--var", "const", "in.nc"}, std::vector<std::string>{"in.nc"}}) {
    const auto refused = run_kelvora(args, dir.path());
    EXPECT_EQ(refused.status, 3);
    const std::string head =
        "kelvora: in.nc: \"const\" lies on an unstructured mesh of 72 points, but kelvora reads "
        "grids of rows and columns; put the field on a latitude-longitude grid with: ";
    ASSERT_EQ(refused.err.substr(0, head.size()), head) << refused.err;
    command = refused.err.substr(head.size(), refused.err.size() - head.size() - 1);
    EXPECT_EQ(command, "cdo remapdis," + grid_description_file(KELVORA_BINARY) +
                           " -selname,const in.nc out.nc");
  }
  std::istringstream words(command);
  std::vector<std::string> argv;
  for (std::string w; words >> w;) argv.push_back(w);
  const auto cdo = run(argv[0], {argv.begin() + 1, argv.end()}, dir.path());
  ASSERT_EQ(cdo.status, 0) << cdo.err;
  const auto r = run_kelvora({"--var", "const", "out.nc"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<float> values = read_floats(dir / "oskcoads.dat");
  EXPECT_EQ(values.size(), 720u * 360);
  EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](float v) { return v == 1.0f; }));
}

// A file of CF discrete sampling geometries (stations, trajectories, profiles) is refused as such,
// with or without --var; a featureType CF does not define is no such file.
TEST(Grids, StationAndTrajectoryFilesAreRefusedAsSuch) {
  const struct {
    const char* feature_type;
    std::string line;  // "" where the file converts
  } cases[] = {
      {"timeSeries",
       "kelvora: st.nc: it holds time series at stations (featureType \"timeSeries\"), not fields "
       "on a grid of rows and columns, which kelvora reads\n"},
      {"TRAJECTORY",
       "kelvora: st.nc: it holds observations along trajectories (featureType \"trajectory\"), "
       "not fields on a grid of rows and columns, which kelvora reads\n"},
      {"point",
       "kelvora: st.nc: it holds observations at scattered points (featureType \"point\"), not "
       "fields on a grid of rows and columns, which kelvora reads\n"},
      {"timeSeriesProfile",
       "kelvora: st.nc: it holds profiles at stations (featureType \"timeSeriesProfile\"), not "
       "fields on a grid of rows and columns, which kelvora reads\n"},
      {"Grid", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.feature_type);
    TempDir dir;
    testing::make_from_cdl(
        std::string("netcdf st {\ndimensions:\n  time = 2 ; lat = 4 ; lon = 4 ;\nvariables:\n"
                    "  double time(time) ; time:units = \"days since 2000-01-01\" ;\n"
                    "  float lat(lat) ; lat:units = \"degrees_north\" ;\n"
                    "  float lon(lon) ; lon:units = \"degrees_east\" ;\n"
                    "  float tas(time, lat, lon) ;\n:featureType = \"") +
            c.feature_type +
            "\" ;\ndata:\n  time = 0, 1 ; lat = 0, 1, 2, 3 ; lon = 0, 1, 2, 3 ;\n}\n",
        dir / "st.nc");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--var", "tas", "st.nc"}, std::vector<std::string>{"st.nc"}}) {
      const auto r = run_kelvora(args, dir.path());
      if (c.line.empty()) {
        EXPECT_EQ(r.status, 0) << r.err;
      } else {
        EXPECT_TRUE(testing::refused(r, 3, c.line)) << testing::join(args);
      }
    }
  }
}

}  // namespace
}  // namespace kelvora
