// A descriptor over the netCDF inputs themselves (--in-place): on every kind of input the suite
// makes, GrADS shows through it value for value what it shows through the converted data set;
// what GrADS cannot read in place is refused with the command that converts instead; the names
// of a series of files become GrADS's template of their dates.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/name_template.h"
#include "model/text.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::read_file;
using testing::run;
using testing::run_kelvora;
using testing::TempDir;

// ---- Fixtures ----

// A field `name`(time, [lev,] lat, lon) valued by its place as stored, t·1000 + z·100 + row·10 +
// column, with `mark` in place of every 7th value.
struct Fixture {
  // The type goes into the CDL as it stands, and the place values have to fit it: the largest of
  // the default shape is 2035, which a short holds and a byte does not.
  std::string name = "sst";
  std::string type = "float";
  std::string attributes;  // CDL lines of the field's attributes
  std::string time_units = "days since 2000-01-01";
  std::string time_attributes;  // CDL lines of the time coordinate's attributes
  std::vector<double> times = {0, 1, 2};
  std::vector<double> levels;  // none: a field without levels
  // Used only when `levels` is not empty, since the lev coordinate is then declared; a family
  // replaces the whole string to turn pressures into depths.
  std::string level_attributes = "    lev:units = \"hPa\" ;\n";
  std::vector<double> lats = {-30, -10, 10, 30};
  std::vector<double> lons = {0, 60, 120, 180, 240, 300};
  // Copied into the data text unquoted, so it must be a literal that CDL accepts for `type`. Left
  // empty, no value is replaced.
  std::string mark;    // a CDL value, such as a fill value or NaN
  std::string format;  // the file's _Format, "netCDF-4" and the like; classic without
  // Follows straight after `attributes`, so it can also hold one more attribute of the field
  // itself, as the byte family does with _NoFill.
  std::string more;    // further CDL variables, with their data after "data:" in `more_data`
  std::string more_data;
};

std::string list(const std::vector<double>& values) { return testing::cdl_values(values); }

// Walks time, level, row and column with the column fastest, the order in which CDL takes the data
// of (time, lev, lat, lon). A value tells its place: in the default shape step 1, row 2, column 3
// gives 1023, so a shifted or flipped axis shows up as a wrong number.
std::string place_values(const Fixture& f) {
  // A field without levels still needs one pass of the z loop; z stays 0 and adds nothing to the
  // value.
  const int levels = f.levels.empty() ? 1 : static_cast<int>(f.levels.size());
  std::string text;
  int n = 0;
  for (std::size_t t = 0; t < f.times.size(); ++t) {
    for (int z = 0; z < levels; ++z) {
      for (std::size_t r = 0; r < f.lats.size(); ++r) {
        for (std::size_t c = 0; c < f.lons.size(); ++c, ++n) {
          // `n` counts across the whole field, so places 3, 10, 17 and so on are marked. Seven
          // does not divide the six default columns, so the marks move from row to row.
          const bool marked = !f.mark.empty() && n % 7 == 3;
          text +=
              (n ? ", " : "") + (marked ? f.mark : std::to_string(t * 1000 + z * 100 + r * 10 + c));
        }
      }
    }
  }
  return text;
}

// Puts the file together in the order CDL requires: dimensions, variables with their attributes,
// global attributes, data. The lev dimension, coordinate and data appear only when there are
// levels, and the field's own dimension list changes with them.
std::string fixture_cdl(const Fixture& f) {
  const bool levelled = !f.levels.empty();
  std::string cdl = "netcdf f {\ndimensions:\n" +
                    format("  time = %zu ; lat = %zu ; lon = %zu ;\n", f.times.size(),
                           f.lats.size(), f.lons.size()) +
                    (levelled ? format("  lev = %zu ;\n", f.levels.size()) : "") +
                    "variables:\n  double time(time) ;\n    time:units = \"" + f.time_units +
                    "\" ;\n" + f.time_attributes +
                    "  double lat(lat) ;\n    lat:units = \"degrees_north\" ;\n"
                    "  double lon(lon) ;\n    lon:units = \"degrees_east\" ;\n";
  if (levelled) cdl += "  double lev(lev) ;\n" + f.level_attributes;
  cdl += "  " + f.type + " " + f.name + (levelled ? "(time, lev, lat, lon)" : "(time, lat, lon)") +
         " ;\n" + f.attributes + f.more;
  // An attribute with no variable name before the colon is global; ncgen takes _Format as the kind
  // of file to make, which compressed fields need to be netCDF-4.
  if (!f.format.empty()) cdl += "  :_Format = \"" + f.format + "\" ;\n";
  cdl += "data:\n  time = " + list(f.times) + " ;\n  lat = " + list(f.lats) +
         " ;\n  lon = " + list(f.lons) + " ;\n";
  if (levelled) cdl += "  lev = " + list(f.levels) + " ;\n";
  return cdl + "  " + f.name + " = " + place_values(f) + " ;\n" + f.more_data + "}\n";
}

