// Fields on their models' own grids, through the built program: the data file holds the field as
// stored, the options take native rows and columns and a window of what GrADS shows, and GrADS,
// opening the descriptor from another folder, shows what CDO's bilinear remapping of the input
// onto the same latitude-longitude grid gives.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "input/netcdf_reader.h"
#include "model/text.h"
#include "output/grads_projection.h"
#include "output/pdef_file.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::line_of;
using testing::read_file;
using testing::read_floats;
using testing::run;
using testing::run_kelvora;
using testing::TempDir;

// A small rotated-pole field var(month, rlat, rlon) of 8 by 6 points, valued by their order.
std::string rotated_cdl(const std::string& extra_variables = "",
                        const std::string& extra_data = "") {
  std::string values;
  for (int k = 0; k < 2 * 6 * 8; ++k) values += (k ? ", " : "") + std::to_string(k);
  return "netcdf rot {\ndimensions:\n  month = 2 ; rlat = 6 ; rlon = 8 ;\nvariables:\n"
         "  int rotated_pole ;\n"
         "    rotated_pole:grid_mapping_name = \"rotated_latitude_longitude\" ;\n"
         "    rotated_pole:grid_north_pole_latitude = 39.25 ;\n"
         "    rotated_pole:grid_north_pole_longitude = -162. ;\n"
         "  double rlat(rlat) ;\n    rlat:standard_name = \"grid_latitude\" ;\n"
         "    rlat:units = \"degrees\" ;\n"
         "  double rlon(rlon) ;\n    rlon:standard_name = \"grid_longitude\" ;\n"
         "    rlon:units = \"degrees\" ;\n"
         "  float var(month, rlat, rlon) ;\n    var:grid_mapping = \"rotated_pole\" ;\n" +
         extra_variables + "data:\n  rlat = -1.1, -0.66, -0.22, 0.22, 0.66, 1.1 ;\n" +
         "  rlon = -1.54, -1.1, -0.66, -0.22, 0.22, 0.66, 1.1, 1.54 ;\n  var = " + values + " ;\n" +
         extra_data + "}\n";
}

const std::string ROTATED_GRID =
    "a rotated_latitude_longitude grid of 8 by 6 points, x -1.54 to 1.54 step 0.44, y -1.1 to "
    "1.1 step 0.44";

// The stored values of months `months` (from 1), columns and rows by windows (from 1).
std::vector<float> rotated_values(const Window& columns, const Window& rows, int month = 1) {
  std::vector<float> values;
  for (int r = rows.first; r <= rows.end(); r += rows.stride) {
    for (int c = columns.first; c <= columns.end(); c += columns.stride)
      values.push_back(static_cast<float>((month - 1) * 48 + (r - 1) * 8 + c - 1));
  }
  return values;
}

// -i and -j take native columns and rows; -X and -Y a window of the grid GrADS shows, the whole
// native field written; -s has no meaning there.
TEST(NativeGrids, OptionsTakeNativeRowsAndColumnsAndAWindowOfTheShownGrid) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string pdef, xdef, ydef;  // the lines, where the run succeeds
    std::vector<float> values;
    std::string err;
  };
  const std::string pdef = "PDEF    8 6 ROTLL -162 39.25 0.44 0.44 -1.54 -1.1";
  const std::string xdef = "XDEF    15 LINEAR  15.200000 0.400000";
  const std::string ydef = "YDEF    7 LINEAR  49.600000 0.400000";
  const Window all_columns{1, 8, 1}, all_rows{1, 6, 1};
  const Case cases[] = {
      {"defaults", {"-m", "1,1"}, 0, pdef, xdef, ydef, rotated_values(all_columns, all_rows), ""},
      {"a month", {"-m", "2,2"}, 0, pdef, xdef, ydef, rotated_values(all_columns, all_rows, 2), ""},
      {"native columns and rows",
       {"-m", "1,1", "-i", "2,7,2", "-j", "2,5,1"},
       0,
       "PDEF    3 4 ROTLL -162 39.25 0.88 0.44 -1.1 -0.66",
       "XDEF    9 LINEAR  16.000000 0.400000",
       "YDEF    5 LINEAR  50.000000 0.400000",
       rotated_values({2, 7, 2}, {2, 5, 1}),
       ""},
      {"a window of the shown grid",
       {"-m", "1,1", "-X", "17.1,19.1,0.8", "-Y", "50.1,51.1,0.4"},
       0,
       pdef,
       "XDEF    3 LINEAR  17.200000 0.800000",
       "YDEF    4 LINEAR  50.000000 0.400000",
       rotated_values(all_columns, all_rows),
       ""},
      {"a window within the native grid",
       {"-m", "1,1", "-X", "17.6,18.4,0.4", "-Y", "50.4,51.2,0.4"},
       0,
       pdef,
       "XDEF    3 LINEAR  17.600000 0.400000",
       "YDEF    3 LINEAR  50.400000 0.400000",
       rotated_values(all_columns, all_rows),
       ""},
      {"degrees a circle away",
       {"-m", "1,1", "-X", "377.1,379.1,0.4"},
       0,
       pdef,
       "XDEF    6 LINEAR  17.200000 0.400000",
       ydef,
       rotated_values(all_columns, all_rows),
       ""},
      {"a turn",
       {"-m", "1,1", "-s"},
       1,
       "",
       "",
       "",
       {},
       "kelvora: -s turns a global latitude-longitude grid, but the inputs lie on " + ROTATED_GRID +
           "\n"},
      {"columns beyond the grid",
       {"-m", "1,1", "-i", "1,9,1"},
       1,
       "",
       "",
       "",
       {},
       "kelvora: invalid zonal range: 1 9 1; the inputs lie on " + ROTATED_GRID + "\n"},
      {"degrees beyond the shown grid",
       {"-m", "1,1", "-Y", "60,70,1"},
       1,
       "",
       "",
       "",
       {},
       "kelvora: invalid latitudinal range: 60.000000 70.000000 1.000000; GrADS shows the inputs "
       "on 15 longitudes 15.2 to 20.8 step 0.4, 7 latitudes 49.6 to 52 step 0.4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::make_from_cdl(rotated_cdl(), dir / "rot.nc");
    std::vector<std::string> args = c.args;
    args.push_back("rot.nc");
    const auto r = run_kelvora(args, dir.path());
    ASSERT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.err);
    if (c.status != 0) {
      EXPECT_FALSE(testing::file_exists(dir / "oskcoads.ctl"));
      continue;
    }
    const std::string descriptor = read_file(dir / "oskcoads.ctl");
    EXPECT_EQ(line_of(descriptor, "PDEF"), c.pdef);
    EXPECT_EQ(line_of(descriptor, "XDEF"), c.xdef);
    EXPECT_EQ(line_of(descriptor, "YDEF"), c.ydef);
    EXPECT_EQ(read_floats(dir / "oskcoads.dat"), c.values);
    EXPECT_FALSE(testing::file_exists(dir / "oskcoads.pdef"));
  }
}

