// How a file holds the grid, read from its coordinate variables, and the recipes for other grids.
#include "input/coordinates.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/failure.h"
#include "model/grid.h"
#include "input/attributes.h"
#include "input/file_contents.h"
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

// What a coordinate variable measures: its units decide, then its standard_name, then its axis.
Role role_of(int ncid, int varid) {
  const std::string units = text_attribute(ncid, varid, "units");
  if (one_of(units, LATITUDE_UNITS)) return Role::latitude;
  if (one_of(units, LONGITUDE_UNITS)) return Role::longitude;
  const std::string standard_name = text_attribute(ncid, varid, "standard_name");
  if (standard_name == "latitude") return Role::latitude;
  if (standard_name == "longitude") return Role::longitude;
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
  if (!(mean_step(lon) > 0) || !evenly_spaced(lon)) {
    refuse_coordinates(path, variable, describe(lon, "longitude"),
                       "evenly spaced longitudes from west to east", remap, faults);
    return {east, true, 0};
  }
  // A circle's points and perhaps its first again: any more would be columns dropped.
  const Longitudes circle = circle_of(lon);
  if (circle.global && lon.size() > static_cast<std::size_t>(circle.axis.points) + 1) {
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

// What makes a grid curvilinear or projected, as CF describes it: latitudes or longitudes held in
// variables of two dimensions that the variable's `coordinates` attribute names, or a
// `grid_mapping` other than plain latitude and longitude (a rotated pole, a map projection). Empty
// for a rectilinear grid.
std::string curvilinear_grid(int ncid, int varid) {
  const std::string mapping = text_attribute(ncid, varid, "grid_mapping");
  int id = -1;
  if (!mapping.empty() && nc_inq_varid(ncid, mapping.c_str(), &id) == NC_NOERR) {
    const std::string kind = text_attribute(ncid, id, "grid_mapping_name");
    if (kind != "latitude_longitude") return "a " + (kind.empty() ? "mapped" : kind) + " grid";
  }
  for (const int listed : listed_coordinates(ncid, varid)) {
    int ndims = 0;
    char name[NC_MAX_NAME + 1] = {};
    if (nc_inq_varndims(ncid, listed, &ndims) != NC_NOERR || ndims < 2) continue;
    if (role_of(ncid, listed) == Role::other || nc_inq_varname(ncid, listed, name) != NC_NOERR)
      continue;
    return "a curvilinear grid (" + std::string(name) + " has 2 dimensions)";
  }
  return {};
}

// A field on a curvilinear or projected grid: CDO puts it on the half-degree grid, taking the
// variable alone so that no other of the file can stop it.
void refuse_curvilinear(int ncid, const std::string& path, const std::string& variable) {
  int varid = -1;
  if (nc_inq_varid(ncid, variable.c_str(), &varid) != NC_NOERR) return;
  const std::string grid = curvilinear_grid(ncid, varid);
  if (grid.empty()) return;
  throw Failure::input_faults(
      path, {Fault{"kelvora",
                   "\"" + variable + "\" lies on " + grid +
                       ", but kelvora reads latitude-longitude grids",
                   regrid_advice(remap_operator(ncid, varid), variable, "put the field on one"),
                   false}});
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
  refuse_curvilinear(ncid, path, variable);
  const int ids[3] = {dims[0], dims[1], dims[2]};
  int data_var = -1;
  if (nc_inq_varid(ncid, variable.c_str(), &data_var) != NC_NOERR) data_var = -1;
  // A field without time has no first dimension.
  const Dimension d[3] = {dims[0] < 0 ? Dimension{} : dimension_of(ncid, dims[0], data_var, path),
                          dimension_of(ncid, dims[1], data_var, path),
                          dimension_of(ncid, dims[2], data_var, path)};
  // Each position refuses the roles that belong to the others.
  const bool misplaced = d[0].role != Role::other || d[1].role == Role::longitude ||
                         d[2].role == Role::latitude || ids[1] == time_dim || ids[2] == time_dim;
  if (misplaced) refuse_order(path, variable, d, ids, time_dim);

  StoredGrid stored{half_degree_grid(), {}, d[1].role == Role::latitude || d[2].role == Role::longitude};
  const std::string remap = remap_operator(ncid, data_var);
  if (d[1].role == Role::latitude) {
    const std::vector<double> values = values_of(ncid, d[1], path);
    const Latitudes lat = latitudes_of(values, path, variable, remap, faults);
    refuse_unwritten_steps(lat.axis, values, "latitude", path, variable, remap, faults);
    stored.grid.latitude = lat.axis;
    stored.layout.north_first = lat.north_first;
  }
  if (d[2].role == Role::longitude) {
    const std::vector<double> values = values_of(ncid, d[2], path);
    const Longitudes lon = longitudes_of(values, path, variable, remap, faults);
    refuse_unwritten_steps(lon.axis, values, "longitude", path, variable, remap, faults);
    stored.grid.longitude = lon.axis;
    stored.grid.global = lon.global;
    stored.layout.first_column = lon.first_column;
  }
  return stored;
}

}  // namespace kelvora
