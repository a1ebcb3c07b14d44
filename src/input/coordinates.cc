// How a file holds the grid, read from its coordinate variables, and the recipes for other grids.
#include "input/coordinates.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/failure.h"
#include "model/grid.h"
#include "input/attributes.h"
#include "input/file_contents.h"
#include "input/grid_mapping.h"
#include "input/unattributed_coordinates.h"
#include "model/text.h"


namespace kelvora {
namespace {

enum class Role { other, latitude, longitude };

// The smallest step that six decimals write within a hundredth of itself, and the most points
// of an axis of such steps.
constexpr double SMALLEST_STEP = 5e-5;
constexpr std::size_t MOST_POINTS = static_cast<std::size_t>(360 / SMALLEST_STEP) + 1;

// Spellings of the CF units of latitude and longitude.
constexpr const char* LATITUDE_UNITS[] = {"degrees_north", "degree_north", "degree_N",
                                          "degrees_N",     "degreeN",      "degreesN"};
constexpr const char* LONGITUDE_UNITS[] = {"degrees_east", "degree_east", "degree_E",
                                           "degrees_E",    "degreeE",     "degreesE"};

void check(int status, const char* call, const std::string& path) {
  if (status != NC_NOERR) throw Failure::input(call, path, nc_strerror(status));
}

template <std::size_t N>
bool one_of(const std::string& text, const char* const (&names)[N]) {
  for (const char* name : names) {
    if (text == name) return true;
  }
  return false;
}

// What a coordinate variable says it measures in degrees: its units decide, then its
// standard_name.
Role geographic_role(int ncid, int varid) {
  const std::string units = text_attribute(ncid, varid, "units");
  if (one_of(units, LATITUDE_UNITS)) return Role::latitude;
  if (one_of(units, LONGITUDE_UNITS)) return Role::longitude;
  const std::string standard_name = text_attribute(ncid, varid, "standard_name");
  if (standard_name == "latitude") return Role::latitude;
  if (standard_name == "longitude") return Role::longitude;
  return Role::other;
}

// What a coordinate variable measures: its units decide, then its standard_name, then its axis.
Role role_of(int ncid, int varid) {
  if (const Role role = geographic_role(ncid, varid); role != Role::other) return role;
  const std::string axis = text_attribute(ncid, varid, "axis");
  if (axis == "Y") return Role::latitude;
  if (axis == "X") return Role::longitude;
  return Role::other;
}

struct Dimension {
  std::string name;
  std::size_t length = 0;
  int coordinate = -1;  // id of its coordinate variable, or -1
  Role role = Role::other;
};

bool is_number_type(nc_type type) {
  return type == NC_BYTE || type == NC_UBYTE || type == NC_SHORT || type == NC_USHORT ||
         type == NC_INT || type == NC_UINT || type == NC_INT64 || type == NC_UINT64 ||
         type == NC_FLOAT || type == NC_DOUBLE;
}

// True when variable `varid` holds numbers along dimension `dim` alone.
bool is_one_dimensional_over(int ncid, int varid, int dim, const std::string& path) {
  int ndims = 0, dimid = -1;
  nc_type type = NC_NAT;
  check(nc_inq_varndims(ncid, varid, &ndims), "nc_inq_varndims", path);
  if (ndims != 1) return false;
  check(nc_inq_vardimid(ncid, varid, &dimid), "nc_inq_vardimid", path);
  check(nc_inq_vartype(ncid, varid, &type), "nc_inq_vartype", path);
  return dimid == dim && is_number_type(type);
}

// The words of the data variable's CF `coordinates` attribute, as variable ids; names the file
// lacks are skipped.
std::vector<int> listed_coordinates(int ncid, int data_var) {
  std::vector<int> ids;
  const std::string text = data_var < 0 ? "" : text_attribute(ncid, data_var, "coordinates");
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const std::size_t end = std::min(text.find(' ', start), text.size());
    int varid = -1;
    if (nc_inq_varid(ncid, text.substr(start, end - start).c_str(), &varid) == NC_NOERR)
      ids.push_back(varid);
    at = end;
  }
  return ids;
}

// The latitude or longitude of a dimension whose coordinate variable is not named like it, such as
// lat(latitude): first those the data variable's `coordinates` attribute lists, then the file's
// variables in order; the first 1-D variable over the dimension whose attributes say it is a
// latitude or longitude. -1 when there is none.
int coordinate_by_attributes(int ncid, int dim, int data_var, const std::string& path) {
  std::vector<int> candidates = listed_coordinates(ncid, data_var);
  int count = 0;
  check(nc_inq_nvars(ncid, &count), "nc_inq_nvars", path);
  for (int varid = 0; varid < count; ++varid) candidates.push_back(varid);
  for (const int varid : candidates) {
    if (is_one_dimensional_over(ncid, varid, dim, path) && role_of(ncid, varid) != Role::other)
      return varid;
  }
  return -1;
}

Dimension dimension_of(int ncid, int dim, int data_var, const std::string& path) {
  Dimension d;
  char name[NC_MAX_NAME + 1] = {};
  check(nc_inq_dim(ncid, dim, name, &d.length), "nc_inq_dim", path);
  d.name = name;
  int varid = -1;
  if (nc_inq_varid(ncid, name, &varid) != NC_NOERR ||
      !is_one_dimensional_over(ncid, varid, dim, path))
    varid = coordinate_by_attributes(ncid, dim, data_var, path);
  if (varid == -1) return d;
  d.coordinate = varid;
  d.role = role_of(ncid, varid);
  return d;
}

// The coordinate's values, each a number, or a Failure with status 3 that names the first that is
// none: no grid has a point there, and none could be compared with another grid.
std::vector<double> values_of(int ncid, const Dimension& d, const std::string& path) {
  // Read whole, so counted first: a file may declare more points than it holds.
  if (d.length > MOST_POINTS) {
    throw Failure::input(
        "kelvora", path,
        format("its dimension \"%s\" has %zu %ss, more than steps of %g degrees "
               "make of a circle",
               d.name.c_str(), d.length, d.role == Role::latitude ? "latitude" : "longitude",
               SMALLEST_STEP));
  }
  std::vector<double> values(d.length);
  if (!values.empty())
    check(nc_get_var_double(ncid, d.coordinate, values.data()), "nc_get_var_double", path);
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (std::isfinite(values[k])) continue;
    char name[NC_MAX_NAME + 1] = {};
    check(nc_inq_varname(ncid, d.coordinate, name), "nc_inq_varname", path);
    throw Failure::input("kelvora", path,
                         format("its coordinate \"%s\" holds %s at index %zu, which is no %s", name,
                                std::isnan(values[k]) ? "NaN" : format("%g", values[k]).c_str(),
                                k + 1, d.role == Role::latitude ? "latitude" : "longitude"));
  }
  return values;
}

