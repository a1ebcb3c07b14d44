// The latitude-longitude grid that GrADS shows a native grid on: its step, no coarser than the
// points' spacing, and its extent, across 180 degrees or round the earth where the points are.
#include "model/lat_lon_cover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace kelvora {
namespace {

TEST(LatLonCover, StepsOfFewDigitsNoCoarserThanTheSpacing) {
  const struct {
    double spacing, step;
  } cases[] = {{0.11, 0.1}, {0.108, 0.1}, {0.0833, 0.08},  {0.44, 0.4},
               {1, 1},      {2.7, 2.5},   {0.13, 0.125},   {0.9, 0.8},
               {0.7, 0.6},  {1.22, 1.2},  {0.00995, 0.01}, {0.0098, 0.008}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(round_step(c.spacing), c.step) << c.spacing;
    EXPECT_LE(round_step(c.spacing), c.spacing * 1.01);
  }
}

// The points of a grid of `columns` by `rows` whose point (c, r), from 0, lies where `place`
// says.
GeographicPoints points_of(int columns, int rows,
                           const std::function<std::pair<double, double>(int, int)>& place) {
  GeographicPoints points{columns, rows, {}, {}};
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const auto [lon, lat] = place(c, r);
      points.longitude.push_back(lon);
      points.latitude.push_back(lat);
    }
  }
  return points;
}

TEST(LatLonCover, CoversThePointsWhereverTheyLie) {
  struct Case {
    const char* name;
    GeographicPoints points;
    std::string grid;  // as describe_grid names it
    bool global;
  };
  const Case cases[] = {
      {"a grid of 0.5 degrees near the equator",
       points_of(21, 11, [](int c, int r) { return std::make_pair(10 + 0.5 * c, 0.5 * r); }),
       "21 longitudes 10 to 20 step 0.5, 11 latitudes 0 to 5 step 0.5", false},
      // Its parallels a degree of longitude apart are 0.64 to 0.77 degrees of arc apart.
      {"a grid of a degree across 180 degrees, stored from -180 beyond it",
       points_of(21, 11,
                 [](int c, int r) {
                   const double lon = 170 + c;
                   return std::make_pair(lon >= 180 ? lon - 360 : lon, 40.0 + r);
                 }),
       "35 longitudes 169.8 to 190.2 step 0.6, 19 latitudes 39.6 to 50.4 step 0.6", false},
      {"across 0, from 350 east",
       points_of(21, 11,
                 [](int c, int r) {
                   const double lon = 350 + c;
                   return std::make_pair(lon >= 360 ? lon - 360 : lon, 40.0 + r);
                 }),
       "35 longitudes -10.2 to 10.2 step 0.6, 19 latitudes 39.6 to 50.4 step 0.6", false},
      {"round the earth from 0",
       points_of(144, 72, [](int c, int r) { return std::make_pair(2.5 * c, -88.75 + 2.5 * r); }),
       "240 longitudes 0 to 358.5 step 1.5, 121 latitudes -90 to 90 step 1.5", true},
      {"round the earth from -180",
       points_of(144, 72,
                 [](int c, int r) { return std::make_pair(-180 + 2.5 * c, -88.75 + 2.5 * r); }),
       "240 longitudes -180 to 178.5 step 1.5, 121 latitudes -90 to 90 step 1.5", true},
      {"round the pole",
       points_of(36, 5, [](int c, int r) { return std::make_pair(10.0 * c, 89.0 - 2.0 * r); }),
       "450 longitudes 0 to 359.2 step 0.8, 12 latitudes 80.8 to 89.6 step 0.8", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RectilinearGrid grid = covering_grid(c.points);
    EXPECT_EQ(describe_grid(grid), c.grid);
    EXPECT_EQ(grid.global, c.global);
  }
}

// Points without a position are no spacing and no extent; points given twice (the seams of ocean
// grids) are no spacing.
TEST(LatLonCover, PassesOverPointsWithoutPositionAndSeams) {
  GeographicPoints points =
      points_of(10, 10, [](int c, int r) { return std::make_pair(std::min(c, 8) * 1.0, 1.0 * r); });
  points.longitude[55] = points.latitude[55] = NAN;
  points.latitude[99] = NAN, points.longitude[99] = NAN;
  EXPECT_NEAR(typical_spacing(points), 1.0, 0.01);
  EXPECT_EQ(describe_grid(covering_grid(points)),
            "9 longitudes 0 to 8 step 1, 10 latitudes 0 to 9 step 1");
}

}  // namespace
}  // namespace kelvora
