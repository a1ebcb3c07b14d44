// Finds 2-D latitudes and longitudes by their names, shape and values where no attribute tells
// them.
#include "input/unattributed_coordinates.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "input/attributes.h"

namespace kelvora {
namespace {

// Values beyond this are fill values of a land point left out, not positions.
constexpr double LARGEST_POSITION = 1e10;
// Single-precision latitudes of a pole row may lie a little past it.
constexpr double POLE_TOLERANCE = 1e-3;

enum class Kind { none, latitude, longitude };

struct Candidate {
  int varid;
  std::string name;  // in lower case
  Kind kind;
};

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

Kind kind_by_name(const std::string& name) {
  const bool lat = name.find("lat") != std::string::npos || name.starts_with("gphi");
  const bool lon = name.find("lon") != std::string::npos || name.starts_with("glam");
  if (lat == lon) return Kind::none;
  return lat ? Kind::latitude : Kind::longitude;
}

bool number_type(nc_type type) {
  return type == NC_BYTE || type == NC_SHORT || type == NC_INT || type == NC_FLOAT ||
         type == NC_DOUBLE || type == NC_UBYTE || type == NC_USHORT || type == NC_UINT ||
         type == NC_INT64 || type == NC_UINT64;
}

// A variable over (..., y, x) whose attributes say nothing else: no units but degrees.
bool over_plane(int ncid, int varid, int y, int x) {
  int ndims = 0, dims[NC_MAX_VAR_DIMS];
  nc_type type = NC_NAT;
  if (nc_inq_var(ncid, varid, nullptr, &type, &ndims, nullptr, nullptr) != NC_NOERR ||
      !number_type(type) || ndims < 2 || ndims > 3 ||
      nc_inq_vardimid(ncid, varid, dims) != NC_NOERR)
    return false;
  if (dims[ndims - 2] != y || dims[ndims - 1] != x) return false;
  const std::string units = lower(text_attribute(ncid, varid, "units"));
  return units.empty() || units.starts_with("degree");
}

// The first plane of the variable, or nothing where it cannot be read.
std::vector<double> first_plane(int ncid, int varid, int y, int x) {
  std::size_t rows = 0, columns = 0;
  int ndims = 0;
  if (nc_inq_dimlen(ncid, y, &rows) != NC_NOERR || nc_inq_dimlen(ncid, x, &columns) != NC_NOERR ||
      nc_inq_varndims(ncid, varid, &ndims) != NC_NOERR)
    return {};
  const std::size_t start[3] = {0, 0, 0};
  const std::size_t count[3] = {ndims == 3 ? 1 : rows, ndims == 3 ? rows : columns, columns};
  std::vector<double> values(rows * columns);
  if (values.empty() || nc_get_vara_double(ncid, varid, start, count, values.data()) != NC_NOERR)
    return {};
  return values;
}

// Positions that vary and lie within `limit` degrees of 0, where they are positions at all.
bool positions_within(const std::vector<double>& values, double limit) {
  double least = INFINITY, most = -INFINITY;
  for (const double v : values) {
    if (!std::isfinite(v) || std::fabs(v) > LARGEST_POSITION) continue;
    if (std::fabs(v) > limit) return false;
    least = std::min(least, v), most = std::max(most, v);
  }
  return most > least;
}

bool values_fit(int ncid, const Candidate& c, int y, int x) {
  const double limit = c.kind == Kind::latitude ? 90 + POLE_TOLERANCE : 720;
  return positions_within(first_plane(ncid, c.varid, y, x), limit);
}

std::vector<Candidate> candidates(int ncid, int y, int x) {
  int count = 0;
  if (nc_inq_nvars(ncid, &count) != NC_NOERR) return {};
  std::vector<Candidate> found;
  for (int varid = 0; varid < count; ++varid) {
    char name[NC_MAX_NAME + 1] = {};
    if (nc_inq_varname(ncid, varid, name) != NC_NOERR || !over_plane(ncid, varid, y, x)) continue;
    const Candidate c{varid, lower(name), kind_by_name(lower(name))};
    if (c.kind != Kind::none && values_fit(ncid, c, y, x)) found.push_back(c);
  }
  return found;
}

// The longitude's name of a latitude's: "nav_lat" gives "nav_lon", "gphit" gives "glamt",
// "latitude" gives "longitude".
std::string partner_name(const std::string& latitude) {
  std::string name = latitude;
  for (const auto& [from, to] :
       {std::pair{"latitude", "longitude"}, std::pair{"gphi", "glam"}, std::pair{"lat", "lon"}}) {
    const std::size_t at = name.find(from);
    if (at != std::string::npos) return name.replace(at, std::string(from).size(), to);
  }
  return name;
}

}  // namespace

PlaneCoordinates unattributed_coordinates(int ncid, int y, int x) {
  const std::vector<Candidate> found = candidates(ncid, y, x);
  std::vector<const Candidate*> latitudes, longitudes;
  for (const Candidate& c : found)
    (c.kind == Kind::latitude ? latitudes : longitudes).push_back(&c);
  // The tracers of NEMO's staggered grid, and so most of its fields, lie on its T points.
  std::stable_partition(latitudes.begin(), latitudes.end(),
                        [](const Candidate* c) { return c->name == "gphit"; });
  PlaneCoordinates pair;
  for (const Candidate* lat : latitudes) {
    for (const Candidate* lon : longitudes) {
      if (pair.found() || lon->name != partner_name(lat->name)) continue;
      pair.latitude = lat->varid, pair.longitude = lon->varid;
    }
  }
  if (!pair.found() && latitudes.size() == 1 && longitudes.size() == 1)
    pair.latitude = latitudes.front()->varid, pair.longitude = longitudes.front()->varid;
  if (pair.found()) {
    for (const Candidate& c : found) pair.all.push_back(c.varid);
  }
  return pair;
}

}  // namespace kelvora