// True when the first `count` values are first, first + step, ... within `tolerance`.
bool runs(const std::vector<double>& values, std::size_t count, double first, double step,
          double tolerance = COORDINATE_TOLERANCE) {
  if (values.size() < count) return false;
  for (std::size_t k = 0; k < count; ++k) {
    if (!(std::fabs(values[k] - (first + step * static_cast<double>(k))) <= tolerance))
      return false;
  }
  return true;
}

// The step of `values` from the first to the last, 0 for fewer than two.
double mean_step(const std::vector<double>& values) {
  if (values.size() < 2) return 0;
  return (values.back() - values.front()) / static_cast<double>(values.size() - 1);
}

bool evenly_spaced(const std::vector<double>& values) {
  const double step = mean_step(values);
  return runs(values, values.size(), values.front(), step, coordinate_tolerance(step));
}

// "longitudes 0 to 359.5 step 0.5", or what the values are when they are not evenly spaced.
std::string describe(const std::vector<double>& values, const char* noun) {
  if (values.empty()) return format("no %ss", noun);
  const double first = values.front(), last = values.back();
  if (values.size() == 1) return format("one %s, %g", noun, first);
  if (evenly_spaced(values))
    return format("%ss %g to %g step %g", noun, first, last, mean_step(values));
  return format("%zu %ss from %g to %g, unevenly spaced", values.size(), noun, first, last);
}

// Puts `variable` on kelvora's grid with CDO's operator `remap`.
Advice regrid_advice(const std::string& remap, const std::string& variable, const char* lead) {
  return Advice::regrid(remap, variable, "", lead);
}