// Starts from the defaults and lets `change` set what differs, so that a family can build its
// fixture inside the initializer list and name only what it tests.
Fixture with(const std::function<void(Fixture&)>& change) {
  Fixture f;
  change(f);
  return f;
}

// A file of a series of u from `day`, 6-hourly, `mark` at every 7th value where given.
std::string series_cdl(const std::string& day, const std::vector<double>& hours,
                       const std::string& mark) {
  // Times count from each file's own day, so the hours start at 0 again in every file and only the
  // units tell the files apart. The series family names its third file first, then takes steps 5
  // to 10: the four of 2 January and the first two of 3 January.
  return fixture_cdl(with([&](Fixture& f) {
    f.name = "u";
    f.time_units = "hours since " + day;
    f.times = hours;
    f.attributes = "    u:_FillValue = -999.f ;\n";
    // A mark of -999 equals the _FillValue above and makes missing values. Only the third daily
    // file gets it, and its first mark, at place 3, lies in the first step, within the steps
    // taken.
    f.mark = mark;
  }));
}

// A small rotated-pole field var(time, rlat, rlon) of 8 by 6 points, `rlat` as stored.
std::string rotated_cdl(const std::string& rlat = "-1.1, -0.66, -0.22, 0.22, 0.66, 1.1") {
  // Stored values run from 0 to 95 over two steps. The value 7 equals the _FillValue, which is
  // compared before scaling, so the last point of the first row is missing at the first step; 8
  // unpacks to 2.
  std::string values;
  for (int k = 0; k < 2 * 6 * 8; ++k) values += (k ? ", " : "") + std::to_string(k);
  return "netcdf rot {\ndimensions:\n  time = 2 ; rlat = 6 ; rlon = 8 ;\nvariables:\n"
         "  double time(time) ;\n    time:units = \"days since 2000-01-01\" ;\n"
         "  int rotated_pole ;\n"
         "    rotated_pole:grid_mapping_name = \"rotated_latitude_longitude\" ;\n"
         "    rotated_pole:grid_north_pole_latitude = 39.25 ;\n"
         "    rotated_pole:grid_north_pole_longitude = -162. ;\n"
         "  double rlat(rlat) ;\n    rlat:standard_name = \"grid_latitude\" ;\n"
         "    rlat:units = \"degrees\" ;\n"
         "  double rlon(rlon) ;\n    rlon:standard_name = \"grid_longitude\" ;\n"
         "    rlon:units = \"degrees\" ;\n"
         "  short var(time, rlat, rlon) ;\n    var:grid_mapping = \"rotated_pole\" ;\n"
         "    var:scale_factor = 0.25 ;\n    var:_FillValue = 7s ;\n"
         "data:\n  time = 0, 1 ;\n  rlat = " +
         rlat +
         " ;\n"
         "  rlon = -1.54, -1.1, -0.66, -0.22, 0.22, 0.66, 1.1, 1.54 ;\n  var = " +
         values + " ;\n}\n";
}

