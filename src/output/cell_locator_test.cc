// Points of the earth found among the cells of curvilinear grids: inside a cell at the fraction
// its bilinear map gives, across 180 degrees, between the last and first columns of a grid round
// the earth, and nowhere outside the grid or in a cell without positions.
#include "output/cell_locator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

namespace kelvora {
namespace {

// A grid of `columns` by `rows` whose point (c, r), from 0, lies at place(c, r).
CurvilinearGrid grid_of(int columns, int rows,
                        const std::function<std::pair<double, double>(double, double)>& place) {
  CurvilinearGrid grid{columns, rows, {}, {}};
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const auto [lon, lat] = place(c, r);
      grid.longitude.push_back(lon);
      grid.latitude.push_back(lat);
    }
  }
  return grid;
}

// A sheared and turned grid, whose cells are parallelograms in longitude and latitude: the
// bilinear map of each is the grid's own, so that the place of any point is known.
std::pair<double, double> sheared(double c, double r) {
  return {10 + 0.5 * c + 0.1 * r, 30 + 0.01 * c + 0.25 * r};
}

TEST(CellLocator, FindsEveryPointAtItsPlace) {
  const CurvilinearGrid grid = grid_of(300, 200, sheared);
  CellLocator locator(grid);
  // Row by row, as the points of the shown grid are asked, and then out of order.
  for (const double step : {0.37, 7.3}) {
    for (double r = 0; r <= 199; r += step) {
      for (double c = 0; c <= 299; c += step) {
        const auto [lon, lat] = sheared(c, r);
        const std::optional<NativePlace> place = locator.locate(lon, lat);
        ASSERT_TRUE(place) << c << " " << r;
        EXPECT_NEAR(place->i, c + 1, 1e-9) << c << " " << r;
        EXPECT_NEAR(place->j, r + 1, 1e-9) << c << " " << r;
      }
    }
  }
}

TEST(CellLocator, FindsNothingOutsideTheGrid) {
  CurvilinearGrid grid = grid_of(30, 20, sheared);
  grid.longitude[grid.at(10, 10)] = grid.latitude[grid.at(10, 10)] = NAN;
  CellLocator locator(grid);
  const struct {
    const char* name;
    double c, r;
  } cases[] = {{"west of it", -0.5, 5},   {"east of it", 29.5, 5},
               {"south of it", 5, -0.01}, {"north of it", 5, 19.01},
               {"far away", -500, 300},   {"in a cell of no corner", 9.5, 9.5},
               {"in another", 10.5, 10.5}};
  for (const auto& c : cases) {
    const auto [lon, lat] = sheared(c.c, c.r);
    EXPECT_FALSE(locator.locate(lon, lat)) << c.name;
  }
  const auto [lon, lat] = sheared(11.5, 11.5);
  EXPECT_TRUE(locator.locate(lon, lat)) << "a cell beside those";
}

TEST(CellLocator, FindsPointsAcross180Degrees) {
  // Longitudes from 170 east, stored on -180 to 180.
  const CurvilinearGrid grid = grid_of(21, 5, [](double c, double r) {
    const double lon = 170 + c;
    return std::make_pair(lon >= 180 ? lon - 360 : lon, 50 + r);
  });
  CellLocator locator(grid);
  const struct {
    double lon, i;
  } cases[] = {{179.5, 10.5}, {-179.5, 11.5}, {180.5, 11.5}, {185, 16}, {-175, 16}};
  for (const auto& c : cases) {
    const auto place = locator.locate(c.lon, 51.5);
    ASSERT_TRUE(place) << c.lon;
    EXPECT_NEAR(place->i, c.i, 1e-9) << c.lon;
    EXPECT_NEAR(place->j, 2.5, 1e-9) << c.lon;
  }
}

// Between the last column of a grid round the earth and its first, a point takes the nearer one
// (GrADS interpolates between columns of the file alone); a regional grid has no such cell.
TEST(CellLocator, TakesTheNearerColumnBetweenTheLastAndTheFirst) {
  const CurvilinearGrid round =
      grid_of(144, 10, [](double c, double r) { return std::make_pair(2.5 * c, -10 + 2.5 * r); });
  CellLocator locator(round);
  const struct {
    double lon, i;
  } cases[] = {{358, 144}, {359, 1}, {-1, 1}, {357, 143.8}, {1.25, 1.5}};
  for (const auto& c : cases) {
    const auto place = locator.locate(c.lon, -5);
    ASSERT_TRUE(place) << c.lon;
    EXPECT_NEAR(place->i, c.i, 1e-9) << c.lon;
    EXPECT_NEAR(place->j, 3, 1e-9) << c.lon;
  }
  const CurvilinearGrid regional =
      grid_of(100, 10, [](double c, double r) { return std::make_pair(2.5 * c, -10 + 2.5 * r); });
  CellLocator regional_locator(regional);
  EXPECT_FALSE(regional_locator.locate(359, -5));
}

}  // namespace
}  // namespace kelvora