// With `faults`, the fault is added to them (where no other already asks for the grid) and the
// caller goes on with the axis as it stands.
void refuse_coordinates(const std::string& path, const std::string& variable,
                        const std::string& has, const std::string& needs, const std::string& remap,
                        InputFaults* faults) {
  Fault fault{"kelvora", "\"" + variable + "\" has " + has + ", but kelvora reads " + needs,
              regrid_advice(remap, variable, "put the field on its grid"), true};
  if (!faults) throw Failure::input_faults(path, {std::move(fault)});
  // Latitudes and longitudes of another grid are one fault, which one command mends.
  if (!faults->regrids()) faults->add(std::move(fault));
}

// An axis of the values, south (west) first: evenly spaced when they are, within the tolerance.
// A single point is given a step of one degree, which no selection of it uses.
Axis axis_of(const std::vector<double>& values) {
  const int points = static_cast<int>(values.size());
  if (points == 1) return {1, values.front(), 1.0, {}};
  const double step = mean_step(values);
  if (evenly_spaced(values)) return {points, values.front(), step, {}};
  return {points, values.front(), step, values};
}

struct Latitudes {
  Axis axis;
  bool north_first = false;
};

// The latitude axis of a coordinate. The half-degree axis, or its southern rows alone, is that
// axis, whose rows the reader counts against the run; any other runs from south to north or from
// north to south, evenly spaced or not.
Latitudes latitudes_of(std::vector<double> lat, const std::string& path,
                       const std::string& variable, const std::string& remap,
                       InputFaults* faults) {
  const Axis half = half_degree_grid().latitude;
  const std::size_t points = static_cast<std::size_t>(half.points);
  if (lat.size() <= points && runs(lat, lat.size(), half.first, half.step)) return {half, false};
  if (lat.size() == points && runs(lat, points, half.at(half.points), -half.step))
    return {half, true};
  const bool north_first = lat.size() >= 2 && lat.front() > lat.back();
  if (north_first) std::reverse(lat.begin(), lat.end());
  const bool ordered =
      std::adjacent_find(lat.begin(), lat.end(), std::greater_equal<double>()) == lat.end();
  const bool on_earth = lat.empty() || (lat.front() >= -90 - COORDINATE_TOLERANCE &&
                                        lat.back() <= 90 + COORDINATE_TOLERANCE);
  if (!ordered || !on_earth) {
    if (north_first) std::reverse(lat.begin(), lat.end());
    refuse_coordinates(path, variable, describe(lat, "latitude"),
                       "latitudes between -90 and 90 that run from south to north or from north "
                       "to south",
                       remap, faults);
    return {half, false};
  }
  return {axis_of(lat), north_first};
}

struct Longitudes {
  Axis axis;
  bool global = false;
  int first_column = 0;  // the stored column of the axis's first point, from 0
};

// Where a longitude lies on the circle from 0 east, a hair west of 0 counting as 0.
double on_circle(double longitude, double tolerance) {
  double east = std::fmod(longitude, 360.0);
  if (east < 0) east += 360.0;
  return east >= 360.0 - tolerance ? east - 360.0 : east;
}

// A whole circle of evenly spaced longitudes (its first point perhaps repeated at the end) is a
// global axis, which starts at its first longitude at or east of 0; any other evenly spaced run is
// a regional axis, as stored.
Longitudes circle_of(const std::vector<double>& lon) {
  const double step = mean_step(lon), tolerance = coordinate_tolerance(step);
  const long points = std::lround(360.0 / step);
  if (points < 2 || points > static_cast<long>(lon.size()) ||
      std::fabs(static_cast<double>(points) * step - 360.0) > tolerance) {
    return {axis_of(lon), false, 0};
  }
  // The step of a whole circle is known better from the circle than from the ends.
  const double circle_step = 360.0 / static_cast<double>(points);
  int first_column = 0;
  double first = on_circle(lon.front(), tolerance);
  for (int k = 1; k < points; ++k) {
    const double east = on_circle(lon.front() + circle_step * k, tolerance);
    if (east < first) first = east, first_column = k;
  }
  return {{static_cast<int>(points), first, circle_step, {}}, true, first_column};
}

