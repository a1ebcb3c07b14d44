// Reads the levels of a field and puts them in the order GrADS counts them.
#include "input/level_axis.h"

#include <netcdf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "input/attributes.h"
#include "model/failure.h"
#include "model/text.h"

namespace kelvora {
namespace {

constexpr const char* PRESSURE_UNITS[] = {"hpa",       "pa",           "mb",
                                          "mbar",      "millibar",     "millibars",
                                          "hectopascal", "hectopascals", "pascal",
                                          "pascals",   "dbar",         "decibar"};
// Units that sdfopen turns into hPa, which kelvora writes too.
constexpr const char* PASCALS[] = {"pa", "pascal", "pascals"};

template <std::size_t N>
bool one_of(const std::string& text, const char* const (&words)[N]) {
  return std::find(std::begin(words), std::end(words), text) != std::end(words);
}

// Pressure grows towards the ground, and so does a depth that says so.
bool points_down(int ncid, int varid) {
  if (one_of(lower_text_attribute(ncid, varid, "units"), PRESSURE_UNITS)) return true;
  return lower_text_attribute(ncid, varid, "positive") == "down";
}

// The 1-D coordinate variable of dimension `dim`, named like it, or -1.
int coordinate_of(int ncid, int dim) {
  char name[NC_MAX_NAME + 1] = {};
  int varid = -1, ndims = 0, only = -1;
  if (nc_inq_dimname(ncid, dim, name) != NC_NOERR || nc_inq_varid(ncid, name, &varid) != NC_NOERR ||
      nc_inq_varndims(ncid, varid, &ndims) != NC_NOERR || ndims != 1 ||
      nc_inq_vardimid(ncid, varid, &only) != NC_NOERR || only != dim)
    return -1;
  return varid;
}

// Why the descriptor cannot list `values` as GrADS's levels, "" when it can: each must be a
// number, and each written "%.8g" as the descriptor writes it must differ from the one before in
// one direction, so that no level is there twice or out of turn.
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
  std::size_t count = 0;
  if (nc_inq_dimlen(ncid, level_dim, &count) != NC_NOERR)
    throw Failure::input("nc_inq_dim", path, "cannot read the level dimension");
  levels.values.resize(count);
  const int varid = coordinate_of(ncid, level_dim);
  if (varid == -1 || nc_get_var_double(ncid, varid, levels.values.data()) != NC_NOERR) {
    for (std::size_t k = 0; k < count; ++k) levels.values[k] = static_cast<double>(k + 1);
    return levels;
  }
  char name[NC_MAX_NAME + 1] = {};
  nc_inq_varname(ncid, varid, name);
  if (const std::string fault = levels_fault(levels.values, name); !fault.empty())
    throw Failure::input("kelvora", path, fault);
  if (one_of(lower_text_attribute(ncid, varid, "units"), PASCALS)) {
    for (double& v : levels.values) v /= 100;
  }
  // Bottom up: the largest value first on an axis that points down, the smallest otherwise.
  const bool down = points_down(ncid, varid);
  const bool growing = count > 1 && levels.values.back() > levels.values.front();
  if (count > 1 && growing == down) {
    std::reverse(levels.values.begin(), levels.values.end());
    for (int k = static_cast<int>(count) - 1; k >= 0; --k) levels.stored.push_back(k);
  }
  return levels;
}

bool is_level_dimension(int ncid, int dim) {
  char name[NC_MAX_NAME + 1] = {};
  if (nc_inq_dimname(ncid, dim, name) != NC_NOERR) return false;
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
    return static_cast<char>(std::tolower(c));
  });
  // The climatologies' own time dimensions, which CDO marks as a Z axis when it writes them.
  if (lower == "month" || lower == "week" || lower == "time") return false;
  const int varid = coordinate_of(ncid, dim);
  if (varid == -1) {
    for (const char* level : {"lev", "level", "levels", "plev", "depth", "height", "altitude",
                              "z", "pressure"}) {
      if (lower == level) return true;
    }
    return false;
  }
  if (lower_text_attribute(ncid, varid, "axis") == "z") return true;
  const std::string positive = lower_text_attribute(ncid, varid, "positive");
  if (positive == "up" || positive == "down") return true;
  if (one_of(lower_text_attribute(ncid, varid, "units"), PRESSURE_UNITS)) return true;
  const std::string standard = lower_text_attribute(ncid, varid, "standard_name");
  for (const char* vertical : {"air_pressure", "depth", "height", "altitude",
                               "model_level_number", "atmosphere_sigma_coordinate",
                               "atmosphere_hybrid_sigma_pressure_coordinate"}) {
    if (standard == vertical) return true;
  }
  return false;
}

}  // namespace kelvora
