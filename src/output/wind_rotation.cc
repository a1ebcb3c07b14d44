// The angles of a native grid's axes: by PROJ on a projected grid, by the positions of the cell's
// corners on a curvilinear one.
#include "output/wind_rotation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

namespace kelvora {
namespace {

// Native points this fraction of a step apart give the axes' directions.
constexpr double NEAR = 1e-3;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// A short displacement on the earth, in degrees along the east and the north.
struct Offset {
  double east = 0, north = 0;
};
Offset offset(double lon1, double lat1, double lon2, double lat2) {
  return {std::remainder(lon2 - lon1, 360.0) * std::cos(radians((lat1 + lat2) / 2)), lat2 - lat1};
}
Offset weighted(const Offset& a, const Offset& b, double t) {
  return {(1 - t) * a.east + t * b.east, (1 - t) * a.north + t * b.north};
}
double direction(const Offset& d) { return std::atan2(d.north, d.east); }

// The angle of a grid's x axis from the directions of its two axes: the x axis's, and the y
// axis's less a right angle (or plus one, where y runs clockwise from x), averaged; either alone
// where the other is unknown.
double x_angle(double along_x, double along_y) {
  const double half_turn = std::numbers::pi / 2;
  double y = along_y - half_turn;
  if (std::cos(y - along_x) < 0) y = along_y + half_turn;
  if (std::isnan(along_x)) return y;
  if (std::isnan(y)) return along_x;
  return std::atan2(std::sin(along_x) + std::sin(y), std::cos(along_x) + std::cos(y));
}

std::vector<float> projected_field(const ProjectedGrid& grid, const RectilinearGrid& shown,
                                   const NativeIndices& indices) {
  std::vector<double> lon, lat;
  for (int row = 1; row <= shown.latitude.points; ++row) {
    for (int column = 1; column <= shown.longitude.points; ++column) {
      lon.push_back(shown.longitude.at(column));
      lat.push_back(shown.latitude.at(row));
    }
  }
  const std::vector<double> angles = axis_angles(MapProjection(grid.mapping), lon, lat,
                                                 std::fabs(grid.x.step), std::fabs(grid.y.step));
  std::vector<float> field(angles.size(), NO_NATIVE_POINT);
  for (std::size_t k = 0; k < angles.size(); ++k) {
    if (indices.i[k] != NO_NATIVE_POINT && std::isfinite(angles[k]))
      field[k] = static_cast<float>(angles[k]);
  }
  return field;
}

// The angle of a curvilinear grid's columns at native point (i, j), from 1: the directions of the
// axes of its cell's bilinear map there, as the interpolation between the cell's corners reads it.
double cell_angle(const CurvilinearGrid& g, double i, double j) {
  const int c = std::clamp(static_cast<int>(std::floor(i)) - 1, 0, g.columns - 2);
  const int r = std::clamp(static_cast<int>(std::floor(j)) - 1, 0, g.rows - 2);
  const double s = i - 1 - c, t = j - 1 - r;
  auto between = [&g](int c1, int r1, int c2, int r2) {
    const std::size_t a = g.at(c1, r1), b = g.at(c2, r2);
    return offset(g.longitude[a], g.latitude[a], g.longitude[b], g.latitude[b]);
  };
  const Offset along_i = weighted(between(c, r, c + 1, r), between(c, r + 1, c + 1, r + 1), t);
  const Offset along_j = weighted(between(c, r, c, r + 1), between(c + 1, r, c + 1, r + 1), s);
  return x_angle(direction(along_i), direction(along_j));
}

std::vector<float> curvilinear_field(const CurvilinearGrid& grid, const NativeIndices& indices) {
  std::vector<float> field(indices.i.size(), NO_NATIVE_POINT);
  if (grid.columns < 2 || grid.rows < 2) return field;
  for (std::size_t k = 0; k < field.size(); ++k) {
    if (indices.i[k] == NO_NATIVE_POINT) continue;
    const double angle = cell_angle(grid, indices.i[k], indices.j[k]);
    if (std::isfinite(angle)) field[k] = static_cast<float>(angle);
  }
  return field;
}

}  // namespace

std::vector<double> axis_angles(const MapProjection& projection, std::vector<double> longitude,
                                std::vector<double> latitude, double x_step, double y_step) {
  projection.to_native(longitude, latitude);
  const std::size_t n = longitude.size();
  const double hx = NEAR * x_step, hy = NEAR * y_step;
  // The native points either way of each along x, then along y.
  std::vector<double> x, y;
  for (const auto& [dx, dy] : {std::pair{-hx, 0.0}, {hx, 0.0}, {0.0, -hy}, {0.0, hy}}) {
    for (std::size_t k = 0; k < n; ++k)
      x.push_back(longitude[k] + dx), y.push_back(latitude[k] + dy);
  }
  projection.to_geographic(x, y);
  std::vector<double> angles(n);
  for (std::size_t k = 0; k < n; ++k) {
    const auto along = [&](std::size_t from, std::size_t to) {
      return direction(offset(x[from], y[from], x[to], y[to]));
    };
    angles[k] = x_angle(along(k, n + k), along(2 * n + k, 3 * n + k));
  }
  return angles;
}

std::vector<float> rotation_field(const Grid& written, const RectilinearGrid& shown,
                                  const NativeIndices& indices) {
  if (const ProjectedGrid* g = written.projected()) return projected_field(*g, shown, indices);
  if (const CurvilinearGrid* g = written.curvilinear()) return curvilinear_field(*g, indices);
  return std::vector<float>(indices.i.size(), NO_NATIVE_POINT);
}

}  // namespace kelvora
