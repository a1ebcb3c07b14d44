// The built kelvora, run in a fresh directory: statuses, both streams, and the files it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "input/coordinates.h"
#include "hostile_headers.h"
#include "cli/settings.h"
#include "cli/recipes.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::Expected;
using testing::join;
using testing::line_of;
using testing::place_sample;
using testing::read_file;
using testing::read_floats;
using testing::run_kelvora;
using testing::TempDir;
using testing::without_worker_line;

std::string ascii_of(const std::vector<float>& values) {
  std::string text;
  char line[32];
  for (float v : values) {
    std::snprintf(line, sizeof line, "%10.3e\n", static_cast<double>(v));
    text += line;
  }
  return text;
}

TEST(EndToEnd, NoArgumentPrintsBannerAndUsage) {
  TempDir dir;
  const auto r = run_kelvora({}, dir.path());
  EXPECT_TRUE(testing::refused(r, 1, logo_text() + usage_text()));
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Data files compared value by value with the input grid, by place.
TEST(EndToEnd, DataFileHoldsTheSelectedValues) {
  TempDir dir;
  const SampleOptions month = place_sample(false), week = place_sample(true);
  testing::make_sample(month, dir / "m.nc");
  testing::make_sample(week, dir / "w.nc");
  testing::make_sample(month, dir / "n.nc");
  SampleOptions south = month;
  south.rows = 11;  // the southern rows only: enough for every row of -j 1,12,5, the 11th last
  testing::make_sample(south, dir / "s.nc");
  struct Case {
    std::vector<std::string> args;
    std::vector<SampleOptions> inputs;
    Expected selection;
  };
  const auto sel = testing::expected_selection;
  const Case cases[] = {
      {{"m.nc"}, {month}, Expected{}},
      {{"-i", "2,720,2", "-j", "1,360,3", "m.nc"}, {month}, sel([](Expected& s) {
         s.i1 = 2, s.idel = 2, s.jdel = 3;
       })},
      {{"-m", "3,5", "-i", "1,10,4", "-j", "7,7,1", "m.nc"}, {month}, sel([](Expected& s) {
         s.first = 3, s.last = 5, s.i2 = 10, s.idel = 4, s.j1 = s.j2 = 7;
       })},
      {{"-s", "m.nc"}, {month}, sel([](Expected& s) { s.turn = true; })},
      {{"-s", "-i", "1,360,1", "-m", "1,1", "m.nc"}, {month}, sel([](Expected& s) {
         s.turn = true, s.i2 = 360, s.last = 1;
       })},
      {{"-s", "-i", "5,700,7", "-j", "2,359,5", "-m", "12,12", "m.nc"},
       {month},
       sel([](Expected& s) {
         s.turn = true, s.i1 = 5, s.i2 = 700, s.idel = 7, s.j1 = 2, s.j2 = 359, s.jdel = 5;
         s.first = s.last = 12;
       })},
      {{"-w", "10,20", "-i", "1,720,4", "-j", "41,320,2", "w.nc"}, {week}, sel([](Expected& s) {
         s.first = 10, s.last = 20, s.idel = 4, s.j1 = 41, s.j2 = 320, s.jdel = 2;
       })},
      {{"-w", "52,52", "-s", "w.nc"}, {week}, sel([](Expected& s) {
         s.first = s.last = 52, s.turn = true;
       })},
      {{"-m", "1,2", "m.nc", "n.nc"}, {month, month}, sel([](Expected& s) { s.last = 2; })},
      {{"-j", "1,12,5", "-m", "1,2", "s.nc"}, {south}, sel([](Expected& s) {
         s.j2 = 12, s.jdel = 5, s.last = 2;
       })},
      {{"-m", "2,3", "-j", "1,360,90", "m.nc", "m.nc"}, {month, month}, sel([](Expected& s) {
         s.first = 2, s.last = 3, s.jdel = 90;
       })},
      {{"-X", "-10,10,1", "-Y", "-30,30,0.5", "m.nc"}, {month}, sel([](Expected& s) {
         s.turn = true, s.i1 = 341, s.i2 = 380, s.idel = 2, s.j1 = 121, s.j2 = 240;
       })},
  };
  for (const Case& c : cases) {
    for (const bool ascii : {false, true}) {
      std::vector<std::string> args = c.args;
      if (ascii) args.insert(args.begin(), "-a");
      std::filesystem::remove(dir / "oskcoads.dat");
      const auto r = run_kelvora(args, dir.path());
      ASSERT_EQ(r.status, 0) << join(args) << r.err << r.out;
      EXPECT_EQ(r.out, "") << join(args);
      EXPECT_EQ(r.err, "") << join(args);
      const std::vector<float> expected = testing::expected_values(c.inputs, c.selection);
      if (ascii) {
        EXPECT_TRUE(read_file(dir / "oskcoads.dat") == ascii_of(expected)) << join(args);
        continue;
      }
      const std::vector<float> got = read_floats(dir / "oskcoads.dat");
      ASSERT_EQ(got.size(), expected.size()) << join(args);
      for (std::size_t k = 0; k < got.size(); ++k) {
        ASSERT_EQ(got[k], expected[k]) << join(args) << "value " << k;
      }
    }
  }
  // The sizes the format promises: 12 x 360 x 720 floats for a whole default run.
  run_kelvora({"m.nc"}, dir.path());
  EXPECT_EQ(std::filesystem::file_size(dir / "oskcoads.dat"), 12441600u);
  run_kelvora({"-a", "m.nc"}, dir.path());
  EXPECT_EQ(std::filesystem::file_size(dir / "oskcoads.dat"), 3110400u * 11);
}

// A window given in degrees and the same window given by indices make the same data set.
TEST(EndToEnd, DegreeWindowsEqualIndexWindows) {
  TempDir dir;
  testing::make_sample(place_sample(false), dir / "m.nc");
  struct Case {
    std::vector<std::string> degrees, indices;
  };
  const Case cases[] = {
      {{"-X", "-10,10,1", "-Y", "-30,30,0.5"}, {"-s", "-i", "341,380,2", "-j", "121,240,1"}},
      {{"-X", "170,190,1"}, {"-i", "341,380,2"}},
      {{"-X", "30,60,2", "-Y", "10,20,1"}, {"-i", "61,120,4", "-j", "201,220,2"}},
      {{"-X", "-180,180,0.5"}, {"-s"}},
      {{"-X", "30,60,1", "-s"}, {"-s", "-i", "61,120,2"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> a = c.degrees, b = c.indices;
    for (auto* args : {&a, &b}) args->insert(args->end(), {"-m", "1,2", "m.nc"});
    a.insert(a.begin(), {"-o", "deg.dat"});
    b.insert(b.begin(), {"-o", "idx.dat"});
    ASSERT_EQ(run_kelvora(a, dir.path()).status, 0) << join(a);
    ASSERT_EQ(run_kelvora(b, dir.path()).status, 0) << join(b);
    EXPECT_TRUE(read_file(dir / "deg.dat") == read_file(dir / "idx.dat")) << join(a);
    std::string deg_ctl = read_file(dir / "deg.ctl"), idx_ctl = read_file(dir / "idx.ctl");
    deg_ctl.replace(deg_ctl.find("deg.dat"), 7, "idx.dat");
    EXPECT_EQ(deg_ctl, idx_ctl) << join(a);
  }
}

// Every file format and stored type the library reads gives the bytes of the classic float file.
TEST(EndToEnd, FormatsConvertLikeClassicFiles) {
  TempDir dir;
  SampleOptions sample = place_sample(false);
  testing::make_sample(sample, dir / "classic.nc");
  ASSERT_EQ(run_kelvora({"-s", "-o", "classic.dat", "classic.nc"}, dir.path()).status, 0);
  const std::string expected = read_file(dir / "classic.dat");
  for (const testing::FileLayout& c : testing::file_layouts()) {
    testing::make_sample(testing::in_layout(sample, c), dir / "in.nc");
    const auto r = run_kelvora({"-s", "-o", "x.dat", "in.nc"}, dir.path());
    ASSERT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_TRUE(read_file(dir / "x.dat") == expected) << c.name;
  }
}

// Files stored as other writers store them (north to south, on -180..180, packed to short, in
// double, with fill values of every kind) give exactly the values of the plain south-to-north float
// file at each place of the grid, or -1e10 where the file says a value is missing, under every
// window, turn and form.
TEST(EndToEnd, OtherLayoutsGiveThePlainFilesValues) {
  struct Layout {
    const char* name;
    void (*change)(SampleOptions&);
  };
  const Layout layouts[] = {
      {"north to south", [](SampleOptions& s) { s.north_first = true; }},
      {"-179.75 to 179.75", [](SampleOptions& s) { s.west_first = true; }},
      {"both, netCDF-4 deflated",
       [](SampleOptions& s) {
         s.north_first = s.west_first = true, s.cmode = NC_NETCDF4, s.deflate_level = 1;
       }},
      {"both, netCDF-4, chunks across times",
       [](SampleOptions& s) {
         s.north_first = s.west_first = true, s.cmode = NC_NETCDF4, s.deflate_level = 1;
         s.chunks[0] = 5, s.chunks[1] = 90, s.chunks[2] = 180;
       }},
      {"short packed, with its _FillValue, north to south",
       [](SampleOptions& s) {
         s.type = NC_SHORT, s.place_modulus = 15000, s.scale_factor = 0.5, s.add_offset = -1000;
         s.missing_every = 97, s.fill = -32000, s.north_first = true;
       }},
      {"short packed, the default fill",
       [](SampleOptions& s) {
         s.type = NC_SHORT, s.place_modulus = 15000, s.scale_factor = 0.5, s.add_offset = -1000;
         s.missing_every = 89, s.fill = NC_FILL_SHORT, s.fill_attribute = "";
       }},
      {"double, the default fill, -179.75 to 179.75",
       [](SampleOptions& s) {
         s.type = NC_DOUBLE, s.missing_every = 101, s.fill = NC_FILL_DOUBLE;
         s.fill_attribute = "", s.west_first = true;
       }},
      {"float, _FillValue -1e34", [](SampleOptions& s) { s.missing_every = 7, s.fill = -1e34; }},
      {"float, missing_value 1e20",
       [](SampleOptions& s) {
         s.missing_every = 13, s.fill = 1e20, s.fill_attribute = "missing_value";
       }},
      {"float, NaN", [](SampleOptions& s) { s.missing_every = 11, s.fill = NAN; }},
      {"int, the default fill, netCDF-4",
       [](SampleOptions& s) {
         s.type = NC_INT, s.cmode = NC_NETCDF4, s.missing_every = 3, s.fill = NC_FILL_INT;
         s.fill_attribute = "";
       }},
  };
  const struct {
    std::vector<std::string> args;
    Expected selection;
  } runs[] = {
      {{}, Expected{}},
      {{"-s", "-i", "5,700,7", "-j", "2,359,5", "-m", "12,12"},
       testing::expected_selection([](Expected& s) {
         s.turn = true, s.i1 = 5, s.i2 = 700, s.idel = 7, s.j1 = 2, s.j2 = 359, s.jdel = 5;
         s.first = s.last = 12;
       })},
      {{"-X", "-10,10,1", "-Y", "-30,30,0.5", "-m", "2,3"}, testing::expected_selection([](Expected& s) {
         s.turn = true, s.i1 = 341, s.i2 = 380, s.idel = 2, s.j1 = 121, s.j2 = 240;
         s.first = 2, s.last = 3;
       })},
      {{"-a", "-j", "300,360,7", "-m", "1,1"},
       testing::expected_selection([](Expected& s) { s.j1 = 300, s.jdel = 7, s.last = 1; })},
  };
  for (const Layout& layout : layouts) {
    TempDir dir;
    SampleOptions sample = place_sample(false);
    layout.change(sample);
    testing::make_sample(sample, dir / "in.nc");
    for (const auto& run : runs) {
      std::vector<std::string> args = run.args;
      args.push_back("in.nc");
      const auto r = run_kelvora(args, dir.path());
      ASSERT_EQ(r.status, 0) << layout.name << " " << join(args) << r.err;
      const std::vector<float> expected = testing::expected_values({sample}, run.selection);
      if (!run.args.empty() && run.args.front() == "-a") {
        EXPECT_TRUE(read_file(dir / "oskcoads.dat") == ascii_of(expected))
            << layout.name << " " << join(args);
        continue;
      }
      const std::vector<float> got = read_floats(dir / "oskcoads.dat");
      ASSERT_EQ(got.size(), expected.size()) << layout.name << " " << join(args);
      for (std::size_t k = 0; k < got.size(); ++k) {
        ASSERT_EQ(got[k], expected[k]) << layout.name << " " << join(args) << " value " << k;
      }
    }
  }
}

// --raw writes the values as stored, as before: packed, with their markers, in file order.
TEST(EndToEnd, RawWritesTheStoredValues) {
  TempDir dir;
  SampleOptions sample = place_sample(false);
  sample.type = NC_SHORT, sample.place_modulus = 15000, sample.scale_factor = 0.5;
  sample.add_offset = -1000, sample.missing_every = 97, sample.fill = -32000;
  sample.times = 1;
  testing::make_sample(sample, dir / "in.nc");
  const auto r = run_kelvora({"--raw", "-m", "1,1", "in.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<float> got = read_floats(dir / "oskcoads.dat");
  ASSERT_EQ(got.size(), 360u * 720u);
  for (int row = 0; row < 360; ++row) {
    for (int column = 0; column < 720; ++column) {
      const double stored = sample_missing(sample, 0, row, column)
                                ? sample.fill
                                : (sample_value(sample, 0, row, column) + 1000) / 0.5;
      ASSERT_EQ(got[row * 720 + column], static_cast<float>(stored)) << row << " " << column;
    }
  }
}

// A monthly field over (month, lon, lat), with coordinates for longitude and latitude only.
void write_lon_before_lat(const std::string& path) {
  const char* const cdl = R"(netcdf order {
dimensions:
  month = 12 ;
  lon = 720 ;
  lat = 360 ;
variables:
  float lon(lon) ;
    lon:units = "degrees_east" ;
  float lat(lat) ;
    lat:units = "degrees_north" ;
  float var(month, lon, lat) ;
data:
  lon = $lons ;
  lat = $lats ;
}
)";
  testing::make_cdl(
      testing::fill_in(cdl, {{"lons", testing::cdl_values(testing::evenly(0.25, 0.5, 720))},
                             {"lats", testing::cdl_values(testing::evenly(-89.75, 0.5, 360))}}),
      path);
}

// A file on another grid, or with its names elsewhere, ends the run before any value is written,
// with the line that says what to do; the options it names then convert it.
TEST(EndToEnd, OtherGridsAndNamesAreRefusedWithTheWayOut) {
  TempDir dir;
  SampleOptions rows = place_sample(false);
  rows.rows = 361;
  testing::make_sample(rows, dir / "rows.nc");
  SampleOptions named = place_sample(false);
  named.variable = "sst", named.time_name = "t";
  testing::make_sample(named, dir / "named.nc");
  SampleOptions air = named;
  air.variable = "air";
  testing::make_two_field_sample(named, air, dir / "two.nc");
  const std::string grid = grid_description_file(KELVORA_BINARY);
  EXPECT_TRUE(testing::file_exists(grid)) << grid;
  // Longitude before latitude, and no time coordinate: the order is named before any count.
  write_lon_before_lat(dir / "order.nc");
  // Levels that repeat, which end the checks of the file once its name has been found wanting.
  testing::make_from_cdl(
      "netcdf levels {\ndimensions:\n  time = 1 ; lev = 2 ; lat = 2 ; lon = 3 ;\nvariables:\n"
      "  double time(time) ;\n    time:units = \"days since 2000-01-01\" ;\n"
      "  double lev(lev) ;\n    lev:units = \"hPa\" ;\n"
      "  double lat(lat) ;\n    lat:units = \"degrees_north\" ;\n"
      "  double lon(lon) ;\n    lon:units = \"degrees_east\" ;\n"
      "  float ta(time, lev, lat, lon) ;\n"
      "data:\n  time = 0 ;\n  lev = 500, 500 ;\n  lat = 10, 11 ;\n  lon = 20, 21, 22 ;\n}\n",
      dir / "levels.nc");
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"rows.nc"},
       "kelvora: rows.nc: \"var\" has latitudes -89.75 to 90.25 step 0.5, but kelvora reads "
       "latitudes between -90 and 90 that run from south to north or from north to south; put the "
       "field on its grid with: cdo remapbil," +
           grid + " -selname,var rows.nc out.nc\n"},
      // Both names at once, and the options that mend both.
      {{"--var", "var", "-m", "1,12", "named.nc"},
       "kelvora: named.nc: 2 faults:\n"
       "  nc_inq_varid: NetCDF: Variable not found: no variable \"var\"; its variables: sst(t, "
       "lat, lon)\n"
       "  nc_inq_dimid: NetCDF: Invalid dimension ID or name: no dimension \"month\"; its "
       "dimensions: t, lat, lon\n"
       "  mend them all: convert named.nc with --var sst --time t\n"},
      // Two fields: the checks go on with the first, and the one line mends both faults.
      {{"--var", "nosuch", "-m", "1,12", "two.nc"},
       "kelvora: two.nc: 2 faults:\n"
       "  nc_inq_varid: NetCDF: Variable not found: no variable \"nosuch\"; its variables: "
       "sst(t, lat, lon), air(t, lat, lon)\n"
       "  nc_inq_dimid: NetCDF: Invalid dimension ID or name: no dimension \"month\"; its "
       "dimensions: t, lat, lon\n"
       "  mend them all: convert two.nc with --var sst --time t\n"},
      // The name, then the fault that ends the checks, each on a line of its own.
      {{"--var", "tas", "levels.nc"},
       "kelvora: levels.nc: 2 faults:\n"
       "  nc_inq_varid: NetCDF: Variable not found: no variable \"tas\"; its variables: ta(time, "
       "lev, lat, lon)\n"
       "  kelvora: its level coordinate \"lev\" holds 500 and 500 side by side: levels run one "
       "way, each once\n"},
      {{"order.nc"},
       "kelvora: order.nc: \"var\" has the dimensions (month, lon, lat), but kelvora reads them "
       "in the order time, latitude, longitude; reorder them with: ncpdq -a month,lat,lon "
       "order.nc out.nc\n"},
      {{"--var", "sst", "-m", "1,12", "named.nc"},
       "nc_inq_dimid: named.nc: NetCDF: Invalid dimension ID or name: no dimension \"month\"; its "
       "dimensions: t, lat, lon; name the time dimension with --time t, or rename it with: "
       "ncrename -d t,month named.nc\n"},
  };
  for (const auto& c : cases) {
    const auto r = run_kelvora(c.args, dir.path());
    EXPECT_TRUE(testing::refused(r, 3, c.line)) << join(c.args);
    EXPECT_EQ(read_file(dir / "oskcoads.dat"), "") << join(c.args);
  }
  // An installation moved elsewhere names its own grid description, found from the program.
  const std::filesystem::path moved = dir / "moved";
  std::filesystem::create_directories(moved / "bin");
  std::filesystem::create_directories(moved / "share/kelvora");
  std::filesystem::copy_file(KELVORA_BINARY, moved / "bin/kelvora");
  std::filesystem::copy_file(grid, moved / "share/kelvora/kelvora-grid.txt");
  if (testing::file_exists(grid_description_file("/nowhere/bin/kelvora"))) {
    ADD_FAILURE() << "an installed grid description hides the moved one";
  } else {
    const std::string moved_grid =
        std::filesystem::weakly_canonical(moved / "share/kelvora/kelvora-grid.txt").string();
    const auto m = testing::run((moved / "bin/kelvora").string(), {"rows.nc"}, dir.path());
    EXPECT_EQ(m.status, 3);
    EXPECT_NE(m.err.find(" cdo remapbil," + moved_grid + " -selname,var rows.nc out.nc\n"),
              std::string::npos)
        << m.err;
  }
  const auto r = run_kelvora({"--var", "sst", "--time", "t", "-m", "3,4", "named.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_floats(dir / "oskcoads.dat"),
            testing::expected_values(
                {named}, testing::expected_selection([](Expected& s) { s.first = 3, s.last = 4; })));
}

// --var U,V: every input gives each variable, a GrADS variable each, named after the variable
// (after the file and the variable where several files give it) or as --names says, and written
// variable by variable within each input.
TEST(EndToEnd, SeveralVariablesPerInput) {
  TempDir dir;
  SampleOptions u = place_sample(false), v = place_sample(false), w = place_sample(false);
  u.variable = "U", u.times = 2;
  v.variable = "V", v.times = 2, v.place_offset = 4e6;
  w.variable = "V", w.times = 2, w.place_offset = 8e6;
  testing::make_two_field_sample(u, v, dir / "uv.nc");
  SampleOptions w_u = u;
  w_u.place_offset = 2e6;
  testing::make_two_field_sample(w_u, w, dir / "wind.nc");
  const struct {
    std::vector<std::string> args;
    std::vector<SampleOptions> values;  // what each GrADS variable holds, in order
    std::string vars;
  } cases[] = {
      {{"--var", "U,V", "uv.nc"}, {u, v}, "VARS    2\nU 0 0 uv.nc U\nV 0 0 uv.nc V\n"},
      {{"--var", "V,U", "--names", "v,u", "uv.nc"},
       {v, u},
       "VARS    2\nv 0 0 uv.nc V\nu 0 0 uv.nc U\n"},
      {{"--var", "U,V", "uv.nc", "wind.nc"},
       {u, v, w_u, w},
       "VARS    4\nuvU 0 0 uv.nc U\nuvV 0 0 uv.nc V\nwindU 0 0 wind.nc U\nwindV 0 0 wind.nc V\n"},
      {{"--var", "V", "uv.nc"}, {v}, "VARS    1\nV 0 0 uv.nc\n"},
  };
  for (const auto& c : cases) {
    for (const bool verbose : {false, true}) {  // written in place, and in order
      std::vector<std::string> args = c.args;
      args.insert(args.begin(), {"-m", "1,2"});
      if (verbose) args.insert(args.begin(), "-v");
      const auto r = run_kelvora(args, dir.path());
      ASSERT_EQ(r.status, 0) << join(args) << r.err;
      EXPECT_EQ(
          read_floats(dir / "oskcoads.dat"),
          testing::expected_values(c.values, testing::expected_selection([](Expected& s) { s.last = 2; })))
          << join(args);
      EXPECT_NE(read_file(dir / "oskcoads.ctl").find(c.vars + "ENDVARS\n"), std::string::npos)
          << join(args) << read_file(dir / "oskcoads.ctl");
    }
  }
  const auto verbose = run_kelvora({"-v", "-m", "1,1", "--var", "U,V", "uv.nc"}, dir.path());
  EXPECT_NE(verbose.out.find(" [] reading uv.nc U for month 1\n [] reading uv.nc V for month 1\n"),
            std::string::npos)
      << verbose.out;
  // A variable that one input lacks ends the run as a missing variable does.
  const auto missing = run_kelvora({"-m", "1,2", "--var", "U,T", "uv.nc"}, dir.path());
  EXPECT_EQ(missing.status, 3);
  EXPECT_EQ(missing.err.rfind("nc_inq_varid: uv.nc: NetCDF: Variable not found: no variable \"T\"; "
                              "its variables: U(month, lat, lon), V(month, lat, lon); ",
                              0),
            0u)
      << missing.err;
}

// At most 50 GrADS variables make a data set: 50 files of climatologies, 25 of two variables each,
// and any number of files that make series. Counted once the inputs are read, the report
// printed first as the options give it.
TEST(Settings, FiftyVariablesAtMost) {
  testing::TempDir dir;
  SampleOptions u = testing::place_sample(), v = testing::place_sample();
  u.variable = "U", v.variable = "V", u.times = v.times = 1;
  testing::make_two_field_sample(u, v, dir / "x.nc");
  auto files = [](int n, std::vector<std::string> options) {
    for (int k = 0; k < n; ++k) options.push_back("x.nc");
    return options;
  };
  const struct {
    std::vector<std::string> args;
    std::string message;  // empty: converts
  } cases[] = {
      {files(50, {"--var", "U", "-m", "1,1"}), ""},
      {files(51, {"--var", "U", "-m", "1,1"}), "kelvora: cannot handle more than 50 files\n"},
      {files(25, {"--var", "U,V", "-m", "1,1"}), ""},
      {files(26, {"--var", "U,V", "-m", "1,1"}),
       "kelvora: cannot handle more than 50 variables: 26 files of 2 variables\n"},
  };
  for (const auto& c : cases) {
    const auto r = testing::run_kelvora(c.args, dir.path());
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
    } else {
      EXPECT_TRUE(testing::refused(r, STATUS_ERROR, c.message));
    }
  }
  const auto verbose = testing::run_kelvora(files(51, {"-g", "--var", "U", "-m", "1,1"}), dir.path());
  EXPECT_EQ(verbose.out.rfind("PARAMETERS:\n", 0), 0u) << verbose.out;
  EXPECT_NE(verbose.out.find("        NetCDF File 51: x.nc\n"), std::string::npos) << verbose.out;
  EXPECT_EQ(verbose.status, STATUS_ERROR);
  EXPECT_EQ(verbose.err, "\nkelvora - ver 1.0 Sep 95\n\nkelvora: cannot handle more than 50 files\n");
}

