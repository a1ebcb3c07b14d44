// Finding the cell of a point: a walk from the last point's cell, or from the nearest points that
// a k-d tree of every few points knows.
#include "output/cell_locator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <nanoflann.hpp>
#include <numbers>
#include <utility>
#include <vector>

namespace kelvora {
namespace {

// Within a cell, up to rounding.
constexpr double INSIDE = 1e-9;

// Newton's method on a cell's bilinear map converges in a handful of steps; a cell it cannot
// solve in this many is too distorted to hold the point.
constexpr int NEWTON_STEPS = 30;

// Steps of a walk from the last point's cell before the k-d tree is asked.
constexpr int SHORT_WALK = 4;

// Points of the k-d tree: about this many along each side of the grid, at most every 8th.
constexpr int SAMPLES_ALONG = 256;
constexpr int MOST_SAMPLE_STRIDE = 8;

// Points within this many of the nearest sampled ones are tried.
constexpr std::size_t NEAREST = 4;

using Vector = std::array<double, 3>;

Vector on_sphere(double lon, double lat) {
  const double l = lon * std::numbers::pi / 180, p = lat * std::numbers::pi / 180;
  return {std::cos(p) * std::cos(l), std::cos(p) * std::sin(l), std::sin(p)};
}

double chord(const Vector& a, const Vector& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// `lon` - `from` on (-180, 180].
double east_of(double lon, double from) {
  double d = std::fmod(lon - from, 360.0);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

}  // namespace

// The sampled points on the unit sphere, as nanoflann reads a point cloud.
struct CellLocator::Index {
  struct Cloud {
    std::vector<Vector> points;
    std::vector<Cell> cells;  // the grid point of each, as a cell's first corner
    std::size_t kdtree_get_point_count() const { return points.size(); }
    double kdtree_get_pt(std::size_t k, std::size_t d) const { return points[k][d]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const {
      return false;
    }
  };
  using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, Cloud>,
                                                   Cloud, 3, std::uint32_t>;

  explicit Index(Cloud samples) : cloud(std::move(samples)), tree(3, cloud) {}
  Cloud cloud;
  Tree tree;
};

namespace {

Vector point_of(const CurvilinearGrid& g, int column, int row) {
  const std::size_t k = g.at(column, row);
  return on_sphere(g.longitude[k], g.latitude[k]);
}

// True when the last column lies next to the first all along, as on a grid round the earth: no
// farther from it than one and a half times the spacing of the last two columns. (Twice would
// take a regional grid of three columns, whose first and last lie two spacings apart, or a hair
// less as chords, for one round the earth.)
bool goes_round(const CurvilinearGrid& g) {
  if (g.columns < 3 || g.rows < 2) return false;
  bool measured = false;
  for (int r = 0; r < g.rows; r += std::max(1, g.rows / 64)) {
    const double wrap = chord(point_of(g, g.columns - 1, r), point_of(g, 0, r));
    const double last = chord(point_of(g, g.columns - 2, r), point_of(g, g.columns - 1, r));
    if (std::isnan(wrap) || std::isnan(last)) continue;
    if (wrap > 1.5 * last) return false;
    measured = true;
  }
  return measured;
}

// The longest side or diagonal of any cell, as a chord.
double longest_side(const CurvilinearGrid& g, bool cyclic) {
  double longest = 0;
  for (int r = 0; r < g.rows; ++r) {
    for (int c = 0; c < g.columns; ++c) {
      const Vector p = point_of(g, c, r);
      const int next = c + 1 < g.columns ? c + 1 : cyclic ? 0 : -1;
      const double sides[] = {
          next >= 0 ? chord(p, point_of(g, next, r)) : 0.0,
          r + 1 < g.rows ? chord(p, point_of(g, c, r + 1)) : 0.0,
          next >= 0 && r + 1 < g.rows ? chord(p, point_of(g, next, r + 1)) : 0.0};
      for (const double side : sides) {
        if (side > longest) longest = side;  // NaN, for a point without position, is passed over
      }
    }
  }
  return longest;
}

}  // namespace

CellLocator::CellLocator(const CurvilinearGrid& grid) : grid_(grid), cyclic_(goes_round(grid)) {
  const int along = std::max(grid.columns, grid.rows);
  sample_stride_ = std::clamp(along / SAMPLES_ALONG, 1, MOST_SAMPLE_STRIDE);
  Index::Cloud samples;
  auto sampled = [&](int k, int n) { return k % sample_stride_ == 0 || k == n - 1; };
  for (int r = 0; r < grid.rows; ++r) {
    if (!sampled(r, grid.rows)) continue;
    for (int c = 0; c < grid.columns; ++c) {
      const Vector p = point_of(grid, c, r);
      if (!sampled(c, grid.columns) || std::isnan(p[0])) continue;
      samples.points.push_back(p);
      samples.cells.push_back({c, r});
    }
  }
  // A point in a cell lies within a diagonal of its corners, each within a few steps of a sample.
  reach_ = longest_side(grid, cyclic_) * (sample_stride_ + 2) * 1.5;
  index_ = std::make_unique<Index>(std::move(samples));
}

CellLocator::~CellLocator() = default;

// The bilinear map of the cell, in degrees from the point sought, solved for the point by Newton's
// method from the cell's middle: (u, v) beyond [0, 1] say which way the point lies.
CellLocator::Solution CellLocator::solve(const Cell& cell, double lon, double lat) const {
  const int c0 = cell.column, c1 = c0 + 1 < grid_.columns ? c0 + 1 : 0, r0 = cell.row;
  const std::size_t corners[4] = {grid_.at(c0, r0), grid_.at(c1, r0), grid_.at(c1, r0 + 1),
                                  grid_.at(c0, r0 + 1)};
  double x[4], y[4];
  for (int k = 0; k < 4; ++k) {
    x[k] = east_of(grid_.longitude[corners[k]], lon);
    y[k] = grid_.latitude[corners[k]] - lat;
    if (std::isnan(x[k]) || std::isnan(y[k])) return {};
  }
  // P(u, v) = a + b u + c v + d u v, with P(0, 0) the first corner, P(1, 0) the second, ...
  const double bx = x[1] - x[0], cx = x[3] - x[0], dx = x[0] - x[1] + x[2] - x[3];
  const double by = y[1] - y[0], cy = y[3] - y[0], dy = y[0] - y[1] + y[2] - y[3];
  double u = 0.5, v = 0.5;
  for (int step = 0; step < NEWTON_STEPS; ++step) {
    const double fx = x[0] + bx * u + cx * v + dx * u * v;
    const double fy = y[0] + by * u + cy * v + dy * u * v;
    const double j11 = bx + dx * v, j12 = cx + dx * u, j21 = by + dy * v, j22 = cy + dy * u;
    const double det = j11 * j22 - j12 * j21;
    if (!(std::fabs(det) > 0)) return {};
    const double du = (j22 * fx - j12 * fy) / det, dv = (j11 * fy - j21 * fx) / det;
    u -= du, v -= dv;
    if (std::fabs(du) + std::fabs(dv) < 1e-12) break;
  }
  if (!std::isfinite(u) || !std::isfinite(v)) return {};
  return {true, u, v};
}

NativePlace CellLocator::place_in(const Cell& cell, const Solution& s) const {
  const double u = std::clamp(s.u, 0.0, 1.0), v = std::clamp(s.v, 0.0, 1.0);
  const double j = cell.row + 1 + v;
  // Between the last column and the first, the nearer of the two.
  if (cell.column == grid_.columns - 1) return {u < 0.5 ? grid_.columns : 1.0, j};
  return {cell.column + 1 + u, j};
}

// From cell to cell the way the bilinear map points, for at most `steps` steps.
std::optional<NativePlace> CellLocator::walk(Cell cell, int steps, double lon, double lat) {
  const int columns = cell_columns(), rows = grid_.rows - 1;
  for (int step = 0; step <= steps; ++step) {
    const Solution s = solve(cell, lon, lat);
    if (!s.solved) return {};
    const int dc = s.u < -INSIDE ? -1 : s.u > 1 + INSIDE ? 1 : 0;
    const int dr = s.v < -INSIDE ? -1 : s.v > 1 + INSIDE ? 1 : 0;
    if (dc == 0 && dr == 0) {
      last_ = cell;
      return place_in(cell, s);
    }
    Cell next{cell.column + dc, std::clamp(cell.row + dr, 0, rows - 1)};
    next.column =
        cyclic_ ? (next.column + columns) % columns : std::clamp(next.column, 0, columns - 1);
    if (next.column == cell.column && next.row == cell.row) return {};  // at the grid's edge
    cell = next;
  }
  return {};
}

std::optional<NativePlace> CellLocator::locate(double lon, double lat) {
  if (cell_columns() < 1 || grid_.rows < 2 || index_->cloud.points.empty()) return {};
  if (last_) {
    if (auto place = walk(*last_, SHORT_WALK, lon, lat)) return place;
  }
  const Vector p = on_sphere(lon, lat);
  std::uint32_t nearest[NEAREST];
  double squared[NEAREST];
  const std::size_t found = index_->tree.knnSearch(p.data(), NEAREST, nearest, squared);
  if (found == 0 || std::sqrt(squared[0]) > reach_) return {};
  // From each of the cells that a sample is a corner of: a walk that meets a cell with a corner
  // of no position (a point the model leaves out) ends there, which the others may go round.
  const int columns = cell_columns();
  for (std::size_t k = 0; k < found; ++k) {
    const Cell& sample = index_->cloud.cells[nearest[k]];
    for (const auto& [dc, dr] : {std::pair{0, 0}, {-1, 0}, {0, -1}, {-1, -1}}) {
      const int column = cyclic_ ? (sample.column + dc + columns) % columns
                                 : std::clamp(sample.column + dc, 0, columns - 1);
      const Cell start{column, std::clamp(sample.row + dr, 0, grid_.rows - 2)};
      if (auto place = walk(start, 3 * sample_stride_ + 8, lon, lat)) return place;
    }
  }
  return {};
}

}  // namespace kelvora
