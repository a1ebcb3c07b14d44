// The supplementary file of PDEF BILIN: its name beside the descriptor, and the native i and j of
// the points shown, undefined beyond the native grid and a hair before its last column and row.
#include "output/pdef_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kelvora {
namespace {

TEST(PdefFile, NamedAfterTheDescriptor) {
  const struct {
    std::string descriptor, data, points;
  } cases[] = {
      {"oskcoads.ctl", "oskcoads.dat", "oskcoads.pdef"},
      {"out/x.ctl", "out/x.dat", "out/x.pdef"},
      {"run.1/a.b.ctl", "x.dat", "run.1/a.b.pdef"},
      {"run.1/noext", "x.dat", "run.1/noext.pdef"},
      {".hidden", "x.dat", ".hidden.pdef"},
      {"/dev/stdout", "out/x.dat", "out/x.pdef"},
      {"/dev/stdout", "/dev/stdout", "oskcoads.pdef"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(points_file_name(c.descriptor, c.data), c.points) << c.descriptor << " " << c.data;
}

// A curvilinear grid of a degree, whose native i and j are the shown points' own degrees.
TEST(PdefFile, NativeIndicesOfTheShownPoints) {
  CurvilinearGrid grid{4, 3, {}, {}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) grid.longitude.push_back(c), grid.latitude.push_back(r);
  }
  const RectilinearGrid shown{{9, -0.5, 0.5, {}}, {6, -0.5, 0.5, {}}, false};
  const NativeIndices indices = native_indices(grid, shown);
  ASSERT_EQ(indices.i.size(), 9u * 6);
  const float before_4 = std::nextafter(4.0f, 0.0f), before_3 = std::nextafter(3.0f, 0.0f);
  const struct {
    int column, row;  // of the shown grid, from 0
    float i, j;
  } cases[] = {{1, 1, 1, 1},
               {2, 2, 1.5f, 1.5f},
               {7, 5, before_4, before_3},
               {0, 1, NO_NATIVE_POINT, NO_NATIVE_POINT},
               {8, 1, NO_NATIVE_POINT, NO_NATIVE_POINT}};
  for (const auto& c : cases) {
    const std::size_t k = static_cast<std::size_t>(c.row) * 9 + c.column;
    EXPECT_EQ(indices.i[k], c.i) << c.column << " " << c.row;
    EXPECT_EQ(indices.j[k], c.j) << c.column << " " << c.row;
  }
}

// A projected grid of uneven x from east to west: i counts the stored columns.
TEST(PdefFile, NativeIndicesOnUnevenAxes) {
  const GridMapping plate{"plate", {}, "+proj=pipeline +step +proj=noop"};
  const ProjectedGrid grid{plate, {4, 3, -1, {3, 2, 1, -1}}, {3, 10, 1, {}}};
  const RectilinearGrid shown{{3, 0, 1.75, {}}, {1, 11, 1, {}}, false};
  const NativeIndices indices = native_indices(grid, shown);
  ASSERT_EQ(indices.i.size(), 3u);
  EXPECT_EQ(indices.i[0], 3.5f);
  EXPECT_EQ(indices.i[1], 2.25f);
  EXPECT_EQ(indices.i[2], NO_NATIVE_POINT);
  EXPECT_EQ(indices.j[0], 2.0f);
}

}  // namespace
}  // namespace kelvora
