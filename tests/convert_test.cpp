#include "convert.h"

#include <gtest/gtest.h>

#include <sstream>

#include "failure.h"
#include "output_pair.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::TempDir;

TEST(Convert, XswapExchangesTheHalves) {
  GridRow row;
  for (int k = 0; k < ZONAL_POINTS; ++k) row[k] = static_cast<float>(k);
  xswap(row);
  for (int k = 0; k < ZONAL_POINTS; ++k) ASSERT_EQ(row[k], (k + 360) % 720) << k;
  xswap(row);
  for (int k = 0; k < ZONAL_POINTS; ++k) ASSERT_EQ(row[k], k) << k;
}

// In-process: the loop's order (time, then table entry), its progress lines, and one file named
// twice giving two variables.
TEST(Convert, ProgressLinesAndOneFileReadAsTwoVariables) {
  TempDir dir;
  SampleOptions sample;
  sample.place_values = true;
  testing::make_sample(sample, dir / "a.nc");
  RunSettings s;
  s.verbose = true, s.m1 = 1, s.m2 = 2, s.j1 = 1, s.j2 = 2;
  InputFileTable inputs;
  inputs.entries = {{dir / "a.nc", "a"}, {dir / "a.nc", "a"}};
  std::ostringstream progress;
  {
    OutputFile data(dir / "x.dat");
    convert(s, inputs, data, progress);
    commit_outputs({&data});
  }
  const std::string a = dir / "a.nc";
  EXPECT_EQ(progress.str(), " [] reading " + a + " for month 1\n [] reading " + a +
                                " for month 1\n [] reading " + a + " for month 2\n [] reading " +
                                a + " for month 2\n");
  testing::Selection sel;
  sel.first = 1, sel.last = 2, sel.j2 = 2;
  EXPECT_EQ(testing::read_floats(dir / "x.dat"), testing::expected_values({sample, sample}, sel));
}

// A file that holds just the times and rows asked for is enough: no call reads beyond them.
TEST(Convert, FileWithJustTheRowsAskedForIsEnough) {
  TempDir dir;
  SampleOptions sample;
  sample.place_values = true, sample.times = 3, sample.rows = 1;
  testing::make_sample(sample, dir / "thin.nc");
  RunSettings s;
  s.m1 = 3, s.m2 = 3, s.j1 = s.j2 = 1;
  InputFileTable inputs;
  inputs.entries = {{dir / "thin.nc", "thin"}};
  std::ostringstream progress;
  {
    OutputFile data(dir / "x.dat");
    convert(s, inputs, data, progress);
    commit_outputs({&data});
  }
  const std::vector<float> values = testing::read_floats(dir / "x.dat");
  ASSERT_EQ(values.size(), 720u);
  for (int c = 0; c < 720; ++c) EXPECT_EQ(values[c], 2 * 720 + c) << c;
}

}  // namespace
}  // namespace kelvora
