// How each row of a stored field becomes a row of the output: which rows are read, in which order
// they are written, and where each written column lies in the stored row.
#pragma once

#include <vector>

#include "model/grid.h"
#include "model/levels.h"
#include "model/selection.h"

namespace kelvora {

// How a file holds its grid. A file without coordinate variables is taken to hold the half-degree
// grid as it is.
struct FileLayout {
  // Rows run from north to south: grid row m (from 0, south first) is file row points - 1 - m.
  bool north_first = false;
  // The stored column of the grid's first longitude, from 0: on a global grid, the first
  // longitude at or east of 0 (360 for a half-degree file from -179.75); 0 on a regional one.
  int first_column = 0;
  bool operator==(const FileLayout&) const = default;
};

// Rows of a stored field, counted from 0 in the file's own order: first, first + stride, ...
struct RowSelection {
  int first = 0, stride = 1, count = 1;
  bool operator==(const RowSelection&) const = default;
};

// Decided once for each input, and applied by the conversion alone.
struct Placement {
  RowSelection rows;           // what the reader reads, in the file's order
  bool rows_reversed = false;  // output row n (south first) is selected row count - 1 - n
  int row_length = 0;          // values of a stored row
  // Output column k (from 0, before the window) is stored column (k + column_shift) mod
  // row_length: the stored column of the grid's first longitude, and half a row more when the
  // selection turns the output (which leaves a half-degree file from -179.75 as it is stored).
  int column_shift = 0;
  Window columns;  // the output's columns, counted on the turned row
  // The stored level (from 0) of each output level of a 4-D field, bottom up; one level, 0, for
  // a field without levels.
  std::vector<int> levels = {0};
  // The stored column (from 0) of output column `index` (from 1, before the window).
  int stored_column(int index) const { return (index - 1 + column_shift) % row_length; }
  // The output level (from 0) of stored level `stored`, one of `levels`.
  int output_level(int stored) const {
    return levels.size() < 2 ? 0 : (stored - levels[0]) / (levels[1] - levels[0]);
  }
  bool operator==(const Placement&) const = default;
};

// Where the window, strides and turn of `selection` lie in a file of `layout` on `grid`, whose
// levels are `levels` (none for a field without levels).
Placement place_fields(const Grid& grid, const FileLayout& layout, const Selection& selection,
                       const Levels& levels = {});

}  // namespace kelvora