// Longitudes from west to east that are not evenly spaced (a grid refined somewhere, or
// coordinates off their places) go round the earth where the gap from the last back to the first
// is no wider than their widest step, or where the last repeats the first, which is not read. Such
// a global axis starts, as an evenly spaced one does, at its first longitude at or east of 0; any
// other is a regional axis, as stored.
Longitudes uneven_longitudes(std::vector<double> lon) {
  double widest = 0;
  for (std::size_t k = 1; k < lon.size(); ++k) widest = std::max(widest, lon[k] - lon[k - 1]);
  const double gap = lon.front() + 360.0 - lon.back();
  if (std::fabs(gap) <= COORDINATE_TOLERANCE) {
    lon.pop_back();
    if (evenly_spaced(lon)) return circle_of(lon);
  } else if (!(gap <= widest + COORDINATE_TOLERANCE)) {
    return {axis_of(lon), false, 0};
  }
  const int points = static_cast<int>(lon.size());
  int first_column = 0;
  double first = on_circle(lon.front(), COORDINATE_TOLERANCE);
  for (int k = 1; k < points; ++k) {
    const double east = on_circle(lon[k], COORDINATE_TOLERANCE);
    if (east < first) first = east, first_column = k;
  }
  // Whole circles, so that every longitude keeps its digits.
  const double shift = 360.0 * std::round((first - lon[first_column]) / 360.0);
  std::vector<double> values;
  for (int k = 0; k < points; ++k) {
    const int column = (first_column + k) % points;
    values.push_back(lon[column] + shift + (column < first_column ? 360.0 : 0.0));
  }
  return {{points, values.front(), mean_step(values), values}, true, first_column};
}

// The longitude axis of a coordinate. Longitudes beyond the first circle of the half-degree axis
// are never read; too few of them are left for the reader to count.
Longitudes longitudes_of(const std::vector<double>& lon, const std::string& path,
                         const std::string& variable, const std::string& remap,
                         InputFaults* faults) {
  const RectilinearGrid half = half_degree_grid();
  const Axis& east = half.longitude;
  const Axis west = half.turned_longitude();
  const std::size_t points = static_cast<std::size_t>(east.points);
  if (runs(lon, std::min(lon.size(), points), east.first, east.step)) return {east, true, 0};
  if (lon.size() == points && runs(lon, points, west.first, west.step))
    return {east, true, east.points / 2};
  if (lon.size() == 1) return {axis_of(lon), false, 0};
  if (std::adjacent_find(lon.begin(), lon.end(), std::greater_equal<double>()) != lon.end()) {
    refuse_coordinates(path, variable, describe(lon, "longitude"),
                       "longitudes from west to east, each once", remap, faults);
    return {east, true, 0};
  }
  // A circle's points and perhaps its first again: any more would be columns dropped.
  const bool even = evenly_spaced(lon);
  const Longitudes circle = even ? circle_of(lon) : uneven_longitudes(lon);
  const bool beyond =
      even ? circle.global && lon.size() > static_cast<std::size_t>(circle.axis.points) + 1
           : lon.back() - lon.front() > 360.0 + COORDINATE_TOLERANCE;
  if (beyond) {
    refuse_coordinates(path, variable, describe(lon, "longitude") + ", more than a circle",
                       "longitudes within one circle", remap, faults);
    return {east, true, 0};
  }
  return circle;
}

double written(const char* pattern, double value) {
  return std::strtod(format(pattern, value).c_str(), nullptr);
}

// The descriptor writes an evenly spaced axis as its first point and its step, each to six
// decimals: a step that those do not write within a hundredth of itself would put the points
// elsewhere (a step of 1e-30 is written 0.000000). It lists the points of any other axis, each to
// eight digits, which must still tell every point from the one before.
bool steps_written(const Axis& axis) {
  if (axis.points < 2) return true;
  if (axis.even()) {
    const double step = std::fabs(axis.step);
    return std::fabs(written("%f", step) - step) <= step / 100;
  }
  for (int k = 2; k <= axis.points; ++k) {
    if (!(written("%.8g", axis.at(k)) > written("%.8g", axis.at(k - 1)))) return false;
  }
  return true;
}

void refuse_unwritten_steps(const Axis& axis, const std::vector<double>& values, const char* noun,
                            const std::string& path, const std::string& variable,
                            const std::string& remap, InputFaults* faults) {
  if (steps_written(axis)) return;
  refuse_coordinates(path, variable, describe(values, noun),
                     format("steps of at least %g degrees, which the descriptor writes to six "
                            "decimals",
                            SMALLEST_STEP),
                     remap, faults);
}

