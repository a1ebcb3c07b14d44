// Where the output's rows and columns lie in a file, from its layout and the run's window and turn.
#include "model/placement.h"

namespace kelvora {

Placement place_fields(const Grid& grid, const FileLayout& layout, const RunSettings& s,
                       const Levels& levels) {
  Placement p;
  // Levels stored top down are read from the end.
  if (levels.count() > 0) {
    p.levels.clear();
    for (int z = s.z1; z <= s.z2; z += s.zdel)
      p.levels.push_back(levels.reversed ? levels.count() - z : z - 1);
  }
  const int count = point_count(s.j1, s.j2, s.jdel);
  const int south = s.j1 - 1;  // from 0, as the rows are counted from the south
  const int north = south + (count - 1) * s.jdel;
  // Rows stored from the north are read as one block from the northernmost selected row, which
  // keeps the stride, and written the other way round.
  p.rows = {layout.north_first ? grid.latitude.points - 1 - north : south, s.jdel, count};
  p.rows_reversed = layout.north_first;
  const int points = grid.longitude.points;
  const int half = points / 2;
  p.row_length = points;
  p.column_shift = (layout.first_column + (s.swap ? half : 0)) % points;
  p.columns = {s.i1, s.i2, s.idel};
  return p;
}

}  // namespace kelvora
