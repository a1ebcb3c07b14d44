// Sample climatologies, written with the netCDF library, for the tests and the demo.
#include "sample.h"

#include <cmath>
#include <vector>

namespace kelvora {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double LAND = -1.0e10;

struct Blob {
  double lon, lat, half_width, half_height;
};

// Rough continents, so that a map of the sample reads as one.
constexpr Blob continents[] = {
    {20, 5, 20, 33},    {90, 50, 70, 22}, {260, 45, 30, 22}, {300, -15, 15, 28},
    {135, -25, 16, 10}, {318, 72, 10, 8}, {45, 25, 12, 10},
};

bool is_land(double lon, double lat) {
  if (lat < -70) return true;
  for (const Blob& b : continents) {
    double dx = std::fabs(lon - b.lon);
    dx = std::fmin(dx, 360 - dx);
    const double x = dx / b.half_width, y = (lat - b.lat) / b.half_height;
    if (x * x + y * y < 1) return true;
  }
  return false;
}

std::string check(int status) { return status == NC_NOERR ? "" : nc_strerror(status); }

int time_steps(const SampleOptions& sample) {
  return sample.times > 0 ? sample.times : sample.weekly ? 52 : 12;
}

double place_of(const SampleOptions& sample, int t, int row, int column) {
  return (static_cast<double>(t) * sample.rows + row) * sample.columns + column;
}

}  // namespace

double sample_value(const SampleOptions& sample, int t, int row, int column) {
  if (sample.place_values) {
    const double place = place_of(sample, t, row, column);
    return (sample.place_modulus ? std::fmod(place, sample.place_modulus) : place) +
           sample.place_offset;
  }
  const double lat = -89.75 + 0.5 * row, lon = 0.25 + 0.5 * column;
  if (is_land(lon, lat)) return LAND;
  const double phase = 2 * PI * (t + 0.5) / time_steps(sample);
  const double c = std::cos(lat * PI / 180), sn = std::sin(lat * PI / 180);
  const double sst = -1.8 + 29.5 * c * c + 4.0 * std::sin(phase - PI / 2) * sn +
                     1.2 * std::sin(3 * lon * PI / 180) * c * c;
  return std::fmax(sst, -1.8);
}

bool sample_missing(const SampleOptions& sample, int t, int row, int column) {
  return sample.missing_every > 0 &&
         std::fmod(place_of(sample, t, row, column), sample.missing_every) == 0;
}