// The 1-D variable of dimension `dim` that holds its native coordinate: the one named like it,
// or one whose standard_name says it is one. -1 when there is none.
int native_axis_variable(int ncid, int dim, const std::string& path) {
  // The standard names of native coordinates.
  static const char* const NATIVE[] = {"projection_x_coordinate",
                                       "projection_y_coordinate",
                                       "grid_longitude",
                                       "grid_latitude",
                                       "projection_x_angular_coordinate",
                                       "projection_y_angular_coordinate"};
  char name[NC_MAX_NAME + 1] = {};
  check(nc_inq_dimname(ncid, dim, name), "nc_inq_dimname", path);
  int varid = -1, count = 0;
  if (nc_inq_varid(ncid, name, &varid) == NC_NOERR &&
      is_one_dimensional_over(ncid, varid, dim, path))
    return varid;
  check(nc_inq_nvars(ncid, &count), "nc_inq_nvars", path);
  for (varid = 0; varid < count; ++varid) {
    if (is_one_dimensional_over(ncid, varid, dim, path) &&
        one_of(text_attribute(ncid, varid, "standard_name"), NATIVE))
      return varid;
  }
  return -1;
}

// A native axis as stored, in the units the mapping's projection takes; empty, with `why` said,
// where its units are no length or its values do not run one way.
std::vector<double> native_values(int ncid, int varid, const GridMapping& mapping,
                                  const std::string& path, const char* noun, std::string& why) {
  int dim = -1;
  std::size_t length = 0;
  check(nc_inq_vardimid(ncid, varid, &dim), "nc_inq_vardimid", path);
  check(nc_inq_dimlen(ncid, dim, &length), "nc_inq_dimlen", path);
  std::vector<double> values(length);
  if (length > 0) check(nc_get_var_double(ncid, varid, values.data()), "nc_get_var_double", path);
  const std::string units = text_attribute(ncid, varid, "units");
  const std::optional<double> unit = native_unit(mapping, units);
  if (!unit) {
    why = format("its %s has the units \"%s\", which are no length", noun, units.c_str());
    return {};
  }
  for (double& v : values) v *= *unit;
  const bool up = values.size() < 2 || values[1] > values[0];
  for (std::size_t k = 1; k < values.size(); ++k) {
    if (!(up ? values[k] > values[k - 1] : values[k] < values[k - 1])) {
      why = format("its %s coordinates do not run one way", noun);
      return {};
    }
  }
  if (values.empty() || !std::isfinite(values.front()) || !std::isfinite(values.back()))
    why = format("its %s has no coordinates", noun);
  if (why.empty()) why = native_range_fault(mapping, noun, values);
  return why.empty() ? values : std::vector<double>{};
}

// An axis of native coordinates: evenly spaced when each lies within a thousandth of a step of
// its place, far above the rounding of coordinates in metres stored in single precision.
Axis native_axis_of(const std::vector<double>& values) {
  const int points = static_cast<int>(values.size());
  if (points == 1) return {1, values.front(), 1.0, {}};
  const double step = mean_step(values);
  if (runs(values, values.size(), values.front(), step, std::fabs(step) / 1000))
    return {points, values.front(), step, {}};
  return {points, values.front(), step, values};
}

// True when a native coordinate says it is the grid's y (its standard_name or its axis).
bool says_y(int ncid, int varid) {
  const std::string name = text_attribute(ncid, varid, "standard_name");
  return name == "projection_y_coordinate" || name == "grid_latitude" ||
         name == "projection_y_angular_coordinate" || text_attribute(ncid, varid, "axis") == "Y";
}

// The native x and y in the other order, as (time, x, y): put right with NCO.
[[noreturn]] void refuse_native_order(int ncid, const std::string& path,
                                      const std::string& variable, const int dims[3]) {
  std::string names[3];
  for (int d = 0; d < 3; ++d) {
    char name[NC_MAX_NAME + 1] = {};
    if (dims[d] >= 0 && nc_inq_dimname(ncid, dims[d], name) == NC_NOERR) names[d] = name;
  }
  std::vector<std::string> order = {names[2], names[1]};
  std::string has = names[1] + ", " + names[2];
  if (!names[0].empty()) order.insert(order.begin(), names[0]), has = names[0] + ", " + has;
  throw Failure::input_faults(
      path, {Fault{"kelvora",
                   "\"" + variable + "\" has the dimensions (" + has +
                       "), but kelvora reads a native grid's in the order time, y, x",
                   Advice::reorder(std::move(order)), false}});
}

