// Comparing grids and naming them in messages.
#include "model/grid.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "model/text.h"

namespace kelvora {
namespace {

bool same_axis(const Axis& a, const Axis& b) {
  const double tolerance = coordinate_tolerance(a.step);
  if (a.points != b.points || a.even() != b.even()) return false;
  for (int k = 1; k <= a.points; ++k) {
    if (!(std::fabs(a.at(k) - b.at(k)) <= tolerance)) return false;
  }
  return true;
}

// Coordinates of a curvilinear grid agree within the tolerance of coordinates; positions the
// files do not give agree with each other.
bool same_positions(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (std::isnan(a[k]) != std::isnan(b[k])) return false;
    if (!std::isnan(a[k]) && !(std::fabs(a[k] - b[k]) <= 1e-3)) return false;
  }
  return true;
}

bool same_shape(const ProjectedGrid& a, const ProjectedGrid& b) {
  return a.mapping.name == b.mapping.name && a.mapping.parameters == b.mapping.parameters &&
         same_axis(a.x, b.x) && same_axis(a.y, b.y);
}

bool same_shape(const CurvilinearGrid& a, const CurvilinearGrid& b) {
  return a.columns == b.columns && a.rows == b.rows && same_positions(a.longitude, b.longitude) &&
         same_positions(a.latitude, b.latitude);
}

bool same_shape(const RectilinearGrid& a, const RectilinearGrid& b) { return same_grid(a, b); }

// "x -885000 to 885000 step 30000", as a native axis is named.
std::string describe_native_axis(const Axis& axis, const char* noun) {
  if (axis.points == 1) return format("%s %g", noun, axis.first);
  const double last = axis.at(axis.points);
  if (!axis.even()) return format("%s %g to %g, unevenly spaced", noun, axis.first, last);
  return format("%s %g to %g step %g", noun, axis.first, last, axis.step);
}

std::string describe_axis(const Axis& axis, const char* noun) {
  if (axis.points == 1) return format("one %s, %g", noun, axis.first);
  const double last = axis.at(axis.points);
  if (!axis.even())
    return format("%d %ss %g to %g, unevenly spaced", axis.points, noun, axis.first, last);
  return format("%d %ss %g to %g step %g", axis.points, noun, axis.first, last, axis.step);
}

}  // namespace

double coordinate_tolerance(double step) {
  return std::min(COORDINATE_TOLERANCE, std::fabs(step) / 100);
}

bool same_grid(const RectilinearGrid& a, const RectilinearGrid& b) {
  return a.global == b.global && same_axis(a.longitude, b.longitude) &&
         same_axis(a.latitude, b.latitude);
}

Axis RectilinearGrid::turned_longitude() const {
  const Axis& lon = longitude;
  const int half = lon.points / 2;
  if (lon.even()) return {lon.points, lon.first - lon.step * half, lon.step, {}};
  Axis turned{lon.points, 0.0, lon.step, {}};
  for (int k = 0; k < lon.points; ++k) {
    const int from = (k + half) % lon.points;
    turned.values.push_back(lon.values[from] - (from >= half ? 360.0 : 0.0));
  }
  turned.first = turned.values.front();
  return turned;
}

bool RectilinearGrid::turns_by_half() const {
  const Axis& lon = longitude;
  if (!global || lon.points % 2 != 0) return false;
  return lon.even() || std::fabs(lon.values[lon.points / 2] - lon.values[0] - 180.0) <=
                           coordinate_tolerance(lon.step);
}

const std::vector<double>* GridMapping::values(const std::string& key) const {
  for (const auto& [name, numbers] : parameters) {
    if (name == key && !numbers.empty()) return &numbers;
  }
  return nullptr;
}

double GridMapping::value(const std::string& key, double fallback) const {
  const std::vector<double>* numbers = values(key);
  return numbers ? numbers->front() : fallback;
}

bool same_grid(const Grid& a, const Grid& b) {
  if (a.shape.index() != b.shape.index()) return false;
  return std::visit(
      [&b](const auto& grid) {
        return same_shape(grid, std::get<std::decay_t<decltype(grid)>>(b.shape));
      },
      a.shape);
}

std::string describe_grid(const Grid& grid) {
  if (const RectilinearGrid* g = grid.rectilinear()) return describe_grid(*g);
  if (const ProjectedGrid* g = grid.projected()) {
    return with_article(g->mapping.name) +
           format(" grid of %d by %d points, ", g->x.points, g->y.points) +
           describe_native_axis(g->x, "x") + ", " + describe_native_axis(g->y, "y");
  }
  return format("a curvilinear grid of %d by %d points", grid.columns(), grid.rows());
}

int Grid::columns() const {
  struct {
    int operator()(const RectilinearGrid& g) const { return g.longitude.points; }
    int operator()(const ProjectedGrid& g) const { return g.x.points; }
    int operator()(const CurvilinearGrid& g) const { return g.columns; }
  } columns;
  return std::visit(columns, shape);
}

int Grid::rows() const {
  struct {
    int operator()(const RectilinearGrid& g) const { return g.latitude.points; }
    int operator()(const ProjectedGrid& g) const { return g.y.points; }
    int operator()(const CurvilinearGrid& g) const { return g.rows; }
  } rows;
  return std::visit(rows, shape);
}

Axis window_of(const Axis& axis, const Window& window) {
  const int count = window.count();
  if (axis.even())
    return {count, axis.at(window.first), axis.step * static_cast<double>(window.stride), {}};
  Axis taken{count, axis.at(window.first), 0.0, {}};
  for (int n = 0; n < count; ++n) taken.values.push_back(axis.at(window.first + n * window.stride));
  return taken;
}

Grid window_of(const Grid& native, const Window& columns, const Window& rows) {
  if (const ProjectedGrid* g = native.projected())
    return ProjectedGrid{g->mapping, window_of(g->x, columns), window_of(g->y, rows)};
  if (const CurvilinearGrid* g = native.curvilinear()) {
    CurvilinearGrid taken{columns.count(), rows.count(), {}, {}};
    for (int r = rows.first; r <= rows.end(); r += rows.stride) {
      for (int c = columns.first; c <= columns.end(); c += columns.stride) {
        taken.longitude.push_back(g->longitude[g->at(c - 1, r - 1)]);
        taken.latitude.push_back(g->latitude[g->at(c - 1, r - 1)]);
      }
    }
    return taken;
  }
  return native;
}

std::string describe_grid(const RectilinearGrid& grid) {
  return describe_axis(grid.longitude, "longitude") + ", " +
         describe_axis(grid.latitude, "latitude");
}

}  // namespace kelvora