std::string write_sample(const SampleOptions& sample, const std::string& path) {
  const int steps = time_steps(sample);
  const char* time_name = !sample.time_name.empty() ? sample.time_name.c_str()
                          : sample.weekly           ? "week"
                                                    : "month";
  int ncid = 0;
  if (auto e = check(nc_create(path.c_str(), sample.cmode | NC_CLOBBER, &ncid)); !e.empty())
    return e;
  int time_dim = 0, lat_dim = 0, lon_dim = 0;
  int time_var = 0, lat_var = 0, lon_var = 0, var = 0;
  std::string e;
  auto step = [&e](int status) {
    if (e.empty()) e = check(status);
  };
  step(nc_def_dim(ncid, time_name, sample.unlimited_time ? NC_UNLIMITED : steps, &time_dim));
  step(nc_def_dim(ncid, "lat", sample.rows, &lat_dim));
  step(nc_def_dim(ncid, "lon", sample.columns, &lon_dim));
  step(nc_def_var(ncid, time_name, NC_INT, 1, &time_dim, &time_var));
  step(nc_def_var(ncid, "lat", NC_FLOAT, 1, &lat_dim, &lat_var));
  step(nc_def_var(ncid, "lon", NC_FLOAT, 1, &lon_dim, &lon_var));
  step(nc_put_att_text(ncid, lat_var, "units", 13, "degrees_north"));
  step(nc_put_att_text(ncid, lon_var, "units", 12, "degrees_east"));
  const int dims3[3] = {time_dim, lat_dim, lon_dim};
  const int* dims = sample.rank == 3 ? dims3 : dims3 + 1;
  step(
      nc_def_var(ncid, sample.variable.c_str(), sample.type, sample.rank == 3 ? 3 : 2, dims, &var));
  if (!sample.place_values) step(nc_put_att_text(ncid, var, "units", 5, "deg C"));
  const float missing = static_cast<float>(LAND);
  if (!sample.place_values && sample.type == NC_FLOAT) {
    step(nc_put_att_float(ncid, var, "missing_value", NC_FLOAT, 1, &missing));
  }
  const bool packed = sample.scale_factor != 0;
  if (packed) {
    step(nc_put_att_double(ncid, var, "scale_factor", NC_DOUBLE, 1, &sample.scale_factor));
    step(nc_put_att_double(ncid, var, "add_offset", NC_DOUBLE, 1, &sample.add_offset));
  }
  if (sample.missing_every > 0 && !sample.fill_attribute.empty()) {
    step(nc_put_att_double(ncid, var, sample.fill_attribute.c_str(), sample.type, 1, &sample.fill));
  }
  if (sample.chunks[0] != 0) step(nc_def_var_chunking(ncid, var, NC_CHUNKED, sample.chunks));
  if (sample.deflate_level > 0) {
    step(nc_def_var_deflate(ncid, var, sample.shuffle ? 1 : 0, 1, sample.deflate_level));
  }
  step(nc_enddef(ncid));

  std::vector<int> times(steps);
  for (int t = 0; t < steps; ++t) times[t] = t + 1;
  std::vector<float> lats(sample.rows), lons(sample.columns);
  for (int r = 0; r < sample.rows; ++r)
    lats[r] = static_cast<float>(sample.north_first ? 89.75 - 0.5 * r : -89.75 + 0.5 * r);
  for (int c = 0; c < sample.columns; ++c)
    lons[c] = static_cast<float>((sample.west_first ? -179.75 : 0.25) + 0.5 * c);
  const std::size_t time_start = 0, time_count = steps;
  step(nc_put_vara_int(ncid, time_var, &time_start, &time_count, times.data()));
  step(nc_put_var_float(ncid, lat_var, lats.data()));
  step(nc_put_var_float(ncid, lon_var, lons.data()));

  std::vector<double> grid(static_cast<std::size_t>(sample.rows) * sample.columns);
  // A text variable is left at its fill value.
  for (int t = 0; t < (sample.rank == 3 ? steps : 1) && e.empty() && sample.type != NC_CHAR; ++t) {
    // File row r and column c hold the grid's place (row, column).
    for (int r = 0; r < sample.rows; ++r) {
      const int row = sample.north_first ? sample.rows - 1 - r : r;
      for (int c = 0; c < sample.columns; ++c) {
        const int column = sample.west_first ? (c + sample.columns / 2) % sample.columns : c;
        double& stored = grid[r * sample.columns + c];
        stored = sample_value(sample, t, row, column);
        if (packed) stored = std::round((stored - sample.add_offset) / sample.scale_factor);
        if (sample_missing(sample, t, row, column)) stored = sample.fill;
      }
    }
    if (t == 0 && sample.first_value_override != 0) grid[0] = sample.first_value_override;
    const std::size_t start[3] = {static_cast<std::size_t>(t), 0, 0};
    const std::size_t count[3] = {1, static_cast<std::size_t>(sample.rows),
                                  static_cast<std::size_t>(sample.columns)};
    // The library converts to the variable's type; a value out of range fails here.
    step(nc_put_vara_double(ncid, var, sample.rank == 3 ? start : start + 1,
                            sample.rank == 3 ? count : count + 1, grid.data()));
  }
  const int closed = nc_close(ncid);
  return e.empty() ? check(closed) : e;
}

}  // namespace kelvora