// A grid of the mapping's native x and y, the coordinate variables of the variable's last two
// dimensions; rows from the south, that is with y ascending.
std::optional<StoredGrid> projected_grid(int ncid, const std::string& path,
                                         const std::string& variable, const GridMapping& mapping,
                                         const int dims[3], std::string& why) {
  const int x = native_axis_variable(ncid, dims[2], path);
  const int y = native_axis_variable(ncid, dims[1], path);
  if (x < 0 || y < 0) {
    why = std::string("the file has no coordinate variable of its ") + (x < 0 ? "x" : "y");
    return {};
  }
  if (says_y(ncid, x) && !says_y(ncid, y)) refuse_native_order(ncid, path, variable, dims);
  const std::vector<double> xs = native_values(ncid, x, mapping, path, "x", why);
  if (!why.empty()) return {};
  std::vector<double> ys = native_values(ncid, y, mapping, path, "y", why);
  if (!why.empty()) return {};
  StoredGrid stored{ProjectedGrid{mapping, native_axis_of(xs), {}}, {}};
  stored.layout.north_first = ys.size() >= 2 && ys.back() < ys.front();
  if (stored.layout.north_first) std::reverse(ys.begin(), ys.end());
  std::get<ProjectedGrid>(stored.grid.shape).y = native_axis_of(ys);
  return stored;
}

// The latitude and longitude that the variable's `coordinates` attribute names over its rows and
// columns, perhaps after a leading dimension (WRF's XLAT(Time, south_north, west_east)).
struct TwoDimensional {
  int latitude = -1, longitude = -1;
  std::string other;  // a coordinate of two dimensions or more over others, by name
  bool found() const { return latitude >= 0 && longitude >= 0; }
};

TwoDimensional two_dimensional_coordinates(int ncid, int data_var, int y, int x) {
  TwoDimensional found;
  for (const int listed : listed_coordinates(ncid, data_var)) {
    int ndims = 0, ids[NC_MAX_VAR_DIMS];
    char name[NC_MAX_NAME + 1] = {};
    const Role role = role_of(ncid, listed);
    if (role == Role::other || nc_inq_varndims(ncid, listed, &ndims) != NC_NOERR || ndims < 2 ||
        ndims > 3 || nc_inq_vardimid(ncid, listed, ids) != NC_NOERR ||
        nc_inq_varname(ncid, listed, name) != NC_NOERR)
      continue;
    if (ids[ndims - 2] != y || ids[ndims - 1] != x) {
      if (found.other.empty()) found.other = name;
      continue;
    }
    (role == Role::latitude ? found.latitude : found.longitude) = listed;
  }
  return found;
}

// The first plane of a coordinate of the rows and columns.
std::vector<double> plane_of(int ncid, int varid, std::size_t rows, std::size_t columns,
                             const std::string& path) {
  int ndims = 0;
  check(nc_inq_varndims(ncid, varid, &ndims), "nc_inq_varndims", path);
  const std::size_t start[3] = {0, 0, 0};
  const std::size_t count[3] = {ndims == 3 ? 1 : rows, ndims == 3 ? rows : columns, columns};
  std::vector<double> values(rows * columns);
  if (!values.empty())
    check(nc_get_vara_double(ncid, varid, start, count, values.data()), "nc_get_vara_double", path);
  return values;
}

// The positions of the points, each as the file gives it; a point whose latitude or longitude is
// no position on the earth (a fill value, a land point left out) has none.
StoredGrid curvilinear_grid(int ncid, const TwoDimensional& c, const int dims[3],
                            const std::string& path) {
  std::size_t rows = 0, columns = 0;
  check(nc_inq_dimlen(ncid, dims[1], &rows), "nc_inq_dimlen", path);
  check(nc_inq_dimlen(ncid, dims[2], &columns), "nc_inq_dimlen", path);
  CurvilinearGrid grid{static_cast<int>(columns), static_cast<int>(rows),
                       plane_of(ncid, c.longitude, rows, columns, path),
                       plane_of(ncid, c.latitude, rows, columns, path)};
  for (std::size_t k = 0; k < grid.latitude.size(); ++k) {
    if (!(std::fabs(grid.latitude[k]) <= 90 + COORDINATE_TOLERANCE && std::fabs(grid.longitude[k]) <= 720))
      grid.latitude[k] = grid.longitude[k] = NAN;
  }
  return {std::move(grid), {}};
}

