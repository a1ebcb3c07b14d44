// The native i and j of every point shown, and the file GrADS reads them from.
#include "output/pdef_file.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "model/failure.h"
#include "output/cell_locator.h"
#include "output/map_projection.h"
#include "model/parallel_parts.h"
#include "output/wind_rotation.h"

namespace kelvora {
namespace {

// A coordinate on an axis's end, up to rounding, is on the axis.
constexpr double ON_THE_END = 1e-6;

// Points shown that a thread of its own places at least.
constexpr std::size_t POINTS_A_PART = 1 << 16;

// The fractional index (from 1) of coordinate `v` on an axis that runs one way, or NaN beyond its
// ends.
double index_on(const Axis& axis, double v) {
  double index = NAN;
  if (axis.even()) {
    index = axis.points == 1 ? (v == axis.first ? 1.0 : NAN) : (v - axis.first) / axis.step + 1;
  } else {
    const std::vector<double>& values = axis.values;
    const bool up = values.back() > values.front();
    const auto after = up ? std::upper_bound(values.begin(), values.end(), v)
                          : std::upper_bound(values.begin(), values.end(), v, std::greater<>());
    const std::ptrdiff_t k = std::clamp<std::ptrdiff_t>(
        after - values.begin(), 1, static_cast<std::ptrdiff_t>(values.size()) - 1);
    index = static_cast<double>(k) + (v - values[k - 1]) / (values[k] - values[k - 1]);
  }
  if (!(index >= 1 - ON_THE_END && index <= axis.points + ON_THE_END)) return NAN;
  return std::clamp(index, 1.0, static_cast<double>(axis.points));
}

// GrADS interpolates between column floor(i) and the next, and leaves a point on the last column
// undefined: such a point is put a hair before it, where it takes the last column's value to the
// precision of a float.
float grads_index(double index, int points) {
  const float at = static_cast<float>(index);
  return at < static_cast<float>(points) ? at : std::nextafter(static_cast<float>(points), 0.0f);
}

// Every point shown, through the mapping, then onto the native axes: in one pass over the points,
// whose transformation PROJ does on several threads, and the indices of each part of them on a
// thread of its own.
NativeIndices projected_indices(const ProjectedGrid& grid, const RectilinearGrid& shown) {
  const std::size_t columns = static_cast<std::size_t>(shown.longitude.points);
  const std::size_t n = columns * static_cast<std::size_t>(shown.latitude.points);
  std::vector<double> x(n), y(n);
  for (std::size_t k = 0; k < n; ++k) {
    x[k] = shown.longitude.at(static_cast<int>(k % columns) + 1);
    y[k] = shown.latitude.at(static_cast<int>(k / columns) + 1);
  }
  MapProjection(grid.mapping).to_native(x, y);
  onto_native_longitudes(grid, x);
  NativeIndices indices{std::vector<float>(n), std::vector<float>(n)};
  in_parts(n, POINTS_A_PART, [&](std::size_t first, std::size_t count) {
    for (std::size_t k = first; k < first + count; ++k) {
      const double i = index_on(grid.x, x[k]), j = index_on(grid.y, y[k]);
      const bool inside = !std::isnan(i) && !std::isnan(j);
      indices.i[k] = inside ? grads_index(i, grid.x.points) : NO_NATIVE_POINT;
      indices.j[k] = inside ? grads_index(j, grid.y.points) : NO_NATIVE_POINT;
    }
  });
  return indices;
}

NativeIndices curvilinear_indices(const CurvilinearGrid& grid, const RectilinearGrid& shown) {
  CellLocator locator(grid);
  NativeIndices indices;
  for (int row = 1; row <= shown.latitude.points; ++row) {
    for (int column = 1; column <= shown.longitude.points; ++column) {
      const auto place = locator.locate(shown.longitude.at(column), shown.latitude.at(row));
      indices.i.push_back(place ? grads_index(place->i, grid.columns) : NO_NATIVE_POINT);
      indices.j.push_back(place ? grads_index(place->j, grid.rows) : NO_NATIVE_POINT);
    }
  }
  return indices;
}

// A data set GrADS would show no point of is no conversion: the run's checks keep such grids out,
// and this is the last of them.
void refuse_no_point(const NativeIndices& indices, const DataSet& data_set) {
  if (std::any_of(indices.i.begin(), indices.i.end(), [](float i) { return i != NO_NATIVE_POINT; }))
    return;
  throw Failure::input_text("kelvora: the inputs lie on " + describe_grid(data_set.grid) +
                            ", but no point of the grid GrADS shows them on lies among theirs\n");
}

void write_floats(OutputFile& file, const std::vector<float>& values) {
  file.write(values.data(), values.size() * sizeof(float));
}

}  // namespace

std::string points_file_name(const std::string& descriptor_file, const std::string& data_file) {
  const std::string& named = !writes_directly(descriptor_file) ? descriptor_file
                             : !writes_directly(data_file)     ? data_file
                                                               : std::string("oskcoads.ctl");
  const std::size_t base = named.rfind('/') + 1;  // 0 when there is no folder
  const std::size_t dot = named.rfind('.');
  const bool extension = dot != std::string::npos && dot > base;
  return (extension ? named.substr(0, dot) : named) + ".pdef";
}

NativeIndices native_indices(const Grid& written, const RectilinearGrid& shown) {
  if (const ProjectedGrid* g = written.projected()) return projected_indices(*g, shown);
  if (const CurvilinearGrid* g = written.curvilinear()) return curvilinear_indices(*g, shown);
  return {};
}

void write_points_file(OutputFile& file, const DataSet& data_set) {
  const RectilinearGrid& shown = data_set.display->grid;
  const NativeIndices indices = native_indices(data_set.grid, shown);
  refuse_no_point(indices, data_set);
  write_floats(file, indices.i);
  write_floats(file, indices.j);
  // GrADS turns vectors by the third grid only where VECTORPAIRS names them.
  write_floats(file, data_set.display->vector_pairs.empty()
                         ? std::vector<float>(indices.i.size(), NO_NATIVE_POINT)
                         : rotation_field(data_set.grid, shown, indices));
  file.close();
}

}  // namespace kelvora
