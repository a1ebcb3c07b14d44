// Fields with levels through the built program: every level in the order GrADS counts them, a
// choice of them with -z, 3-D and 4-D inputs in one data set, and GrADS's view against its sdfopen.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "test_util.h"

namespace kelvora {
namespace {

using testing::join;
using testing::line_of;
using testing::read_file;
using testing::read_floats;
using testing::run;
using testing::run_kelvora;
using testing::TempDir;

// var(time, lev, lat, lon) on a small global grid, values naming their stored place, the levels'
// coordinate in `units` with `positive` (none when empty); without levels, var(time, lat, lon).
constexpr int TIMES = 2, NY = 3, NX = 4;

struct LevelFile {
  LevelFile(std::vector<double> levels = {}, std::string units = "hPa", std::string positive = "")
      : levels(std::move(levels)), units(std::move(units)), positive(std::move(positive)) {}
  std::vector<double> levels;
  std::string units;
  std::string positive;
  int times = TIMES;
  bool coordinate = true;  // the level dimension has a coordinate variable
};

LevelFile without_coordinate(LevelFile f) {
  f.coordinate = false;
  return f;
}

void write_level_file(const std::string& path, const LevelFile& f) {
  const bool timed = f.times > 0;  // else a field of levels, latitude and longitude
  const bool levelled = !f.levels.empty();
  const char* const cdl = R"(netcdf levels {
dimensions:$time_dimension$level_dimension
  lat = 3 ;
  lon = 4 ;
variables:$time_variable$level_variable
  double lat(lat) ;
    lat:units = "degrees_north" ;
  double lon(lon) ;
    lon:units = "degrees_east" ;
  float var($shape) ;
data:$time_values$level_values
  lat = -10, 0, 10 ;
  lon = 0, 90, 180, 270 ;
  var = $values ;
}
)";
  const std::size_t nz = levelled ? f.levels.size() : 1;
  const std::string times = std::to_string(f.times);
  testing::make_cdl(
      testing::fill_in(
          cdl,
          {{"time_dimension", timed ? "\n  time = " + times + " ;" : ""},
           {"level_dimension", levelled ? "\n  lev = " + std::to_string(nz) + " ;" : ""},
           {"time_variable",
            timed ? "\n  double time(time) ;\n    time:units = \"days since 2000-01-01\" ;" : ""},
           {"level_variable",
            levelled && f.coordinate
                ? "\n  double lev(lev) ;\n    lev:units = \"" + f.units + "\" ;" +
                      (f.positive.empty() ? "" : "\n    lev:positive = \"" + f.positive + "\" ;")
                : ""},
           {"shape", std::string(timed ? "time, " : "") + (levelled ? "lev, " : "") + "lat, lon"},
           {"time_values",
            timed ? "\n  time = " + testing::cdl_values(testing::evenly(0, 1, f.times)) + " ;"
                  : ""},
           {"level_values",
            levelled && f.coordinate ? "\n  lev = " + testing::cdl_values(f.levels) + " ;" : ""},
           {"values",
            testing::cdl_values(testing::evenly(0, 1, std::max(f.times, 1) * nz * NY * NX))}}),
      path);
}

// One stored field (from 0), as the data file holds it.
void append_field(std::vector<float>& values, const LevelFile& f, int t, int level) {
  const int nz = f.levels.empty() ? 1 : static_cast<int>(f.levels.size());
  for (int k = 0; k < NY * NX; ++k)
    values.push_back(static_cast<float>((t * nz + level) * NY * NX + k));
}