// Every layout gives the bytes of the classic files under every kind of selection, whether the
// data file is a regular file, written in place input by input, or a pipe, written in order. One
// test per layout, so that they run side by side.
class EveryLayout : public ::testing::TestWithParam<testing::FileLayout> {};

TEST_P(EveryLayout, GivesTheClassicBytesUnderEverySelection) {
  const testing::FileLayout& layout = GetParam();
  TempDir dir;
  SampleOptions a = place_sample(false);
  a.times = 7;  // enough for chunks of 5 time steps and a short one
  SampleOptions b = a;
  b.place_offset = 4e6;  // tells the two inputs apart; still exact in float
  testing::make_sample(a, dir / "a.nc");
  testing::make_sample(b, dir / "b.nc");
  testing::make_sample(testing::in_layout(a, layout), dir / "la.nc");
  testing::make_sample(testing::in_layout(b, layout), dir / "lb.nc");
  struct Case {
    std::vector<std::string> args;
    bool to_pipe;
  };
  const Case cases[] = {
      {{"-m", "1,7"}, true},
      {{"-s", "-m", "3,7"}, false},
      {{"-m", "2,7", "-i", "5,700,3", "-j", "2,359,4"}, false},
      {{"-a", "-s", "-m", "4,6", "-j", "100,300,7"}, true},
      {{"-X", "-10,10,1", "-Y", "-30,30,0.5", "-m", "5,7"}, false},
      {{"-v", "-m", "1,2"}, false},  // reports progress, and reads as a quiet run does
      {{"--sequential", "--big-endian", "-s", "-m", "2,4", "-j", "3,358,5"}, true},
  };
  for (const Case& c : cases) {
    // The classic conversion, with its progress lines.
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-v", "-o", "classic.dat", "a.nc", "b.nc"});
    ASSERT_EQ(run_kelvora(args, dir.path()).status, 0) << join(args);
    const std::string expected = read_file(dir / "classic.dat");

    args = c.args;
    args.insert(args.end(), {"-o", "x.dat", "la.nc", "lb.nc"});
    const auto r = run_kelvora(args, dir.path());
    ASSERT_EQ(r.status, 0) << join(args) << r.err;
    EXPECT_TRUE(read_file(dir / "x.dat") == expected) << join(args);
    if (!c.to_pipe) continue;
    std::vector<std::string> piped = {
        "-c", "{ \"$0\" \"$@\"; echo $? > status; } | cat > piped.dat", KELVORA_BINARY};
    piped.insert(piped.end(), c.args.begin(), c.args.end());
    piped.insert(piped.end(), {"-o", "/dev/stdout", "-c", "x.ctl", "la.nc", "lb.nc"});
    ASSERT_EQ(testing::run("sh", piped, dir.path()).status, 0) << join(piped);
    EXPECT_EQ(read_file(dir / "status"), "0\n") << join(piped);
    EXPECT_TRUE(read_file(dir / "piped.dat") == expected) << join(piped);
  }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, EveryLayout, ::testing::ValuesIn(testing::file_layouts()),
                         [](const ::testing::TestParamInfo<testing::FileLayout>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// Rows between the selected ones are never read, so a value there that no float can hold ends
// no run; in a selected row it does.
TEST(EndToEnd, RowsApartAreNeverRead) {
  TempDir dir;
  SampleOptions sample = place_sample(false);
  sample.type = NC_DOUBLE, sample.first_value_override = 1e300;  // month 1, row 1, column 1
  for (const int cmode : {NC_CLOBBER, NC_NETCDF4}) {
    sample.cmode = cmode;
    testing::make_sample(sample, dir / "d.nc");
    EXPECT_EQ(run_kelvora({"-j", "2,360,2", "d.nc"}, dir.path()).status, 0) << cmode;
    const auto r = run_kelvora({"-j", "1,360,2", "d.nc"}, dir.path());
    EXPECT_TRUE(testing::refused(
        r, 3, "nc_get_vara_float: d.nc: NetCDF: Numeric conversion not representable\n"))
        << cmode;
  }
}

TEST(EndToEnd, VerboseRunReportsAndShowsProgress) {
  TempDir dir;
  std::filesystem::create_directory(dir / "in");
  testing::make_sample(place_sample(false), dir / "in/a.nc");
  testing::make_sample(place_sample(false), dir / "in/b.nc");
  const auto r =
      run_kelvora({"-v", "-m", "1,2", "-d", "in/", "-o", "x.dat", "a.nc", "b.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, logo_text());
  RunSettings s;
  s.verbose = true, s.m2 = 2, s.directory = "in/", s.data_file = "x.dat",
  s.descriptor_file = "x.ctl";
  EXPECT_EQ(without_worker_line(r.out), report_text(s, ranges_given(s)) +
                       "        NetCDF File 1: in/a.nc\n"
                       "        NetCDF File 2: in/b.nc\n\n"
                       " [] reading in/a.nc for month 1\n"
                       " [] reading in/b.nc for month 1\n"
                       " [] reading in/a.nc for month 2\n"
                       " [] reading in/b.nc for month 2\n");
  EXPECT_NE(read_file(dir / "x.ctl").find("VARS    2\na 0 0 in/a.nc\nb 0 0 in/b.nc\n"),
            std::string::npos);

  testing::make_sample(place_sample(true), dir / "w.nc");
  const auto w = run_kelvora({"-v", "-w", "51,52", "w.nc"}, dir.path());
  ASSERT_EQ(w.status, 0) << w.err;
  EXPECT_NE(w.out.find("\n [] reading w.nc for week 51\n [] reading w.nc for week 52\n"),
            std::string::npos)
      << w.out;
}

// An unknown option or a missing argument ends the run after getopt's line, with no file made;
// --help and --version answer on standard output.
TEST(EndToEnd, ParserDiagnosticsEndTheRun) {
  TempDir dir;
  testing::make_sample(place_sample(false), dir / "m.nc");
  const struct {
    std::vector<std::string> args;
    const char* diagnostic;
  } cases[] = {{{"-q", "-m", "1,1", "m.nc"}, "invalid option -- 'q'"},
               {{"-y", "-30,30,1", "m.nc"}, "invalid option -- 'y'"},
               {{"--nosuch", "m.nc"}, "unrecognized option '--nosuch'"},
               {{"-v", "-o"}, "option requires an argument -- 'o'"}};
  for (const auto& c : cases) {
    const auto r = run_kelvora(c.args, dir.path());
    EXPECT_EQ(r.status, 1) << join(c.args);
    EXPECT_NE(r.err.find(c.diagnostic), std::string::npos) << join(c.args) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << join(c.args) << r.err;
    EXPECT_EQ(r.out, "") << join(c.args);
    EXPECT_FALSE(testing::file_exists(dir / "oskcoads.ctl")) << join(c.args);
    EXPECT_FALSE(testing::file_exists(dir / "oskcoads.dat")) << join(c.args);
  }
  const auto help = run_kelvora({"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, usage_text() + long_options_text());
  EXPECT_EQ(help.err, "");
  const auto version = run_kelvora({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "kelvora " KELVORA_VERSION "\n");
  const auto full =
      testing::run("sh", {"-c", std::string(KELVORA_BINARY) + " --help >/dev/full"}, dir.path());
  EXPECT_EQ(full.status, 1);
}

// A refused command line creates, truncates and writes nothing.
TEST(EndToEnd, InvalidCommandLinesLeaveFilesAlone) {
  TempDir dir;
  testing::make_sample(place_sample(false), dir / "m.nc");
  std::FILE* old = std::fopen((dir / "oskcoads.ctl").c_str(), "w");
  std::fputs("old descriptor\n", old);
  std::fclose(old);
  const std::vector<std::vector<std::string>> cases = {
      {"-v", "-m", "0,5", "-w", "9,1", "m.nc"},
      {"-v"},
      {"-X", "350,370,1", "m.nc"},
      {"-j", "1,361,1", "m.nc"},
      {"-o", "m.nc", "m.nc"},
  };
  for (const auto& args : cases) {
    const auto r = run_kelvora(args, dir.path());
    EXPECT_EQ(r.status, 1) << join(args);
    EXPECT_EQ(read_file(dir / "oskcoads.ctl"), "old descriptor\n") << join(args);
    EXPECT_FALSE(testing::file_exists(dir / "oskcoads.dat")) << join(args);
  }
  const auto first = run_kelvora(cases[0], dir.path());
  EXPECT_EQ(first.out, "");
  EXPECT_EQ(first.err, "kelvora: invalid range of months: 0 5\n");
}

// A name that would break the descriptor is refused before any input is read (the inputs here are
// missing): a control character anywhere in it, or a space in the DSET path. A space elsewhere is
// no fault: the data file is named from the descriptor's own folder, and the VARS line's last
// field is the rest of the line.
TEST(EndToEnd, NamesTheDescriptorCannotHoldAreRefused) {
  TempDir dir;
  std::filesystem::create_directory(dir / "my d");
  const std::string cannot = "kelvora: the descriptor cannot hold the ";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"-o", "a\nb.dat", "missing.nc"},
       1,
       cannot + "data file path \"^a\\nb.dat\": it holds a control character\n"},
      {{"-o", "x\t.dat", "-c", "x.ctl", "missing.nc"},
       1,
       cannot + "data file path \"^x\\t.dat\": it holds a control character\n"},
      {{"-o", "/tmp/a\x7f/x.dat", "missing.nc"},
       1,
       cannot + "data file path \"/tmp/a\\x7f/x.dat\": it holds a control character\n"},
      {{"-o", "my data.dat", "missing.nc"},
       1,
       cannot + "data file path \"^my data.dat\": GrADS cannot open a path with a space\n"},
      {{"-o", "my d/x.dat", "-c", "x.ctl", "missing.nc"},
       1,
       cannot + "data file path \"^my d/x.dat\": GrADS cannot open a path with a space\n"},
      {{"-d", "in\n/", "missing.nc"},
       1,
       cannot + "input file name \"in\\n/missing.nc\": it holds a control character\n"},
      {{"missing.nc", "a\rb.nc"},
       1,
       cannot + "input file name \"a\\rb.nc\": it holds a control character\n"},
      // A variable of --var is named in the VARS line: a line end would add a DSET of its own.
      {{"--var", "U\nDSET ^other.dat", "missing.nc"},
       1,
       cannot + "variable name \"U\\nDSET ^other.dat\": it holds a control character\n"},
      {{"--var", "U,V\x01", "missing.nc"},
       1,
       cannot + "variable name \"V\\x01\": it holds a control character\n"},
      // Found before anything else names it: here, before it is found to be an input.
      {{"-o", "missing.nc", "-c", "x.ctl", "--var", "V\n", "missing.nc"},
       1,
       cannot + "variable name \"V\\n\": it holds a control character\n"},
      {{"-o", "my d/x.dat", "-c", "my d/x.ctl", "missing nc"},
       3,
       "nc_open: missing nc: No such file or directory\n"},
  };
  const auto names = testing::folder_names(dir.path());
  for (const auto& c : cases) {
    const auto r = run_kelvora(c.args, dir.path());
    EXPECT_TRUE(testing::refused(r, c.status, c.err)) << join(c.args);
    EXPECT_EQ(r.out, "") << join(c.args);
    EXPECT_EQ(testing::folder_names(dir.path()), names) << join(c.args);
  }
}

TEST(EndToEnd, InputFailuresEndWithStatus3AndOneLine) {
  TempDir dir;
  testing::make_sample(place_sample(false), dir / "m.nc");
  testing::make_sample(place_sample(true), dir / "w.nc");
  SampleOptions other = place_sample(false);
  other.variable = "sst";
  testing::make_sample(other, dir / "novar.nc");
  std::filesystem::create_directory(dir / "data");
  testing::make_sample(place_sample(false), dir / "data/navy.nc");
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"missing.nc"}, "nc_open: missing.nc: No such file or directory\n"},
      {{"m.nc", "missing.nc"}, "nc_open: missing.nc: No such file or directory\n"},
      {{"-w", "1,2", "m.nc"},
       "nc_inq_dimid: m.nc: NetCDF: Invalid dimension ID or name: no dimension \"week\"; its "
       "dimensions: month, lat, lon; read a monthly file without -w\n"},
      {{"w.nc"},
       "nc_inq_dimid: w.nc: NetCDF: Invalid dimension ID or name: no dimension \"month\"; its "
       "dimensions: week, lat, lon; read a weekly file with -w\n"},
      // Without --var it converts its own field (the defaults' test); named, it is missed.
      {{"--var", "var", "novar.nc"},
       "nc_inq_varid: novar.nc: NetCDF: Variable not found: no variable \"var\"; its "
       "variables: sst(month, lat, lon); choose one with --var sst, or rename it with: ncrename -v "
       "sst,var "
       "novar.nc\n"},
      // A folder without its final slash is named when the file is there with one.
      {{"-d", "data", "navy.nc"},
       "nc_open: datanavy.nc: No such file or directory; data/navy.nc exists: end the folder of -d "
       "with a slash, as in -d data/\n"},
      {{"-d", "data", "none.nc"}, "nc_open: datanone.nc: No such file or directory\n"},
      {{"-d", "data/", "none.nc"}, "nc_open: data/none.nc: No such file or directory\n"},
      // Refused before anything opens them: a FIFO without a writer would block the open.
      {{"m.nc", "pipe.nc"}, "nc_open: pipe.nc: not a regular file (a FIFO)\n"},
      {{"link.nc"}, "nc_open: link.nc: not a regular file (a FIFO)\n"},
      {{"/dev/null"}, "nc_open: /dev/null: not a regular file (a character device)\n"},
  };
  ASSERT_EQ(mkfifo((dir / "pipe.nc").c_str(), 0600), 0);
  std::filesystem::create_symlink("pipe.nc", dir / "link.nc");
  const auto names = testing::folder_names(dir.path());
  for (const Case& c : cases) {
    const auto r = run_kelvora(c.args, dir.path());
    EXPECT_TRUE(testing::refused(r, 3, c.line)) << join(c.args);
    EXPECT_EQ(r.out, "") << join(c.args);
    // Every input is checked before an output is made: no file is left behind.
    EXPECT_EQ(testing::folder_names(dir.path()), names) << join(c.args);
  }
  SampleOptions six = place_sample(false);
  six.times = 6;
  testing::make_sample(six, dir / "six.nc");
  const auto r = run_kelvora({"-m", "5,7", "six.nc"}, dir.path());
  EXPECT_TRUE(testing::refused(
      r, 3, "nc_inq_dimlen: six.nc: variable \"var\" has 6 time steps, fewer than the 7 needed\n"));
}

// A header that would crash the library inside kelvora is one more input fault.
TEST(EndToEnd, HostileHeadersEndWithStatus3) {
  TempDir dir;
  for (const HostileHeader& h : hostile_headers()) {
    std::ofstream(dir / "f.nc", std::ios::binary) << h.bytes;
    const auto r = run_kelvora({"f.nc"}, dir.path());
    EXPECT_EQ(r.status, 3) << h.name;
    EXPECT_EQ(r.err.rfind("nc_open: f.nc: " + std::string(h.reason), 0), 0u) << h.name << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << h.name << r.err;
    EXPECT_EQ(testing::folder_names(dir.path()), std::vector<std::string>{"f.nc"}) << h.name;
  }
}

// kelvora reads no configuration, and keeps the netCDF library from reading its rc files and
// cloud credentials: the preloaded test library logs every file opened with fopen, which is how the
// library reads them, as the sample maker (which does not keep it from them) shows.
TEST(EndToEnd, LibraryReadsNoConfigurationFiles) {
  TempDir dir;
  const std::string home = dir / "home";
  std::filesystem::create_directories(home + "/.aws");
  std::filesystem::create_directories(dir / "run");
  for (const std::string& name :
       {home + "/.ncrc", home + "/.daprc", home + "/.dodsrc", home + "/.aws/config",
        home + "/.aws/credentials", dir / "run/.ncrc", dir / "run/.dodsrc"}) {
    std::ofstream(name) << "[default]\nkey = value\n";
  }
  const std::string log = dir / "opened.log";
  testing::RunOptions options;
  options.environment = {"HOME=" + home, std::string("LD_PRELOAD=") + KELVORA_IO_SHIM,
                         "KELVORA_OPEN_LOG=" + log, "ASAN_OPTIONS=verify_asan_link_order=0"};
  auto configuration_read = [&] {
    const std::string opened = read_file(log);
    std::remove(log.c_str());
    // The rc files in the home and the current folder, and anything in the home.
    for (const std::string& name :
         {std::string(".ncrc"), std::string(".daprc"), std::string(".dodsrc"), home + "/"}) {
      if (opened.find(name) != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_EQ(testing::run(KELVORA_SAMPLE_BINARY, {"-p", "m.nc"}, dir / "run", options).status, 0);
  EXPECT_TRUE(configuration_read()) << "the test library sees the files the netCDF library reads";
  const auto r = run_kelvora({"-m", "1,1", "m.nc"}, dir / "run", options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(configuration_read());
}

TEST(EndToEnd, OutputsNeverOverwriteAnInput) {
  TempDir dir;
  testing::make_sample(place_sample(false), dir / "m.nc");
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_symlink("m.nc", dir / "link.nc");
  std::filesystem::create_hard_link(dir / "m.nc", dir / "hard.nc");
  std::filesystem::create_symlink("nowhere.dat", dir / "dangling.dat");
  std::filesystem::create_symlink("../nowhere.dat", dir / "sub/dangling.dat");
  const std::string original = read_file(dir / "m.nc");
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"-o", "m.nc", "m.nc"}, "kelvora: output file m.nc is the input file m.nc\n"},
      {{"-c", "./m.nc", "m.nc"}, "kelvora: output file ./m.nc is the input file m.nc\n"},
      {{"-o", "sub/../m.nc", "-c", "x.ctl", "m.nc"},
       "kelvora: output file sub/../m.nc is the input file m.nc\n"},
      {{"-o", dir / "m.nc", "-c", "x.ctl", "m.nc"},
       "kelvora: output file " + (dir / "m.nc") + " is the input file m.nc\n"},
      {{"-o", "link.nc", "-c", "x.ctl", "m.nc"},
       "kelvora: output file link.nc is the input file m.nc\n"},
      {{"-o", "hard.nc", "-c", "x.ctl", "m.nc"},
       "kelvora: output file hard.nc is the input file m.nc\n"},
      {{"-c", "m.nc", "-d", "./", "m.nc"}, "kelvora: output file m.nc is the input file ./m.nc\n"},
      {{"-o", "out.ctl", "m.nc"},
       "kelvora: GrADS data file and control file are the same file: out.ctl\n"},
      {{"-o", "sub/x", "-c", "sub/../sub/x", "m.nc"},
       "kelvora: GrADS data file and control file are the same file: sub/x\n"},
      // Two spellings of one file that does not exist yet.
      // A name that would break the line is shown in quotes.
      {{"-c", "new\nline/../m.nc", "m.nc"},
       "kelvora: output file \"new\\nline/../m.nc\" is the input file m.nc\n"},
      {{"-o", "x.dat", "-c", "./x.dat", "m.nc"},
       "kelvora: GrADS data file and control file are the same file: x.dat\n"},
      {{"-o", "x.dat", "-c", dir / "x.dat", "m.nc"},
       "kelvora: GrADS data file and control file are the same file: x.dat\n"},
      {{"-o", "x.dat", "-c", "sub/../x.dat", "m.nc"},
       "kelvora: GrADS data file and control file are the same file: x.dat\n"},
      {{"-o", "dangling.dat", "-c", "nowhere.dat", "m.nc"},
       "kelvora: GrADS data file and control file are the same file: dangling.dat\n"},
      {{"-o", "sub/dangling.dat", "-c", "nowhere.dat", "m.nc"},
       "kelvora: GrADS data file and control file are the same file: sub/dangling.dat\n"},
  };
  for (const Case& c : cases) {
    const auto r = run_kelvora(c.args, dir.path());
    EXPECT_TRUE(testing::refused(r, 1, c.line)) << join(c.args);
    EXPECT_TRUE(read_file(dir / "m.nc") == original) << join(c.args);
  }
  EXPECT_FALSE(testing::file_exists(dir / "out.ctl"));
  EXPECT_FALSE(testing::file_exists(dir / "x.ctl"));
  EXPECT_FALSE(testing::file_exists(dir / "x.dat"));
  EXPECT_FALSE(testing::file_exists(dir / "nowhere.dat"));
}

// The descriptor that -o names lies beside the data file, whatever dots its folders hold; a file
// named like the stem of a folder is no output.
TEST(EndToEnd, DescriptorNamedByTheDataFileLiesBesideIt) {
  TempDir dir;
  testing::make_sample(place_sample(false), dir / "m.nc");
  std::filesystem::create_directories(dir / "runs/exp.1");
  testing::write_text(dir / "runs/exp.ctl", "an unrelated file\n");
  const auto r = run_kelvora({"-m", "1,1", "-o", "runs/exp.1/sst.dat", "m.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "runs/exp.ctl"), "an unrelated file\n");
  EXPECT_EQ(testing::folder_names(dir / "runs/exp.1"),
            (std::vector<std::string>{"sst.ctl", "sst.dat"}));
  EXPECT_EQ(line_of(read_file(dir / "runs/exp.1/sst.ctl"), "DSET"), "DSET    ^sst.dat");
}

TEST(EndToEnd, OutputFailuresAreReported) {
  TempDir dir;
  testing::make_sample(place_sample(false), dir / "m.nc");
  struct Case {
    std::vector<std::string> args;
    std::string err, out;
  };
  const Case cases[] = {
      {{"-o", "nodir/x.dat", "m.nc"},
       "kelvora: cannot open nodir/x.ctl: No such file or directory\n",
       "kelvora: error opening output GrADS files\n"},
      {{"-c", "nodir/x.ctl", "m.nc"},
       "kelvora: cannot open nodir/x.ctl: No such file or directory\n",
       "kelvora: error opening output GrADS files\n"},
      {{"-o", "no\ndir/x.dat", "m.nc"},
       "kelvora: cannot open \"no\\ndir/x.ctl\": No such file or directory\n",
       "kelvora: error opening output GrADS files\n"},
      {{"-o", "/dev/full", "-c", "x.ctl", "m.nc"},
       "kelvora: error writing /dev/full: No space left on device\n",
       ""},
      {{"-a", "-o", "/dev/full", "-c", "x.ctl", "m.nc"},
       "kelvora: error writing /dev/full: No space left on device\n",
       ""},
      {{"-a", "-o", "/dev/full", "-c", "x.ctl", "-i", "1,1,1", "-j", "1,1,1", "-m", "1,1", "m.nc"},
       "kelvora: error writing /dev/full: No space left on device\n",
       ""},
      {{"-c", "/dev/full", "m.nc"},
       "kelvora: error writing /dev/full: No space left on device\n",
       ""},
  };
  for (const Case& c : cases) {
    const auto r = run_kelvora(c.args, dir.path());
    EXPECT_TRUE(testing::refused(r, 1, c.err)) << join(c.args);
    EXPECT_EQ(r.out, c.out) << join(c.args);
    // The other output, complete, was not put in place.
    EXPECT_EQ(testing::folder_names(dir.path()), std::vector<std::string>{"m.nc"}) << join(c.args);
  }
}

}  // namespace
}  // namespace kelvora

namespace kelvora {
namespace {

// How often each process of a run opened each input through the netCDF library, as the preloaded
// test library logs it: "pid path" lines.
std::map<std::pair<std::string, std::string>, int> opens_by_process(const std::string& log) {
  std::map<std::pair<std::string, std::string>, int> opens;
  std::istringstream lines(testing::read_file(log));
  for (std::string pid, path; lines >> pid >> path;) ++opens[{pid, path}];
  return opens;
}

// An input is described, checked and read through one reader, which opens it once in each process
// that reads it: the run itself, and each worker it forks. Suggestions of a refusal are checked on
// the same open files.
TEST(EndToEnd, EachInputIsOpenedOncePerProcess) {
  TempDir dir;
  for (const char* name : {"a.nc", "b.nc"}) testing::make_sample(place_sample(false), dir / name);
  // Weekly, so that its reads are large enough to be cut into parts for several workers.
  SampleOptions deflated = place_sample(true);
  deflated.cmode = NC_NETCDF4, deflated.deflate_level = 1;
  deflated.chunks[0] = 1, deflated.chunks[1] = 90, deflated.chunks[2] = 720;
  testing::make_sample(deflated, dir / "z.nc");
  for (int k = 0; k < 3; ++k) {
    testing::make_small_series(dir / ("s_" + std::to_string(k) + ".nc"), "s",
                               {2.0 * k, 2.0 * k + 1}, std::vector<double>(24, 1.0));
  }
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {"two inputs", {"--jobs", "1", "a.nc", "b.nc"}, 0},
      {"two inputs, a worker each", {"--jobs", "2", "a.nc", "b.nc"}, 0},
      {"a deflated input in parts", {"--jobs", "3", "-w", "1,52", "z.nc"}, 0},
      {"to a pipe", {"-o", "/dev/null", "-c", "x.ctl", "a.nc", "b.nc"}, 0},
      {"a series", {"s_1.nc", "s_0.nc", "s_2.nc"}, 0},
      {"a refusal and its suggestions", {"--var", "nosuch", "a.nc"}, 3},
  };
  testing::RunOptions options;
  const std::string log = dir / "opens.log";
  options.environment = {std::string("LD_PRELOAD=") + KELVORA_IO_SHIM,
                         "KELVORA_NC_OPEN_LOG=" + log, "ASAN_OPTIONS=verify_asan_link_order=0"};
  for (const Case& c : cases) {
    std::remove(log.c_str());
    const auto r = run_kelvora(c.args, dir.path(), options);
    ASSERT_EQ(r.status, c.status) << c.name << ": " << r.err;
    const auto opens = opens_by_process(log);
    ASSERT_FALSE(opens.empty()) << c.name << ": the test library logs the opens";
    for (const auto& [opened, count] : opens)
      EXPECT_EQ(count, 1) << c.name << ": process " << opened.first << " opened " << opened.second;
  }
}

}  // namespace
}  // namespace kelvora
