// The angles of a native grid's x axis from the earth's east, which GrADS turns vectors by: on a
// polar stereographic grid the longitude's distance from the one straight below the pole, and on
// a curvilinear grid the direction its columns run in.
#include "output/wind_rotation.h"

#include "output/pdef_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace kelvora {
namespace {

constexpr double DEGREE = std::numbers::pi / 180;

// North polar stereographic on WGS 84, 45 degrees west straight below the pole, 100 km a step.
ProjectedGrid polar_grid() {
  const GridMapping mapping{
      "polar_stereographic",
      {},
      "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=stere "
      "+lat_0=90 +lat_ts=60 +lon_0=-45 +ellps=WGS84"};
  return {mapping, {60, -3000000, 100000, {}}, {40, -5000000, 100000, {}}};
}

// Turned counterclockwise by the longitude's distance east of the one below the pole, against
// the clock by its distance west: x runs east at 45 W and north at 135 W.
TEST(WindRotation, PolarStereographicTurnsByTheLongitude) {
  const ProjectedGrid grid = polar_grid();
  const std::vector<double> lon = {-45, -90, 0, -135, 120, -45};
  const std::vector<double> lat = {60, 70, 80, 50, 85, 89.9};
  const std::vector<double> angles =
      axis_angles(MapProjection(grid.mapping), lon, lat, grid.x.step, grid.y.step);
  for (std::size_t k = 0; k < lon.size(); ++k) {
    EXPECT_NEAR(std::remainder(angles[k] + (lon[k] + 45) * DEGREE, 2 * std::numbers::pi), 0, 1e-6)
        << lon[k] << ", " << lat[k];
  }
}

// The third grid of the points file: the angle where the points lie on the native grid, none
// elsewhere.
TEST(WindRotation, FieldWhereThePointsLie) {
  const ProjectedGrid grid = polar_grid();
  const RectilinearGrid shown{{8, -135, 30, {}}, {5, 40, 10, {}}, false};
  const NativeIndices indices = native_indices(grid, shown);
  const std::vector<float> field = rotation_field(grid, shown, indices);
  ASSERT_EQ(field.size(), indices.i.size());
  std::size_t defined = 0;
  for (std::size_t k = 0; k < field.size(); ++k) {
    const double lon = shown.longitude.at(static_cast<int>(k % 8) + 1);
    if (indices.i[k] == NO_NATIVE_POINT) {
      EXPECT_EQ(field[k], NO_NATIVE_POINT) << k;
      continue;
    }
    ++defined;
    EXPECT_NEAR(std::remainder(field[k] + (lon + 45) * DEGREE, 2 * std::numbers::pi), 0, 1e-5) << k;
  }
  EXPECT_GT(defined, 0u);
}

// Columns that run north-east near the equator, rows north-west: the angle of the columns.
TEST(WindRotation, CurvilinearGridTurnsByItsColumns) {
  for (const double turn : {30.0, -60.0, 150.0}) {
    CurvilinearGrid grid{6, 5, {}, {}};
    for (int r = 0; r < 5; ++r) {
      for (int c = 0; c < 6; ++c) {
        const double a = turn * DEGREE, x = 0.2 * (c - 2.5), y = 0.2 * (r - 2);
        grid.longitude.push_back(x * std::cos(a) - y * std::sin(a));
        grid.latitude.push_back(x * std::sin(a) + y * std::cos(a));
      }
    }
    const RectilinearGrid shown{{11, -0.5, 0.1, {}}, {11, -0.5, 0.1, {}}, false};
    const NativeIndices indices = native_indices(grid, shown);
    const std::vector<float> field = rotation_field(grid, shown, indices);
    std::size_t defined = 0;
    for (std::size_t k = 0; k < field.size(); ++k) {
      if (indices.i[k] == NO_NATIVE_POINT) continue;
      ++defined;
      EXPECT_NEAR(std::remainder(field[k] - turn * DEGREE, 2 * std::numbers::pi), 0, 1e-3)
          << turn << " at " << k;
    }
    EXPECT_GT(defined, 10u) << turn;
  }
}

}  // namespace
}  // namespace kelvora