// A field on a native grid that nothing places: no command can put it on another grid (CDO needs
// the positions too), so the line says what is missing.
[[noreturn]] void refuse_native(const std::string& path, const std::string& variable,
                                const std::string& grid, const std::string& why) {
  throw Failure::input_faults(
      path, {Fault{"kelvora", "\"" + variable + "\" lies on " + grid + ", but " + why, {}, false}});
}

// A field on a native grid, read as it is: its projection's x and y, or its 2-D latitudes and
// longitudes where it has no mapping that places them and its dimensions no latitudes and
// longitudes of their own (`geographic`).
std::optional<StoredGrid> native_grid(int ncid, const std::string& path,
                                      const std::string& variable, int varid, const int dims[3],
                                      bool geographic) {
  const std::optional<MappingReading> mapping = read_grid_mapping(ncid, varid);
  std::string why;
  if (mapping && !mapping->fault.empty()) why = mapping->fault;
  if (mapping && why.empty()) {
    if (auto projected = projected_grid(ncid, path, variable, mapping->mapping, dims, why))
      return projected;
  }
  if (geographic && !mapping) return {};
  const TwoDimensional coordinates = two_dimensional_coordinates(ncid, varid, dims[1], dims[2]);
  if (coordinates.found()) return curvilinear_grid(ncid, coordinates, dims, path);
  if (!mapping && coordinates.other.empty()) {
    // Without a word of the file's, 2-D latitudes and longitudes that look like them.
    const PlaneCoordinates found = unattributed_coordinates(ncid, dims[1], dims[2]);
    if (found.found())
      return curvilinear_grid(ncid, {found.latitude, found.longitude, ""}, dims, path);
  }
  if (mapping) {
    refuse_native(path, variable,
                  with_article(mapping->name.empty() ? "mapped" : mapping->name) + " grid",
                  why + ", and no 2-D latitudes and longitudes place its points");
  }
  if (!coordinates.other.empty()) {
    refuse_native(path, variable, "a curvilinear grid",
                  coordinates.other + " does not lie over its last two dimensions");
  }
  return {};
}

// The file's dimensions as a list, and the order ncpdq should put them in: the time dimension (or
// whatever is not latitude or longitude) first, then latitude, then longitude.
[[noreturn]] void refuse_order(const std::string& path, const std::string& variable,
                               const Dimension (&dims)[3], const int (&ids)[3], int time_dim) {
  int rank[3];
  for (int p = 0; p < 3; ++p) {
    rank[p] = dims[p].role == Role::latitude ? 1 : dims[p].role == Role::longitude ? 2 : 0;
    // Before any other dimension of no axis. A latitude or longitude taken for the time, as -t
    // takes the first dimension, stays in its place.
    if (ids[p] == time_dim && rank[p] == 0) rank[p] = -1;
  }
  int order[3] = {0, 1, 2};
  for (int a = 0; a < 3; ++a) {
    for (int b = a + 1; b < 3; ++b) {
      if (rank[order[b]] < rank[order[a]]) std::swap(order[a], order[b]);
    }
  }
  const std::string has = dims[0].name + ", " + dims[1].name + ", " + dims[2].name;
  Advice reorder =
      Advice::reorder({dims[order[0]].name, dims[order[1]].name, dims[order[2]].name});
  throw Failure::input_faults(
      path, {Fault{"kelvora",
                   "\"" + variable + "\" has the dimensions (" + has +
                       "), but kelvora reads them in the order time, latitude, longitude",
                   std::move(reorder), false}});
}

}  // namespace

bool is_latitude_or_longitude(int ncid, int dim, int data_var, const std::string& path) {
  return dimension_of(ncid, dim, data_var, path).role != Role::other;
}

