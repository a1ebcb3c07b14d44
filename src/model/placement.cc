// Where the output's rows and columns lie in a file, from its layout and the run's window and turn.
#include "model/placement.h"

namespace kelvora {

Placement place_fields(const Grid& grid, const FileLayout& layout, const Selection& s,
                       const Levels& levels) {
  Placement p;
  // Each output level from where the file holds it (levels stored top down from the end).
  if (levels.count() > 0 && s.levels) {
    p.levels.clear();
    for (int z = s.levels->first; z <= s.levels->last; z += s.levels->stride)
      p.levels.push_back(levels.stored_index(z - 1));
  }
  const int count = s.rows.count();
  const int south = s.rows.first - 1;  // from 0, as the rows are counted from the south
  const int north = south + (count - 1) * s.rows.stride;
  // Rows stored from the north are read as one block from the northernmost selected row, which
  // keeps the stride, and written the other way round.
  p.rows = {layout.north_first ? grid.rows() - 1 - north : south, s.rows.stride, count};
  p.rows_reversed = layout.north_first;
  const int points = grid.columns();
  const int half = points / 2;
  p.row_length = points;
  p.column_shift = (layout.first_column + (s.turned ? half : 0)) % points;
  p.columns = s.columns;
  return p;
}

}  // namespace kelvora
