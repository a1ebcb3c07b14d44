// How each stored row becomes an output row: the rows read and the turn of each output row.
#include "model/placement.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

// The rows read and the turn of each output row, for files held every way round. A file stored
// from -179.75, turned by -s, is read as it is stored.
TEST(Placement, RowsAndTurnFromLayoutAndOptions) {
  struct Case {
    const char* name;
    bool north_first, west_first, turn;
    int j1, j2, jdel;
    RowSelection rows;
    bool reversed;
    int shift;
  };
  const Case cases[] = {
      {"as the grid", false, false, false, 1, 360, 1, {0, 1, 360}, false, 0},
      {"turned", false, false, true, 1, 360, 1, {0, 1, 360}, false, 360},
      {"from -179.75", false, true, false, 1, 360, 1, {0, 1, 360}, false, 360},
      {"from -179.75, turned", false, true, true, 1, 360, 1, {0, 1, 360}, false, 0},
      {"from the north", true, false, false, 1, 360, 1, {0, 1, 360}, true, 0},
      // South rows 2, 7, ... 357 from 0 are file rows 357 - 355 ... from the north.
      {"from the north, rows apart", true, false, false, 3, 359, 5, {2, 5, 72}, true, 0},
      {"from the south, rows apart", false, false, false, 3, 359, 5, {2, 5, 72}, false, 0},
      {"from the north, one row", true, true, true, 360, 360, 1, {0, 1, 1}, true, 0},
  };
  for (const Case& c : cases) {
    Selection s;
    s.turned = c.turn, s.rows = {c.j1, c.j2, c.jdel}, s.columns = {1, 720, 1};
    const Placement p = place_fields(half_degree_grid(), {c.north_first, c.west_first ? 360 : 0}, s);
    EXPECT_EQ(p.rows.first, c.rows.first) << c.name;
    EXPECT_EQ(p.rows.stride, c.rows.stride) << c.name;
    EXPECT_EQ(p.rows.count, c.rows.count) << c.name;
    EXPECT_EQ(p.rows_reversed, c.reversed) << c.name;
    EXPECT_EQ(p.column_shift, c.shift) << c.name;
    EXPECT_EQ(p.stored_column(1), c.shift) << c.name;
    EXPECT_EQ(p.stored_column(720), (719 + c.shift) % 720) << c.name;
  }
}

}  // namespace
}  // namespace kelvora
