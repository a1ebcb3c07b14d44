// Synthetic climatology files in the input layout, for the demo, the tests and the benchmarks.
#pragma once

#include <netcdf.h>

#include <string>

namespace kelvora {

struct SampleOptions {
  bool weekly = false;  // a "week" axis of 52 steps instead of a "month" axis of 12
  // value = (t * rows + row) * columns + column, all from 0: every misplaced value shows. Otherwise
  // a smooth, seasonal sea-surface temperature with -1e10 over land.
  bool place_values = false;
  double place_offset = 0;  // added to every place value, to tell two such files apart
  int cmode = NC_CLOBBER;   // NC_64BIT_OFFSET, NC_NETCDF4, NC_NETCDF4 | NC_CLASSIC_MODEL, ...
  int deflate_level = 0;    // netCDF-4 only
  nc_type type = NC_FLOAT;
  int times = 0;  // 0: 12 or 52
  int rows = 360;
  int columns = 720;
  int rank = 3;  // 2 leaves out the time axis
  bool unlimited_time = false;
  std::string variable = "var";
  double first_value_override = 0;  // when nonzero, stored as the value at (0, 0, 0)
};

// Writes the file, or returns the netCDF library's reason for failing.
std::string write_sample(const SampleOptions& sample, const std::string& path);

// The value that write_sample stores at (t, row, column), before the conversion to the file's type.
double sample_value(const SampleOptions& sample, int t, int row, int column);

}  // namespace kelvora