StoredGrid stored_grid(int ncid, const std::string& path, const std::string& variable,
                       const int dims[3], int time_dim, InputFaults* faults) {
  const int ids[3] = {dims[0], dims[1], dims[2]};
  int data_var = -1;
  if (nc_inq_varid(ncid, variable.c_str(), &data_var) != NC_NOERR) data_var = -1;
  // A field without time has no first dimension.
  const Dimension d[3] = {dims[0] < 0 ? Dimension{} : dimension_of(ncid, dims[0], data_var, path),
                          dimension_of(ncid, dims[1], data_var, path),
                          dimension_of(ncid, dims[2], data_var, path)};
  const bool geographic = d[1].coordinate >= 0 && d[2].coordinate >= 0 &&
                          geographic_role(ncid, d[1].coordinate) == Role::latitude &&
                          geographic_role(ncid, d[2].coordinate) == Role::longitude;
  if (data_var >= 0 && ids[1] != time_dim && ids[2] != time_dim) {
    if (auto native = native_grid(ncid, path, variable, data_var, ids, geographic)) return *native;
  }
  // Each position refuses the roles that belong to the others.
  const bool misplaced = d[0].role != Role::other || d[1].role == Role::longitude ||
                         d[2].role == Role::latitude || ids[1] == time_dim || ids[2] == time_dim;
  if (misplaced) refuse_order(path, variable, d, ids, time_dim);

  RectilinearGrid grid = half_degree_grid();
  StoredGrid stored;
  stored.coordinates = d[1].role == Role::latitude || d[2].role == Role::longitude;
  const std::string remap = remap_operator(ncid, data_var);
  if (d[1].role == Role::latitude) {
    const std::vector<double> values = values_of(ncid, d[1], path);
    const Latitudes lat = latitudes_of(values, path, variable, remap, faults);
    refuse_unwritten_steps(lat.axis, values, "latitude", path, variable, remap, faults);
    grid.latitude = lat.axis;
    stored.layout.north_first = lat.north_first;
  }
  if (d[2].role == Role::longitude) {
    const std::vector<double> values = values_of(ncid, d[2], path);
    const Longitudes lon = longitudes_of(values, path, variable, remap, faults);
    refuse_unwritten_steps(lon.axis, values, "longitude", path, variable, remap, faults);
    grid.longitude = lon.axis;
    grid.global = lon.global;
    stored.layout.first_column = lon.first_column;
  }
  stored.grid = grid;
  return stored;
}

namespace {

// The points of a mesh that variable `varid` lies on, as its last dimension: -1 where it lies on
// none (its `coordinates` attribute names no latitude and longitude over that dimension).
int mesh_dimension(int ncid, int varid, const std::string& path) {
  int ndims = 0, dims[NC_MAX_VAR_DIMS];
  if (nc_inq_varndims(ncid, varid, &ndims) != NC_NOERR || ndims < 1 || ndims > NC_MAX_VAR_DIMS ||
      nc_inq_vardimid(ncid, varid, dims) != NC_NOERR)
    return -1;
  const int cells = dims[ndims - 1];
  bool latitude = false, longitude = false;
  for (const int listed : listed_coordinates(ncid, varid)) {
    if (!is_one_dimensional_over(ncid, listed, cells, path)) continue;
    const Role role = role_of(ncid, listed);
    latitude = latitude || role == Role::latitude;
    longitude = longitude || role == Role::longitude;
  }
  return latitude && longitude ? cells : -1;
}

}  // namespace

void refuse_unstructured(int ncid, const std::string& path, const std::string& variable) {
  int varid = -1;
  if (nc_inq_varid(ncid, variable.c_str(), &varid) != NC_NOERR) return;
  const int cells = mesh_dimension(ncid, varid, path);
  if (cells < 0) return;
  std::size_t count = 0;
  check(nc_inq_dimlen(ncid, cells, &count), "nc_inq_dimlen", path);
  // Bilinear weights need cells of four corners; CDO weighs a mesh's points by their distance.
  const std::string remap = remap_operator(ncid, varid);
  throw Failure::input_faults(
      path,
      {Fault{"kelvora",
             format("\"%s\" lies on an unstructured mesh of %zu points, but kelvora reads grids "
                    "of rows and columns",
                    variable.c_str(), count),
             regrid_advice(remap == "remapbil" ? "remapdis" : remap, variable,
                           "put the field on a latitude-longitude grid"),
             false}});
}

std::string first_mesh_field(int ncid, const std::string& path) {
  int count = 0;
  if (nc_inq_nvars(ncid, &count) != NC_NOERR) return "";
  for (int varid = 0; varid < count; ++varid) {
    char name[NC_MAX_NAME + 1] = {};
    nc_type type = NC_NAT;
    if (nc_inq_var(ncid, varid, name, &type, nullptr, nullptr, nullptr) != NC_NOERR ||
        !is_number_type(type))
      continue;
    if (mesh_dimension(ncid, varid, path) >= 0) return name;
  }
  return "";
}

}  // namespace kelvora