TEST(Levels, EveryLevelInTheOrderGradsCounts) {
  const LevelFile top_down = {{10, 100, 500, 1000}};
  const LevelFile bottom_up = {{1000, 500, 100, 10}};
  const LevelFile depth = {{0, 10, 50, 100}, "m", "down"};
  const LevelFile height = {{0, 100, 500, 1000}, "m", "up"};
  const LevelFile single = {{850}};
  const LevelFile pascals = {{100000, 50000, 25000}, "Pa"};
  const LevelFile pascals_top_down = {{1000, 10000, 50000, 100000}, "Pa"};
  const LevelFile indices = without_coordinate({{10, 100, 500}});
  const struct {
    const char* name;
    const LevelFile& file;
    std::vector<std::string> options;
    std::string zdef;
    std::vector<int> stored;  // the stored levels written, in order
  } cases[] = {
      {"pressure stored top down", top_down, {}, "ZDEF    4 LEVELS 1000 500 100 10", {3, 2, 1, 0}},
      {"pressure stored bottom up",
       bottom_up,
       {},
       "ZDEF    4 LEVELS 1000 500 100 10",
       {0, 1, 2, 3}},
      {"depth, positive down", depth, {}, "ZDEF    4 LEVELS 100 50 10 0", {3, 2, 1, 0}},
      {"height, positive up", height, {}, "ZDEF    4 LEVELS 0 100 500 1000", {0, 1, 2, 3}},
      {"two of them", top_down, {"-z", "2,3,1"}, "ZDEF    2 LEVELS 500 100", {2, 1}},
      {"every second", top_down, {"-z", "1,4,2"}, "ZDEF    2 LEVELS 1000 100", {3, 1}},
      {"a single level", single, {}, "ZDEF    1 LEVELS 850", {0}},
      // As sdfopen shows them, so that "set lev 500" means the same in both.
      {"pressure in Pa, written in hPa", pascals, {}, "ZDEF    3 LEVELS 1000 500 250", {0, 1, 2}},
      {"pressure in Pa stored top down",
       pascals_top_down,
       {},
       "ZDEF    4 LEVELS 1000 500 100 10",
       {3, 2, 1, 0}},
      {"no coordinate: the indices, as stored", indices, {}, "ZDEF    3 LEVELS 1 2 3", {0, 1, 2}},
  };
  for (const auto& c : cases) {
    for (const bool verbose : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (verbose ? ", verbose" : ""));
      TempDir dir;
      write_level_file(dir / "in.nc", c.file);
      std::vector<std::string> args = c.options;
      if (verbose) args.push_back("-v");
      args.insert(args.end(), {"-t", "1,2,1", "in.nc"});
      const auto r = run_kelvora(args, dir.path());
      ASSERT_EQ(r.status, 0) << join(args) << ": " << r.err;
      const std::string descriptor = read_file(dir / "oskcoads.ctl");
      EXPECT_EQ(line_of(descriptor, "ZDEF"), c.zdef) << descriptor;
      EXPECT_EQ(line_of(descriptor, "in "), "in " + std::to_string(c.stored.size()) + " 0 in.nc")
          << descriptor;
      std::vector<float> want;
      for (int t = 0; t < TIMES; ++t) {
        for (const int level : c.stored) append_field(want, c.file, t, level);
      }
      EXPECT_EQ(read_floats(dir / "oskcoads.dat"), want);
    }
  }
}

