// The conversion in-process: every layout's values in their places, the order of reads and
// progress lines, and reads that go no further than the rows asked for.
#include "output/convert.h"

#include <gtest/gtest.h>

#include <sstream>

#include "input/netcdf_reader.h"
#include "model/failure.h"
#include "output/commit.h"
#include "output/data_files_writer.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::TempDir;

// Converts the inputs as a run with settings `s` does, on the half-degree grid.
void convert_as_run(const RunSettings& s, const InputFileTable& inputs, OutputFile& data,
                    std::ostream& progress) {
  const Selection selection = testing::selection_as_set(s);
  const DataSet set = testing::data_set_of(s, inputs);
  NetcdfReader reader;
  const RunPlan plan{inputs, time_reading_given(s), half_degree_grid(), selection, {}, {}, {}};
  const RequestOpener opener(reader, conversion_request(s, plan));
  PlainWriter writer(data);
  writer.begin(set);
  convert(set, opener, writer, {s.verbose, 1}, progress);
}

// However a file holds the grid, and whatever the window, strides and turn, each output value is
// the one of its place; the data file is written in place and, for a verbose run, in order.
TEST(Convert, EveryLayoutLandsOnTheGrid) {
  struct Window {
    const char* name;
    void (*change)(RunSettings&);
  };
  const Window windows[] = {
      {"whole grid", [](RunSettings&) {}},
      {"turned", [](RunSettings& s) { s.swap = true; }},
      {"columns across the seam, rows apart",
       [](RunSettings& s) {
         s.swap = true, s.i1 = 300, s.i2 = 420, s.j1 = 2, s.j2 = 359, s.jdel = 5;
       }},
      {"columns apart, turned",
       [](RunSettings& s) { s.swap = true, s.i1 = 3, s.i2 = 719, s.idel = 7; }},
      {"a few rows in the north", [](RunSettings& s) { s.j1 = 350, s.j2 = 360, s.i2 = 360; }},
  };
  for (const bool north_first : {false, true}) {
    for (const bool west_first : {false, true}) {
      TempDir dir;
      SampleOptions sample;
      sample.place_values = true, sample.times = 2;
      sample.north_first = north_first, sample.west_first = west_first;
      testing::make_sample(sample, dir / "f.nc");
      InputFileTable inputs;
      inputs.entries = {{dir / "f.nc", "f", "var", dir / "f.nc"}};
      for (const Window& w : windows) {
        for (const bool verbose : {false, true}) {
          const std::string name = std::string(w.name) + (north_first ? ", north first" : "") +
                                   (west_first ? ", west first" : "") +
                                   (verbose ? ", verbose" : "");
          RunSettings s;
          s.m2 = 2, s.verbose = verbose;
          w.change(s);
          std::ostringstream progress;
          {
            OutputFile data(dir / "x.dat");
            convert_as_run(s, inputs, data, progress);
            commit_outputs({&data});
          }
          testing::Expected sel;
          sel.last = 2, sel.turn = s.swap;
          sel.i1 = s.i1, sel.i2 = s.i2, sel.idel = s.idel;
          sel.j1 = s.j1, sel.j2 = s.j2, sel.jdel = s.jdel;
          ASSERT_EQ(testing::read_floats(dir / "x.dat"), testing::expected_values({sample}, sel))
              << name;
        }
      }
    }
  }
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
  inputs.entries = {{dir / "a.nc", "a", "var", dir / "a.nc"},
                    {dir / "a.nc", "a", "var", dir / "a.nc"}};
  std::ostringstream progress;
  {
    OutputFile data(dir / "x.dat");
    convert_as_run(s, inputs, data, progress);
    commit_outputs({&data});
  }
  const std::string a = dir / "a.nc";
  EXPECT_EQ(progress.str(), " [] reading " + a + " for month 1\n [] reading " + a +
                                " for month 1\n [] reading " + a + " for month 2\n [] reading " +
                                a + " for month 2\n");
  testing::Expected sel;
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
  inputs.entries = {{dir / "thin.nc", "thin", "var", dir / "thin.nc"}};
  std::ostringstream progress;
  {
    OutputFile data(dir / "x.dat");
    convert_as_run(s, inputs, data, progress);
    commit_outputs({&data});
  }
  const std::vector<float> values = testing::read_floats(dir / "x.dat");
  ASSERT_EQ(values.size(), 720u);
  for (int c = 0; c < 720; ++c) EXPECT_EQ(values[c], 2 * 720 + c) << c;
}

}  // namespace
}  // namespace kelvora