// Rows stored from the north are written from the south, as GrADS's projections take them.
TEST(NativeGrids, RowsStoredFromTheNorthAreWrittenFromTheSouth) {
  TempDir dir;
  std::string cdl = rotated_cdl();
  const std::string south_first = "rlat = -1.1, -0.66, -0.22, 0.22, 0.66, 1.1 ;";
  cdl.replace(cdl.find(south_first), south_first.size(),
              "rlat = 1.1, 0.66, 0.22, -0.22, -0.66, -1.1 ;");
  testing::make_from_cdl(cdl, dir / "rot.nc");
  const auto r = run_kelvora({"-m", "1,1", "-j", "1,5,2", "rot.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(line_of(read_file(dir / "oskcoads.ctl"), "PDEF"),
            "PDEF    8 3 ROTLL -162 39.25 0.44 0.88 -1.54 -1.1");
  std::vector<float> expected;
  for (const int stored_row : {5, 3, 1}) {
    for (int c = 0; c < 8; ++c) expected.push_back(static_cast<float>(stored_row * 8 + c));
  }
  EXPECT_EQ(read_floats(dir / "oskcoads.dat"), expected);
}

// The -v report says what the native grid is and what GrADS shows it on.
TEST(NativeGrids, VerboseReportSaysWhatTheTargetGridIs) {
  TempDir dir;
  testing::make_from_cdl(rotated_cdl(), dir / "rot.nc");
  const auto r = run_kelvora({"-v", "-m", "1,1", "rot.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("        NetCDF File 1: rot.nc\n\n"
                       "          Native grid: " +
                       ROTATED_GRID +
                       "\n          Target grid: 15 longitudes 15.2 to 20.8 step 0.4, 7 "
                       "latitudes 49.6 to 52 step 0.4, by PDEF ROTLL\n\n"
                       " [] reading rot.nc for month 1\n"),
            std::string::npos)
      << r.out;
}

// Levels, dates and several variables, as on any other grid.
TEST(NativeGrids, LevelsDatesAndSeveralVariables) {
  TempDir dir;
  std::string levels;
  for (int k = 0; k < 2 * 2 * 6 * 8; ++k) levels += (k ? ", " : "") + std::to_string(1000 + k);
  std::string cdl = rotated_cdl(
      "  float lev(lev) ;\n    lev:units = \"hPa\" ;\n"
      "  double month(month) ;\n    month:units = \"days since 2000-01-01\" ;\n"
      "  float ta(month, lev, rlat, rlon) ;\n    ta:grid_mapping = \"rotated_pole\" ;\n",
      "  lev = 850, 500 ;\n  month = 0, 1 ;\n  ta = " + levels + " ;\n");
  cdl.replace(cdl.find("rlon = 8 ;"), 10, "rlon = 8 ; lev = 2 ;");
  testing::make_from_cdl(cdl, dir / "rot.nc");
  const auto r = run_kelvora({"--var", "var,ta", "-t", "2,2,1", "rot.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string descriptor = read_file(dir / "oskcoads.ctl");
  EXPECT_EQ(line_of(descriptor, "PDEF"), "PDEF    8 6 ROTLL -162 39.25 0.44 0.44 -1.54 -1.1");
  EXPECT_EQ(line_of(descriptor, "ZDEF"), "ZDEF    2 LEVELS 850 500");
  EXPECT_EQ(line_of(descriptor, "TDEF"), "TDEF    1 LINEAR 00:00Z02jan2000 1dy");
  EXPECT_EQ(line_of(descriptor, "ta "), "ta 2 0 rot.nc ta");
  std::vector<float> expected = rotated_values({1, 8, 1}, {1, 6, 1}, 2);
  for (int level = 0; level < 2; ++level) {
    for (int k = 0; k < 48; ++k) expected.push_back(static_cast<float>(1000 + 96 + level * 48 + k));
  }
  EXPECT_EQ(read_floats(dir / "oskcoads.dat"), expected);
}

// A field var(y, x) of `nx` by `ny` points on the mapping `crs` of `attributes` (CDL lines), its
// x and y from `x0` and `y0` by `dx` and `dy` in `units`.
std::string mapped_cdl(const std::string& attributes, int nx, int ny, double x0, double dx,
                       double y0, double dy, const std::string& units) {
  std::string x, y, values;
  for (int k = 0; k < nx; ++k) x += format("%s%.10g", k ? ", " : "", x0 + k * dx);
  for (int k = 0; k < ny; ++k) y += format("%s%.10g", k ? ", " : "", y0 + k * dy);
  for (int k = 0; k < nx * ny; ++k) values += format("%s%d", k ? ", " : "", k);
  return format("netcdf m {\ndimensions:\n  y = %d ; x = %d ;\nvariables:\n  int crs ;\n", ny, nx) +
         attributes + "  double x(x) ;\n    x:units = \"" + units +
         "\" ;\n    x:standard_name = \"projection_x_coordinate\" ;\n  double y(y) ;\n"
         "    y:units = \"" +
         units +
         "\" ;\n    y:standard_name = \"projection_y_coordinate\" ;\n"
         "  float var(y, x) ;\n    var:grid_mapping = \"crs\" ;\ndata:\n  x = " +
         x + " ;\n  y = " + y + " ;\n  var = " + values + " ;\n}\n";
}

// Grids, and windows of them, that place no point GrADS can show are refused with one line:
// parameters out of range, native coordinates beyond any place, a grid or a window of one
// column or row, 2-D positions all missing, all alike or on one line, and a window in degrees
// beside the points.
TEST(NativeGrids, GridsThatPlaceNoPointAreRefused) {
  const std::string lambert =
      "    crs:grid_mapping_name = \"lambert_conformal_conic\" ;\n"
      "    crs:standard_parallel = 30., 60. ;\n    crs:latitude_of_projection_origin = 45. ;\n";
  const std::string meridian = "    crs:longitude_of_central_meridian = -100. ;\n";
  const std::string pole =
      "    crs:grid_mapping_name = \"rotated_latitude_longitude\" ;\n"
      "    crs:grid_north_pole_latitude = $latitude ;\n"
      "    crs:grid_north_pole_longitude = $longitude ;\n";
  auto rotated = [&pole](const char* latitude, const char* longitude) {
    return testing::fill_in(pole, {{"latitude", latitude}, {"longitude", longitude}});
  };
  // The positions of a curvilinear grid of 4 by 3 points.
  auto curvilinear = [](const std::string& lat, const std::string& lon) {
    return "netcdf c {\ndimensions:\n  y = 3 ; x = 4 ;\nvariables:\n"
           "  float lat(y, x) ;\n    lat:units = \"degrees_north\" ;\n"
           "  float lon(y, x) ;\n    lon:units = \"degrees_east\" ;\n"
           "  float var(y, x) ;\n    var:coordinates = \"lon lat\" ;\n"
           "data:\n  lat = " +
           lat + " ;\n  lon = " + lon + " ;\n  var = 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 ;\n}\n";
  };
  const std::string lines = "40, 40, 40, 40, 41, 41, 41, 41, 42, 42, 42, 42";
  const std::string columns = "10, 11, 12, 13, 10, 11, 12, 13, 10, 11, 12, 13";
  const std::string alike = "10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10";
  const std::string none = "NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN";
  const std::string lcc = "a lambert_conformal_conic grid, but ";
  const std::string unplaced = ", and no 2-D latitudes and longitudes place its points\n";
  const std::string six_by_five =
      "a lambert_conformal_conic grid of 6 by 5 points, x -75000 to 75000 step 30000, y -60000 "
      "to 60000 step 30000";
  const std::string narrow = "GrADS shows a native grid between two columns and two rows at least";
  struct Case {
    const char* name;
    std::string cdl;
    std::vector<std::string> args;
    int status;
    std::string line;
  };
  const Case cases[] = {
      {"a central meridian of 1e308",
       mapped_cdl(lambert + "    crs:longitude_of_central_meridian = 1e308 ;\n", 6, 5, -75000,
                  30000, -60000, 30000, "m"),
       {},
       3,
       "kelvora: m.nc: \"var\" lies on " + lcc +
           "its grid mapping's longitude_of_central_meridian, 1e+308, is no longitude from -360 "
           "to 360" +
           unplaced},
      {"an earth of 1e308 m",
       mapped_cdl(lambert + meridian + "    crs:earth_radius = 1e308 ;\n", 6, 5, -75000, 30000,
                  -60000, 30000, "m"),
       {},
       3,
       "kelvora: m.nc: \"var\" lies on " + lcc +
           "its grid mapping's earth_radius, 1e+308, is no length from 1000 m to 1e+09 m" +
           unplaced},
      {"a standard parallel beyond the pole",
       mapped_cdl(std::string(lambert).replace(lambert.find("30., 60."), 8, "30., 95.") + meridian,
                  6, 5, -75000, 30000, -60000, 30000, "m"),
       {},
       3,
       "kelvora: m.nc: \"var\" lies on " + lcc +
           "its grid mapping's standard_parallel, 95, is no latitude from -90 to 90" + unplaced},
      {"a central meridian of no number",
       mapped_cdl(lambert + "    crs:longitude_of_central_meridian = NaN ;\n", 6, 5, -75000, 30000,
                  -60000, 30000, "m"),
       {},
       3,
       "kelvora: m.nc: \"var\" lies on " + lcc +
           "its grid mapping lacks a number for longitude_of_central_meridian" + unplaced},
      {"a pole of 1e308",
       mapped_cdl(rotated("1e308", "-162."), 6, 5, -1.1, 0.44, -0.88, 0.44, "degrees"),
       {},
       3,
       "kelvora: m.nc: \"var\" lies on a rotated_latitude_longitude grid, but its grid "
       "mapping's grid_north_pole_latitude, 1e+308, is no latitude from -90 to 90" +
           unplaced},
      {"a pole's longitude of 1e308",
       mapped_cdl(rotated("39.25", "1e308"), 6, 5, -1.1, 0.44, -0.88, 0.44, "degrees"),
       {},
       3,
       "kelvora: m.nc: \"var\" lies on a rotated_latitude_longitude grid, but its grid "
       "mapping's grid_north_pole_longitude, 1e+308, is no longitude from -360 to 360" +
           unplaced},
      {"rotated longitudes beyond any",
       mapped_cdl(rotated("39.25", "-162."), 6, 5, -1.1, 1e307, -0.88, 0.44, "degrees"),
       {},
       3,
       "kelvora: m.nc: \"var\" lies on a rotated_latitude_longitude grid, but its x "
       "coordinates reach 1e+307, no rotated longitude from -720 to 720" +
           unplaced},
      {"one column",
       mapped_cdl(lambert + meridian, 1, 5, -75000, 30000, -60000, 30000, "m"),
       {},
       3,
       "kelvora: the inputs lie on a lambert_conformal_conic grid of 1 by 5 points, x -75000, "
       "y -60000 to 60000 step 30000, but " +
           narrow + "\n"},
      {"one row",
       mapped_cdl(rotated("39.25", "-162."), 6, 1, -1.1, 0.44, -0.88, 0.44, "degrees"),
       {},
       3,
       "kelvora: the inputs lie on a rotated_latitude_longitude grid of 6 by 1 points, x -1.1 to "
       "1.1 step 0.44, y -0.88, but " +
           narrow + "\n"},
      {"a window of one column",
       mapped_cdl(lambert + meridian, 6, 5, -75000, 30000, -60000, 30000, "m"),
       {"-i", "3,3,1"},
       1,
       "kelvora: invalid zonal range: 3 3 1; " + narrow + "; the inputs lie on " + six_by_five +
           "\n"},
      {"a window of one row",
       mapped_cdl(lambert + meridian, 6, 5, -75000, 30000, -60000, 30000, "m"),
       {"-j", "2,5,4"},
       1,
       "kelvora: invalid meridional range: 2 5 4; " + narrow + "; the inputs lie on " +
           six_by_five + "\n"},
      {"a window in degrees beside the points",
       mapped_cdl(lambert + meridian, 6, 5, -75000, 30000, -60000, 30000, "m"),
       {"-X", "-101,-101,0.25", "-Y", "45.75,45.75,0.25"},
       1,
       "kelvora: the window of -X and -Y holds no point of the inputs' native grid; GrADS shows "
       "them on 9 longitudes -101 to -99 step 0.25, 7 latitudes 44.25 to 45.75 step 0.25\n"},
      {"a view that sees none of its points",
       mapped_cdl("    crs:grid_mapping_name = \"orthographic\" ;\n"
                  "    crs:longitude_of_projection_origin = 0. ;\n"
                  "    crs:latitude_of_projection_origin = 0. ;\n",
                  6, 5, 1.5e7, 30000, 1.5e7, 30000, "m"),
       {},
       3,
       "kelvora: the inputs lie on an orthographic grid of 6 by 5 points, x 1.5e+07 to 1.515e+07 "
       "step 30000, y 1.5e+07 to 1.512e+07 step 30000, but none of its points has a place on "
       "the earth\n"},
      {"positions all missing",
       curvilinear(none, none),
       {},
       3,
       "kelvora: the inputs lie on a curvilinear grid of 4 by 3 points, but none of its points "
       "has a place on the earth\n"},
      {"positions all alike",
       curvilinear(alike, alike),
       {},
       3,
       "kelvora: the inputs lie on a curvilinear grid of 4 by 3 points, but all its points lie "
       "at one place, longitude 10, latitude 10\n"},
      {"positions on one meridian",
       curvilinear(lines, alike),
       {},
       3,
       "kelvora: the inputs lie on a curvilinear grid of 4 by 3 points, but no four neighbouring "
       "points of it enclose a cell\n"},
      {"a window of missing positions",
       curvilinear("NaN, NaN, 40, 40, NaN, NaN, 41, 41, 42, 42, 42, 42", columns),
       {"-i", "1,2,1", "-j", "1,2,1"},
       1,
       "kelvora: the columns and rows that -i and -j take place nothing GrADS can show: none of "
       "its points has a place on the earth; the inputs lie on a curvilinear grid of 4 by 3 "
       "points\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::make_from_cdl(c.cdl, dir / "m.nc");
    std::vector<std::string> args = c.args;
    args.push_back("m.nc");
    EXPECT_TRUE(testing::refused(run_kelvora(args, dir.path()), c.status, c.line));
    EXPECT_EQ(testing::folder_names(dir.path()), std::vector<std::string>{"m.nc"});
  }
}

// A 2-D latitude and longitude of its own, on the points of `rotated_cdl`.
std::string curvilinear_cdl() {
  std::string lat, lon, values;
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 8; ++c) {
      lat += format("%s%g", lat.empty() ? "" : ", ", 40 + r + 0.2 * c);
      lon += format("%s%g", lon.empty() ? "" : ", ", 10 + c - 0.3 * r);
      values += format("%s%d", values.empty() ? "" : ", ", r * 8 + c);
    }
  }
  return "netcdf c {\ndimensions:\n  y = 6 ; x = 8 ;\nvariables:\n"
         "  float lat(y, x) ;\n    lat:units = \"degrees_north\" ;\n"
         "  float lon(y, x) ;\n    lon:units = \"degrees_east\" ;\n"
         "  float var(y, x) ;\n    var:coordinates = \"lon lat\" ;\n"
         "data:\n  lat = " +
         lat + " ;\n  lon = " + lon + " ;\n  var = " + values + " ;\n}\n";
}

// BILIN's file is a third output: written with the others, named beside the descriptor and
// refused where it would be an input or another output.
TEST(NativeGrids, PointsFileIsAThirdOutput) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string points;  // the file it writes, or the line that refuses it
  };
  const Case cases[] = {
      {"defaults", {}, 0, "oskcoads.pdef"},
      {"in a folder", {"-o", "out/x.dat"}, 0, "out/x.pdef"},
      {"the text form", {"-a"}, 0, "oskcoads.pdef"},
      {"the data file's name",
       {"-o", "x.pdef"},
       1,
       "kelvora: the PDEF file and the GrADS data file are the same file: x.pdef\n"},
      {"the descriptor's",
       {"-c", "x.pdef"},
       1,
       "kelvora: the PDEF file and the control file are the same file: x.pdef\n"},
      {"an input's", {"-c", "c.ctl"}, 1, "kelvora: output file c.pdef is the input file c.pdef\n"},
      {"a path GrADS cannot open", {"-c", "my run.ctl"}, 1,
       "kelvora: the descriptor cannot hold the PDEF file path \"^my run.pdef\": GrADS cannot "
       "open a path with a space\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directory(dir / "out");
    testing::make_from_cdl(curvilinear_cdl(), dir / "c.pdef");
    std::vector<std::string> args = c.args;
    args.push_back("c.pdef");
    const auto r = run_kelvora(args, dir.path());
    ASSERT_EQ(r.status, c.status) << r.err;
    if (c.status != 0) {
      EXPECT_EQ(r.err, c.points);
      EXPECT_EQ(testing::folder_names(dir.path()), (std::vector<std::string>{"c.pdef", "out"}));
      continue;
    }
    const std::string descriptor =
        read_file(dir / (c.args.size() == 2 && c.args[0] == "-o" ? "out/x.ctl" : "oskcoads.ctl"));
    EXPECT_EQ(line_of(descriptor, "PDEF"),
              "PDEF    8 6 BILIN STREAM BINARY ^" + c.points.substr(c.points.rfind('/') + 1));
    const auto shown = line_of(descriptor, "XDEF");
    EXPECT_EQ(std::filesystem::file_size(dir / c.points) % (3 * sizeof(float)), 0u);
    EXPECT_GT(std::filesystem::file_size(dir / c.points), 0u) << shown;
  }
}

// Winds of a rotated pole: ua and va, uas and vas over (month, rlat, rlon), their standard names
// as `$names` gives them (CDL attribute lines), and tas beside them.
std::string winds_cdl(const std::string& names) {
  std::string cdl = rotated_cdl();
  std::string fields;
  for (const char* name : {"ua", "va", "uas", "vas", "tas"}) {
    fields += format("  float %s(month, rlat, rlon) ;\n    %s:grid_mapping = \"rotated_pole\" ;\n",
                     name, name);
  }
  std::string values = "var = ";
  const std::size_t at = cdl.find(values) + values.size();
  const std::string data = cdl.substr(at, cdl.find(" ;", at) - at);
  std::string more;
  for (const char* name : {"ua", "va", "uas", "vas", "tas"})
    more += std::string("  ") + name + " = " + data + " ;\n";
  cdl.replace(cdl.find("data:\n"), 6, fields + names + "data:\n" + more);
  return cdl;
}

// Which variables GrADS turns from the grid's axes to the earth's: pairs of components that their
// standard names or --vectors name, and no others; --vectors must name what the run converts.
TEST(NativeGrids, VectorPairsOfTheDescriptor) {
  const std::string grid_relative =
      "    ua:standard_name = \"grid_eastward_wind\" ;\n"
      "    va:standard_name = \"grid_northward_wind\" ;\n"
      "    uas:standard_name = \"x_wind\" ;\n    vas:standard_name = \"y_wind\" ;\n"
      "    tas:standard_name = \"air_temperature\" ;\n";
  const std::string earth_relative =
      "    ua:standard_name = \"eastward_wind\" ;\n    va:standard_name = \"northward_wind\" ;\n";
  struct Case {
    const char* name;
    std::string names;  // standard names, as CDL lines
    std::vector<std::string> args;
    int status;
    std::string pdef, vectors;  // the PDEF's kind and the VECTORPAIRS line
    std::string err;
  };
  const Case cases[] = {
      {"grid-relative",
       grid_relative,
       {"--var", "ua,va"},
       0,
       "ROTLLR",
       "VECTORPAIRS ua,va",
       ""},
      {"two pairs",
       grid_relative,
       {"--var", "tas,uas,ua,vas,va"},
       0,
       "ROTLLR",
       "VECTORPAIRS uas,vas ua,va",
       ""},
      {"GrADS's names in lower case",
       grid_relative,
       {"--var", "ua,va", "--names", "U,V"},
       0,
       "ROTLLR",
       "VECTORPAIRS u,v",
       ""},
      {"a component alone", grid_relative, {"--var", "ua,tas"}, 0, "ROTLL", "", ""},
      {"earth-relative", earth_relative, {"--var", "ua,va"}, 0, "ROTLL", "", ""},
      {"no standard names", "", {"--var", "ua,va"}, 0, "ROTLL", "", ""},
      {"named",
       "",
       {"--var", "ua,va", "--vectors", "ua,va"},
       0,
       "ROTLLR",
       "VECTORPAIRS ua,va",
       ""},
      {"named besides the standard names",
       grid_relative,
       {"--var", "ua,va,tas,var", "--vectors", "tas,var"},
       0,
       "ROTLLR",
       "VECTORPAIRS tas,rotvar ua,va",
       ""},
      {"named, one not converted",
       "",
       {"--var", "ua,va", "--vectors", "ua,wa"},
       1,
       "",
       "",
       "kelvora: --vectors names \"wa\", but the run converts no variable \"wa\"\n"},
      {"named, one less often",
       "",
       {"--var", "ua,va,ua", "--vectors", "ua,va"},
       1,
       "",
       "",
       "kelvora: --vectors pairs \"ua\" with \"va\", but the run converts \"va\" fewer times "
       "than \"ua\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::make_from_cdl(winds_cdl(c.names), dir / "rot.nc");
    std::vector<std::string> args = {"-m", "1,1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("rot.nc");
    const auto r = run_kelvora(args, dir.path());
    ASSERT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.err);
    if (c.status != 0) {
      EXPECT_EQ(testing::folder_names(dir.path()), std::vector<std::string>{"rot.nc"});
      continue;
    }
    const std::string descriptor = read_file(dir / "oskcoads.ctl");
    EXPECT_EQ(line_of(descriptor, "PDEF").substr(0, 12 + c.pdef.size() + 1),
              "PDEF    8 6 " + c.pdef + " ");
    EXPECT_EQ(line_of(descriptor, "VECTORPAIRS"), c.vectors);
  }
}

// BILIN's file holds the turn of the grid's columns where GrADS turns vectors, and none (-999)
// where it has none to turn; --vectors on a latitude-longitude grid turns nothing.
TEST(NativeGrids, PointsFileHoldsTheTurnOfVectors) {
  TempDir dir;
  std::string zeros = "0";
  for (int k = 1; k < 48; ++k) zeros += ", 0";
  std::string cdl = curvilinear_cdl();
  cdl.replace(cdl.find("data:"), 5,
              "  float w(y, x) ;\n    w:coordinates = \"lon lat\" ;\ndata:\n  w = " + zeros + " ;");
  testing::make_from_cdl(cdl, dir / "c.nc");
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned" : "not turned");
    std::vector<std::string> args = {"--var", "var,w"};
    if (turned) args.insert(args.end(), {"--vectors", "var,w"});
    args.push_back("c.nc");
    const auto r = run_kelvora(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<float> points = read_floats(dir / "oskcoads.pdef");
    const std::size_t n = points.size() / 3;
    std::size_t inside = 0, turns = 0;
    for (std::size_t k = 0; k < n; ++k) {
      inside += points[k] != NO_NATIVE_POINT;
      // The columns run east and a little north: lat grows 0.2 degrees a column.
      const float turn = points[2 * n + k];
      if (points[k] == NO_NATIVE_POINT || !turned) {
        EXPECT_EQ(turn, NO_NATIVE_POINT) << k;
      } else {
        turns += std::fabs(turn - 0.2f) < 0.05f;
      }
    }
    EXPECT_GT(inside, 0u);
    EXPECT_EQ(turns, turned ? inside : 0u);
  }
  SampleOptions u = testing::place_sample(), v = testing::place_sample();
  u.variable = "U", v.variable = "V", u.times = v.times = 1;
  testing::make_two_field_sample(u, v, dir / "uv.nc");
  const auto r =
      run_kelvora({"-m", "1,1", "--var", "U,V", "--vectors", "U,V", "uv.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string descriptor = read_file(dir / "oskcoads.ctl");
  EXPECT_EQ(line_of(descriptor, "PDEF"), "");
  EXPECT_EQ(line_of(descriptor, "VECTORPAIRS"), "");
}

// ---- GrADS against CDO ----

// The latitude-longitude grid of a descriptor's XDEF and YDEF.
struct Shown {
  int nx = 0, ny = 0;
  double lon0 = 0, dlon = 0, lat0 = 0, dlat = 0;
};

Shown shown_of(const std::string& descriptor) {
  Shown s;
  std::istringstream x(line_of(descriptor, "XDEF").substr(4)),
      y(line_of(descriptor, "YDEF").substr(4));
  std::string linear;
  x >> s.nx >> linear >> s.lon0 >> s.dlon;
  y >> s.ny >> linear >> s.lat0 >> s.dlat;
  return s;
}

// What GrADS shows of each variable of `vars` on the whole grid, started in `folder`; NaN where it
// shows nothing.
std::vector<std::vector<float>> grads_shows(const std::string& folder, const std::string& control,
                                            const std::vector<std::string>& vars, const Shown& s) {
  TempDir scripts;
  std::string script = "function main(args)\n'open " + control + "'\n" +
                       format("'set x 1 %d'\n'set y 1 %d'\n", s.nx, s.ny) +
                       "'set gxout fwrite'\n'set undef -9.99e8'\n";
  for (std::size_t k = 0; k < vars.size(); ++k) {
    script += "'set fwrite " + (scripts / format("shown%zu.bin", k)) + "'\n'd " + vars[k] +
              "'\n'disable fwrite'\n";
  }
  testing::write_text(scripts / "show.gs", script + "'quit'\n");
  const auto r = run("grads", {"-blc", "run " + (scripts / "show.gs")}, folder);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::vector<std::vector<float>> shown;
  for (std::size_t k = 0; k < vars.size(); ++k) {
    std::vector<float> values = read_floats(scripts / format("shown%zu.bin", k));
    EXPECT_EQ(values.size(), static_cast<std::size_t>(s.nx) * s.ny) << vars[k] << r.out;
    for (float& v : values) {
      if (std::fabs(v) > 1e8f) v = NAN;
    }
    shown.push_back(std::move(values));
  }
  return shown;
}

std::vector<float> grads_shows(const std::string& folder, const std::string& control,
                               const std::string& var, const Shown& s) {
  return grads_shows(folder, control, std::vector<std::string>{var}, s).front();
}

// The first field of `var` in a netCDF file, NaN where it is missing.
std::vector<float> first_field(const std::string& path, const std::string& var) {
  int ncid = 0, id = 0, ndims = 0, dims[NC_MAX_VAR_DIMS];
  EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR) << path;
  EXPECT_EQ(nc_inq_varid(ncid, var.c_str(), &id), NC_NOERR) << var;
  nc_inq_varndims(ncid, id, &ndims);
  nc_inq_vardimid(ncid, id, dims);
  std::size_t start[NC_MAX_VAR_DIMS] = {}, count[NC_MAX_VAR_DIMS], size = 1;
  for (int d = 0; d < ndims; ++d) {
    nc_inq_dimlen(ncid, dims[d], &count[d]);
    if (d < ndims - 2) count[d] = 1;
    size *= count[d];
  }
  std::vector<float> values(size);
  EXPECT_EQ(nc_get_vara_float(ncid, id, start, count, values.data()), NC_NOERR);
  float fill = NAN;
  if (nc_get_att_float(ncid, id, "_FillValue", &fill) == NC_NOERR) {
    for (float& v : values) {
      if (v == fill) v = NAN;
    }
  }
  nc_close(ncid);
  return values;
}

// What CDO's bilinear remapping of the input onto the grid gives.
std::vector<float> cdo_gives(const std::string& dir, const std::string& input,
                             const std::string& var, const Shown& s) {
  testing::write_text(dir + "/shown.txt",
                      format("gridtype = lonlat\nxsize = %d\nysize = %d\nxfirst = %.10g\n"
                             "xinc = %.10g\nyfirst = %.10g\nyinc = %.10g\n",
                             s.nx, s.ny, s.lon0, s.dlon, s.lat0, s.dlat));
  const auto r =
      run("cdo", {"-s", "-O", "remapbil,shown.txt", "-selname,var", input, "cdo.nc"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  return first_field(dir + "/cdo.nc", var);
}

// A fixture made by CDO: a smooth field on a grid description, perhaps made curvilinear and
// stripped of its mapping, and the PDEF its conversion should have.
struct PeerCase {
  const char* name;
  std::string grid;  // CDO's grid description, or the name of one of CDO's own grids
  Pdef::Kind kind;
  bool curvilinear = false;  // the grid's 2-D positions alone
  // Those positions renamed so (latitude, longitude) and stripped of every attribute, as ocean
  // models write them; "" for CF's own.
  std::pair<std::string, std::string> plain = {};
};
void PrintTo(const PeerCase& c, std::ostream* out) { *out << c.name; }

// Projected grids of CDO's grid descriptions: `mapping` after the size and steps.
std::string projection(int nx, int ny, double x0, double dx, double y0, double dy,
                       const std::string& units, const std::string& mapping) {
  return format(
             "gridtype = projection\nxsize = %d\nysize = %d\nxunits = \"%s\"\nyunits = \"%s\"\n"
             "xfirst = %.10g\nxinc = %.10g\nyfirst = %.10g\nyinc = %.10g\ngrid_mapping = crs\n",
             nx, ny, units.c_str(), units.c_str(), x0, dx, y0, dy) +
         mapping;
}

std::string rotated_pole(double pole_longitude) {
  return format(
      "grid_mapping_name = rotated_latitude_longitude\ngrid_north_pole_latitude = 39.25\n"
      "grid_north_pole_longitude = %g\n",
      pole_longitude);
}

std::string lambert(const std::string& figure) {
  return "grid_mapping_name = lambert_conformal_conic\nstandard_parallel = 30., 60.\n"
         "longitude_of_central_meridian = -100.\nlatitude_of_projection_origin = 45.\n" +
         figure;
}

std::string polar(double origin, double true_at, const std::string& figure) {
  return format(
             "grid_mapping_name = polar_stereographic\nstraight_vertical_longitude_from_pole = "
             "-45.\nlatitude_of_projection_origin = %g\nstandard_parallel = %g\n",
             origin, true_at) +
         figure;
}

const std::string GRADS_LCC_SPHERE = format("earth_radius = %.10g\n", GRADS_LCC_RADIUS);
const std::string GRADS_NPS_SPHERE = format("earth_radius = %.10g\n", GRADS_NPS_RADIUS);

const PeerCase PEER_CASES[] = {
    {"rotated pole", projection(60, 50, -13.2, 0.44, -11, 0.44, "degrees", rotated_pole(-162)),
     Pdef::Kind::rotll},
    {"rotated pole across 180",
     projection(60, 50, -13.2, 0.44, -11, 0.44, "degrees", rotated_pole(0)), Pdef::Kind::rotll},
    // Longitudes in either convention: GrADS takes ROTLL's first rotated longitude, and LCC's
    // standard longitude beside the reference point's, only in its own.
    {"rotated pole east of 180",
     projection(60, 50, 346.8, 0.44, -11, 0.44, "degrees", rotated_pole(198)), Pdef::Kind::rotll},
    {"rotated pole in the south",
     projection(60, 50, -13.2, 0.44, -11, 0.44, "degrees",
                "grid_mapping_name = rotated_latitude_longitude\ngrid_north_pole_latitude = "
                "-39.25\ngrid_north_pole_longitude = 20\n"),
     Pdef::Kind::rotll},
    {"rotated grid across the rotated 180",
     projection(60, 50, 170, 0.44, -11, 0.44, "degrees", rotated_pole(-162)), Pdef::Kind::bilin},
    {"Lambert of a central meridian of 265",
     projection(60, 50, -885000, 30000, -735000, 30000, "m",
                "grid_mapping_name = lambert_conformal_conic\nstandard_parallel = 30., 60.\n"
                "longitude_of_central_meridian = 265.\nlatitude_of_projection_origin = 45.\n"),
     Pdef::Kind::lcc},
    {"Lambert of its parallels north first",
     projection(60, 50, -885000, 30000, -735000, 30000, "m",
                "grid_mapping_name = lambert_conformal_conic\nstandard_parallel = 60., 30.\n"
                "longitude_of_central_meridian = -100.\nlatitude_of_projection_origin = 45.\n"),
     Pdef::Kind::lcc},
    {"Lambert south of the equator",
     projection(60, 50, -885000, 30000, -735000, 30000, "m",
                "grid_mapping_name = lambert_conformal_conic\nstandard_parallel = -30., -60.\n"
                "longitude_of_central_meridian = 130.\nlatitude_of_projection_origin = -45.\n"),
     Pdef::Kind::lcc},
    {"Lambert across 180",
     projection(60, 50, -885000, 30000, -735000, 30000, "m",
                "grid_mapping_name = lambert_conformal_conic\nstandard_parallel = 30., 60.\n"
                "longitude_of_central_meridian = -180.\nlatitude_of_projection_origin = 45.\n"),
     Pdef::Kind::lcc},
    {"Lambert on WGS 84, 60 x 50 of 30 km",
     projection(60, 50, -885000, 30000, -735000, 30000, "m", lambert("")), Pdef::Kind::lcc},
    {"Lambert on WGS 84, 300 x 250 of 12 km",
     projection(300, 250, -1794000, 12000, -1494000, 12000, "m", lambert("")), Pdef::Kind::bilin},
    {"Lambert on GrADS's sphere, 300 x 250 of 12 km in km",
     projection(300, 250, -1794, 12, -1494, 12, "km", lambert(GRADS_LCC_SPHERE)), Pdef::Kind::lcc},
    {"north polar stereographic on GrADS's sphere",
     projection(60, 40, -3000000, 100000, -5000000, 100000, "m", polar(90, 60, GRADS_NPS_SPHERE)),
     Pdef::Kind::nps},
    {"north polar stereographic on WGS 84",
     projection(60, 40, -3000000, 100000, -5000000, 100000, "m", polar(90, 60, "")),
     Pdef::Kind::bilin},
    {"north polar stereographic of 315 below the pole",
     projection(60, 40, -3000000, 100000, -5000000, 100000, "m",
                "grid_mapping_name = polar_stereographic\nstraight_vertical_longitude_from_pole = "
                "315.\nlatitude_of_projection_origin = 90.\nstandard_parallel = 60.\n" +
                    GRADS_NPS_SPHERE),
     Pdef::Kind::nps},
    {"south polar stereographic",
     projection(60, 40, -3000000, 100000, 1000000, 100000, "m", polar(-90, -71, "")),
     Pdef::Kind::bilin},
    {"Lambert azimuthal equal area",
     projection(40, 30, -1000000, 50000, -700000, 50000, "m",
                "grid_mapping_name = lambert_azimuthal_equal_area\n"
                "longitude_of_projection_origin = 10.\nlatitude_of_projection_origin = 50.\n"),
     Pdef::Kind::bilin},
    // CDO 2.1.1 places a sinusoidal grid as if its central meridian were 0, whatever it is.
    {"sinusoidal",
     projection(40, 30, -1000000, 50000, -700000, 50000, "m",
                "grid_mapping_name = sinusoidal\nlongitude_of_central_meridian = 0.\n"),
     Pdef::Kind::bilin},
    {"curvilinear: a rotated pole's positions",
     projection(60, 50, -13.2, 0.44, -11, 0.44, "degrees", rotated_pole(-162)), Pdef::Kind::bilin,
     true},
    {"curvilinear across 180",
     projection(60, 50, -13.2, 0.44, -11, 0.44, "degrees", rotated_pole(0)), Pdef::Kind::bilin,
     true},
    {"curvilinear round the earth", "r144x72", Pdef::Kind::bilin, true},
    {"curvilinear, NEMO's nav_lat and nav_lon without attributes",
     projection(60, 50, -13.2, 0.44, -11, 0.44, "degrees", rotated_pole(-162)),
     Pdef::Kind::bilin,
     true,
     {"nav_lat", "nav_lon"}},
    {"curvilinear round the earth, torc.lat and torc.lon without attributes",
     "r144x72",
     Pdef::Kind::bilin,
     true,
     {"torc.lat", "torc.lon"}},
};

class AgainstCdo : public ::testing::TestWithParam<PeerCase> {};

// Makes the fixture `in.nc` in `work`.
void make_fixture(const PeerCase& c, const std::string& work) {
  std::string grid = c.grid;
  if (grid.find('\n') != std::string::npos) {
    testing::write_text(work + "/grid.txt", grid);
    grid = "grid.txt";
  }
  const std::string field = "-expr,var=sin(rad(clon(const))*40)*10+cos(rad(clat(const))*40)*10+280";
  auto r = run("cdo", {"-s", "-f", "nc", "-O", field, "-const,1," + grid, "made.nc"}, work);
  ASSERT_EQ(r.status, 0) << r.err;
  if (!c.curvilinear) {
    std::filesystem::rename(work + "/made.nc", work + "/in.nc");
    return;
  }
  r = run("cdo", {"-s", "-O", "setgridtype,curvilinear", "made.nc", "in.nc"}, work);
  ASSERT_EQ(r.status, 0) << r.err;
  r = run("ncatted", {"-O", "-h", "-a", "grid_mapping,var,d,,", "in.nc"}, work);
  ASSERT_EQ(r.status, 0) << r.err;
  std::filesystem::copy_file(work + "/in.nc", work + "/cf.nc");
  if (c.plain.first.empty()) return;
  r = run("ncks", {"-O", "-h", "-C", "-x", "-v", "lat_bnds,lon_bnds", "cf.nc", "in.nc"}, work);
  ASSERT_EQ(r.status, 0) << r.err;
  r = run("ncatted",
          {"-O", "-h", "-a", ",lat,d,,", "-a", ",lon,d,,", "-a", "coordinates,var,d,,", "in.nc"},
          work);
  ASSERT_EQ(r.status, 0) << r.err;
  r = run("ncrename", {"-h", "-v", "lat," + c.plain.first, "-v", "lon," + c.plain.second, "in.nc"},
          work);
  ASSERT_EQ(r.status, 0) << r.err;
}

// True where point k of the shown grid lies on the edge of what either shows: beside a point that
// neither shows, or on the shown grid's own edge.
bool on_the_rim(const std::vector<float>& a, const std::vector<float>& b, const Shown& s,
                std::size_t k) {
  const int x = static_cast<int>(k % s.nx), y = static_cast<int>(k / s.nx);
  if (x == 0 || y == 0 || x == s.nx - 1 || y == s.ny - 1) return true;
  for (const int d : {-1, 1, -s.nx, s.nx}) {
    const std::size_t n = k + d;
    if (std::isnan(a[n]) && std::isnan(b[n])) return true;
  }
  return false;
}

TEST_P(AgainstCdo, GradsShowsWhatCdoRemapsTo) {
  const PeerCase& c = GetParam();
  if (!testing::require_tool("grads") || !testing::require_tool("cdo") ||
      !testing::require_tool("ncatted"))
    GTEST_SKIP() << "GrADS, CDO or NCO is not installed";
  TempDir dir;
  const std::string work = dir / "work";
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(dir / "elsewhere");
  make_fixture(c, work);
  const auto r = run_kelvora({"in.nc"}, work);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string descriptor = read_file(work + "/oskcoads.ctl");
  EXPECT_NE(line_of(descriptor, "PDEF").find(format(" %s ", Pdef{c.kind, {}}.name())),
            std::string::npos)
      << line_of(descriptor, "PDEF");
  // The data file holds the field as stored.
  EXPECT_EQ(read_floats(work + "/oskcoads.dat"), first_field(work + "/in.nc", "var"));

  const Shown shown = shown_of(descriptor);
  const std::vector<float> grads =
      grads_shows(dir / "elsewhere", "../work/oskcoads.ctl", "in", shown);
  // CDO reads the positions of CF's own, where they have no attributes: those of the same file
  // with them.
  const std::vector<float> cdo = cdo_gives(work, c.curvilinear ? "cf.nc" : "in.nc", "var", shown);
  ASSERT_EQ(grads.size(), cdo.size());
  if (!c.plain.first.empty()) {
    // The positions found without attributes are the very ones CF's give.
    std::filesystem::create_directories(dir / "cf");
    std::filesystem::copy_file(work + "/cf.nc", dir / "cf/in.nc");
    ASSERT_EQ(run_kelvora({"in.nc"}, dir / "cf").status, 0);
    EXPECT_EQ(read_file(dir / "cf/oskcoads.ctl"), descriptor);
    EXPECT_EQ(read_file(dir / "cf/oskcoads.pdef"), read_file(work + "/oskcoads.pdef"));
  }
  const std::vector<float> stored = first_field(work + "/in.nc", "var");
  const auto [low, high] = std::minmax_element(stored.begin(), stored.end());
  const double range = *high - *low;
  std::size_t both = 0, close = 0, cdo_defined = 0, inside = 0, first_inside = 0;
  for (std::size_t k = 0; k < grads.size(); ++k) {
    cdo_defined += !std::isnan(cdo[k]);
    if (std::isnan(grads[k]) != std::isnan(cdo[k])) {
      if (!on_the_rim(grads, cdo, shown, k) && inside++ == 0) first_inside = k;
      continue;
    }
    if (std::isnan(grads[k])) continue;
    ++both;
    close += std::fabs(grads[k] - cdo[k]) <= 0.02 * range;
  }
  EXPECT_EQ(inside, 0u) << "points shown by one alone, inside what both show; the first: "
                        << first_inside % shown.nx << ", " << first_inside / shown.nx;
  EXPECT_GE(both, cdo_defined * 9 / 10) << "points both show";
  EXPECT_GE(close, both * 95 / 100) << "within 2 % of the range of " << range;
}

INSTANTIATE_TEST_SUITE_P(NativeGrids, AgainstCdo, ::testing::ValuesIn(PEER_CASES),
                         [](const ::testing::TestParamInfo<PeerCase>& info) {
                           std::string name;
                           for (const char ch : std::string(info.param.name))
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name;
                         });

// GrADS's own projections are the formulas the choice of them checks: a field of the native i and
// j of its points, which GrADS's bilinear interpolation reproduces, shows at every point the i
// and j that PROJ gives by the grid's mapping, where that mapping is GrADS's own figure.
TEST(NativeGrids, GradsFormulasAreTheOnesChecked) {
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  struct Case {
    const char* name;
    std::string mapping;  // CDL attributes of crs
    int nx, ny;
    double x0, dx, y0, dy;
    std::string units;
    Pdef::Kind kind;
  };
  const std::string lcc =
      "    crs:grid_mapping_name = \"lambert_conformal_conic\" ;\n"
      "    crs:longitude_of_central_meridian = -100. ;\n"
      "    crs:latitude_of_projection_origin = 45. ;\n" +
      format("    crs:earth_radius = %.10g ;\n", GRADS_LCC_RADIUS);
  const Case cases[] = {
      {"ROTLL",
       "    crs:grid_mapping_name = \"rotated_latitude_longitude\" ;\n"
       "    crs:grid_north_pole_latitude = 39.25 ;\n    crs:grid_north_pole_longitude = -162. ;\n",
       60, 50, -13.2, 0.44, -11, 0.44, "degrees", Pdef::Kind::rotll},
      {"LCC", lcc + "    crs:standard_parallel = 30., 60. ;\n", 80, 60, -1185000, 30000, -885000,
       30000, "m", Pdef::Kind::lcc},
      {"LCC south of the equator",
       std::string(lcc).replace(lcc.find("45."), 3, "-45.") +
           "    crs:standard_parallel = -60., -30. ;\n",
       80, 60, -1185000, 30000, -885000, 30000, "m", Pdef::Kind::lcc},
      {"LCC on one parallel", lcc + "    crs:standard_parallel = 45. ;\n", 80, 60, -1185000, 30000,
       -885000, 30000, "m", Pdef::Kind::lcc},
      {"NPS",
       "    crs:grid_mapping_name = \"polar_stereographic\" ;\n"
       "    crs:straight_vertical_longitude_from_pole = -45. ;\n"
       "    crs:latitude_of_projection_origin = 90. ;\n    crs:standard_parallel = 60. ;\n" +
           format("    crs:earth_radius = %.10g ;\n", GRADS_NPS_RADIUS),
       60, 40, -3000000, 100000, -5000000, 100000, "m", Pdef::Kind::nps},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string x, y, i, j;
    for (int k = 0; k < c.nx; ++k) x += format("%s%.10g", k ? ", " : "", c.x0 + k * c.dx);
    for (int k = 0; k < c.ny; ++k) y += format("%s%.10g", k ? ", " : "", c.y0 + k * c.dy);
    for (int r = 0; r < c.ny; ++r) {
      for (int col = 0; col < c.nx; ++col) {
        i += format("%s%d", i.empty() ? "" : ", ", col + 1);
        j += format("%s%d", j.empty() ? "" : ", ", r + 1);
      }
    }
    testing::make_from_cdl(
        format("netcdf ij {\ndimensions:\n  y = %d ; x = %d ;\nvariables:\n  int crs ;\n", c.ny,
               c.nx) +
            c.mapping + "  double x(x) ;\n    x:units = \"" + c.units +
            "\" ;\n    x:standard_name = \"projection_x_coordinate\" ;\n  double y(y) ;\n"
            "    y:units = \"" +
            c.units +
            "\" ;\n  float i(y, x) ;\n    i:grid_mapping = \"crs\" ;\n  float j(y, x) ;\n"
            "    j:grid_mapping = \"crs\" ;\ndata:\n  x = " +
            x + " ;\n  y = " + y + " ;\n  i = " + i + " ;\n  j = " + j + " ;\n}\n",
        dir / "ij.nc");
    const auto r = run_kelvora({"--var", "i,j", "ij.nc"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string descriptor = read_file(dir / "oskcoads.ctl");
    EXPECT_NE(line_of(descriptor, "PDEF").find(format(" %s ", Pdef{c.kind, {}}.name())),
              std::string::npos)
        << line_of(descriptor, "PDEF");
    const Shown shown = shown_of(descriptor);
    const std::vector<float> gi = grads_shows(dir.path(), "oskcoads.ctl", "i", shown);
    const std::vector<float> gj = grads_shows(dir.path(), "oskcoads.ctl", "j", shown);
    ReadRequest request;
    request.variable = "i";
    const NetcdfInput input(dir / "ij.nc", request);
    const RectilinearGrid lat_lon{
        {shown.nx, shown.lon0, shown.dlon, {}}, {shown.ny, shown.lat0, shown.dlat, {}}, false};
    const NativeIndices proj = native_indices(input.stored().grid, lat_lon);
    std::size_t both = 0, ours = 0;
    double worst = 0;
    for (std::size_t k = 0; k < gi.size(); ++k) {
      ours += proj.i[k] != NO_NATIVE_POINT;
      if (std::isnan(gi[k]) || proj.i[k] == NO_NATIVE_POINT) continue;
      ++both;
      worst = std::max({worst, std::fabs(static_cast<double>(gi[k]) - proj.i[k]),
                        std::fabs(static_cast<double>(gj[k]) - proj.j[k])});
    }
    EXPECT_LT(worst, 1e-3) << "of a step";
    EXPECT_GE(both, ours * 9 / 10);
  }
}

// ---- Vectors along the grid's axes, as GrADS turns them ----

// The directions (radians, counterclockwise from east) of a projection's x and y axes at points of
// the earth, by PROJ's own command: each point's native place by cs2cs, and the places of native
// points `h` either way of it along x and along y back on the earth.
struct AxisDirections {
  std::vector<double> x, y;
};
AxisDirections proj_directions(const std::string& folder, const std::string& figure,
                               const std::string& projection, const std::vector<double>& lon,
                               const std::vector<double>& lat, double h) {
  const std::vector<std::string> from = {"-f", "%.12f", "+proj=longlat", figure, "+to"};
  auto cs2cs = [&](const std::string& input, bool inverse) {
    testing::write_text(folder + "/points.txt", input);
    std::vector<std::string> args = from;
    std::istringstream words(projection + " " + figure);
    for (std::string word; words >> word;) args.push_back(word);
    if (inverse) args.insert(args.begin(), "-I");
    args.push_back("points.txt");
    const auto r = run("cs2cs", args, folder);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<double> values;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      double a = NAN, b = NAN;
      fields >> a >> b;
      values.push_back(a), values.push_back(b);  // "*" (no place) reads as NaN
    }
    return values;
  };
  std::string points;
  for (std::size_t k = 0; k < lon.size(); ++k) points += format("%.12f %.12f\n", lon[k], lat[k]);
  const std::vector<double> native = cs2cs(points, false);
  std::string near;
  for (const auto& [dx, dy] : {std::pair{-h, 0.0}, {h, 0.0}, {0.0, -h}, {0.0, h}}) {
    for (std::size_t k = 0; k < lon.size(); ++k)
      near += format("%.12f %.12f\n", native[2 * k] + dx, native[2 * k + 1] + dy);
  }
  const std::vector<double> around = cs2cs(near, true);
  const std::size_t n = lon.size();
  auto direction = [&](std::size_t from, std::size_t to) {
    const double east = std::remainder(around[2 * to] - around[2 * from], 360.0) *
                        std::cos(around[2 * from + 1] * std::numbers::pi / 180);
    return std::atan2(around[2 * to + 1] - around[2 * from + 1], east);
  };
  AxisDirections d;
  for (std::size_t k = 0; k < n; ++k) {
    d.x.push_back(direction(k, n + k));
    d.y.push_back(direction(2 * n + k, 3 * n + k));
  }
  return d;
}

// A grid of CDO's and the same mapping in PROJ's words, with the components (1, 0) and (0, 1)
// along its axes as two pairs: ua and va, whose standard names say what they are, and ub and vb,
// which --vectors names (unless the winds are the earth's).
struct WindCase {
  const char* name;
  std::string grid;        // CDO's grid description
  std::string projection;  // PROJ's, from degrees on the figure to native x and y
  std::string figure;      // the earth's, in PROJ's words
  double h;                // a short native distance
  std::string pdef;        // the PDEF's kind
  bool curvilinear = false;
  bool earth_relative = false;  // eastward_wind and northward_wind, which stay as they are
};
void PrintTo(const WindCase& c, std::ostream* out) { *out << c.name; }

const char ROTATED_PROJ[] = "+proj=ob_tran +o_proj=longlat +o_lat_p=39.25 +o_lon_p=0 +lon_0=18";
const char LAMBERT_PROJ[] = "+proj=lcc +lat_1=30 +lat_2=60 +lat_0=45 +lon_0=-100";

const WindCase WIND_CASES[] = {
    {"rotated pole", projection(60, 50, -13.2, 0.44, -11, 0.44, "degrees", rotated_pole(-162)),
     ROTATED_PROJ, "+R=1", 1e-4, "ROTLLR"},
    {"rotated pole across 180",
     projection(60, 50, -13.2, 0.44, -11, 0.44, "degrees", rotated_pole(0)),
     "+proj=ob_tran +o_proj=longlat +o_lat_p=39.25 +o_lon_p=0 +lon_0=180", "+R=1", 1e-4, "ROTLLR"},
    {"earth-relative winds on a rotated pole",
     projection(60, 50, -13.2, 0.44, -11, 0.44, "degrees", rotated_pole(-162)), ROTATED_PROJ,
     "+R=1", 1e-4, "ROTLL", false, true},
    {"Lambert on WGS 84, 60 x 50 of 30 km",
     projection(60, 50, -885000, 30000, -735000, 30000, "m", lambert("")), LAMBERT_PROJ,
     "+ellps=WGS84", 1, "LCCR"},
    {"Lambert across 180",
     projection(60, 50, -885000, 30000, -735000, 30000, "m",
                "grid_mapping_name = lambert_conformal_conic\nstandard_parallel = 30., 60.\n"
                "longitude_of_central_meridian = 180.\nlatitude_of_projection_origin = 45.\n"),
     "+proj=lcc +lat_1=30 +lat_2=60 +lat_0=45 +lon_0=180", "+ellps=WGS84", 1, "LCCR"},
    {"Lambert of a central meridian of 265",
     projection(60, 50, -885000, 30000, -735000, 30000, "m",
                "grid_mapping_name = lambert_conformal_conic\nstandard_parallel = 30., 60.\n"
                "longitude_of_central_meridian = 265.\nlatitude_of_projection_origin = 45.\n"),
     "+proj=lcc +lat_1=30 +lat_2=60 +lat_0=45 +lon_0=265", "+ellps=WGS84", 1, "LCCR"},
    // GrADS's LCCR turns vectors as on a northern cone.
    {"Lambert south of the equator",
     projection(60, 50, -885000, 30000, -735000, 30000, "m",
                "grid_mapping_name = lambert_conformal_conic\nstandard_parallel = -60., -30.\n"
                "longitude_of_central_meridian = -100.\nlatitude_of_projection_origin = -45.\n"),
     "+proj=lcc +lat_1=-60 +lat_2=-30 +lat_0=-45 +lon_0=-100", "+ellps=WGS84", 1, "BILIN"},
    // GrADS's ROTLLR turns vectors by a quarter turn at most.
    {"rotated pole of a pole in the south",
     projection(60, 50, -13.2, 0.44, -11, 0.44, "degrees",
                "grid_mapping_name = rotated_latitude_longitude\ngrid_north_pole_latitude = "
                "-39.25\ngrid_north_pole_longitude = 20\n"),
     "+proj=ob_tran +o_proj=longlat +o_lat_p=-39.25 +o_lon_p=0 +lon_0=200", "+R=1", 1e-4, "BILIN"},
    {"rotated pole of a pole near the equator",
     projection(60, 50, -13.2, 0.44, -11, 0.44, "degrees",
                "grid_mapping_name = rotated_latitude_longitude\ngrid_north_pole_latitude = "
                "5\ngrid_north_pole_longitude = 20\n"),
     "+proj=ob_tran +o_proj=longlat +o_lat_p=5 +o_lon_p=0 +lon_0=200", "+R=1", 1e-4, "BILIN"},
    {"north polar stereographic on GrADS's sphere",
     projection(60, 40, -3000000, 100000, -5000000, 100000, "m", polar(90, 60, GRADS_NPS_SPHERE)),
     "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=-45", "+R=6371200", 1, "NPS"},
    {"north polar stereographic round the pole",
     projection(60, 60, -2950000, 100000, -2950000, 100000, "m", polar(90, 60, GRADS_NPS_SPHERE)),
     "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=-45", "+R=6371200", 1, "NPS"},
    {"north polar stereographic on WGS 84",
     projection(60, 40, -3000000, 100000, -5000000, 100000, "m", polar(90, 60, "")),
     "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=-45", "+ellps=WGS84", 1, "BILIN"},
    {"south polar stereographic",
     projection(60, 40, -3000000, 100000, 1000000, 100000, "m", polar(-90, -71, "")),
     "+proj=stere +lat_0=-90 +lat_ts=-71 +lon_0=-45", "+ellps=WGS84", 1, "BILIN"},
    {"Lambert azimuthal equal area",
     projection(40, 30, -1000000, 50000, -700000, 50000, "m",
                "grid_mapping_name = lambert_azimuthal_equal_area\n"
                "longitude_of_projection_origin = 10.\nlatitude_of_projection_origin = 50.\n"),
     "+proj=laea +lat_0=50 +lon_0=10", "+ellps=WGS84", 1, "BILIN"},
    {"curvilinear: a rotated pole's positions",
     projection(60, 50, -13.2, 0.44, -11, 0.44, "degrees", rotated_pole(-162)), ROTATED_PROJ,
     "+R=1", 1e-4, "BILIN", true},
};

class WindsAgainstProj : public ::testing::TestWithParam<WindCase> {};

// GrADS shows the components along the earth's east and north that PROJ gives, within half a
// degree at every point it shows; earth-relative winds as they are.
TEST_P(WindsAgainstProj, GradsTurnsVectorsAsProjDoes) {
  const WindCase& c = GetParam();
  for (const char* tool : {"grads", "cdo", "ncatted", "cs2cs"}) {
    if (!testing::require_tool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  TempDir dir;
  const std::string work = dir / "work";
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(dir / "elsewhere");
  testing::write_text(work + "/grid.txt", c.grid);
  auto r = run("cdo",
               {"-s", "-f", "nc", "-O",
                "-expr,ua=1+0*clon(const);va=0*clon(const);ub=0*clon(const);"
                "vb=1+0*clon(const)",
                "-const,1,grid.txt", "made.nc"},
               work);
  ASSERT_EQ(r.status, 0) << r.err;
  if (c.curvilinear) {
    r = run("cdo", {"-s", "-O", "setgridtype,curvilinear", "made.nc", "curved.nc"}, work);
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("ncatted", {"-O", "-h", "-a", "grid_mapping,,d,,", "curved.nc", "made.nc"}, work);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const std::string x_name = c.earth_relative ? "eastward_wind" : "grid_eastward_wind";
  const std::string y_name = c.earth_relative ? "northward_wind" : "grid_northward_wind";
  r = run("ncatted",
          {"-O", "-h", "-a", "standard_name,ua,o,c," + x_name, "-a",
           "standard_name,va,o,c," + y_name, "made.nc", "in.nc"},
          work);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> args = {"--var", "ua,va,ub,vb", "--names", "ua,va,ub,vb"};
  if (!c.earth_relative) args.insert(args.end(), {"--vectors", "ub,vb"});
  args.push_back("in.nc");
  r = run_kelvora(args, work);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string descriptor = read_file(work + "/oskcoads.ctl");
  std::istringstream pdef(line_of(descriptor, "PDEF"));
  std::string word, kind;
  pdef >> word >> word >> word >> kind;
  EXPECT_EQ(kind, c.pdef) << pdef.str();
  EXPECT_EQ(line_of(descriptor, "VECTORPAIRS"), c.earth_relative ? "" : "VECTORPAIRS ub,vb ua,va");

  const Shown shown = shown_of(descriptor);
  const auto grads =
      grads_shows(dir / "elsewhere", "../work/oskcoads.ctl", {"ua", "va", "ub", "vb"}, shown);
  std::vector<double> lon, lat;
  for (int y = 0; y < shown.ny; ++y) {
    for (int x = 0; x < shown.nx; ++x)
      lon.push_back(shown.lon0 + x * shown.dlon), lat.push_back(shown.lat0 + y * shown.dlat);
  }
  const AxisDirections proj = proj_directions(work, c.figure, c.projection, lon, lat, c.h);
  std::size_t compared = 0, off = 0, first_off = 0;
  double worst = 0;
  for (std::size_t k = 0; k < lon.size(); ++k) {
    // A pole has no east.
    if (std::isnan(grads[0][k]) || std::isnan(proj.x[k]) || std::isnan(proj.y[k]) ||
        std::fabs(lat[k]) == 90)
      continue;
    ++compared;
    const double turned_x = c.earth_relative ? 0 : proj.x[k];
    const double turned_y = c.earth_relative ? std::numbers::pi / 2 : proj.y[k];
    const double a = std::atan2(grads[1][k], grads[0][k]) - turned_x;
    const double b = std::atan2(grads[3][k], grads[2][k]) - turned_y;
    const double degrees = std::max(std::fabs(std::remainder(a, 2 * std::numbers::pi)),
                                    std::fabs(std::remainder(b, 2 * std::numbers::pi))) *
                           180 / std::numbers::pi;
    const double length = std::hypot(grads[0][k], grads[1][k]);
    worst = std::max(worst, degrees);
    if ((degrees > 0.5 || std::fabs(length - 1) > 1e-3) && off++ == 0) first_off = k;
  }
  EXPECT_EQ(off, 0u) << "points turned more than half a degree from PROJ's, the worst by " << worst
                     << "; the first at " << lon[first_off] << ", " << lat[first_off];
  EXPECT_GE(compared, lon.size() / 4) << "points GrADS shows " << compared;
}

INSTANTIATE_TEST_SUITE_P(NativeGrids, WindsAgainstProj, ::testing::ValuesIn(WIND_CASES),
                         [](const ::testing::TestParamInfo<WindCase>& info) {
                           std::string name;
                           for (const char ch : std::string(info.param.name))
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name;
                         });

// A window of -X and -Y within a curvilinear grid: every point GrADS shows lies among the
// grid's, and the points file gives each its place.
TEST(NativeGrids, AWindowWithinACurvilinearGridPlacesEveryPoint) {
  TempDir dir;
  testing::make_from_cdl(
      "netcdf c {\ndimensions:\n  y = 3 ; x = 4 ;\nvariables:\n"
      "  float lat(y, x) ;\n    lat:units = \"degrees_north\" ;\n"
      "  float lon(y, x) ;\n    lon:units = \"degrees_east\" ;\n"
      "  float var(y, x) ;\n    var:coordinates = \"lon lat\" ;\n"
      "data:\n  lat = 10, 10.1, 10.2, 10.3, 11, 11.1, 11.2, 11.3, 12, 12.1, 12.2, 12.3 ;\n"
      "  lon = 20, 21, 22, 23, 20, 21, 22, 23, 20, 21, 22, 23 ;\n"
      "  var = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ;\n}\n",
      dir / "c.nc");
  const auto r = run_kelvora({"-X", "20.5,22.5,0.5", "-Y", "10.5,12,0.5", "c.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string descriptor = read_file(dir / "oskcoads.ctl");
  EXPECT_EQ(line_of(descriptor, "XDEF"), "XDEF    3 LINEAR  20.800000 0.800000");
  EXPECT_EQ(line_of(descriptor, "YDEF"), "YDEF    3 LINEAR  10.400000 0.800000");
  const std::vector<float> points = read_floats(dir / "oskcoads.pdef");
  ASSERT_EQ(points.size(), 27u);
  for (std::size_t k = 0; k < 9; ++k) EXPECT_NE(points[k], NO_NATIVE_POINT) << k;
}

}  // namespace
}  // namespace kelvora
