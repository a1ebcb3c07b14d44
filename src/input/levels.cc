// Reads the levels of a 4-D field and puts them in the order GrADS counts them.
#include "input/levels.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "input/attributes.h"
#include "model/failure.h"
#include "model/text.h"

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

// Why the descriptor cannot list `values` (bottom up) as GrADS's levels, "" when it can: each must
// be a number, and each written "%.8g" as the descriptor writes it must differ from the one
// before in one direction, so that no level is there twice or out of turn.
std::string levels_fault(const std::vector<double>& values, const std::string& name) {
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (!std::isfinite(values[k]))
      return format("its level coordinate \"%s\" holds %s at index %zu, which is no level",
                    name.c_str(), std::isnan(values[k]) ? "NaN" : format("%g", values[k]).c_str(),
                    k + 1);
  }
  std::vector<double> written;
  for (const double v : values) written.push_back(std::strtod(format("%.8g", v).c_str(), nullptr));
  const bool rising = written.size() > 1 && written[1] > written[0];
  for (std::size_t k = 1; k < written.size(); ++k) {
    if (written[k] == written[k - 1] || (written[k] > written[k - 1]) != rising)
      return format(
          "its level coordinate \"%s\" holds %.8g and %.8g side by side: levels run "
          "one way, each once",
          name.c_str(), values[k - 1], values[k]);
  }
  return "";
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
  if (const std::string fault = levels_fault(levels.values, name); !fault.empty())
    throw Failure::input("kelvora", path, fault);
  // Bottom up: the largest value first on an axis that points down, the smallest otherwise.
  const bool down = points_down(ncid, varid);
  const bool growing = count > 1 && levels.values.back() > levels.values.front();
  levels.reversed = count > 1 && growing == down;
  if (levels.reversed) std::reverse(levels.values.begin(), levels.values.end());
  return levels;
}

bool same_levels(const Levels& a, const Levels& b) {
  if (a.values.size() != b.values.size()) return false;
  for (std::size_t k = 0; k < a.values.size(); ++k) {
    if (!(std::fabs(a.values[k] - b.values[k]) <= 1e-3)) return false;
  }
  return true;
}

std::string describe_levels(const Levels& levels) {
  if (levels.values.empty()) return "no levels";
  if (levels.values.size() == 1) return format("one level, %g", levels.values.front());
  return format("%zu levels %g to %g", levels.values.size(), levels.values.front(),
                levels.values.back());
}

}  // namespace kelvora
