// A descriptor over the netCDF inputs themselves (--in-place): on every kind of input the suite
// makes, GrADS shows through it value for value what it shows through the converted data set;
// what GrADS cannot read in place is refused with the command that converts instead; the names
// of a series of files become GrADS's template of their dates.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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
  // The lines in `attributes` begin with the variable's name, so a fixture that changes the name
  // must write its attributes to match, as the series of u does.
  std::string name = "sst";
  std::string type = "float";
  std::string attributes;  // CDL lines of the field's attributes
  // Together with `times` this sets the dates: by default 1, 2 and 3 January 2000, one day apart.
  std::string time_units = "days since 2000-01-01";
  std::string time_attributes;  // CDL lines of the time coordinate's attributes
  std::vector<double> times = {0, 1, 2};
  std::vector<double> levels;  // none: a field without levels
  std::string level_attributes = "    lev:units = \"hPa\" ;\n";
  std::vector<double> lats = {-30, -10, 10, 30};
  std::vector<double> lons = {0, 60, 120, 180, 240, 300};
  // Copied into the data as it stands, so it must be a legal value of `type`. Writing it does not
  // declare it missing; the attributes have to do that, unless it is NaN, the type's default fill
  // or kelvora's own marker.
  std::string mark;    // a CDL value, such as a fill value or NaN
  std::string format;  // the file's _Format, "netCDF-4" and the like; classic without
  // These lines follow directly after the field's own attributes, so they can also add one more
  // attribute to it, as the byte field does with _NoFill.
  std::string more;    // further CDL variables, with their data after "data:" in `more_data`
  std::string more_data;
  // A dimension after the time, of `inner_size` values, with CDL lines that declare its variable
  // (and after "data:" its values): the members of an ensemble, or one value of another axis.
  std::string inner;
  // Ignored while `inner` is empty: the field then has no such dimension, whatever the size says.
  int inner_size = 1;
  std::string inner_declaration;
  int offset = 0;  // added to every place value, to tell the files of members apart
};

std::string list(const std::vector<double>& values) { return testing::cdl_values(values); }

// Builds the data list of the field. The loops must nest in the order of the dimensions that
// fixture_cdl declares, time outermost and longitude innermost, because CDL lists values with the
// last dimension running fastest. A field without levels or without an inner dimension passes
// through those loops once.
std::string place_values(const Fixture& f) {
  const int levels = f.levels.empty() ? 1 : static_cast<int>(f.levels.size());
  const int inner = f.inner.empty() ? 1 : f.inner_size;
  std::string text;
  int n = 0;
  for (std::size_t t = 0; t < f.times.size(); ++t) {
    for (int e = 0; e < inner; ++e) {
      for (int z = 0; z < levels; ++z) {
        for (std::size_t r = 0; r < f.lats.size(); ++r) {
          for (std::size_t c = 0; c < f.lons.size(); ++c, ++n) {
            // `n` counts values over the whole field, not within a row, so the marks fall on
            // places 3, 10, 17 and so on, and move from column to column between rows.
            const bool marked = !f.mark.empty() && n % 7 == 3;
            // Each place has a number of its own while every index stays below its factor: time 2,
            // row 3, column 5 gives 2035. A value read from the wrong row, level or step therefore
            // shows up as a difference. A further inner place adds 10000.
            const std::size_t value = f.offset + e * 10000 + t * 1000 + z * 100 + r * 10 + c;
            text += (n ? ", " : "") + (marked ? f.mark : std::to_string(value));
          }
        }
      }
    }
  }
  return text;
}

// Puts a whole CDL text together from the fixture: dimensions, coordinate variables, the field,
// then the data in the same order. Optional parts add nothing when they are empty, so a default
// Fixture gives a plain field over time, latitude and longitude.
std::string fixture_cdl(const Fixture& f) {
  const bool levelled = !f.levels.empty();
  std::string cdl =
      "netcdf f {\ndimensions:\n" +
      format("  time = %zu ; lat = %zu ; lon = %zu ;\n", f.times.size(), f.lats.size(),
             f.lons.size()) +
      (levelled ? format("  lev = %zu ;\n", f.levels.size()) : "") +
      (f.inner.empty() ? "" : format("  %s = %d ;\n", f.inner.c_str(), f.inner_size)) +
      "variables:\n  double time(time) ;\n    time:units = \"" + f.time_units + "\" ;\n" +
      f.time_attributes +
      "  double lat(lat) ;\n    lat:units = \"degrees_north\" ;\n"
      "  double lon(lon) ;\n    lon:units = \"degrees_east\" ;\n";
  if (levelled) cdl += "  double lev(lev) ;\n" + f.level_attributes;
  // One string carries both the declaration and the values of the inner variable, split here at
  // "data:". Without that word find returns npos, and substr(0, npos) takes the whole string as
  // declaration.
  const std::size_t data = f.inner_declaration.find("data:");
  cdl += f.inner_declaration.substr(0, data);
  // The inner dimension comes between time and levels, as the loops of place_values run; changing
  // one order without the other would scatter the values.
  const std::string dims =
      "time" + (f.inner.empty() ? "" : ", " + f.inner) + (levelled ? ", lev" : "") + ", lat, lon";
  cdl += "  " + f.type + " " + f.name + "(" + dims + ") ;\n" + f.attributes + f.more;
  // _Format is one of CDL's special attributes: it selects the kind of netCDF file to be made and
  // is not stored as an ordinary attribute.
  if (!f.format.empty()) cdl += "  :_Format = \"" + f.format + "\" ;\n";
  cdl += "data:\n  time = " + list(f.times) + " ;\n  lat = " + list(f.lats) +
         " ;\n  lon = " + list(f.lons) + " ;\n";
  if (levelled) cdl += "  lev = " + list(f.levels) + " ;\n";
  // Skips the five characters of "data:", since the data section has already been opened above.
  if (data != std::string::npos) cdl += f.inner_declaration.substr(data + 5);
  return cdl + "  " + f.name + " = " + place_values(f) + " ;\n" + f.more_data + "}\n";
}

// Lets a case state just what differs from the default fixture, inside an initializer list where
// no statements could stand.
Fixture with(const std::function<void(Fixture&)>& change) {
  Fixture f;
  change(f);
  return f;
}

// A file of a series of u from `day`, 6-hourly, `mark` at every 7th value where given.
std::string series_cdl(const std::string& day, const std::vector<double>& hours,
                       const std::string& mark) {
  // The hours count from `day` itself, so files of successive days each start again at 0 and
  // differ in their units, not in their time values. Joining them correctly needs the decoded
  // dates.
  return fixture_cdl(with([&](Fixture& f) {
    f.name = "u";
    f.time_units = "hours since " + day;
    f.times = hours;
    f.attributes = "    u:_FillValue = -999.f ;\n";
    f.mark = mark;
  }));
}

// The file of one member: tas over (time, lat, lon), its values `offset` past the place values.
std::string member_file_cdl(int offset) {
  // Members share name, grid and times, and differ in their values alone. With offsets of 0,
  // 100000 and 200000 a value tells which file it was read from.
  return fixture_cdl(with([&](Fixture& f) {
    f.name = "tas";
    f.attributes = "    tas:_FillValue = -999.f ;\n";
    f.offset = offset;
  }));
}

