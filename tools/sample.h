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
  bool shuffle = true;      // netCDF-4 only, with deflate_level: bytes shuffled before deflating
  // netCDF-4 only: the variable's chunk lengths (time, latitude, longitude); zeros leave the
  // storage to the library (contiguous, or chunks of its own choosing where it needs chunks).
  std::size_t chunks[3] = {0, 0, 0};
  nc_type type = NC_FLOAT;
  int times = 0;  // 0: 12 or 52
  int rows = 360;
  int columns = 720;
  int rank = 3;  // 2 leaves out the time axis
  bool unlimited_time = false;
  std::string variable = "var";
  std::string time_name;            // empty: "month", or "week" when weekly
  double first_value_override = 0;  // when nonzero, stored as the value at (0, 0, 0)

  // Layouts of other writers. The value at each place of the grid stays the same; only where and
  // how it is stored changes, and the coordinate variables and attributes say so.
  bool north_first = false;  // rows stored from 89.75 N southwards
  bool west_first = false;   // columns stored from -179.75 eastwards (720 columns)
  // Packing: stored = (value - add_offset) / scale_factor, with both attributes; 0 for none.
  double scale_factor = 0, add_offset = 0;
  int place_modulus = 0;  // when set, place values are taken modulo it, so that a short holds them
  // Every missing_every-th place, counted along the grid from (0, 0, 0), is missing: it holds
  // `fill` as stored, named by the attribute `fill_attribute` unless that is empty (then `fill`
  // should be the library's default fill of the type).
  int missing_every = 0;
  double fill = 0;
  std::string fill_attribute = "_FillValue";
};

// Writes the file, or returns the netCDF library's reason for failing.
std::string write_sample(const SampleOptions& sample, const std::string& path);

// The value at grid place (t, row, column) (rows from the south, columns from 0.25 E), before the
// conversion to the file's type and any packing.
double sample_value(const SampleOptions& sample, int t, int row, int column);

// True when the place is one of the missing ones.
bool sample_missing(const SampleOptions& sample, int t, int row, int column);

}  // namespace kelvora
