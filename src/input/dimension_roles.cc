// The roles of a field's dimensions besides its latitude and longitude.
#include "input/dimension_roles.h"

#include <netcdf.h>

#include <algorithm>
#include <cctype>

#include "input/coordinates.h"
#include "input/level_axis.h"
#include "input/member_axis.h"

namespace kelvora {
namespace {

std::string name_of(int ncid, int dim) {
  char name[NC_MAX_NAME + 1] = {};
  return nc_inq_dimname(ncid, dim, name) == NC_NOERR ? name : "";
}

// A dimension beside the time is taken for levels where it is a vertical axis, or is named as
// levels are ("lev", "plev_2", "depth"), whatever its coordinate says.
bool may_be_levels(int ncid, int dim) {
  if (is_level_dimension(ncid, dim)) return true;
  std::string lower = name_of(ncid, dim);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string stem = lower.substr(0, lower.find_first_of("_0123456789"));
  for (const char* level : {"lev", "level", "levels", "plev", "depth", "height", "altitude", "z",
                            "pressure", "sigma", "isobaric"}) {
    if (stem == level) return true;
  }
  return false;
}

}  // namespace

std::vector<Role> leading_roles(int ncid, const std::vector<int>& dims,
                                const std::string& named_time) {
  std::vector<Role> roles(dims.size(), Role::other);
  if (!named_time.empty()) {
    for (std::size_t k = 0; k < dims.size(); ++k) {
      if (name_of(ncid, dims[k]) == named_time) roles[k] = Role::t;
    }
  }
  // The members of an ensemble: the first dimension that holds them.
  for (std::size_t k = 0; k < dims.size(); ++k) {
    if (roles[k] == Role::other && is_member_dimension(ncid, dims[k])) {
      roles[k] = Role::e;
      break;
    }
  }
  std::vector<std::size_t> rest;
  for (std::size_t k = 0; k < dims.size(); ++k) {
    if (roles[k] != Role::e) rest.push_back(k);
  }
  if (rest.size() == 1) {
    if (roles[rest[0]] == Role::other)
      roles[rest[0]] = is_level_dimension(ncid, dims[rest[0]]) ? Role::z : Role::t;
    return roles;
  }
  if (rest.empty()) return roles;
  // Of several, the time is the one the run names, else the first; the levels the next, where it
  // is a vertical axis. Any other is none of them.
  const bool named =
      std::any_of(rest.begin(), rest.end(), [&](std::size_t k) { return roles[k] == Role::t; });
  if (!named) roles[rest[0]] = Role::t;
  for (const std::size_t k : rest) {
    if (roles[k] != Role::other) continue;
    if (may_be_levels(ncid, dims[k])) roles[k] = Role::z;
    break;
  }
  return roles;
}

std::vector<Role> dimension_roles(int ncid, int varid, const std::vector<int>& dims,
                                  bool coordinates, const std::string& path,
                                  const std::string& named_time) {
  std::vector<Role> roles(dims.size(), Role::other);
  std::vector<int> rest;
  std::vector<std::size_t> at;
  int horizontal = 0;
  for (std::size_t k = 0; k < dims.size(); ++k) {
    const bool lat_lon =
        coordinates ? is_latitude_or_longitude(ncid, dims[k], varid, path) : k + 2 >= dims.size();
    if (lat_lon) {
      roles[k] = horizontal++ == 0 ? Role::y : Role::x;
    } else {
      rest.push_back(dims[k]), at.push_back(k);
    }
  }
  const std::vector<Role> leading = leading_roles(ncid, rest, named_time);
  for (std::size_t k = 0; k < rest.size(); ++k) roles[at[k]] = leading[k];
  return roles;
}

}  // namespace kelvora
