// The roles of a field's dimensions besides its latitude and longitude.
#include "input/dimension_roles.h"

#include <netcdf.h>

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

}  // namespace kelvora