// The same levels are the same in whatever order and sign convention a file keeps them: depths
// without their positive = "down" (as CDO's intlevel writes them), heights given negative, Pa
// beside hPa. Each input's levels are read in the first's order.
TEST(Levels, SameLevelsInAnyOrderOrSign) {
  const LevelFile first = {{0, 10, 100}, "m", "down"};
  const struct {
    const char* name;
    LevelFile second;
    std::vector<int> stored;  // the second's stored levels written, bottom up as the first's
  } cases[] = {
      {"without positive down", {{0, 10, 100}, "m"}, {2, 1, 0}},
      {"from the bottom", {{100, 10, 0}, "m", "down"}, {0, 1, 2}},
      {"negative, up", {{-100, -10, 0}, "m", "up"}, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_level_file(dir / "a.nc", first);
    write_level_file(dir / "b.nc", c.second);
    const auto r = run_kelvora({"-t", "1,2,1", "a.nc", "b.nc"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(line_of(read_file(dir / "oskcoads.ctl"), "ZDEF"), "ZDEF    3 LEVELS 100 10 0");
    // The two files of one variable on the same dates are its members, one after the other.
    std::vector<float> want;
    for (int t = 0; t < 2; ++t) {
      for (const int level : {2, 1, 0}) append_field(want, first, t, level);
    }
    for (int t = 0; t < 2; ++t) {
      for (const int level : c.stored) append_field(want, c.second, t, level);
    }
    EXPECT_EQ(read_floats(dir / "oskcoads.dat"), want);
  }
  TempDir dir;
  write_level_file(dir / "hpa.nc", {{1000, 500}});
  write_level_file(dir / "pa.nc", {{50000, 100000}, "Pa"});
  EXPECT_EQ(run_kelvora({"-t", "1,2,1", "hpa.nc", "pa.nc"}, dir.path()).status, 0);
  // Within a thousandth of their unit levels are the same; five thousandths apart they are not.
  write_level_file(dir / "near.nc", {{1000.0005, 500}});
  EXPECT_EQ(run_kelvora({"-t", "1,2,1", "hpa.nc", "near.nc"}, dir.path()).status, 0);
  write_level_file(dir / "off.nc", {{1000.005, 500}});
  EXPECT_EQ(run_kelvora({"-t", "1,2,1", "hpa.nc", "off.nc"}, dir.path()).status, 3);
}

// A field of levels, latitude and longitude has no time: its levels are never taken for times.
TEST(Levels, LevelsWithoutTimeAreOneStep) {
  TempDir dir;
  LevelFile file = {{1000, 850, 500}};
  file.times = 0;
  write_level_file(dir / "in.nc", file);
  const auto r = run_kelvora({"in.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string descriptor = read_file(dir / "oskcoads.ctl");
  EXPECT_EQ(line_of(descriptor, "ZDEF"), "ZDEF    3 LEVELS 1000 850 500");
  EXPECT_EQ(line_of(descriptor, "TDEF"), "TDEF    1 LINEAR 15jan1900  1mo");
  EXPECT_EQ(line_of(descriptor, "in "), "in 3 0 in.nc");
  std::vector<float> want;
  for (const int level : {0, 1, 2}) append_field(want, file, 0, level);
  EXPECT_EQ(read_floats(dir / "oskcoads.dat"), want);
  // Named as the time, with a month asked for: refused, and --time is never offered for it.
  const auto months = run_kelvora({"-m", "1,3", "in.nc"}, dir.path());
  EXPECT_EQ(months.status, 3);
  EXPECT_EQ(months.err.find("--time"), std::string::npos) << months.err;
}

// 3-D and 4-D inputs make one data set: each time step holds the first's field, then every level
// of the second.
TEST(Levels, FieldsWithAndWithoutLevelsTogether) {
  TempDir dir;
  const LevelFile flat = {}, levels = {{1000, 500, 100}};
  write_level_file(dir / "a.nc", flat);
  write_level_file(dir / "b.nc", levels);
  const auto r = run_kelvora({"-t", "1,2,1", "a.nc", "b.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string descriptor = read_file(dir / "oskcoads.ctl");
  EXPECT_NE(descriptor.find("ZDEF    3 LEVELS 1000 500 100\n"), std::string::npos) << descriptor;
  EXPECT_NE(descriptor.find("VARS    2\na 0 0 a.nc\nb 3 0 b.nc\n"), std::string::npos)
      << descriptor;
  std::vector<float> want;
  for (int t = 0; t < TIMES; ++t) {
    append_field(want, flat, t, 0);
    for (int z = 0; z < 3; ++z) append_field(want, levels, t, z);
  }
  EXPECT_EQ(read_floats(dir / "oskcoads.dat"), want);
}

// GrADS, from another folder, shows every level of the data set as its sdfopen shows the input.
TEST(Levels, GradsSeesEveryLevelAsSdfopenDoes) {
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  for (const LevelFile& file :
       {LevelFile{{10, 100, 500, 1000}}, LevelFile{{0, 10, 50}, "m", "down"}}) {
    TempDir dir, elsewhere;
    write_level_file(dir / "in.nc", file);
    ASSERT_EQ(run_kelvora({"-t", "1,2,1", "in.nc"}, dir.path()).status, 0);
    std::ostringstream script;
    script << "function main(args)\n'open " << dir / "oskcoads.ctl"
           << "'\n'sdfopen " << dir / "in.nc"
           << "'\n'set gxout print'\n'set prnopts %.9g 1 1'\n";
    for (std::size_t z = 1; z <= file.levels.size(); ++z) {
      for (const int f : {1, 2}) {
        script << "'set dfile " << f << "'\n'set x 1 4'\n'set y 1 3'\n'set t 2'\n'set z " << z
               << "'\n'q dims'\nline = sublin(result,4)\nsay 'level ' subwrd(line,6)\n'd "
               << (f == 1 ? "in" : "var") << "'\nsay result\n";
      }
    }
    script << "'quit'\n";
    testing::write_text(elsewhere / "probe.gs", script.str());
    const auto r = run("grads", {"-blc", "run probe.gs"}, elsewhere.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // Each level's value and grid, ours then sdfopen's, must be the same.
    std::vector<std::string> levels;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("level ")) levels.push_back(line);
    }
    const auto grids = testing::printed_grids(r.out);
    ASSERT_EQ(grids.size(), 2 * file.levels.size()) << r.out;
    ASSERT_EQ(levels.size(), 2 * file.levels.size()) << r.out;
    for (std::size_t k = 0; k < grids.size(); k += 2) {
      EXPECT_EQ(levels[k], levels[k + 1]) << r.out;
      EXPECT_EQ(grids[k], grids[k + 1]) << r.out;
    }
  }
}

// Levels that a run cannot take end it before anything is written: -z without levels or beyond
// them (status 1), 4-D inputs on other levels (status 3, with the command that puts one on the
// other's levels, which runs).
TEST(Levels, RefusalsAndTheWayOut) {
  TempDir dir;
  write_level_file(dir / "flat.nc", {});
  write_level_file(dir / "a.nc", {{1000, 850, 500}});
  write_level_file(dir / "b.nc", {{1000, 700, 300}});
  write_level_file(dir / "half.nc", {{1000, 850.5, 500}});
  write_level_file(dir / "nan.nc", {{1000, std::nan(""), 500}});
  write_level_file(dir / "inf.nc", {{1000, 850, HUGE_VAL}});
  write_level_file(dir / "same.nc", {{500, 500, 500}});
  write_level_file(dir / "turning.nc", {{1000, 500, 850}});
  write_level_file(dir / "nine.nc", {{1000.000001, 1000.000002, 500}});
  write_level_file(dir / "two.nc", {{1000, 500}});
  write_level_file(dir / "other.nc", {{1000, 300}});
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"-z", "1,1,1", "flat.nc"}, 1, "kelvora: -z selects levels, but no input has levels\n"},
      {{"-z", "2,4,1", "a.nc"}, 1, "kelvora: invalid range of levels: 2 4 1; the inputs have 3\n"},
      {{"-z", "0,2,1", "a.nc"}, 1, "kelvora: invalid range of levels: 0 2 1\n"},
      {{"a.nc", "b.nc"},
       3,
       "kelvora: b.nc: its 3 levels 1000 to 300 are not the 3 levels 1000 to 500 of a.nc; put it "
       "on those with: cdo intlevel,1000,850,500 -selname,var b.nc out.nc\n"},
      // Levels alike within a thousandth are alike; 850 and 850.5 are not.
      {{"a.nc", "half.nc"},
       3,
       "kelvora: half.nc: its 3 levels 1000 to 500 are not the 3 levels 1000 to 500 of a.nc; put "
       "it on those with: cdo intlevel,1000,850,500 -selname,var half.nc out.nc\n"},
      {{"two.nc", "other.nc"},
       3,
       "kelvora: other.nc: its 2 levels 1000 to 300 are not the 2 levels 1000 to 500 of two.nc; "
       "put it on those with: cdo intlevel,1000,500 -selname,var other.nc out.nc\n"},
      // Levels the descriptor cannot list as GrADS's, one way and each once.
      {{"nan.nc"},
       3,
       "kelvora: nan.nc: its level coordinate \"lev\" holds NaN at index 2, which is no level\n"},
      {{"inf.nc"},
       3,
       "kelvora: inf.nc: its level coordinate \"lev\" holds inf at index 3, which is no level\n"},
      {{"same.nc"},
       3,
       "kelvora: same.nc: its level coordinate \"lev\" holds 500 and 500 side by side: levels "
       "run one way, each once\n"},
      {{"turning.nc"},
       3,
       "kelvora: turning.nc: its level coordinate \"lev\" holds 500 and 850 side by side: levels "
       "run one way, each once\n"},
      {{"nine.nc"},
       3,
       "kelvora: nine.nc: its level coordinate \"lev\" holds 1000 and 1000 side by side: levels "
       "run one way, each once\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-t", "1,2,1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = run_kelvora(args, dir.path());
    EXPECT_TRUE(testing::refused(r, c.status, c.err)) << join(args);
    EXPECT_FALSE(testing::file_exists(dir / "oskcoads.ctl")) << join(args);
  }
  if (!testing::require_tool("cdo")) return;
  const auto cdo =
      run("cdo", {"intlevel,1000,850,500", "-selname,var", "b.nc", "out.nc"}, dir.path());
  ASSERT_EQ(cdo.status, 0) << cdo.err;
  const auto r = run_kelvora({"-t", "1,2,1", "a.nc", "out.nc"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
}

// A field is read time first, levels second: a time named after its levels is put first with the
// command the refusal offers, which then converts.
TEST(Levels, TimeAfterLevelsIsPutFirst) {
  TempDir dir;
  testing::make_cdl(R"(netcdf swapped {
dimensions:
  lev = 2 ;
  time = 2 ;
  lat = 3 ;
  lon = 4 ;
variables:
  double lev(lev) ;
    lev:units = "hPa" ;
  double time(time) ;
    time:units = "days since 2000-01-01" ;
  double lat(lat) ;
    lat:units = "degrees_north" ;
  double lon(lon) ;
    lon:units = "degrees_east" ;
  float var(lev, time, lat, lon) ;
data:
  lev = 1000, 500 ;
  time = 0, 1 ;
  lat = -10, 0, 10 ;
  lon = 0, 90, 180, 270 ;
  var = 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
        24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
        46, 47 ;
}
)",
                    dir / "swapped.nc");
  const auto refused = run_kelvora({"--time", "time", "-t", "1,2,1", "swapped.nc"}, dir.path());
  EXPECT_TRUE(testing::refused(
      refused, 3,
      "kelvora: swapped.nc: \"var\" has its time dimension time after its levels, but kelvora "
      "reads the time first; reorder them with: ncpdq -a time,lev,lat,lon swapped.nc out.nc\n"));
  if (!testing::require_tool("ncpdq")) return;
  const auto ncpdq = run("ncpdq", {"-a", "time,lev,lat,lon", "swapped.nc", "out.nc"}, dir.path());
  ASSERT_EQ(ncpdq.status, 0) << ncpdq.err;
  const auto r = run_kelvora({"--time", "time", "-t", "1,2,1", "out.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // Time 2, level 500 hPa (stored level 2 of time 2): 36 onwards.
  const std::vector<float> data = read_floats(dir / "oskcoads.dat");
  ASSERT_EQ(data.size(), 48u);
  EXPECT_EQ(data[24], 12.0f);
  EXPECT_EQ(data[36], 36.0f);
}

}  // namespace
}  // namespace kelvora
