// Refuses native grids and windows of them that place no point GrADS can show.
#include "cli/native_checks.h"

#include <algorithm>
#include <string>

#include "model/failure.h"
#include "model/text.h"
#include "output/map_projection.h"
#include "output/pdef_file.h"

namespace kelvora {
namespace {

constexpr char TWO_BY_TWO[] = "GrADS shows a native grid between two columns and two rows at least";

// A grid of one column or row: the inputs', or a window's, which the line of its option says.
void refuse_narrow(const Grid& grid, const Window& columns, const Window& rows) {
  if (grid.columns() < 2 || grid.rows() < 2) {
    throw Failure::input_text("kelvora: the inputs lie on " + describe_grid(grid) + ", but " +
                              TWO_BY_TWO + "\n");
  }
  const bool zonal = columns.count() < 2;
  if (!zonal && rows.count() >= 2) return;
  const Window& w = zonal ? columns : rows;
  throw Failure::error(format("kelvora: invalid %s range: %d %d %d; %s; the inputs lie on %s\n",
                              zonal ? "zonal" : "meridional", w.first, w.last, w.stride, TWO_BY_TWO,
                              describe_grid(grid).c_str()));
}

}  // namespace

GeographicPoints checked_native_points(const Grid& grid, const Window& columns, const Window& rows,
                                       bool window_given) {
  refuse_narrow(grid, columns, rows);
  GeographicPoints points = geographic_points(window_of(grid, columns, rows));
  const std::string fault = placement_fault(points);
  if (fault.empty()) return points;
  // Where the window places nothing, the grid itself may be at fault.
  const std::string whole = window_given ? placement_fault(geographic_points(grid)) : fault;
  if (!whole.empty()) {
    throw Failure::input_text("kelvora: the inputs lie on " + describe_grid(grid) + ", but " +
                              whole + "\n");
  }
  throw Failure::error(
      "kelvora: the columns and rows that -i and -j take place nothing GrADS "
      "can show: " +
      fault + "; the inputs lie on " + describe_grid(grid) + "\n");
}

void check_shown_window(const Grid& written, const RectilinearGrid& window,
                        const RectilinearGrid& shown) {
  const NativeIndices indices = native_indices(written, window);
  if (std::any_of(indices.i.begin(), indices.i.end(), [](float i) { return i != NO_NATIVE_POINT; }))
    return;
  throw Failure::error(
      "kelvora: the window of -X and -Y holds no point of the inputs' native "
      "grid; GrADS shows them on " +
      describe_grid(shown) + "\n");
}

}  // namespace kelvora
