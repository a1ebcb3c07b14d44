// The roles of a field's dimensions besides its latitude and longitude.
#include "input/dimension_roles.h"

#include <netcdf.h>

#include "input/coordinates.h"
#include "input/level_axis.h"

namespace kelvora {
namespace {

std::string name_of(int ncid, int dim) {
  char name[NC_MAX_NAME + 1] = {};
  return nc_inq_dimname(ncid, dim, name) == NC_NOERR ? name : "";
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
  if (dims.size() == 1 && roles[0] == Role::other)
    roles[0] = is_level_dimension(ncid, dims[0]) ? Role::z : Role::t;
  if (dims.size() == 2)
    roles = roles[1] == Role::t ? std::vector{Role::z, Role::t} : std::vector{Role::t, Role::z};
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