// A small rotated-pole field var(time, rlat, rlon) of 8 by 6 points, `rlat` as stored.
// Winds along a native grid's axes over (time, `y`, `x`), `points` a step, on `mapping`.
std::string wind_variables(const std::string& y, const std::string& x, const std::string& mapping) {
  // Declares both components with the same dimensions and mapping, so that they can be taken as a
  // pair. The caller has to declare the mapping variable and the dimensions itself.
  std::string text;
  for (const char* component : {"ua", "va"}) {
    // The standard names x_wind and y_wind say that the components run along the grid's own axes,
    // not east and north, so showing them on latitudes and longitudes needs a rotation.
    text += format("  float %s(time, %s, %s) ;\n    %s:standard_name = \"%s\" ;\n", component,
                   y.c_str(), x.c_str(), component, component[0] == 'u' ? "x_wind" : "y_wind") +
            format("    %s:grid_mapping = \"%s\" ;\n", component, mapping.c_str());
  }
  return text;
}
// Values for the two time steps that the projected and rotated files have, `points` for each. The
// components repeat with different periods, 7 and 5, ua from 10 to 16 and va from -3 to 1, so
// exchanging them would change the result.
std::string wind_data(int points) {
  std::string ua, va;
  for (int k = 0; k < 2 * points; ++k) {
    ua += format("%s%d", k ? ", " : "", 10 + k % 7);
    va += format("%s%d", k ? ", " : "", -3 + k % 5);
  }
  return "  ua = " + ua + " ;\n  va = " + va + " ;\n";
}

// `rlat` may be given from the north or from the south, but needs six values to fill its
// dimension. `winds` adds ua and va on the same grid, with 8 · 6 = 48 points for each step.
std::string rotated_cdl(const std::string& rlat = "-1.1, -0.66, -0.22, 0.22, 0.66, 1.1",
                        bool winds = false) {
  std::string values;
  // The stored values run from 0 to 95 and are unpacked by 0.25, so a stored 8 means 2. The stored
  // 7, in the last column of the first row, equals the _FillValue and makes one point missing.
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
         "    var:scale_factor = 0.25 ;\n    var:_FillValue = 7s ;\n" +
         (winds ? wind_variables("rlat", "rlon", "rotated_pole") : "") +
         "data:\n  time = 0, 1 ;\n  rlat = " + rlat +
         " ;\n"
         "  rlon = -1.54, -1.1, -0.66, -0.22, 0.22, 0.66, 1.1, 1.54 ;\n  var = " +
         values + " ;\n" + (winds ? wind_data(48) : "") + "}\n";
}

// A projected field of `nx` by `ny` points from (x0, y0) by `step` metres, on `mapping` (CDL
// attributes of crs), valued by its place.
std::string projected_cdl(const std::string& mapping, int nx, int ny, double x0, double y0,
                          double step, bool winds = false) {
  // The coordinates are written with ten digits, so metres in the millions stay exact and the
  // spacing stays even. Thirty points from -435000 by 30000 end at 435000, symmetric about the
  // origin of the projection.
  std::string x, y, values;
  for (int k = 0; k < nx; ++k) x += format("%s%.10g", k ? ", " : "", x0 + k * step);
  for (int k = 0; k < ny; ++k) y += format("%s%.10g", k ? ", " : "", y0 + k * step);
  for (int t = 0; t < 2; ++t) {
    // The second step starts at 10000, above the 600 points of the largest grid used here, so
    // steps cannot be confused. The value 9 of the first step equals t2's _FillValue and is
    // missing.
    for (int k = 0; k < nx * ny; ++k)
      values += format("%s%d", values.empty() ? "" : ", ", t * 10000 + k);
  }
  return format("netcdf p {\ndimensions:\n  time = 2 ; y = %d ; x = %d ;\nvariables:\n", ny, nx) +
         "  double time(time) ;\n    time:units = \"hours since 2000-01-01\" ;\n"
         "  int crs ;\n" +
         mapping +
         "  double x(x) ;\n    x:units = \"m\" ;\n    x:standard_name = "
         "\"projection_x_coordinate\" ;\n"
         "  double y(y) ;\n    y:units = \"m\" ;\n    y:standard_name = "
         "\"projection_y_coordinate\" ;\n"
         "  float t2(time, y, x) ;\n    t2:grid_mapping = \"crs\" ;\n    t2:_FillValue = 9.f ;\n" +
         (winds ? wind_variables("y", "x", "crs") : "") + "data:\n  time = 0, 6 ;\n  x = " + x +
         " ;\n  y = " + y + " ;\n  t2 = " + values + " ;\n" + (winds ? wind_data(nx * ny) : "") +
         "}\n";
}

// 2-D latitudes and longitudes of their own, 8 by 6 points.
std::string curvilinear_cdl() {
  // Both coordinates depend on row and column, so no pair of one-dimensional axes can describe the
  // grid. Row 5, column 7 lies at latitude 40 + 5 + 1.4 = 46.4 and longitude 10 + 7 - 1.5 = 15.5.
  // The field has no time dimension either.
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

// The mappings are attribute lines of a variable called crs, which projected_cdl declares
// immediately before inserting them; both places must use the same name.
const std::string LCC_MAPPING =
    "    crs:grid_mapping_name = \"lambert_conformal_conic\" ;\n"
    "    crs:longitude_of_central_meridian = -100. ;\n"
    "    crs:latitude_of_projection_origin = 45. ;\n"
    "    crs:standard_parallel = 30., 60. ;\n    crs:earth_radius = 6371229. ;\n";
// Rows from y = -3000000 to -1500000 with this mapping lie on the side of the pole where longitude
// -45 runs down the grid.
const std::string NPS_MAPPING =
    "    crs:grid_mapping_name = \"polar_stereographic\" ;\n"
    "    crs:straight_vertical_longitude_from_pole = -45. ;\n"
    "    crs:latitude_of_projection_origin = 90. ;\n    crs:standard_parallel = 60. ;\n"
    "    crs:earth_radius = 6371200. ;\n";
// The Mercator families expect PDEF BILIN for this mapping, which takes its weights from the file
// ip.pdef beside the descriptor instead of from projection parameters.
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
  // The newline in the search makes the key match at the start of a line, not inside another one;
  // 1 + key.size() then steps over both. The key must be in the descriptor and not on its first
  // line.
  std::istringstream in(descriptor.substr(descriptor.find("\n" + key) + 1 + key.size()));
  int n = 0;
  std::string kind;
  in >> n >> kind;
  if (kind == "LINEAR") {
    double first = 0, step = 0;
    in >> first >> step;
    // The last point is n - 1 steps from the first: 6 LINEAR 0 60 ends at 300, not 360.
    return {first, first + (n - 1) * step};
  }
  // Here the kind is LEVELS and the n points are listed one by one. Reading with >> also crosses
  // line ends, so a list that is continued on further lines is taken whole. The axis must have at
  // least one point.
  std::vector<double> values(n);
  for (double& v : values) in >> v;
  return {values.front(), values.back()};
}

