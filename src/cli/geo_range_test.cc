// Windows in degrees (-X, -Y) as the indices they select, on the half-degree grid and on uneven
// ones, and the ranges refused.
#include "cli/geo_range.h"

#include <gtest/gtest.h>

#include "model/failure.h"
#include "cli/resolve.h"
#include "test_util.h"

namespace kelvora {
namespace {

struct Case {
  const char* option;  // "-X" or "-Y"
  const char* argument;
  int first, last, stride;  // i1 i2 idel, or j1 j2 jdel
  int turn;                 // -1: not written (-Y)
  const char* message;      // nullptr when accepted
};

void check(const Case& c) {
  RunSettings s;
  s.swap = c.turn == 0;  // so that a write of swap always shows
  const std::string name = std::string(c.option) + " " + c.argument;
  const auto select = [&] {
    if (c.option[1] == 'X') {
      parse_longitudinal_range(c.argument, s);
    } else {
      parse_latitudinal_range(c.argument, s);
    }
    return select_on_first_input(s, time_reading_given(s), half_degree_grid(), TimeAxis{});
  };
  if (c.message) {
    EXPECT_TRUE(testing::refused(select, 1, c.message)) << name;
    return;
  }
  // The whole grid but for the window, and month 1, as a field without time has it.
  Selection expected;
  expected.columns = {1, 720, 1}, expected.rows = {1, 360, 1}, expected.times = {1, 1, 1};
  const Window window{c.first, c.last, c.stride};
  if (c.option[1] == 'X') {
    expected.columns = window, expected.turned = c.turn == 1;
  } else {
    expected.rows = window;
  }
  try {
    EXPECT_EQ(select(), expected) << name;
  } catch (const Failure& f) {
    ADD_FAILURE() << name << " was refused: " << f.text;
  }
}

#define LON "kelvora: invalid longitudinal range: "
#define LAT "kelvora: invalid latitudinal range: "

TEST(GeoRange, DegreesBecomeIndices) {
  const Case cases[] = {
      {"-X", "0,360,1", 1, 720, 2, 0, nullptr},
      {"-X", "0,360,0.5", 1, 720, 1, 0, nullptr},
      {"-X", "-180,180,0.5", 1, 720, 1, 1, nullptr},
      {"-X", "30,60,2", 61, 120, 4, 0, nullptr},
      {"-X", "-100,-80,1", 161, 200, 2, 1, nullptr},
      {"-X", "-10,10,1", 341, 380, 2, 1, nullptr},
      {"-X", "170,190,1", 341, 380, 2, 0, nullptr},
      {"-X", "10,20.3,1", 21, 41, 2, 0, nullptr},
      {"-X", "30,30,1", 61, 61, 2, 0, nullptr},
      {"-X", "180,180,0.5", 361, 361, 1, 0, nullptr},
      {"-X", "-0,10,1", 1, 20, 2, 0, nullptr},
      {"-X", "-0.1,10,1", 360, 380, 2, 1, nullptr},
      // -0.50000006 - (-179.75) is 179.25 in single precision, whose index is 360; worked in
      // double, 179.24999994 would give 359.
      {"-X", "-0.50000006,10,1", 360, 380, 2, 1, nullptr},
      {"-X", "0,60.000001,1", 1, 120, 2, 0, nullptr},
      {"-X", "30,60,0.7", 61, 120, 1, 0, nullptr},
      {"-X", "30,60,1.25", 61, 120, 2, 0, nullptr},
      {"-X", "30,60,360", 61, 120, 720, 0, nullptr},
      {"-X", ",30,,60,1", 61, 120, 2, 0, nullptr},
      {"-X", "30,60,1,99", 61, 120, 2, 0, nullptr},
      {"-X", "a,60,1", 1, 120, 2, 0, nullptr},
      {"-X", "30x,60y,1z", 61, 120, 2, 0, nullptr},
      {"-X", "60,30,1", 0, 0, 0, 0, LON "60.000000 30.000000 1.000000\n"},
      {"-X", "30,60,0.25", 0, 0, 0, 0, LON "30.000000 59.750000 0.250000\n"},
      {"-X", "30,60,360.5", 0, 0, 0, 0, LON "30.000000 59.750000 360.500000\n"},
      {"-X", "350,370,1", 0, 0, 0, 0, LON "350.000000 369.750000 1.000000\n"},
      {"-X", "360,360,1", 0, 0, 0, 0, LON "360.000000 360.000000 1.000000\n"},
      {"-X", "-180.1,0,1", 0, 0, 0, 0, LON "-180.100006 -0.250000 1.000000\n"},
      {"-X", "170,-170,1", 0, 0, 0, 0, LON "170.000000 -170.000000 1.000000\n"},
      {"-X", "a,b,c", 0, 0, 0, 0, LON "0.000000 0.000000 0.000000\n"},
      {"-X", "30,60,c", 0, 0, 0, 0, LON "30.000000 59.750000 0.000000\n"},
      // Steps and longitudes of more indices than an int counts.
      {"-X", "30,60,1e10", 0, 0, 0, 0, LON "30.000000 59.750000 10000000000.000000\n"},
      {"-X", "1e10,2e10,1", 0, 0, 0, 0, LON "10000000000.000000 20000000000.000000 1.000000\n"},
      {"-Y", "-90,90,1", 1, 360, 2, -1, nullptr},
      {"-Y", "10,20,0.5", 201, 220, 1, -1, nullptr},
      {"-Y", "0,0,1", 181, 181, 2, -1, nullptr},
      {"-Y", "-30,30,180", 121, 240, 360, -1, nullptr},
      {"-Y", "-30,30,180.5", 0, 0, 0, -1, LAT "-30.000000 29.750000 180.500000\n"},
      {"-Y", "20,10,1", 0, 0, 0, -1, LAT "20.000000 10.000000 1.000000\n"},
      {"-Y", "90,90,1", 0, 0, 0, -1, LAT "90.000000 90.000000 1.000000\n"},
      {"-Y", "-90,90.1,1", 0, 0, 0, -1, LAT "-90.000000 90.099998 1.000000\n"},
      {"-Y", "-30,30,1e12", 0, 0, 0, -1, LAT "-30.000000 29.750000 999999995904.000000\n"},
  };
  for (const Case& c : cases) check(c);
}

// Cases where the same arithmetic done wholly in double precision, or without the quarter-degree
// adjustment of an end on a multiple of 0.5, would select other points.
TEST(GeoRange, SinglePrecisionDecides) {
  const Case cases[] = {
      // 60.000001 is 60 in single precision, so the end is adjusted to 59.75 (index 120); in
      // double it would not be, and would give index 121.
      {"-X", "30,60.000001,1", 61, 120, 2, 0, nullptr},
      // 29.99999999 is 30 in single: index 61, where double gives 60.
      {"-X", "29.99999999,40,1", 61, 80, 2, 0, nullptr},
      // 0.4999999999 is 0.5 in single: a stride of 1, where double would give 0 and refuse it.
      {"-X", "30,60,0.4999999999", 61, 120, 1, 0, nullptr},
      // The same on the latitude axis: 45.0000001 is 45 and is adjusted.
      {"-Y", "0,45.0000001,1", 181, 270, 2, -1, nullptr},
      // 9.99999999 is 10 in single: index 201, where double gives 200.
      {"-Y", "9.99999999,20,1", 201, 220, 2, -1, nullptr},
      // A stride of 0.99999999 is 1 in single: every second row, where double gives 1.
      {"-Y", "0,10,0.99999999", 181, 200, 2, -1, nullptr},
      // Huge fields never reach an undefined conversion.
      {"-X", "1e30,60,1", 0, 0, 0, 0,
       LON "1000000015047466219876688855040.000000 60.000000 1.000000\n"},
      {"-X", "0,1e10,1", 0, 0, 0, 0, LON "0.000000 10000000000.000000 1.000000\n"},
      {"-X", "0,60,1e10", 0, 0, 0, 0, LON "0.000000 59.750000 10000000000.000000\n"},
      {"-Y", "-1e39,0,1", 0, 0, 0, -1, LAT "-inf -0.250000 1.000000\n"},
      // Numbers are decimal: hexadecimal, "inf" and "nan" are no numbers and read as 0.
      {"-X", "0x10,60,1", 1, 120, 2, 0, nullptr},
      {"-X", "-inf,60,1", 1, 120, 2, 0, nullptr},
      {"-X", "0,inf,1", 1, 1, 2, 0, nullptr},
      {"-X", "nan,60,1", 1, 120, 2, 0, nullptr},
      {"-Y", "0,10,nan", 0, 0, 0, -1, LAT "0.000000 9.750000 0.000000\n"},
      // Fewer than three fields: the missing ones read as 0, so the stride is 0.
      {"-X", "30,60", 0, 0, 0, 0, LON "30.000000 59.750000 0.000000\n"},
      {"-X", "", 0, 0, 0, 0, LON "0.000000 0.000000 0.000000\n"},
      {"-Y", "10", 0, 0, 0, -1, LAT "10.000000 0.000000 0.000000\n"},
  };
  for (const Case& c : cases) check(c);
}

// On latitudes that are not evenly spaced (a Gaussian grid's), each end takes the nearest row; an
// end halfway between two rows takes the inner one (the first end the northern, the last the
// southern). Outer rows within a spacing of a pole reach it, and a step below one mean spacing
// takes every row; ends that cross are refused, with the grid they were read on.
TEST(GeoRange, UnevenLatitudesTakeTheirNearestRows) {
  RectilinearGrid grid = half_degree_grid();
  grid.latitude = {4, -59.4, 39.6, {-59.4, -19.9, 19.9, 59.4}};
  const struct {
    const char* argument;
    int j1, j2, jdel;
    const char* message;
  } cases[] = {
      {"-20,20,40", 2, 3, 1, nullptr},
      {"-59.4,59.4,80", 1, 4, 2, nullptr},
      {"0,59.4,40", 3, 4, 1, nullptr},   // halfway: the first end takes the row north of it
      {"-59.4,0,40", 1, 2, 1, nullptr},  // and the last end the row south of it
      {"-79,79,40", 1, 4, 1, nullptr},   // within half a spacing of the outer rows
      {"-80,20,40", 1, 3, 1, nullptr},
      {"-20,80,40", 2, 4, 1, nullptr},
      {"-20,20,39", 2, 3, 1, nullptr},
      {"20,-20,40", 0, 0, 0,
       LAT "20.000000 -20.000000 40.000000; the grid has 720 longitudes 0.25 to 359.75 step 0.5, 4 "
           "latitudes -59.4 to 59.4, unevenly spaced\n"},
  };
  for (const auto& c : cases) {
    RunSettings s;
    parse_latitudinal_range(c.argument, s);
    const auto select = [&] { return select_on_first_input(s, time_reading_given(s), grid, TimeAxis{}); };
    if (c.message) {
      EXPECT_TRUE(testing::refused(select, 1, c.message)) << c.argument;
      continue;
    }
    try {
      EXPECT_EQ(select().rows, (Window{c.j1, c.j2, c.jdel})) << c.argument;
    } catch (const Failure& f) {
      ADD_FAILURE() << c.argument << " was refused: " << f.text;
    }
  }
}

// Uneven longitudes take their nearest columns the same way, on the grid as it lies or, where the
// window starts west of 0 on a global grid, on the grid turned by half its points, which must be a
// turn of 180 degrees. A longitude reaches no pole: an end beyond half a spacing is refused.
TEST(GeoRange, UnevenLongitudesTakeTheirNearestColumns) {
  RectilinearGrid global = half_degree_grid();
  global.longitude = {8, 10, 345.0 / 7, {10, 80, 120, 175, 190, 260, 300, 355}};
  RectilinearGrid not_halved = global;
  not_halved.longitude.values[4] = 200;
  RectilinearGrid regional = half_degree_grid();
  regional.longitude = {4, -60, 30, {-60, -20, 0, 30}};
  regional.global = false;
  const std::string lat = ", 360 latitudes -89.75 to 89.75 step 0.5\n";
  const struct {
    const RectilinearGrid& grid;
    const char* argument;
    Window columns;
    bool turned;
    std::string message;  // "" when accepted
  } cases[] = {
      {global, "70,180,1", {2, 4, 1}, false, ""},
      {global, "170,200,1", {4, 5, 1}, false, ""},  // across 180
      {global, "-10,20,1", {4, 5, 1}, true, ""},    // across 0: -5 and 10
      {global, "-180,180,100", {1, 8, 2}, true, ""},
      {global,
       "0,400,1",
       {},
       false,
       LON "0.000000 400.000000 1.000000; the grid has 8 longitudes 10 to 355, unevenly spaced" +
           lat},
      {not_halved,
       "-10,20,1",
       {},
       false,
       "kelvora: -s turns a global grid by 180 degrees, but the longitude halfway round the "
       "inputs' 8, 200, lies 190 degrees east of their first, 10; the inputs lie on 8 longitudes "
       "10 to 355, unevenly spaced" +
           lat},
      {regional, "-30,5,1", {2, 3, 1}, false, ""},
      {regional,
       "-85,0,1",
       {},
       false,
       LON "-85.000000 0.000000 1.000000; the grid has 4 longitudes -60 to 30, unevenly spaced" +
           lat},
  };
  for (const auto& c : cases) {
    RunSettings s;
    parse_longitudinal_range(c.argument, s);
    const auto select = [&] {
      return select_on_first_input(s, time_reading_given(s), c.grid, TimeAxis{});
    };
    if (!c.message.empty()) {
      EXPECT_TRUE(testing::refused(select, 1, c.message)) << c.argument;
      continue;
    }
    try {
      const Selection selection = select();
      EXPECT_EQ(selection.columns, c.columns) << c.argument;
      EXPECT_EQ(selection.turned, c.turned) << c.argument;
    } catch (const Failure& f) {
      ADD_FAILURE() << c.argument << " was refused: " << f.text;
    }
  }
}

}  // namespace
}  // namespace kelvora