// A projected field of `nx` by `ny` points from (x0, y0) by `step` metres, on `mapping` (CDL
// attributes of crs), valued by its place.
std::string projected_cdl(const std::string& mapping, int nx, int ny, double x0, double y0,
                          double step) {
  // Points are x0 + k * step: 30 points from -435000 by 30000 end at 435000, so the Lambert grid
  // lies evenly about its origin.
  std::string x, y, values;
  for (int k = 0; k < nx; ++k) x += format("%s%.10g", k ? ", " : "", x0 + k * step);
  for (int k = 0; k < ny; ++k) y += format("%s%.10g", k ? ", " : "", y0 + k * step);
  // The step adds 10000 and the largest grid here has 600 points, so no value occurs in both
  // steps. Value 9 of the first step equals the _FillValue of t2 and is missing.
  for (int t = 0; t < 2; ++t) {
    for (int k = 0; k < nx * ny; ++k)
      values += format("%s%d", values.empty() ? "" : ", ", t * 10000 + k);
  }
  // `mapping` has to follow the declaration of crs directly, as its lines are attributes of that
  // variable; t2 refers to it through grid_mapping.
  return format("netcdf p {\ndimensions:\n  time = 2 ; y = %d ; x = %d ;\nvariables:\n", ny, nx) +
         "  double time(time) ;\n    time:units = \"hours since 2000-01-01\" ;\n"
         "  int crs ;\n" +
         mapping +
         "  double x(x) ;\n    x:units = \"m\" ;\n    x:standard_name = "
         "\"projection_x_coordinate\" ;\n"
         "  double y(y) ;\n    y:units = \"m\" ;\n    y:standard_name = "
         "\"projection_y_coordinate\" ;\n"
         "  float t2(time, y, x) ;\n    t2:grid_mapping = \"crs\" ;\n    t2:_FillValue = 9.f ;\n"
         "data:\n  time = 0, 6 ;\n  x = " +
         x + " ;\n  y = " + y + " ;\n  t2 = " + values + " ;\n}\n";
}