// Each GrADS variable of `descriptor` with its levels (1 for one without).
std::vector<std::pair<std::string, int>> variables_of(const std::string& descriptor) {
  // Five characters are skipped, the newline and VARS. The getline after the count drops the rest
  // of that line, so the next one read is the first variable.
  std::istringstream in(descriptor.substr(descriptor.find("\nVARS") + 5));
  int n = 0;
  in >> n;
  std::vector<std::pair<std::string, int>> variables;
  std::string line;
  std::getline(in, line);
  for (int k = 0; k < n && std::getline(in, line); ++k) {
    std::istringstream record(line);
    std::string name;
    int levels = 0;
    record >> name >> levels;
    // A record over netCDF is written source=>name, and GrADS knows the variable by the part after
    // the arrow; a record without an arrow is the name itself. So "sst=>sst 3 t,z,y,x" gives sst
    // with 3 levels, and a level count of 0 becomes 1 so that the variable is still displayed
    // once.
    variables.push_back(
        {name.substr(name.find("=>") == std::string::npos ? 0 : name.find("=>") + 2),
         std::max(levels, 1)});
  }
  return variables;
}

// The count of a descriptor's TDEF or EDEF; 1 where it has none.
int count_of(const std::string& descriptor, const std::string& key) {
  const std::size_t at = descriptor.find("\n" + key);
  if (at == std::string::npos) return 1;
  // Skips the newline and the key, then reads the count that follows, as in "TDEF    12 LINEAR".
  std::istringstream in(descriptor.substr(at + 1 + key.size()));
  int n = 0;
  in >> n;
  return n;
}

// What GrADS, started in `folder`, shows through `control` of every variable at every member,
// time and level on the longitudes and latitudes of `shown` (a descriptor's text): NaN where it
// shows nothing.
std::vector<float> grads_shows(const std::string& folder, const std::string& control,
                               const std::string& shown, std::string* messages) {
  // The script and the binary output live in a folder of their own, so they never mix with the
  // data set that is being shown.
  TempDir scripts;
  const Range x = range_of(shown, "XDEF"), y = range_of(shown, "YDEF");
  // The window comes from `shown`, not from `control`, so two descriptors can be asked for exactly
  // the same area even if their own axes start elsewhere. With gxout fwrite, a display writes its
  // grid to the file instead of drawing it.
  std::string script =
      "function main(args)\n'open " + control + "'\n" +
      format("'set lon %.10g %.10g'\n'set lat %.10g %.10g'\n", x.first, x.last, y.first, y.last) +
      "'set gxout fwrite'\n'set fwrite " + (scripts / "shown.bin") + "'\n'set undef -9.99e8'\n";
  // The displays run in the order member, time, variable, level, and the file has no headers
  // between grids. Two results can be compared by index only because both scripts follow this same
  // order.
  for (int e = 1; e <= count_of(shown, "EDEF"); ++e) {
    for (int t = 1; t <= count_of(shown, "TDEF"); ++t) {
      for (const auto& [name, levels] : variables_of(shown)) {
        for (int z = 1; z <= levels; ++z)
          script += format("'set e %d'\n'set t %d'\n'set z %d'\n'd %s'\n", e, t, z, name.c_str());
      }
    }
  }
  // Disabling fwrite closes the output file, which must happen before its values are read; quit
  // ends GrADS, which would otherwise wait for further commands.
  testing::write_text(scripts / "show.gs", script + "'disable fwrite'\n'quit'\n");
  // GrADS runs in `folder` because `control` is a bare file name there.
  const auto r = run("grads", {"-blc", "run " + (scripts / "show.gs")}, folder);
  // A plain EXPECT, since ASSERT can be used only in functions that return nothing; the output is
  // added to explain a failing script.
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  *messages = r.out;
  std::vector<float> values = testing::read_floats(scripts / "shown.bin");
  for (float& v : values) {
    // The script sets -9.99e8 as the undefined value, and floats cannot be relied on to match it
    // digit for digit, so size decides. The fixtures' own numbers stay far below 9e8. NaN then
    // stands for "nothing shown" in both results.
    if (std::fabs(v) > 9e8f) v = NAN;
  }
  return values;
}

// ---- GrADS shows the same through both descriptors ----

struct Family {
  // One kind of input, with what both runs are given and what the descriptor in place has to
  // contain.
  const char* name;
  std::map<std::string, std::string> files;  // name and CDL
  // Used unchanged for the conversion and for the descriptor in place, so it may hold only what
  // both accept. Operands need not be in the order of their dates: the daily series names its
  // third file first.
  std::vector<std::string> args;             // options and operands
  // Each is compared from the start of a line but may stop before its end, so a case can leave out
  // details that it does not test.
  std::vector<std::string> lines;            // lines the in-place descriptor holds
  // True demands at least one missing point among those shown. False demands nothing: a family may
  // still have some.
  bool missing = false;                      // some values are missing
};

