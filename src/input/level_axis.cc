// Reads the levels of a 4-D field and puts them in the order GrADS counts them.
#include "input/level_axis.h"

#include <netcdf.h>

#include <algorithm>

#include "input/attributes.h"
#include "model/failure.h"

namespace kelvora {
namespace {


// Pressure grows towards the ground, and so does a depth that says so.
bool points_down(int ncid, int varid) {
  const std::string units = lower_text_attribute(ncid, varid, "units");
  for (const char* pressure : {"hpa", "pa", "mb", "mbar", "millibar", "millibars", "hectopascal",
                               "hectopascals", "pascal", "pascals", "dbar", "decibar"}) {
    if (units == pressure) return true;
  }
  return lower_text_attribute(ncid, varid, "positive") == "down";
}

}  // namespace

Levels read_levels(int ncid, int level_dim, const std::string& path) {
  Levels levels;
  char name[NC_MAX_NAME + 1] = {};
  std::size_t count = 0;
  if (nc_inq_dim(ncid, level_dim, name, &count) != NC_NOERR)
    throw Failure::input("nc_inq_dim", path, "cannot read the level dimension");
  levels.values.resize(count);
  int varid = -1, ndims = 0, dim = -1;
  const bool coordinate = nc_inq_varid(ncid, name, &varid) == NC_NOERR &&
                          nc_inq_varndims(ncid, varid, &ndims) == NC_NOERR && ndims == 1 &&
                          nc_inq_vardimid(ncid, varid, &dim) == NC_NOERR && dim == level_dim &&
                          nc_get_var_double(ncid, varid, levels.values.data()) == NC_NOERR;
  if (!coordinate) {
    for (std::size_t k = 0; k < count; ++k) levels.values[k] = static_cast<double>(k + 1);
    return levels;
  }
  // Bottom up: the largest value first on an axis that points down, the smallest otherwise.
  const bool down = points_down(ncid, varid);
  const bool growing = count > 1 && levels.values.back() > levels.values.front();
  levels.reversed = count > 1 && growing == down;
  if (levels.reversed) std::reverse(levels.values.begin(), levels.values.end());
  return levels;
}

}  // namespace kelvora
