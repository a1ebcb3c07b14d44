// How a file holds the grid, read from its coordinate variables, and the recipes for other grids.
#include "coordinates.h"

#include <netcdf.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "failure.h"
#include "grid.h"
#include "text.h"

#ifndef KELVORA_GRID_FILE
#error "KELVORA_GRID_FILE must name the installed grid description"
#endif

namespace kelvora {
namespace {

enum class Role { other, latitude, longitude };

// Coordinates agree with the grid when within a thousandth of a degree: far above the rounding of
// a float near 360 (3e-5), far below the spacing of any other grid.
constexpr double TOLERANCE = 1e-3;

// Spellings of the CF units of latitude and longitude.
constexpr const char* LATITUDE_UNITS[] = {"degrees_north", "degree_north", "degree_N",
                                          "degrees_N",     "degreeN",      "degreesN"};
constexpr const char* LONGITUDE_UNITS[] = {"degrees_east", "degree_east", "degree_E",
                                           "degrees_E",    "degreeE",     "degreesE"};

void check(int status, const char* call, const std::string& path) {
  if (status != NC_NOERR) throw Failure::input(call, path, nc_strerror(status));
}

// A text attribute, of the classic text type or the netCDF-4 string type, without the trailing
// blanks and NULs that some writers leave. Empty when absent or not text.
std::string text_attribute(int ncid, int varid, const char* name) {
  nc_type type = NC_NAT;
  std::size_t length = 0;
  if (nc_inq_att(ncid, varid, name, &type, &length) != NC_NOERR || length == 0) return {};
  std::string text;
  if (type == NC_CHAR) {
    text.resize(length);
    if (nc_get_att_text(ncid, varid, name, text.data()) != NC_NOERR) return {};
  } else if (type == NC_STRING && length == 1) {
    char* value = nullptr;
    if (nc_get_att_string(ncid, varid, name, &value) != NC_NOERR) return {};
    if (value) text = value;
    nc_free_string(1, &value);
  }
  while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
  return text;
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

Dimension dimension_of(int ncid, int dim, const std::string& path) {
  Dimension d;
  char name[NC_MAX_NAME + 1] = {};
  check(nc_inq_dim(ncid, dim, name, &d.length), "nc_inq_dim", path);
  d.name = name;
  int varid = -1, ndims = 0, dimid = -1;
  nc_type type = NC_NAT;
  if (nc_inq_varid(ncid, name, &varid) != NC_NOERR) return d;
  check(nc_inq_varndims(ncid, varid, &ndims), "nc_inq_varndims", path);
  if (ndims != 1) return d;
  check(nc_inq_vardimid(ncid, varid, &dimid), "nc_inq_vardimid", path);
  check(nc_inq_vartype(ncid, varid, &type), "nc_inq_vartype", path);
  if (dimid != dim || !is_number_type(type)) return d;
  d.coordinate = varid;
  d.role = role_of(ncid, varid);
  return d;
}

std::vector<double> values_of(int ncid, const Dimension& d, const std::string& path) {
  std::vector<double> values(d.length);
  if (!values.empty())
    check(nc_get_var_double(ncid, d.coordinate, values.data()), "nc_get_var_double", path);
  return values;
}

// True when the first `count` values are first, first + step, ... within the tolerance.
bool runs(const std::vector<double>& values, std::size_t count, double first, double step) {
  if (values.size() < count) return false;
  for (std::size_t k = 0; k < count; ++k) {
    if (!(std::fabs(values[k] - (first + step * static_cast<double>(k))) <= TOLERANCE))
      return false;
  }
  return true;
}

// "longitudes 0 to 359.5 step 0.5", or what the values are when they are not evenly spaced.
std::string describe(const std::vector<double>& values, const char* noun) {
  if (values.empty()) return format("no %ss", noun);
  const double first = values.front(), last = values.back();
  if (values.size() == 1) return format("one %s, %g", noun, first);
  const double step = (last - first) / static_cast<double>(values.size() - 1);
  if (runs(values, values.size(), first, step))
    return format("%ss %g to %g step %g", noun, first, last, step);
  return format("%zu %ss from %g to %g, unevenly spaced", values.size(), noun, first, last);
}

[[noreturn]] void refuse_coordinates(const std::string& path, const std::string& variable,
                                     const std::string& has, const std::string& needs) {
  throw Failure::input("kelvora", path,
                       "\"" + variable + "\" has " + has + ", but kelvora reads " + needs +
                           "; put the field on its grid with: cdo remapbil," +
                           grid_description_file() + " " + path + " out.nc");
}

// True for latitudes stored from the north, false for those from the south. A file may hold just
// the southern rows of the grid, as many as the run reads.
bool north_first(const std::vector<double>& lat, const Axis& axis, const std::string& path,
                 const std::string& variable) {
  const std::size_t points = static_cast<std::size_t>(axis.points);
  const double south = axis.first, north = axis.at(axis.points), step = axis.step;
  if (lat.size() <= points && runs(lat, lat.size(), south, step)) return false;
  if (lat.size() == points && runs(lat, lat.size(), north, -step)) return true;
  refuse_coordinates(path, variable, describe(lat, "latitude"),
                     format("latitudes %g to %g or %g to %g step %g", south, north, north, south,
                            step));
}

// True for longitudes that start half-way round the grid, false for those from its first one.
// Longitudes beyond the first circle are never read; too few of the grid's own are left for the
// caller to count.
bool west_first(const std::vector<double>& lon, const Grid& grid, const std::string& path,
                const std::string& variable) {
  const Axis& east = grid.longitude;
  const Axis west = grid.turned_longitude();
  const std::size_t points = static_cast<std::size_t>(east.points);
  if (runs(lon, std::min(lon.size(), points), east.first, east.step)) return false;
  if (grid.global && lon.size() == points && runs(lon, points, west.first, west.step)) return true;
  refuse_coordinates(path, variable, describe(lon, "longitude"),
                     format("longitudes %g to %g or %g to %g step %g", double{east.first},
                            double{east.at(east.points)}, double{west.first},
                            double{west.at(west.points)}, double{east.step}));
}

// The file's dimensions as a list, and the order ncpdq should put them in: the time dimension (or
// whatever is not latitude or longitude) first, then latitude, then longitude.
[[noreturn]] void refuse_order(const std::string& path, const std::string& variable,
                               const Dimension (&dims)[3], const int (&ids)[3], int time_dim) {
  int rank[3];
  for (int p = 0; p < 3; ++p) {
    rank[p] = dims[p].role == Role::latitude ? 1 : dims[p].role == Role::longitude ? 2 : 0;
    if (ids[p] == time_dim) rank[p] = -1;  // before any other dimension of no axis
  }
  int order[3] = {0, 1, 2};
  for (int a = 0; a < 3; ++a) {
    for (int b = a + 1; b < 3; ++b) {
      if (rank[order[b]] < rank[order[a]]) std::swap(order[a], order[b]);
    }
  }
  const std::string has = dims[0].name + ", " + dims[1].name + ", " + dims[2].name;
  const std::string wanted =
      dims[order[0]].name + "," + dims[order[1]].name + "," + dims[order[2]].name;
  throw Failure::input("kelvora", path,
                       "\"" + variable + "\" has the dimensions (" + has +
                           "), but kelvora reads them in the order time, latitude, longitude; "
                           "reorder them with: ncpdq -a " +
                           wanted + " " + path + " out.nc");
}

}  // namespace

std::string grid_description_file(const std::string& program) {
  if (::access(KELVORA_GRID_FILE, R_OK) == 0) return KELVORA_GRID_FILE;
  const std::filesystem::path folder = std::filesystem::path(program).parent_path();
  for (const char* near : {"kelvora-grid.txt", "../share/kelvora/kelvora-grid.txt"}) {
    const std::filesystem::path candidate = folder / near;
    std::error_code error;
    if (::access(candidate.c_str(), R_OK) == 0) {
      const std::filesystem::path whole = std::filesystem::weakly_canonical(candidate, error);
      return error ? candidate.string() : whole.string();
    }
  }
  return KELVORA_GRID_FILE;
}

std::string grid_description_file() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return grid_description_file(error ? std::string() : program.string());
}

FileLayout layout_on_grid(int ncid, const std::string& path, const std::string& variable,
                          const int dims[3], int time_dim, const Grid& grid) {
  const int ids[3] = {dims[0], dims[1], dims[2]};
  const Dimension d[3] = {dimension_of(ncid, dims[0], path), dimension_of(ncid, dims[1], path),
                          dimension_of(ncid, dims[2], path)};
  // Each position refuses the roles that belong to the others.
  const bool misplaced = d[0].role != Role::other || d[1].role == Role::longitude ||
                         d[2].role == Role::latitude || ids[1] == time_dim || ids[2] == time_dim;
  if (misplaced) refuse_order(path, variable, d, ids, time_dim);

  FileLayout layout;
  if (d[1].role == Role::latitude) {
    layout.north_first = north_first(values_of(ncid, d[1], path), grid.latitude, path, variable);
  }
  if (d[2].role == Role::longitude) {
    layout.west_first = west_first(values_of(ncid, d[2], path), grid, path, variable);
  }
  return layout;
}

}  // namespace kelvora