// Each entry stores its values in a way that GrADS can read directly, and names the descriptor
// lines which make that possible. The windows and steps are chosen so that they begin with the
// first value stored.
std::vector<Family> families() {
  const Fixture plain;
  return {
      {"packed shorts",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // A stored 0 unpacks to 100 and a stored 2035 to 1117.5. The fill is compared with the
           // stored number, before unpacking, so the descriptor has to name the attribute as well
           // as the two packing factors.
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
           // Both attributes name the same value, so the variable still has one missing value,
           // which a single attribute name in UNDEF can express.
           f.attributes = "    sst:_FillValue = 1.e20f ;\n    sst:missing_value = 1.e20f ;\n";
           f.mark = "1.e20";
           f.more_data = "";
         }))}},
       {"f.nc"},
       {"UNDEF  -1.E10 _FillValue"},
       true},
      {"NaN",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // The data hold NaN although the attribute names -999, so this checks that NaN is shown
           // as missing without being declared.
           f.type = "double";
           f.attributes = "    sst:_FillValue = -999. ;\n";
           f.mark = "NaN";
         }))}},
       {"f.nc"},
       {"UNDEF  -1.E10 _FillValue"},
       true},
      {"NaN as _FillValue and missing_value, beside a fill of its own",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // The two variables have different fills, NaN for sst and -999 for a. One UNDEF line
           // serves both because it names the attribute, and GrADS looks up the value for each
           // variable.
           f.attributes = "    sst:_FillValue = NaNf ;\n    sst:missing_value = NaNf ;\n";
           f.mark = "NaN";
           f.more = "  float a(time, lat, lon) ;\n    a:_FillValue = -999.f ;\n";
           // The second field's values come from a default fixture with a mark of its own; that
           // fits because `a` has the same three dimensions and sizes.
           f.more_data =
               "  a = " + place_values(with([](Fixture& g) { g.mark = "-999"; })) + " ;\n";
         }))}},
       {"--var", "sst,a", "f.nc"},
       {"UNDEF  -1.E10 _FillValue"},
       true},
      {"a missing_value alone",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // With no _FillValue present, the descriptor has to name missing_value as the attribute
           // to look up.
           f.attributes = "    sst:missing_value = -999.f ;\n";
           f.mark = "-999";
         }))}},
       {"f.nc"},
       {"UNDEF  -1.E10 missing_value"},
       true},
      {"no missing value named, kelvora's marker among the values",
       {{"f.nc", fixture_cdl(with([](Fixture& f) { f.mark = "-1.e10"; }))}},
       {"f.nc"},
       {"UNDEF  -1.E10"},
       true},
      {"the first columns and rows as stored, from the north",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // Rows are counted from the south, so -j 2,4 means latitudes -10, 10 and 30. Stored
           // from the north, these are the first three rows of the file, which is why the window
           // can be read in place; the same window on rows stored from the south is refused.
           f.lats = {30, 10, -10, -30};
           f.attributes = "    sst:_FillValue = -999.f ;\n";
           f.mark = "-999";
         }))}},
       {"-i", "1,4,1", "-j", "2,4,1", "f.nc"},
       {"XDEF    4 LINEAR  0.000000 60.000000", "YDEF    3 LINEAR  -10.000000 20.000000",
        "OPTIONS yrev"},
       true},
      {"unsigned shorts in a 64-bit data (CDF5) file",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // The fill 65535 would be -1 if the values were read as signed. The classic format has
           // no unsigned shorts, hence the format given below.
           f.type = "ushort";
           f.attributes = "    sst:_FillValue = 65535us ;\n";
           f.mark = "65535";
           f.format = "64-bit data";
         }))}},
       {"f.nc"},
       {"UNDEF  -1.E10 _FillValue"},
       true},
      {"64-bit integers in a netCDF-4 file, and the default fill of int64",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // The mark is netCDF's default fill for int64, and no attribute names it. The
           // descriptor therefore has to give the number itself in UNDEF, rounded to nine digits.
           f.type = "int64";
           f.mark = "-9223372036854775806";
           f.format = "netCDF-4";
         }))}},
       {"f.nc"},
       {"UNDEF  -9.22337204e+18"},
       true},
      {"a missing_value of a byte field without its fill",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           f.type = "byte";
           // A single step keeps the values within a signed byte: the largest is 3 · 10 + 5 = 35,
           // while a second step would start at 1000.
           f.times = {0};
           f.attributes = "    sst:missing_value = -99b ;\n";
           f.mark = "-99";
           f.format = "netCDF-4";
           // This line is an attribute of sst, since fixture_cdl puts `more` directly after the
           // field's attributes. It turns off prefilling, which leaves missing_value as the one
           // mark of a missing byte.
           f.more = "    sst:_NoFill = \"true\" ;\n";
         }))}},
       {"f.nc"},
       {"UNDEF  -1.E10 missing_value"},
       true},
      {"north to south",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // The rows are stored from the north, while YDEF counts from the south; OPTIONS yrev
           // tells GrADS to turn them.
           f.lats = {30, 10, -10, -30};
           f.attributes = "    sst:_FillValue = -999.f ;\n";
         }))}},
       {"f.nc"},
       {"OPTIONS yrev"}},
      {"-180 to 180, the last longitude repeating the first",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // The seventh longitude, 180, is the same meridian as the first, -180. The axis
           // therefore has 6 points, and the repeated column is left unread at the end of each
           // row.
           f.lons = testing::evenly(-180, 60, 7);
           f.attributes = "    sst:_FillValue = -999.f ;\n";
         }))}},
       {"f.nc"},
       {"XDEF    6 LINEAR  -180.000000 60.000000"}},
      {"-180 to 180 turned by -s",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // Turning a whole circle changes where the map starts but not which columns are needed,
           // so XDEF still begins at the first longitude stored, -150.
           f.lons = testing::evenly(-150, 60, 6);
           f.attributes = "    sst:_FillValue = -999.f ;\n";
         }))}},
       {"-s", "f.nc"},
       {"XDEF    6 LINEAR  -150.000000 60.000000"}},
      {"Gaussian latitudes, deflated netCDF-4",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // The gaps between these latitudes are 40.7, 41.6 and 40.7 degrees, so no LINEAR axis
           // fits and each latitude has to be listed.
           f.lats = {-61.5, -20.8, 20.8, 61.5};
           f.format = "netCDF-4";
           // _DeflateLevel is a special attribute of CDL that compresses the variable; the netCDF
           // library undoes this when reading, so the descriptor needs no line for it.
           f.attributes = "    sst:_FillValue = -999.f ;\n    sst:_DeflateLevel = 1 ;\n";
           f.mark = "-999";
         }))}},
       {"f.nc"},
       {"YDEF    4 LEVELS -61.5 -20.8 20.8 61.5"},
       true},
      {"pressure levels stored from the top, the lowest three",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // Levels are counted from 1000 hPa, so -z 2,4 selects 850, 500 and 200. In the file
           // these are the first three stored, in reverse, which zrev expresses.
           f.levels = {200, 500, 850, 1000};
           f.attributes = "    sst:_FillValue = -999.f ;\n";
         }))}},
       {"-z", "2,4,1", "f.nc"},
       {"OPTIONS zrev", "ZDEF    3 LEVELS 850 500 200"}},
      {"depths stored from the top, and a field without levels",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // With positive down, the deepest level comes first in ZDEF, so the stored order 0, 10,
           // 50 has to be reversed.
           f.levels = {0, 10, 50};
           f.level_attributes = "    lev:units = \"m\" ;\n    lev:positive = \"down\" ;\n";
           f.attributes = "    sst:_FillValue = -999.f ;\n";
           f.more = "  float ssh(time, lat, lon) ;\n    ssh:_FillValue = -999.f ;\n";
           // A default fixture has no levels, so it gives 3 · 4 · 6 = 72 values, just what ssh
           // needs, and not the three times as many of sst.
           f.more_data = "  ssh = " + place_values(Fixture{}) + " ;\n";
         }))}},
       {"--var", "sst,ssh", "f.nc"},
       {"ZDEF    3 LEVELS 50 10 0", "sst=>sst 3 t,z,y,x f.nc sst", "ssh=>ssh 0 t,y,x f.nc ssh"}},
      {"the first steps of a 365-day calendar",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // The times are 27 and 28 February and 1 and 2 March 2001. The window takes the first
           // three of the four, and the calendar is passed on by an option of the descriptor.
           f.time_units = "days since 2001-02-27";
           f.time_attributes = "    time:calendar = \"noleap\" ;\n";
           f.times = {0, 1, 2, 3};
           f.attributes = "    sst:_FillValue = -999.f ;\n";
         }))}},
       {"-t", "1,3,1", "f.nc"},
       {"OPTIONS 365_day_calendar", "TDEF    3 LINEAR 00:00Z27feb2001 1dy"}},
      {"monthly means on the 31st, shown on the 28th",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // These days are 31 January, 29 February, 31 March and 30 April 2000. Monthly steps
           // from the 31st would meet months without that day, whereas a 28th exists in each one.
           f.time_units = "days since 2000-01-31";
           f.times = {0, 29, 60, 90};
           f.attributes = "    sst:_FillValue = -999.f ;\n";
         }))}},
       {"f.nc"},
       {"TDEF    4 LINEAR 00:00Z28jan2000 1mo"}},
      {"a climatology's months",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // Year 0 stands for no real year here, and the descriptor dates the months in 1900
           // instead. With -m 1,6 the first six of the twelve are used.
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
      {"members in files of their own, EDEF over a template of their names",
       {{"tas_m1.nc", member_file_cdl(0)},
        {"tas_m2.nc", member_file_cdl(100000)},
        {"tas_m3.nc", member_file_cdl(200000)}},
       {"tas_m1.nc", "tas_m2.nc", "tas_m3.nc"},
       {"DSET    ^tas_%e.nc", "OPTIONS template", "EDEF    3 NAMES m1 m2 m3",
        "tas=>tas 0 t,y,x tas_m1.nc to tas_m3.nc"}},
      {"members along a dimension of the file, with levels",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // Three members within one file, stored between time and level. Member 2 holds the
           // values of member 1 plus 10000, so an exchange of the e and z indices in the record
           // would show.
           f.inner = "realization";
           f.inner_size = 3;
           f.inner_declaration =
               "  int realization(realization) ;\n"
               "    realization:standard_name = \"realization\" ;\n"
               "data:\n  realization = 1, 2, 3 ;\n";
           f.levels = {1000, 500};
           f.attributes = "    sst:_FillValue = -999.f ;\n";
         }))}},
       {"f.nc"},
       {"EDEF    3 NAMES 1 2 3", "sst=>sst 2 t,e,z,y,x f.nc"}},
      {"another dimension of one value",
       {{"f.nc", fixture_cdl(with([](Fixture& f) {
           // A dimension of one value has no axis in GrADS, so the record fixes it at index 0,
           // between time and latitude where the file has it.
           f.inner = "freq";
           f.inner_declaration =
               "  double freq(freq) ;\n    freq:units = \"Hz\" ;\n"
               "data:\n  freq = 0.5 ;\n";
           f.attributes = "    sst:_FillValue = -999.f ;\n";
         }))}},
       {"f.nc"},
       {"sst=>sst 0 t,0,y,x f.nc"}},
      {"rotated pole, PDEF ROTLL, rows from the north, a window of what GrADS shows",
       {{"rot.nc", rotated_cdl("1.1, 0.66, 0.22, -0.22, -0.66, -1.1")}},
       {"-X", "17.1,19.1,0.4", "rot.nc"},
       {"PDEF    8 6 ROTLL -162 39.25 0.44 0.44 -1.54 -1.1", "OPTIONS yrev"},
       true},
      {"winds on a rotated pole, PDEF ROTLLR",
       {{"rot.nc", rotated_cdl("-1.1, -0.66, -0.22, 0.22, 0.66, 1.1", true)}},
       {"--var", "var,ua,va", "rot.nc"},
       {"PDEF    8 6 ROTLLR -162 39.25 0.44 0.44 -1.54 -1.1", "VECTORPAIRS ua,va",
        "ua=>ua 0 t,y,x rot.nc ua"},
       true},
      {"winds on a Mercator grid, PDEF BILIN with the grid's turn",
       {{"p.nc", projected_cdl(MERCATOR_MAPPING, 12, 10, -600000, 1500000, 100000, true)}},
       {"--var", "ua,va", "p.nc"},
       {"PDEF    12 10 BILIN STREAM BINARY ^ip.pdef", "VECTORPAIRS ua,va"}},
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

