// The grid a data set lies on, as a value every stage takes, and the limits of a run.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kelvora {

// The points of one axis, index 1 first: evenly spaced from `first` by `step`, or, for an axis
// that is not (a Gaussian grid's latitudes), the values themselves. Degrees east or north on a
// latitude-longitude grid; the native coordinates of a projected one.
struct Axis {
  int points = 0;
  double first = 0.0;
  double step = 0.0;
  std::vector<double> values;  // empty for an evenly spaced axis

  bool even() const { return values.empty(); }
  // Where index `index` (from 1) lies.
  double at(int index) const {
    return even() ? first + step * static_cast<double>(index - 1) : values[index - 1];
  }
  bool operator==(const Axis&) const = default;
};

// Rows of latitude south to north, columns of longitude west to east. Only the longitudes of a
// global grid go round the earth, so that only such a grid can be turned.
struct RectilinearGrid {
  Axis longitude;
  Axis latitude;
  bool global = false;

  // The longitudes once each row is turned, its second half first, a circle west: on an evenly
  // spaced grid index 1 lies 180 degrees west of the first longitude.
  Axis turned_longitude() const;
  // True where that turn is one of 180 degrees: a global grid of an even number of longitudes,
  // evenly spaced or with the one halfway round 180 degrees east of the first.
  bool turns_by_half() const;
  bool operator==(const RectilinearGrid&) const = default;
};

// A CF grid mapping: its grid_mapping_name and its numeric parameters, as the file gives them,
// and the same as a PROJ pipeline from longitude and latitude in degrees to the native x and y.
struct GridMapping {
  std::string name;
  std::vector<std::pair<std::string, std::vector<double>>> parameters;
  std::string projection;
  bool operator==(const GridMapping&) const = default;

  // The values of parameter `key`, or null when the mapping has none.
  const std::vector<double>* values(const std::string& key) const;
  // Its first value, or `fallback`.
  double value(const std::string& key, double fallback) const;
};

// A field on a map projection or a rotated pole: its native coordinates, rows and columns as they
// are to be written (x west to east as stored, y south first), and the mapping that places them
// on the earth. The coordinates are in metres, in degrees on a rotated pole, and in radians of
// scanning angle on a geostationary view, as its projection takes them.
struct ProjectedGrid {
  GridMapping mapping;
  Axis x, y;
  bool operator==(const ProjectedGrid&) const = default;
};

// A field whose points each have their own latitude and longitude, row by row from the first row
// as stored, each row from its first column; NaN where the file gives no position.
struct CurvilinearGrid {
  int columns = 0, rows = 0;
  std::vector<double> longitude, latitude;
  bool operator==(const CurvilinearGrid&) const = default;

  std::size_t at(int column, int row) const {  // both from 0
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
           static_cast<std::size_t>(column);
  }
};

// The horizontal grid of a field: one of the three.
struct Grid {
  std::variant<RectilinearGrid, ProjectedGrid, CurvilinearGrid> shape;

  Grid() = default;
  Grid(RectilinearGrid grid) : shape(std::move(grid)) {}  // NOLINT: every grid of today is one
  Grid(ProjectedGrid grid) : shape(std::move(grid)) {}    // NOLINT
  Grid(CurvilinearGrid grid) : shape(std::move(grid)) {}  // NOLINT

  // The latitude-longitude axes, or null for a grid of another shape.
  const RectilinearGrid* rectilinear() const { return std::get_if<RectilinearGrid>(&shape); }
  const ProjectedGrid* projected() const { return std::get_if<ProjectedGrid>(&shape); }
  const CurvilinearGrid* curvilinear() const { return std::get_if<CurvilinearGrid>(&shape); }
  // A field on its model's own grid, which GrADS shows through a PDEF.
  bool native() const { return !rectilinear(); }
  int columns() const;
  int rows() const;
  bool operator==(const Grid&) const = default;
};

// The half-degree grid of the climatologies: 720 longitudes from 0.25 east and 360 latitudes from
// 89.75 south, every coordinate a multiple of 0.25 and exact in single precision.
inline RectilinearGrid half_degree_grid() {
  return {{720, 0.25, 0.5, {}}, {360, -89.75, 0.5, {}}, true};
}

// Coordinates within a thousandth of a degree of a point are that point: far above the rounding
// of a float near 360 (3e-5), far below the spacing of a grid of 0.1 degree or more.
inline constexpr double COORDINATE_TOLERANCE = 1e-3;

// How far coordinates may lie from an evenly spaced axis of `step` and still be its points:
// COORDINATE_TOLERANCE, or a hundredth of the step on grids finer than 0.1 degree.
double coordinate_tolerance(double step);

// True when two grids have the same points, within the tolerance of coordinates.
bool same_grid(const RectilinearGrid& a, const RectilinearGrid& b);
// The same for grids of any shape: the same mapping and native axes, or the same positions.
bool same_grid(const Grid& a, const Grid& b);

// "144 longitudes 0 to 357.5 step 2.5, 73 latitudes -90 to 90 step 2.5", as messages name a grid.
std::string describe_grid(const RectilinearGrid& grid);
// The same for grids of any shape: "a lambert_conformal_conic grid of 60 x by 50 y ...", "a
// curvilinear grid of 120 by 80 points".
std::string describe_grid(const Grid& grid);

inline constexpr int MONTHS = 12;
inline constexpr int WEEKS = 52;

inline constexpr int MAX_INPUT_FILES = 50;

// Points of an axis from index first to last (inclusive) in steps of stride.
inline constexpr int point_count(int first, int last, int stride) {
  return (last - first) / stride + 1;
}
// The last index such an axis reaches, which is `last` only when the stride divides the range.
inline constexpr int last_point(int first, int last, int stride) {
  return first + (point_count(first, last, stride) - 1) * stride;
}

// Indices of an axis from 1: first, first + stride, ... up to last.
struct Window {
  int first = 1, last = 1, stride = 1;
  constexpr int count() const { return point_count(first, last, stride); }
  // The last index the window reaches.
  constexpr int end() const { return last_point(first, last, stride); }
  bool operator==(const Window&) const = default;
};

// The points of `axis` that `window` takes, as an axis of their own: evenly spaced from the first
// by the stride's steps, or the values taken.
Axis window_of(const Axis& axis, const Window& window);

// The columns and rows of a native grid that two windows take, as a grid of their own.
Grid window_of(const Grid& native, const Window& columns, const Window& rows);

}  // namespace kelvora