// 2-D latitudes and longitudes of their own, 8 by 6 points.
std::string curvilinear_cdl() {
  // Latitude grows by 0.2 along a row and longitude falls by 0.3 from row to row, so neither can
  // be reduced to a one-dimensional axis. The last point, row 5 and column 7, lies at 46.4 north,
  // 15.5 east. The field has no time dimension.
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

// Two standard parallels and a stated earth radius; the family using it expects GrADS's own LCC
// projection in the descriptor.
const std::string LCC_MAPPING =
    "    crs:grid_mapping_name = \"lambert_conformal_conic\" ;\n"
    "    crs:longitude_of_central_meridian = -100. ;\n"
    "    crs:latitude_of_projection_origin = 45. ;\n"
    "    crs:standard_parallel = 30., 60. ;\n    crs:earth_radius = 6371229. ;\n";
const std::string NPS_MAPPING =
    "    crs:grid_mapping_name = \"polar_stereographic\" ;\n"
    "    crs:straight_vertical_longitude_from_pole = -45. ;\n"
    "    crs:latitude_of_projection_origin = 90. ;\n    crs:standard_parallel = 60. ;\n"
    "    crs:earth_radius = 6371200. ;\n";
// Unlike the two mappings above, this one is expected to come out as PDEF BILIN, with a file of
// grid positions beside the descriptor, and it states no earth radius.
const std::string MERCATOR_MAPPING =
    "    crs:grid_mapping_name = \"mercator\" ;\n"
    "    crs:longitude_of_projection_origin = 10. ;\n    crs:standard_parallel = 20. ;\n";

// ---- What GrADS shows ----

// An axis of a descriptor: its first and last points.
struct Range {
  double first = 0, last = 0;
};

// The XDEF or YDEF of `descriptor` as its first and last point.
Range range_of(const std::string& descriptor, const std::string& key) {
  // The newline in the search makes the key match only at the start of a line, so it must be
  // present and not on the first line of the descriptor.
  std::istringstream in(descriptor.substr(descriptor.find("\n" + key) + 1 + key.size()));
  int n = 0;
  std::string kind;
  in >> n >> kind;
  // A linear axis gives only start and step: "6 LINEAR -180 60" ends at -180 + 5 * 60 = 120.
  if (kind == "LINEAR") {
    double first = 0, step = 0;
    in >> first >> step;
    return {first, first + (n - 1) * step};
  }
  // Other axes list every point. Reading by whitespace carries on over line ends, so a long list
  // may be wrapped; there must be at least one point.
  std::vector<double> values(n);
  for (double& v : values) in >> v;
  return {values.front(), values.back()};
}

// Each GrADS variable of `descriptor` with its levels (1 for one without).
std::vector<std::pair<std::string, int>> variables_of(const std::string& descriptor) {
  // Reads the count after VARS, then that many records, so the closing line of the block is never
  // taken for a variable.
  std::istringstream in(descriptor.substr(descriptor.find("\nVARS") + 5));
  int n = 0;
  in >> n;
  std::vector<std::pair<std::string, int>> variables;
  std::string line;
  // The count is read up to its last digit; this drops the rest of that line so that the loop
  // begins at the first variable.
  std::getline(in, line);
  for (int k = 0; k < n && std::getline(in, line); ++k) {
    std::istringstream record(line);
    std::string name;
    int levels = 0;
    record >> name >> levels;
    // GrADS displays a variable by the name after "=>", so "sst=>fsst 3" yields fsst with 3
    // levels. A count of 0 means no levels and becomes 1, so that the caller's loop over z still
    // displays it once.
    variables.push_back(
        {name.substr(name.find("=>") == std::string::npos ? 0 : name.find("=>") + 2),
         std::max(levels, 1)});
  }
  return variables;
}

// Takes the count from the TDEF line, which bounds the steps that the script displays.
int times_of(const std::string& descriptor) {
  std::istringstream in(descriptor.substr(descriptor.find("\nTDEF") + 5));
  int n = 0;
  in >> n;
  return n;
}

// What GrADS, started in `folder`, shows through `control` of every variable at every time and
// level on the longitudes and latitudes of `shown` (a descriptor's text): NaN where it shows
// nothing.
std::vector<float> grads_shows(const std::string& folder, const std::string& control,
                               const std::string& shown, std::string* messages) {
  // The script and its output live in a folder of their own, while GrADS starts in `folder`, so
  // that the relative name of the control file resolves there.
  TempDir scripts;
  // Region, variables and counts come from `shown`, not from `control`. Both calls pass the same
  // text, so their outputs have the same order and can be compared by index.
  const Range x = range_of(shown, "XDEF"), y = range_of(shown, "YDEF");
  // Each display appends its grid to one binary file instead of drawing it. The output mode, file
  // name and undefined value must be set before the first display.
  std::string script =
      "function main(args)\n'open " + control + "'\n" +
      format("'set lon %.10g %.10g'\n'set lat %.10g %.10g'\n", x.first, x.last, y.first, y.last) +
      "'set gxout fwrite'\n'set fwrite " + (scripts / "shown.bin") + "'\n'set undef -9.99e8'\n";
  // GrADS counts times and levels from 1. The output runs by time, then variable, then level.
  for (int t = 1; t <= times_of(shown); ++t) {
    for (const auto& [name, levels] : variables_of(shown)) {
      for (int z = 1; z <= levels; ++z)
        script += format("'set t %d'\n'set z %d'\n'd %s'\n", t, z, name.c_str());
    }
  }
  // Closing the output before quitting completes the file that is read below.
  testing::write_text(scripts / "show.gs", script + "'disable fwrite'\n'quit'\n");
  const auto r = run("grads", {"-blc", "run " + (scripts / "show.gs")}, folder);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  *messages = r.out;
  // Undefined points arrive as -9.99e8. The test is on size, not equality, so rounding to float
  // does not matter; the fixtures' own values stay far below 9e8.
  std::vector<float> values = testing::read_floats(scripts / "shown.bin");
  for (float& v : values) {
    if (std::fabs(v) > 9e8f) v = NAN;
  }
  return values;
}

// ---- GrADS shows the same through both descriptors ----

struct Family {
  // Names the family in the trace of each failure.
  const char* name;
  std::map<std::string, std::string> files;  // name and CDL
  std::vector<std::string> args;             // options and operands
  // Each is matched as the start of a line, so an entry may stop before parameters that the test
  // does not pin down.
  std::vector<std::string> lines;            // lines the in-place descriptor holds
  // True demands at least one missing value in the converted output; false demands nothing, and
  // some may still occur.
  bool missing = false;                      // some values are missing
};

// The cases that both descriptors must agree on: packing, missing values, axis directions,
// selections, calendars, series of files and projections. Each gives its files, the arguments
// common to both runs, and lines that show how the in-place descriptor reaches the result.
std::vector<Family> families() {
  const Fixture plain;
  return {
      {"packed shorts",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // A stored 1023 unpacks to 1023 * 0.5 + 100 = 611.5, while the fill value is compared
           // as stored.
           f.type = "short";
           f.attributes =
               "    sst:scale_factor = 0.5f ;\n    sst:add_offset = 100.f ;\n"
               "    sst:_FillValue = -32767s ;\n";
           f.mark = "-32767";
         }))}},
       {"f.nc"},
       {"UNPACK  scale_factor add_offset", "UNDEF  -1.E10 _FillValue"},
       true},
      {"fill values",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           f.attributes = "    sst:_FillValue = 1.e20f ;\n    sst:missing_value = 1.e20f ;\n";
           f.mark = "1.e20";
           f.more_data = "";
         }))}},
       {"f.nc"},
       {"UNDEF  -1.E10 _FillValue"},
       true},
      {"NaN",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // The marks are NaN although the _FillValue is -999, so NaN has to count as missing
           // without being declared.
           f.type = "double";
           f.attributes = "    sst:_FillValue = -999. ;\n";
           f.mark = "NaN";
         }))}},
       {"f.nc"},
       {"UNDEF  -1.E10 _FillValue"},
       true},
      {"a missing_value of a byte field without its fill",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           f.type = "byte";
           // One step keeps the values at 35 or less; a second would start at 1000, more than a
           // byte holds.
           f.times = {0};
           // With no _FillValue on the field, the UNDEF line has to name missing_value instead.
           f.attributes = "    sst:missing_value = -99b ;\n";
           f.mark = "-99";
           f.format = "netCDF-4";
           f.more = "    sst:_NoFill = \"true\" ;\n";
         }))}},
       {"f.nc"},
       {"UNDEF  -1.E10 missing_value"},
       true},
      {"north to south",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           f.lats = {30, 10, -10, -30};
           f.attributes = "    sst:_FillValue = -999.f ;\n";
         }))}},
       {"f.nc"},
       {"OPTIONS yrev"}},
      {"-180 to 180, the last longitude repeating the first",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // Seven points from -180 reach 180, the same meridian as the first. The descriptor must
           // keep six, and as values depend on the column, taking the seventh for the first would
           // show.
           f.lons = testing::evenly(-180, 60, 7);
           f.attributes = "    sst:_FillValue = -999.f ;\n";
         }))}},
       {"f.nc"},
       {"XDEF    6 LINEAR  -180.000000 60.000000"}},
      {"-180 to 180 turned by -s",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // Even with -s the in-place axis is expected to start at -150, as stored; the region
           // compared comes from the converted descriptor.
           f.lons = testing::evenly(-150, 60, 6);
           f.attributes = "    sst:_FillValue = -999.f ;\n";
         }))}},
       {"-s", "f.nc"},
       {"XDEF    6 LINEAR  -150.000000 60.000000"}},
      {"Gaussian latitudes, deflated netCDF-4",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // The gaps are 40.7, 41.6 and 40.7 degrees, so the axis cannot be LINEAR and must be
           // listed.
           f.lats = {-61.5, -20.8, 20.8, 61.5};
           f.format = "netCDF-4";
           f.attributes = "    sst:_FillValue = -999.f ;\n    sst:_DeflateLevel = 1 ;\n";
           f.mark = "-999";
         }))}},
       {"f.nc"},
       {"YDEF    4 LEVELS -61.5 -20.8 20.8 61.5"},
       true},
      {"pressure levels stored from the top, the lowest three",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // The expected ZDEF shows that -z counts from the highest pressure: of 1000, 850, 500
           // and 200, levels 2 to 4 are 850, 500 and 200.
           f.levels = {200, 500, 850, 1000};
           f.attributes = "    sst:_FillValue = -999.f ;\n";
         }))}},
       {"-z", "2,4,1", "f.nc"},
       {"OPTIONS zrev", "ZDEF    3 LEVELS 850 500 200"}},
      {"depths stored from the top, and a field without levels",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           f.levels = {0, 10, 50};
           // Positive downward makes 50 the bottom, so the descriptor lists 50, 10, 0, the reverse
           // of the stored order.
           f.level_attributes = "    lev:units = \"m\" ;\n    lev:positive = \"down\" ;\n";
           f.attributes = "    sst:_FillValue = -999.f ;\n";
           f.more = "  float ssh(time, lat, lon) ;\n    ssh:_FillValue = -999.f ;\n";
           // The default fixture has no levels and the same times, latitudes and longitudes as
           // this one, so its 72 values fill ssh exactly.
           f.more_data = "  ssh = " + place_values(Fixture{}) + " ;\n";
         }))}},
       {"--var", "sst,ssh", "f.nc"},
       {"ZDEF    3 LEVELS 50 10 0", "sst=>fsst 3 t,z,y,x f.nc sst", "ssh=>fssh 0 t,y,x f.nc ssh"}},
      {"the first steps of a 365-day calendar",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // The steps fall on 27 and 28 February, then 1 and 2 March; the first three are taken
           // and cross the end of February.
           f.time_units = "days since 2001-02-27";
           f.time_attributes = "    time:calendar = \"noleap\" ;\n";
           f.times = {0, 1, 2, 3};
           f.attributes = "    sst:_FillValue = -999.f ;\n";
         }))}},
       {"-t", "1,3,1", "f.nc"},
       {"OPTIONS 365_day_calendar", "TDEF    3 LINEAR 00:00Z27feb2001 1dy"}},
      {"monthly means on the 31st, shown on the 28th",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // The offsets fall on 31 January, 29 February, 31 March and 30 April. Day 28 exists in
           // every month, so a regular step of one month can start there.
           f.time_units = "days since 2000-01-31";
           f.times = {0, 29, 60, 90};
           f.attributes = "    sst:_FillValue = -999.f ;\n";
         }))}},
       {"f.nc"},
       {"TDEF    4 LINEAR 00:00Z28jan2000 1mo"}},
      {"a climatology's months",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // Offsets 0 to 11 are the twelve months of year 0; -m 1,6 keeps six of them, and the
           // descriptor dates them from January 1900.
           f.time_units = "months since 0000-01-01";
           f.times = testing::evenly(0, 1, 12);
           f.attributes = "    sst:_FillValue = -999.f ;\n";
         }))}},
       {"-m", "1,6", "--time", "time", "f.nc"},
       {"TDEF    6 LINEAR 15jan1900  1mo"}},
      {"a series of daily files, from its second",
       {{"u_20000101.nc", series_cdl("2000-01-01", {0, 6, 12, 18}, "")},
        {"u_20000102.nc", series_cdl("2000-01-02", {0, 6, 12, 18}, "")},
        {"u_20000103.nc", series_cdl("2000-01-03", {0, 6, 12}, "-999")}},
       {"-t", "5,10,1", "u_20000103.nc", "u_20000101.nc", "u_20000102.nc"},
       {"DSET    ^u_%y4%m2%d2.nc", "OPTIONS template", "TDEF    6 LINEAR 00:00Z02jan2000 6hr"},
       true},
      {"rotated pole, PDEF ROTLL, rows from the north, a window of what GrADS shows",
       {{"rot.nc", rotated_cdl("1.1, 0.66, 0.22, -0.22, -0.66, -1.1")}},
       {"-X", "17.1,19.1,0.4", "rot.nc"},
       {"PDEF    8 6 ROTLL -162 39.25 0.44 0.44 -1.54 -1.1", "OPTIONS yrev"},
       true},
      {"Lambert conformal, PDEF LCC",
       {{"p.nc", projected_cdl(LCC_MAPPING, 30, 20, -435000, -285000, 30000)}},
       {"p.nc"},
       {"PDEF    30 20 LCC"}},
      {"polar stereographic, PDEF NPS",
       {{"p.nc", projected_cdl(NPS_MAPPING, 20, 16, -1000000, -3000000, 100000)}},
       {"p.nc"},
       {"PDEF    20 16 NPS"}},
      {"Mercator, PDEF BILIN",
       {{"p.nc", projected_cdl(MERCATOR_MAPPING, 12, 10, -600000, 1500000, 100000)}},
       {"p.nc"},
       {"PDEF    12 10 BILIN STREAM BINARY ^ip.pdef"}},
      {"2-D latitudes and longitudes, PDEF BILIN",
       {{"c.nc", curvilinear_cdl()}},
       {"c.nc"},
       {"PDEF    8 6 BILIN STREAM BINARY ^ip.pdef"}},
  };
}