// The added newline lets the first line match too, and the search then finds `line` at the start
// of a line only. The end is left open unless the caller adds a newline: "PDEF    30 20 LCC" also
// matches a line with more after it.
bool holds_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line) != std::string::npos;
}

// Converts the inputs of `args` in `dir` and writes a descriptor over them in place, and expects
// GrADS to show the same through both, the in-place descriptor holding `lines`; some values are
// missing where `missing`.
void expect_same_shown(const TempDir& dir, const std::vector<std::string>& args,
                       const std::vector<std::string>& lines, bool missing) {
  // The two runs write different names, conv.ctl with its data file and ip.ctl, so both
  // descriptors can stay in one folder beside the inputs.
  std::vector<std::string> converting = {"-o", "conv.dat"},
                           in_place = {"--in-place", "-c", "ip.ctl"};
  converting.insert(converting.end(), args.begin(), args.end());
  in_place.insert(in_place.end(), args.begin(), args.end());
  const auto c = run_kelvora(converting, dir.path());
  // A failed ASSERT leaves this function but not the loop of the test that called it, so the
  // remaining families are still tried.
  ASSERT_EQ(c.status, 0) << c.err;
  const auto i = run_kelvora(in_place, dir.path());
  ASSERT_EQ(i.status, 0) << i.err;
  EXPECT_EQ(i.out, "");
  // The name is that of the default data file: a run in place must not write one.
  EXPECT_FALSE(testing::file_exists(dir / "oskcoads.dat"));
  const std::string shown = read_file(dir / "conv.ctl"), ours = read_file(dir / "ip.ctl");
  EXPECT_TRUE(holds_line(ours, "DTYPE   netcdf")) << ours;
  for (const std::string& line : lines) EXPECT_TRUE(holds_line(ours, line)) << line << "\n" << ours;
  std::string conv_messages, in_place_messages;
  const std::vector<float> expected = grads_shows(dir.path(), "conv.ctl", shown, &conv_messages);
  // Both calls take their window, variables and counts from the converted descriptor, so the two
  // lists answer the same questions in the same order.
  const std::vector<float> values = grads_shows(dir.path(), "ip.ctl", shown, &in_place_messages);
  // Has to stop here on a mismatch, because the loop below uses one index for both lists.
  ASSERT_EQ(values.size(), expected.size()) << in_place_messages;
  std::size_t defined = 0, undefined = 0, differ = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    // Where the converted data show nothing, the inputs have to show nothing as well; a number
    // there counts as a difference.
    if (std::isnan(expected[k])) {
      ++undefined;
      differ += !std::isnan(values[k]);
      continue;
    }
    ++defined;
    // GrADS interpolates a native grid's values in double precision, which it reads in place
    // unpacked but not rounded to float.
    const float tolerance = 1e-6f * std::max(1.0f, std::fabs(expected[k]));
    // Written as "not within the tolerance" so that a NaN, for which each comparison is false,
    // counts as a difference. The increment inside the condition keeps the report to the first
    // difference instead of thousands. For a value of 2000 the tolerance is 0.002.
    if (!(std::fabs(values[k] - expected[k]) <= tolerance) && differ++ == 0)
      ADD_FAILURE() << "value " << k << ": " << values[k] << ", converted " << expected[k];
  }
  EXPECT_EQ(differ, 0u) << "of " << values.size() << "\n" << ours;
  // Without this, two results that show nothing at all would agree and pass.
  EXPECT_GT(defined, 0u);
  if (missing) {
    EXPECT_GT(undefined, 0u);
  }
  // Of packed values without an offset GrADS says that it takes 0; of nothing else.
  const std::size_t warning = in_place_messages.find("Warning");
  EXPECT_TRUE(warning == std::string::npos || in_place_messages.substr(warning).starts_with(
                                                  "Warning: Could not retrieve add offset"))
      << in_place_messages;
}

TEST(InPlace, GradsShowsWhatItShowsOfTheConvertedDataSet) {
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  for (const Family& family : families()) {
    SCOPED_TRACE(family.name);
    // A new folder for each family, since many of them call their input f.nc and all of them write
    // the same output names.
    TempDir dir;
    for (const auto& [name, cdl] : family.files) testing::make_from_cdl(cdl, dir / name);
    expect_same_shown(dir, family.args, family.lines, family.missing);
  }
}

