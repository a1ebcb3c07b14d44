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
#include "recipes.h"
#include "text.h"

#ifndef KELVORA_GRID_FILE
#error "KELVORA_GRID_FILE must name the installed grid description"
#endif

namespace kelvora {
namespace {

enum class Axis { other, latitude, longitude };

// Coordinates agree with the grid when within a thousandth of a degree: far above the rounding of
// a float near 360 (3e-5), far below the spacing of any other grid.
constexpr double TOLERANCE = 1e-3;

// The grid's axes as a file may hold them.
constexpr double STEP = GRID_STEP;
constexpr double SOUTH_FIRST = latitude_of(1), NORTH_FIRST = latitude_of(MERIDIONAL_POINTS);
constexpr double EAST_FIRST = longitude_of(1), WEST_FIRST = longitude_of(1, true);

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
Axis axis_of(int ncid, int varid) {
  const std::string units = text_attribute(ncid, varid, "units");
  if (one_of(units, LATITUDE_UNITS)) return Axis::latitude;
  if (one_of(units, LONGITUDE_UNITS)) return Axis::longitude;
  const std::string standard_name = text_attribute(ncid, varid, "standard_name");
  if (standard_name == "latitude") return Axis::latitude;
  if (standard_name == "longitude") return Axis::longitude;
  const std::string axis = text_attribute(ncid, varid, "axis");
  if (axis == "Y") return Axis::latitude;
  if (axis == "X") return Axis::longitude;
  return Axis::other;
}

struct Dimension {
  std::string name;
  std::size_t length = 0;
  int coordinate = -1;  // id of its coordinate variable, or -1
  Axis axis = Axis::other;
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
    if (is_one_dimensional_over(ncid, varid, dim, path) && axis_of(ncid, varid) != Axis::other)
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
  d.axis = axis_of(ncid, varid);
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

void refuse_coordinates(const std::string& path, const std::string& variable,
                        const std::string& has, const char* needs, const std::string& remap,
                        InputFaults* faults) {
  Fault fault{
      "kelvora", "\"" + variable + "\" has " + has + ", but kelvora reads " + needs,
      "; put the field on its grid with: " + regrid_command(remap, variable, path, RECIPE_OUTPUT),
      Mend{"", "", remap}};
  if (!faults) throw Failure::input(fault.call, path, fault.reason + fault.advice);
  // Latitudes and longitudes of another grid are one fault, which one command mends.
  if (!faults->regrids()) faults->add(std::move(fault));
}

// The file's dimensions as a list, and the order ncpdq should put them in: the time dimension (or
// whatever is not latitude or longitude) first, then latitude, then longitude.
[[noreturn]] void refuse_order(const std::string& path, const std::string& variable,
                               const Dimension (&dims)[3], const int (&ids)[3], int time_dim) {
  int rank[3];
  for (int p = 0; p < 3; ++p) {
    rank[p] = dims[p].axis == Axis::latitude ? 1 : dims[p].axis == Axis::longitude ? 2 : 0;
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
                           "reorder them with: " +
                           reorder_command(wanted, path, RECIPE_OUTPUT));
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

bool is_latitude_or_longitude(int ncid, int dim, int data_var, const std::string& path) {
  return dimension_of(ncid, dim, data_var, path).axis != Axis::other;
}

GridPlacement place_on_grid(int ncid, const std::string& path, const std::string& variable,
                            const int dims[3], int time_dim, InputFaults* faults) {
  const int ids[3] = {dims[0], dims[1], dims[2]};
  int data_var = -1;
  if (nc_inq_varid(ncid, variable.c_str(), &data_var) != NC_NOERR) data_var = -1;
  const Dimension d[3] = {dimension_of(ncid, dims[0], data_var, path),
                          dimension_of(ncid, dims[1], data_var, path),
                          dimension_of(ncid, dims[2], data_var, path)};
  // Each position refuses the roles that belong to the others.
  const bool misplaced = d[0].axis != Axis::other || d[1].axis == Axis::longitude ||
                         d[2].axis == Axis::latitude || ids[1] == time_dim || ids[2] == time_dim;
  if (misplaced) refuse_order(path, variable, d, ids, time_dim);

  GridPlacement placement;
  if (d[1].axis == Axis::latitude) {
    const std::vector<double> lat = values_of(ncid, d[1], path);
    // A file may hold just the southern rows of the grid, as many as the run reads.
    const bool south_first =
        lat.size() <= MERIDIONAL_POINTS && runs(lat, lat.size(), SOUTH_FIRST, STEP);
    const bool north_first =
        lat.size() == MERIDIONAL_POINTS && runs(lat, lat.size(), NORTH_FIRST, -STEP);
    if (!south_first && !north_first) {
      refuse_coordinates(path, variable, describe(lat, "latitude"),
                         "latitudes -89.75 to 89.75 or 89.75 to -89.75 step 0.5",
                         remap_operator(ncid, data_var), faults);
    }
    placement.rows_reversed = north_first;
  }
  if (d[2].axis == Axis::longitude) {
    const std::vector<double> lon = values_of(ncid, d[2], path);
    // Longitudes beyond the first circle are never read; too few of the grid's own are left for
    // the caller to count.
    const bool east_first =
        runs(lon, std::min<std::size_t>(lon.size(), ZONAL_POINTS), EAST_FIRST, STEP);
    const bool west_first = lon.size() == ZONAL_POINTS && runs(lon, lon.size(), WEST_FIRST, STEP);
    if (!east_first && !west_first) {
      refuse_coordinates(path, variable, describe(lon, "longitude"),
                         "longitudes 0.25 to 359.75 or -179.75 to 179.75 step 0.5",
                         remap_operator(ncid, data_var), faults);
    }
    placement.columns_rotated = west_first;
  }
  return placement;
}

}  // namespace kelvora