// The newline put before the text lets its first line match too. Only the start of a line is
// compared, so more may follow on it.
bool holds_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line) != std::string::npos;
}

// Runs the program twice on the same input, once converting and once in place, then has GrADS
// write out both and compares them value by value.
TEST(InPlace, GradsShowsWhatItShowsOfTheConvertedDataSet) {
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  for (const Family& family : families()) {
    SCOPED_TRACE(family.name);
    TempDir dir;
    for (const auto& [name, cdl] : family.files) testing::make_from_cdl(cdl, dir / name);
    // Each run's own options go before the family's arguments, and different output names let both
    // results share the folder.
    std::vector<std::string> converting = {"-o", "conv.dat"},
                             in_place = {"--in-place", "-c", "ip.ctl"};
    converting.insert(converting.end(), family.args.begin(), family.args.end());
    in_place.insert(in_place.end(), family.args.begin(), family.args.end());
    const auto c = run_kelvora(converting, dir.path());
    ASSERT_EQ(c.status, 0) << c.err;
    const auto i = run_kelvora(in_place, dir.path());
    ASSERT_EQ(i.status, 0) << i.err;
    EXPECT_EQ(i.out, "");
    // The in-place run must leave the data in the netCDF files, so no data set may appear beside
    // them.
    EXPECT_FALSE(testing::file_exists(dir / "oskcoads.dat"));
    const std::string shown = read_file(dir / "conv.ctl"), ours = read_file(dir / "ip.ctl");
    EXPECT_TRUE(holds_line(ours, "DTYPE   netcdf")) << ours;
    for (const std::string& line : family.lines)
      EXPECT_TRUE(holds_line(ours, line)) << line << "\n" << ours;
    std::string conv_messages, in_place_messages;
    const std::vector<float> expected = grads_shows(dir.path(), "conv.ctl", shown, &conv_messages);
    const std::vector<float> values = grads_shows(dir.path(), "ip.ctl", shown, &in_place_messages);
    // Stops here on a mismatch, because the loop below uses one index for both vectors.
    ASSERT_EQ(values.size(), expected.size()) << in_place_messages;
    std::size_t defined = 0, missing = 0, differ = 0;
    for (std::size_t k = 0; k < values.size(); ++k) {
      // A point missing in the converted data set must be missing in place as well; a number there
      // counts as a difference.
      if (std::isnan(expected[k])) {
        ++missing;
        differ += !std::isnan(values[k]);
        continue;
      }
      ++defined;
      // Relative above 1 and absolute below it: about 0.002 at 2035, but 1e-6 at 0.25 or at 0,
      // where a purely relative bound would allow nothing.
      const float tolerance = 1e-6f * std::max(1.0f, std::fabs(expected[k]));
      // Written as a negated comparison so that NaN in place of a number also fails. The counter
      // goes up only on a mismatch, and only the first difference is printed in detail.
      if (!(std::fabs(values[k] - expected[k]) <= tolerance) && differ++ == 0)
        ADD_FAILURE() << "value " << k << ": " << values[k] << ", converted " << expected[k];
    }
    EXPECT_EQ(differ, 0u) << "of " << values.size() << "\n" << ours;
    // Two outputs that are missing everywhere would agree at each point, so at least one real
    // value is required.
    EXPECT_GT(defined, 0u);
    if (family.missing) {
      EXPECT_GT(missing, 0u);
    }
    // Of packed values without an offset GrADS says that it takes 0; of nothing else.
    const std::size_t warning = in_place_messages.find("Warning");
    // The rotated-pole field has a scale_factor and no add_offset, which is the case that this one
    // accepted warning is about.
    EXPECT_TRUE(warning == std::string::npos || in_place_messages.substr(warning).starts_with(
                                                    "Warning: Could not retrieve add offset"))
        << in_place_messages;
  }
}

}  // namespace
}  // namespace kelvora