// The half-degree climatologies kelvora was first made for, with -1e10 over land as their
// missing_value: stored as they stand, from the north, from -179.75 and packed.
TEST(InPlace, GradsShowsTheHalfDegreeClimatologiesAsConverted) {
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  struct Case {
    const char* name;
    std::function<void(SampleOptions&)> change;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"as it stands", [](SampleOptions&) {}, {"UNDEF  -1.E10 missing_value"}},
      {"from the north and from -179.75",
       [](SampleOptions& s) { s.north_first = s.west_first = true; },
       {"OPTIONS yrev", "XDEF    720 LINEAR  -179.750000 0.500000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SampleOptions sample;
    // Two steps are enough for the -m 1,2 given to both runs and keep the half-degree files small.
    sample.times = 2;
    c.change(sample);
    testing::make_sample(sample, dir / "sst.nc");
    // The last argument demands missing points, which the marker over land has to produce.
    expect_same_shown(dir, {"-m", "1,2", "sst.nc"}, c.lines, true);
  }
}

// ---- What GrADS cannot read in place ----

std::string with_attributes(const std::string& attributes, const std::string& type = "float") {
  // The lines have to name sst, the variable of the default fixture.
  return fixture_cdl(with([&](Fixture& f) {
    f.type = type;
    f.attributes = attributes;
  }));
}

// A float field `name` with a _FillValue of its own.
std::string filled_field(const std::string& name) {
  // The name goes into both the variable and its attribute line, so that the fill belongs to the
  // field that is declared.
  Fixture f;
  f.name = name;
  f.attributes = "    " + name + ":_FillValue = -999.f ;\n";
  return fixture_cdl(f);
}

// Each case is a run that would convert without difficulty but asks for something a descriptor
// over the inputs cannot express. The whole message is compared, so the reason and the offered
// command are both fixed by the test.
TEST(InPlace, RefusesWhatGradsCannotReadWithTheCommandThatConverts) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> args;  // after --in-place
    std::string line;
  };
  const std::string fill = "    sst:_FillValue = -999.f ;\n";
  const std::string f = with_attributes(fill);
  // Stored from 1000 hPa upwards, so -z 2,3 leaves out the first level in the file, and reading
  // from the start cannot give the window.
  const std::string levelled = fixture_cdl(with([&](Fixture& x) {
    x.levels = {1000, 500, 200};
    x.attributes = fill;
  }));
  const std::string prefix = "kelvora: --in-place: ";
  // The messages describe what the options select, not the options themselves: -i 1,6,2 takes
  // columns 1, 3 and 5, so it is reported as 1 to 5, every 2nd. On longitudes 60 degrees apart, -X
  // 60,180,1 selects 60, 120 and 180, which are columns 2 to 4.
  const Case cases[] = {
      {"text",
       {{"f.nc", f}},
       {"-a", "f.nc"},
       prefix + "-a writes a data file of text, but GrADS reads the values in place, as the "
                "inputs store them; convert instead with: kelvora -a f.nc\n"},
      {"a byte order",
       {{"f.nc", f}},
       {"--little-endian", "f.nc"},
       prefix + "--little-endian writes a data file of floats least significant byte first, but "
                "GrADS reads the values in place, as the inputs store them; convert instead with: "
                "kelvora --little-endian f.nc\n"},
      {"Fortran records",
       {{"f.nc", f}},
       {"--sequential", "f.nc"},
       prefix + "--sequential writes a data file of Fortran records, but GrADS reads the values "
                "in place, as the inputs store them; convert instead with: kelvora --sequential "
                "f.nc\n"},
      {"a stride",
       {{"f.nc", f}},
       {"-i", "1,6,2", "f.nc"},
       prefix + "GrADS reads a netCDF file's columns from the first it stores, every one, but "
                "the run takes columns 1 to 5, every 2nd, of the 6 that f.nc stores; convert "
                "instead with: kelvora -i 1,6,2 f.nc\n"},
      {"a window in degrees",
       {{"f.nc", f}},
       {"-X", "60,180,1", "f.nc"},
       prefix + "GrADS reads a netCDF file's columns from the first it stores, every one, but "
                "the run takes columns 2 to 4 of the 6 that f.nc stores; convert instead with: "
                "kelvora -X 60,180,1 f.nc\n"},
      {"the northern rows of rows stored from the south",
       {{"f.nc", f}},
       {"-j", "2,4,1", "f.nc"},
       prefix + "GrADS reads a netCDF file's rows from the first it stores, every one, but the "
                "run takes rows 2 to 4 of the 4 that f.nc stores; convert instead with: kelvora "
                "-j 2,4,1 f.nc\n"},
      {"later steps",
       {{"f.nc", f}},
       {"-t", "2,3,1", "f.nc"},
       prefix + "GrADS reads a netCDF file's time steps from the first it stores, every one, but "
                "the run takes time steps 2 to 3 of the 3 that f.nc stores; convert instead "
                "with: kelvora -t 2,3,1 f.nc\n"},
      {"upper levels stored from the bottom",
       {{"f.nc", levelled}},
       {"-z", "2,3,1", "f.nc"},
       prefix + "GrADS reads a netCDF file's levels from the first it stores, every one, but the "
                "run takes levels 2 to 3 of the 3 that f.nc stores; convert instead with: kelvora "
                "-z 2,3,1 f.nc\n"},
      {"two files of two variables",
       {{"a.nc", f}, {"b.nc", filled_field("u")}},
       {"a.nc", "b.nc"},
       prefix + "GrADS reads every variable of a descriptor from one file, or one series of "
                "files, but sst lies in a.nc and u in b.nc; convert instead with: kelvora a.nc "
                "b.nc\n"},
      {"members whose files are not named by their names in EDEF",
       {{"tas_M1.nc", member_file_cdl(0)}, {"tas_M2.nc", member_file_cdl(1)}},
       {"tas_M1.nc", "tas_M2.nc"},
       prefix + "GrADS finds the file of each member by its name in EDEF (m1), but the names "
                "tas_M1.nc to tas_M2.nc do not hold the members' names as they stand; convert "
                "instead with: kelvora tas_M1.nc tas_M2.nc\n"},
      {"a series named by no date",
       {{"a.nc", series_cdl("2000-01-01", {0, 12}, "")},
        {"b.nc", series_cdl("2000-01-02", {0, 12}, "")}},
       {"a.nc", "b.nc"},
       prefix + "GrADS finds each file of a series by its dates, through a template such as "
                "%y4%m2%d2, but the names a.nc to b.nc do not hold their dates as %y4%m2%d2 "
                "writes them (20000101 for a.nc); convert instead with: kelvora a.nc b.nc\n"},
      {"a series of files over more than a day each",
       {{"u_1.nc", series_cdl("2000-01-01", {0, 12, 24, 36}, "")},
        {"u_2.nc", series_cdl("2000-01-03", {0, 12}, "")}},
       {"u_1.nc", "u_2.nc"},
       prefix + "GrADS finds each file of a series by the year, month, day, hour or minute its "
                "steps lie in, but those of u_2.nc are none of their own; convert instead with: "
                "kelvora u_1.nc u_2.nc\n"},
      {"a valid range",
       {{"f.nc", with_attributes(fill + "    sst:valid_range = -5.f, 40.f ;\n")}},
       {"f.nc"},
       prefix + "\"sst\" of f.nc takes its values below -5 or above 40 as missing, which GrADS "
                "does not; convert instead with: kelvora f.nc\n"},
      {"unsigned bytes",
       {{"f.nc",
         with_attributes("    sst:_Unsigned = \"true\" ;\n    sst:_FillValue = 1b ;\n", "byte")}},
       {"f.nc"},
       prefix + "\"sst\" of f.nc reads its values as unsigned (_Unsigned), which GrADS does "
                "not; convert instead with: kelvora f.nc\n"},
      {"two missing_values",
       {{"f.nc", with_attributes(fill + "    sst:missing_value = -999.f, 1.e20f ;\n")}},
       {"f.nc"},
       prefix + "\"sst\" of f.nc has 2 missing values, -999 (its _FillValue and its "
                "missing_value) and 1e+20 (its missing_value), but GrADS takes one for each "
                "variable; convert instead with: kelvora f.nc\n"},
      {"variables without the attribute that name different values",
       {{"f.nc", fixture_cdl(with([](Fixture& x) {
           x.attributes = "    sst:_FillValue = -999.f ;\n";
           // The different fills of sst and a are no obstacle, as each has a _FillValue that GrADS
           // can look up. b and c lack it and would have to share the one number in UNDEF, but
           // they name 1 and 2.
           x.more =
               "  float a(time, lat, lon) ;\n    a:_FillValue = -888.f ;\n"
               "  float b(time, lat, lon) ;\n    b:missing_value = 1.f ;\n"
               "  float c(time, lat, lon) ;\n    c:missing_value = 2.f ;\n";
         }))}},
       {"--var", "sst,a,b,c", "f.nc"},
       prefix + "GrADS takes one missing value for every variable without a _FillValue, but "
                "\"b\" of f.nc has 1 (its missing_value) and \"c\" of f.nc 2 (its "
                "missing_value); convert instead with: kelvora --var sst,a,b,c f.nc\n"},
      {"a path with a space",
       {{"my f.nc", f}},
       {"my f.nc"},
       prefix + "the descriptor cannot hold the input path \"^my f.nc\": GrADS reads it up to a "
                "space; convert instead with: kelvora 'my f.nc'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [name, cdl] : c.files) testing::make_from_cdl(cdl, dir / name);
    // The option is put before the case's arguments, and the command offered in the message is the
    // same command line without it. A name with a space comes back in quotes.
    std::vector<std::string> args = {"--in-place"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = run_kelvora(args, dir.path());
    EXPECT_TRUE(testing::refused(r, 1, c.line));
    // A refusal has to come before anything is written, so no descriptor of the default name may
    // exist.
    EXPECT_FALSE(testing::file_exists(dir / "oskcoads.ctl"));
  }
}

// The options that keep what GrADS reads in place: a whole grid turned (-s, or -X round the
// circle), the levels, steps, rows and columns from the first stored, the values as stored
// (--raw, with which a missing value of the file's own is no rule), --template and --jobs.
TEST(InPlace, TakesTheOptionsThatKeepWhatGradsReads) {
  // The file has a missing_value and a scale_factor on purpose: with --raw both must be ignored,
  // and the checks below look for a descriptor that mentions neither.
  const std::string levelled = fixture_cdl(with([](Fixture& x) {
    x.levels = {1000, 500, 200};
    x.attributes = "    sst:missing_value = -999.f ;\n    sst:scale_factor = 2.f ;\n";
  }));
  // Turning the circle with -s or -X leaves XDEF at the first stored longitude, 0. The windows all
  // start at 1 with a stride of 1, so each is the beginning of what the file stores.
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> lines;
  } cases[] = {
      {{"-s"}, {"XDEF    6 LINEAR  0.000000 60.000000"}},
      {{"-X", "-180,120,60"}, {"XDEF    6 LINEAR  0.000000 60.000000"}},
      {{"-z", "1,2,1"}, {"ZDEF    2 LEVELS 1000 500"}},
      {{"-t", "1,2,1"}, {"TDEF    2 LINEAR 00:00Z01jan2000 1dy"}},
      {{"-i", "1,3,1", "-j", "1,2,1"},
       {"XDEF    3 LINEAR  0.000000 60.000000", "YDEF    2 LINEAR  -30.000000 20.000000"}},
      {{"--template", "--jobs", "2"}, {"DSET    ^f.nc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::join(c.options));
    TempDir dir;
    testing::make_from_cdl(levelled, dir / "f.nc");
    std::vector<std::string> args = {"--in-place", "--raw"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("f.nc");
    const auto r = run_kelvora(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string descriptor = read_file(dir / "oskcoads.ctl");
    // The newline at the end makes this the whole line: UNDEF has to carry the number alone, with
    // no attribute name after it.
    EXPECT_TRUE(holds_line(descriptor, "UNDEF  -1.E10\n")) << descriptor;
    EXPECT_FALSE(holds_line(descriptor, "UNPACK")) << descriptor;
    for (const std::string& line : c.lines) EXPECT_TRUE(holds_line(descriptor, line)) << descriptor;
    // Comparing the complete list of names also shows that no data file and no other output was
    // made.
    EXPECT_EQ(testing::folder_names(dir.path()),
              (std::vector<std::string>{"f.nc", "oskcoads.ctl"}));
  }
}

// A field of --var whose rows and columns have no coordinates, beside one on latitudes and
// longitudes, is no field of the file's groups, whose packing and fill values are not described:
// packed, it would show its stored values through a descriptor over it, and plain, it is refused
// alike, with the command that converts it.
TEST(InPlace, FieldOfNoCoordinatesBesideOthersIsRefused) {
  // The two declarations are a plain float and a packed short with a fill. Both have to meet the
  // same refusal, whether or not there is any packing to describe.
  for (const std::string var : {"float var(time, y, x) ;",
                                "short var(time, y, x) ;\n    var:scale_factor = 0.5f ;\n"
                                "    var:_FillValue = -5s ;"}) {
    SCOPED_TRACE(var);
    TempDir dir;
    // The dimensions y and x have sizes but no variables, so nothing gives var a latitude or
    // longitude, while `other` lies on proper axes in the same file.
    testing::make_from_cdl(
        "netcdf ip {\ndimensions:\n  time = 1 ; lat = 2 ; lon = 3 ; y = 360 ; x = 720 ;\n"
        "variables:\n  double time(time) ;\n    time:units = \"days since 2000-01-01\" ;\n"
        "  double lat(lat) ;\n    lat:units = \"degrees_north\" ;\n"
        "  double lon(lon) ;\n    lon:units = \"degrees_east\" ;\n"
        "  float other(time, lat, lon) ;\n  " + var + "\n"
        "data:\n  time = 0 ;\n  lat = 10, 11 ;\n  lon = 20, 21, 22 ;\n}\n",
        dir / "ip.nc");
    EXPECT_TRUE(testing::refused(
        run_kelvora({"--in-place", "--var", "var", "ip.nc"}, dir.path()), 1,
        "kelvora: --in-place: \"var\" of ip.nc is no field of its file's groups (its rows and "
        "columns have no coordinates), and kelvora cannot tell GrADS how to decode its values; "
        "convert instead with: kelvora --var var ip.nc\n"));
    // Checked before the conversion below, which writes files of its own into this folder.
    EXPECT_EQ(testing::folder_names(dir.path()), (std::vector<std::string>{"ip.nc"}));
    // Runs the very command that the refusal offers, to show that it works.
    EXPECT_EQ(run_kelvora({"--var", "var", "ip.nc"}, dir.path()).status, 0);
  }
}

// A packed 32 (stored -136, by 0.5 and 100) shows as 32, and the fill as no value: what a
// descriptor of one UNDEF and no UNPACK does not show.
TEST(InPlace, PackedValuesShowUnpackedAndTheFillUndefined) {
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  TempDir dir;
  // Unpacked as stored · 0.5 + 100, the four values are 32, missing, 100 and 101. The stored 0 is
  // a valid value and has to show as 100, not as nothing.
  testing::make_from_cdl(
      "netcdf p {\ndimensions:\n  time = 1 ; lat = 2 ; lon = 2 ;\nvariables:\n"
      "  double time(time) ;\n    time:units = \"days since 2000-01-01\" ;\n"
      "  double lat(lat) ;\n    lat:units = \"degrees_north\" ;\n"
      "  double lon(lon) ;\n    lon:units = \"degrees_east\" ;\n"
      "  short t(time, lat, lon) ;\n    t:scale_factor = 0.5 ;\n    t:add_offset = 100. ;\n"
      "    t:_FillValue = -32767s ;\n"
      "data:\n  time = 0 ;\n  lat = 0, 10 ;\n  lon = 0, 10 ;\n  t = -136, -32767, 0, 2 ;\n}\n",
      dir / "p.nc");
  ASSERT_EQ(run_kelvora({"--in-place", "p.nc"}, dir.path()).status, 0);
  std::string messages;
  const std::vector<float> shown =
      grads_shows(dir.path(), "oskcoads.ctl", read_file(dir / "oskcoads.ctl"), &messages);
  // The values are used by index below, so the test has to stop unless there are exactly the 2 by
  // 2 points.
  ASSERT_EQ(shown.size(), 4u) << messages;
  EXPECT_EQ(shown[0], 32.0f);
  EXPECT_TRUE(std::isnan(shown[1]));
  EXPECT_EQ(shown[2], 100.0f);
  EXPECT_EQ(shown[3], 101.0f);
}

// The whole descriptor over a series of yearly files of two variables, written in another folder:
// DSET names the files from there, as a data file is named.
TEST(InPlace, DescriptorOverASeriesFromAnotherFolder) {
  TempDir dir;
  std::filesystem::create_directory(dir / "data");
  std::filesystem::create_directory(dir / "out");
  for (const int year : {2000, 2001}) {
    testing::make_from_cdl(fixture_cdl(with([&](Fixture& f) {
                             f.name = "u";
                             // Each file counts its months from its own January, so both hold the
                             // times 0 to 11 and only the units tell the years apart.
                             f.time_units = format("months since %d-01-01", year);
                             f.times = testing::evenly(0, 1, 12);
                             f.attributes = "    u:_FillValue = -999.f ;\n";
                             // Only v is packed, and it has no add_offset. The UNPACK line still
                             // names both attributes, since it is written once for the whole
                             // descriptor. No values are given for v, as only the text is compared
                             // here.
                             f.more =
                                 "  short v(time, lat, lon) ;\n    v:_FillValue = -1s ;\n"
                                 "    v:scale_factor = 0.1f ;\n";
                             f.levels = {};
                           })),
                           dir / format("data/w_%d.nc", year));
  }
  // The files are named with the later year first and have to be put in order of date. Steps 1 to
  // 15 take all 12 months of 2000 and 3 of 2001. -d is joined to each operand, so the inputs are
  // data/w_2000.nc and data/w_2001.nc.
  const auto r = run_kelvora({"--in-place", "-t", "1,15,1", "-c", "out/w.ctl", "-d", "data/",
                              "--var", "u,v", "w_2001.nc", "w_2000.nc"},
                             dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // DSET is relative to the folder of the descriptor, hence ../data, with the year replaced by
  // %y4. The records below it name the files as the run did, from its own folder.
  EXPECT_EQ(read_file(dir / "out/w.ctl"),
            "DSET    ^../data/w_%y4.nc\n"
            "DTYPE   netcdf\n"
            "UNPACK  scale_factor add_offset\n"
            "TITLE   OSK/COADS Half Degree Analyzed fields\n"
            "UNDEF  -1.E10 _FillValue\n"
            "XDEF    6 LINEAR  0.000000 60.000000\n"
            "YDEF    4 LINEAR  -30.000000 20.000000\n"
            "ZDEF    1 LEVELS  0\n"
            "OPTIONS template\n"
            "TDEF    15 LINEAR 00:00Z01jan2000 1mo\n"
            "VARS    2\n"
            "u=>u 0 t,y,x data/w_2000.nc to data/w_2001.nc u\n"
            "v=>v 0 t,y,x data/w_2000.nc to data/w_2001.nc v\n"
            "ENDVARS\n");
  EXPECT_EQ(testing::folder_names(dir / "out"), std::vector<std::string>{"w.ctl"});
}

// A file whose fields lie on two grids makes a descriptor over it for each; one GrADS cannot read
// refuses the run, offering the whole command line that converts both.
TEST(InPlace, EachGroupOfAFileIsADescriptorOverIt) {
  // The "$b" after the attributes of b is a place for fill_in to put further text, so that one CDL
  // serves both the accepted and the refused run.
  const std::string cdl =
      "netcdf g {\ndimensions: time = 2 ; lat = 2 ; lon = 3 ; y = 3 ; x = 4 ;\nvariables:\n"
      "  double time(time) ; time:units = \"days since 2000-01-01\" ;\n"
      "  double lat(lat) ; lat:units = \"degrees_north\" ;\n"
      "  double lon(lon) ; lon:units = \"degrees_east\" ;\n"
      "  double y(y) ; y:units = \"degrees_north\" ;\n"
      "  double x(x) ; x:units = \"degrees_east\" ;\n"
      "  float a(time, lat, lon) ; a:_FillValue = -999.f ;\n"
      "  float b(time, y, x) ; b:_FillValue = -999.f ;$b\n"
      "data:\n  time = 0, 1 ; lat = 0, 10 ; lon = 0, 120, 240 ; y = 0, 5, 10 ;"
      " x = 0, 90, 180, 270 ;\n}\n";
  TempDir dir;
  testing::make_cdl(testing::fill_in(cdl, {{"b", ""}}), dir / "g.nc");
  ASSERT_EQ(run_kelvora({"--in-place", "-c", "g.ctl", "g.nc"}, dir.path()).status, 0);
  // With two grids the name given by -c becomes a stem, to which the columns and rows are added:
  // 3x2 for a and 4x3 for b. No g.ctl is written.
  EXPECT_EQ(testing::folder_names(dir.path()),
            (std::vector<std::string>{"g.nc", "g_3x2.ctl", "g_4x3.ctl"}));
  // Both descriptors have to name the same file in DSET; they differ in the variable that they
  // describe.
  for (const auto& [descriptor, record] :
       {std::pair{"g_3x2.ctl", "a=>a 0 t,y,x g.nc"}, std::pair{"g_4x3.ctl", "b=>b 0 t,y,x g.nc"}}) {
    const std::string text = read_file(dir / descriptor);
    EXPECT_TRUE(holds_line(text, "DSET    ^g.nc")) << text;
    EXPECT_TRUE(holds_line(text, record)) << text;
  }
  // A second folder, so that the descriptors of the first run cannot be mistaken for output of the
  // refused one.
  TempDir refused;
  // The limit is put on b alone. The field a could still be read in place, but the run is refused
  // as a whole.
  testing::make_cdl(testing::fill_in(cdl, {{"b", " b:valid_min = 0.f ;"}}), refused / "g.nc");
  EXPECT_TRUE(testing::refused(
      run_kelvora({"--in-place", "-c", "g.ctl", "g.nc"}, refused.path()), 1,
      "kelvora: --in-place: \"b\" of g.nc takes its values below 0 as missing, which GrADS does "
      "not; convert instead with: kelvora -c g.ctl g.nc\n"));
  // The input must be the only file left: no descriptor for a may have been written before b was
  // refused.
  EXPECT_EQ(testing::folder_names(refused.path()), std::vector<std::string>{"g.nc"});
}

}  // namespace
}  // namespace kelvora
