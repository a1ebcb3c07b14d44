// Comparing grids and naming them in messages.
#include "model/grid.h"

#include <algorithm>
#include <cmath>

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

std::string describe_grid(const RectilinearGrid& grid) {
  return describe_axis(grid.longitude, "longitude") + ", " +
         describe_axis(grid.latitude, "latitude");
}

}  // namespace kelvora
