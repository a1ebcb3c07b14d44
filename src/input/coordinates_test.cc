// How a file holds its grid, read from its coordinates: the half-degree grid as stored, other
// rectilinear and native grids, and the layouts refused with the command that mends them.
#include "input/coordinates.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "model/failure.h"
#include "cli/recipes.h"
#include "cli/fault_text.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::TempDir;

// One dimension of the data variable and its coordinate variable.
struct AxisSpec {
  // The dimension's name, which also names the coordinate variable unless `variable` is set. The
  // axes of one file need different names, since each is declared as a dimension of its own.
  std::string name;
  // The declared length of the dimension. A case that gives shorter `values` has to lower this
  // too, or write_file fills the axis up to it.
  std::size_t length;
  double first = 0, step = 0;  // the coordinate's values: first + step k
  nc_type type = NC_FLOAT;     // NC_NAT: no coordinate variable
  // Written in the order given, each as text. An empty list leaves a coordinate variable that does
  // not say what it measures.
  std::vector<std::pair<std::string, std::string>> attributes;  // text attributes
  double wobble = 0;           // added to every odd value, as rounding leaves it
  // May hold fewer values than `length`: write_file then goes on with first, first + step and so
  // on, counted from the end of this list and not from the start of the axis.
  std::vector<double> values;  // when given, instead of first and step
  std::string variable;        // the coordinate variable's name; empty: the dimension's
};

using Attributes = std::vector<std::pair<std::string, std::string>>;
// Units alone are enough to tell a latitude or a longitude, so these are all the attributes that
// the default axes carry.
const Attributes NORTH = {{"units", "degrees_north"}};
const Attributes EAST = {{"units", "degrees_east"}};

// Sets the fields that most cases share. `wobble`, `values` and `variable` keep their defaults, to
// be changed through with() or renamed().
AxisSpec axis(const char* name, std::size_t n, double first, double step, nc_type type,
              const Attributes& attributes) {
  AxisSpec a;
  a.name = name, a.length = n, a.first = first, a.step = step, a.type = type;
  a.attributes = attributes;
  return a;
}
// The time axis, 1 to 12 without attributes. Its name matters: open_file finds the run's time
// dimension by looking up "month".
AxisSpec month() { return axis("month", 12, 1, 1, NC_INT, {}); }
AxisSpec lat(double first = -89.75, double step = 0.5, std::size_t n = 360) {
  return axis("lat", n, first, step, NC_FLOAT, NORTH);
}
// By default the longitudes of the half-degree grid from 0.25, the last at 0.25 + 0.5 * 719 =
// 359.75. Starting at -179.75 gives the same meridians with the western half stored first.
AxisSpec lon(double first = 0.25, double step = 0.5, std::size_t n = 720) {
  return axis("lon", n, first, step, NC_FLOAT, EAST);
}
// Takes the axis by value, changes that copy and returns it, so a case can state just its
// difference from a default axis inside an initializer list. The change is a callable that takes
// an AxisSpec&.
AxisSpec with(AxisSpec a, auto change) {
  change(a);
  return a;
}
// The axis on a dimension named `dimension`, its coordinate variable keeping its own name.
AxisSpec renamed(AxisSpec a, const char* dimension) {
  // The order counts: the coordinate variable must take over the old name before the dimension's
  // name replaces it. lat() renamed to "latitude" becomes lat(latitude).
  a.variable = a.name, a.name = dimension;
  return a;
}

// Writes a file whose variable "var" has the three axes in the order given, each with its
// coordinate variable; in netCDF-4, its attributes are strings.
void write_file(const std::string& path, const std::vector<AxisSpec>& axes, int cmode) {
  // The netCDF-4 bit is the part of `cmode` that is looked at. It picks the format line of the CDL
  // and whether attributes are declared as `string` or as classic character text, two forms that
  // the netCDF library hands back differently.
  const bool netcdf4 = cmode & NC_NETCDF4;
  std::string dimensions, variables, data, var_dimensions;
  // One pass gathers four pieces of CDL, which are put together at the end, because CDL wants all
  // dimensions before the variables and all variables before the data.
  for (const AxisSpec& a : axes) {
    dimensions += "  " + a.name + " = " + std::to_string(a.length) + " ;\n";
    // Joined in the order of `axes`, so a case that lists lon before lat gets var(month, lon,
    // lat).
    var_dimensions += (var_dimensions.empty() ? "" : ", ") + a.name;
    // Skips the coordinate variable only after the dimension and its place in var's list are
    // written, so the axis still exists but has no coordinate.
    if (a.type == NC_NAT) continue;
    const std::string& name = a.variable.empty() ? a.name : a.variable;
    variables += std::string("  ") + testing::cdl_type(a.type) + " " + name + "(" + a.name + ") ;\n";
    for (const auto& [attribute, text] : a.attributes)
      variables +=
          (netcdf4 ? "    string " : "    ") + name + ":" + attribute + " = \"" + text + "\" ;\n";
    std::vector<double> values = a.values;
    // k counts the generated values, not the position on the axis. With lon() and values = {NaN}
    // the axis becomes NaN, 0.25, 0.75 and so on up to 359.25, 720 values in all. The wobble goes
    // to odd k: step 2.5 from -90 with a wobble of 0.0009 gives -90, -87.4991, -85. Where `values`
    // already reaches the length, nothing is added and first, step and wobble have no effect.
    for (std::size_t k = 0; values.size() < a.length; ++k)
      values.push_back(a.first + a.step * static_cast<double>(k) + (k % 2 ? a.wobble : 0.0));
    data += "  " + name + " = " + testing::cdl_values(values) + " ;\n";
  }
  // The data section gives no values for var, since the tests that use this file check how its
  // axes are read and not the field.
  testing::make_cdl(testing::fill_in(R"(netcdf f {
dimensions:
$dimensions
variables:
$variables
  float var($var_dimensions) ;
$format
data:
$data
}
)",
                                     {{"dimensions", dimensions},
                                      {"variables", variables},
                                      {"var_dimensions", var_dimensions},
                                      {"format", netcdf4 ? "  :_Format = \"netCDF-4\" ;" : ""},
                                      {"data", data}}),
                    path);
}

// Owns an open netCDF file and the ids that stored_grid takes. The tests declare it after their
// TempDir, so it is destroyed first and the file is closed before the directory object goes. Pass
// it by reference: a copy would hold the same ncid and close it a second time.
struct Opened {
  // -1 means that no file was opened, and the destructor then leaves it alone.
  int ncid = -1;
  int dims[3] = {-1, -1, -1};
  int time_dim = -1;
  ~Opened() {
    if (ncid != -1) nc_close(ncid);
  }
};

// Fills `f` instead of returning it, because the ASSERT_ macros need a function that returns void.
// The file must have a dimension "month" and a variable "var".
void open_file(const std::string& path, Opened& f) {
  ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &f.ncid), NC_NOERR);
  int var = -1;
  ASSERT_EQ(nc_inq_varid(f.ncid, "var", &var), NC_NOERR);
  // The library writes one id for each dimension of the variable, in stored order, so var must
  // have no more than the three that `dims` has room for.
  ASSERT_EQ(nc_inq_vardimid(f.ncid, var, f.dims), NC_NOERR);
  // Looked up by name and not taken from dims[0], so that files with time in the middle or last
  // still name the right time dimension.
  ASSERT_EQ(nc_inq_dimid(f.ncid, "month", &f.time_dim), NC_NOERR);
}

// Asked from the program and not spelled out, so that the expected lines name the same grid
// description as the messages they are compared with.
const std::string GRID = grid_description_file();

// The end of a refusal that regridding mends, including the newline that closes the line. The path
// must be the one given to stored_grid, as the command repeats it.
std::string regrid(const std::string& path) {
  return "; put the field on its grid with: cdo remapbil," + GRID + " -selname,var " + path +
         " out.nc\n";
}

// Files that lie on the half-degree grid, as they are or turned around.
TEST(Coordinates, PlacesTheFileOnTheGrid) {
  struct Case {
    const char* name;
    std::vector<AxisSpec> axes;
    // The two are independent, and the cases cover all four combinations.
    bool north_first, west_first;  // west first: the grid's first column is stored column 360
    int cmode = NC_CLOBBER;
  };
  // The dimension stays while its coordinate variable is left out, so the axis has to be taken as
  // the half-degree grid's.
  const AxisSpec no_lat = with(lat(), [](AxisSpec& a) { a.type = NC_NAT; });
  const AxisSpec no_lon = with(lon(), [](AxisSpec& a) { a.type = NC_NAT; });
  const Case cases[] = {
      {"south to north, 0.25 to 359.75", {month(), lat(), lon()}, false, false},
      {"north to south", {month(), lat(89.75, -0.5), lon()}, true, false},
      {"-179.75 to 179.75", {month(), lat(), lon(-179.75)}, false, true},
      {"north to south on -179.75 to 179.75",
       {month(), lat(89.75, -0.5), lon(-179.75)},
       true,
       true},
      // Fortran writers pad text attributes with blanks to their declared length.
      {"north to south, units padded with a blank",
       {month(),
        with(lat(89.75, -0.5),
             [](AxisSpec& a) {
               // If the blank were not ignored, this latitude would not be recognised, the axis
               // would fall back to the half-degree grid from the south, and north_first would
               // come out false.
               a.attributes = {{"units", "degrees_north "}};
             }),
        lon()},
       true,
       false},
      {"-179.75 to 179.75, units padded with blanks",
       {month(), lat(),
        with(lon(-179.75),
             [](AxisSpec& a) {
               // With the longitude not recognised, the first column would come out as 0 and not
               // 360, so a missed trim shows in the layout although the grid would still match.
               a.attributes = {{"units", "degrees_east   "}};
             })},
       false,
       true},
      {"721 longitudes", {month(), lat(), lon(0.25, 0.5, 721)}, false, false},
      {"1440 longitudes, the first 720 ours", {month(), lat(), lon(0.25, 0.5, 1440)}, false, false},
      {"just the southern rows", {month(), lat(-89.75, 0.5, 1), lon()}, false, false},
      // Too few of the grid's own points are the caller's to count.
      {"719 longitudes of the grid", {month(), lat(), lon(0.25, 0.5, 719)}, false, false},
      {"no coordinate variables", {month(), no_lat, no_lon}, false, false},
      {"no time coordinate",
       {with(month(), [](AxisSpec& a) { a.type = NC_NAT; }), lat(), lon()},
       false,
       false},
      // Coordinates that say nothing of what they measure are not read, as before.
      {"coordinates without units",
       {month(), with(lat(-90, 1, 360), [](AxisSpec& a) { a.attributes = {}; }),
        with(lon(0, 1, 720), [](AxisSpec& a) { a.attributes = {}; })},
       false,
       false},
      {"a 1-D variable of another dimension is no coordinate",
       {month(), with(lat(89.75, -0.5), [](AxisSpec& a) { a.name = "y"; }), lon()},
       true,
       false},
      {"double coordinates with rounding noise",
       {month(), with(lat(89.75, -0.5), [](AxisSpec& a) { a.type = NC_DOUBLE, a.wobble = 1e-9; }),
        with(lon(-179.75), [](AxisSpec& a) { a.type = NC_DOUBLE, a.wobble = -3e-5; })},
       true,
       true},
      {"units spelled degreesN and degree_E",
       {month(),
        with(lat(89.75, -0.5),
             [](AxisSpec& a) {
               // These spellings contain no underscore or plural as "degrees_north" does, so
               // matching one spelling exactly would miss the axis and lose its north-first order.
               a.attributes = {{"units", "degreesN"}};
             }),
        with(lon(-179.75),
             [](AxisSpec& a) {
               a.attributes = {{"units", "degree_E"}};
             })},
       true,
       true},
      {"standard_name",
       {month(),
        with(lat(89.75, -0.5),
             [](AxisSpec& a) {
               // Replaces the units altogether, so that standard_name has to be enough by itself.
               // The cases below do the same with the axis attribute.
               a.attributes = {{"standard_name", "latitude"}};
             }),
        with(lon(-179.75),
             [](AxisSpec& a) {
               a.attributes = {{"standard_name", "longitude"}};
             })},
       true,
       true},
      {"axis",
       {month(),
        with(lat(89.75, -0.5),
             [](AxisSpec& a) {
               a.attributes = {{"axis", "Y"}};
             }),
        with(lon(-179.75),
             [](AxisSpec& a) {
               a.attributes = {{"axis", "X"}};
             })},
       true,
       true},
      // Coordinate variables not named like their dimensions are found by their attributes.
      {"lat(latitude) and lon(longitude)",
       {month(), renamed(lat(89.75, -0.5), "latitude"), renamed(lon(-179.75), "longitude")},
       true,
       true},
      {"y and x told by axis alone",
       {month(),
        renamed(with(lat(89.75, -0.5),
                     [](AxisSpec& a) {
                       // Neither the dimension y nor units help here: the variable is still called
                       // lat, and its axis attribute is what links it to the rows.
                       a.attributes = {{"axis", "Y"}};
                     }),
                "y"),
        renamed(with(lon(-179.75),
                     [](AxisSpec& a) {
                       a.attributes = {{"axis", "X"}};
                     }),
                "x")},
       true,
       true},
      {"a 1-D variable over the dimension that says nothing is no coordinate",
       {month(), renamed(with(lat(-90, 1, 360), [](AxisSpec& a) { a.attributes = {}; }), "y"),
        lon()},
       false,
       false},
      {"netCDF-4 string attributes",
       {month(), lat(89.75, -0.5), lon(-179.75)},
       true,
       true,
       NC_NETCDF4},
  };
  // Each case gets its own directory and file. Where a case strips the attributes from its
  // coordinates, the values are ones that would not pass as this grid if read, such as latitudes
  // from -90 in steps of 1 up to 269, so a match shows that they were ignored.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "f.nc";
    write_file(path, c.axes, c.cmode);
    Opened f;
    open_file(path, f);
    const StoredGrid stored = stored_grid(f.ncid, path, "var", f.dims, f.time_dim);
    // The whole grid is expected even when the file holds another number of points. One southern
    // row or 719 longitudes still give the 360 by 720 grid, and 721 or 1440 longitudes whose first
    // 720 are the grid's do too. Comparing the counts with what is read is left to the caller.
    EXPECT_TRUE(same_grid(stored.grid, half_degree_grid())) << describe_grid(stored.grid);
    EXPECT_EQ(stored.layout.north_first, c.north_first);
    // On longitudes from -179.75 the grid's first column, 0.25, is stored at index 360, as -179.75
    // + 0.5 * 360 = 0.25.
    EXPECT_EQ(stored.layout.first_column, c.west_first ? 360 : 0);
  }
}

// The variables that the data variable's `coordinates` attribute names come before the file's
// others: of two latitudes over one dimension, the one it names is read.
TEST(Coordinates, CoordinatesAttributeNamesTheLatitude) {
  // The same file is written twice, differing only in the attribute, so the attribute alone
  // accounts for any difference in the result.
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "not named");
    TempDir dir;
    const std::string path = dir / "f.nc";
    // A latitude of another grid, defined last, and so read only when named.
    const char* const cdl = R"(netcdf f {
dimensions:
  month = 12 ;
  y = 360 ;
  lon = 720 ;
variables:
  int month(month) ;
  float lat(y) ;
    lat:units = "degrees_north" ;
  float lon(lon) ;
    lon:units = "degrees_east" ;
  float var(month, y, lon) ;$coordinates
  double grid_lat(y) ;
    grid_lat:units = "degrees_north" ;
data:
  month = $months ;
  lat = $lats ;
  lon = $lons ;
  grid_lat = $grid_lats ;
}
)";
    // The two latitudes are made to differ in both offset and direction: lat runs from 89.75 down,
    // grid_lat from -90 up to -90 + 0.5 * 359 = 89.5. Whichever is read can then be told from the
    // grid as well as from north_first.
    testing::make_cdl(
        testing::fill_in(
            cdl, {{"coordinates", named ? "\n    var:coordinates = \"grid_lat lon\" ;" : ""},
                  {"months", testing::cdl_values(testing::evenly(1, 1, 12))},
                  {"lats", testing::cdl_values(testing::evenly(89.75, -0.5, 360))},
                  {"lons", testing::cdl_values(testing::evenly(0.25, 0.5, 720))},
                  {"grid_lats", testing::cdl_values(testing::evenly(-90, 0.5, 360))}}),
        path);
    Opened f;
    open_file(path, f);
    const StoredGrid s = stored_grid(f.ncid, path, "var", f.dims, f.time_dim);
    if (named) {
      EXPECT_EQ(describe_grid(s.grid),
                "720 longitudes 0.25 to 359.75 step 0.5, 360 latitudes -90 to 89.5 step 0.5");
      EXPECT_FALSE(s.layout.north_first);
    } else {
      // Without the attribute the choice falls on lat, defined before grid_lat, and its descending
      // values make the stored rows start in the north.
      EXPECT_TRUE(same_grid(s.grid, half_degree_grid())) << describe_grid(s.grid);
      EXPECT_TRUE(s.layout.north_first);
    }
  }
}

// Files on other rectilinear grids are read on their own grids: a global one from its first
// longitude at or east of 0, a regional one as it lies, latitudes from the south.
TEST(Coordinates, ReadsEveryRectilinearGrid) {
  struct Case {
    const char* name;
    std::vector<AxisSpec> axes;
    std::string grid;  // as describe_grid names it
    // True where the longitudes close a circle, which allows the columns to be turned so that the
    // grid starts at another one than the file does.
    bool global;
    bool north_first;
    // The index of the stored column that becomes the grid's first. It is 0 for a regional grid,
    // whose columns are not turned.
    int first_column;
    std::vector<double> longitudes = {};  // the values the axis lists, where it is uneven
  };
  // Shared by the cases that vary only the longitudes and keep the default latitudes.
  const std::string half_lat = "360 latitudes -89.75 to 89.75 step 0.5";
  // 360 latitudes of which only the first is off the half-degree grid: -89.9, then -89.25 to 89.75
  // in steps of 0.5. The first gap is 0.65, far beyond the tolerance, so one displaced row is
  // enough to make the axis uneven.
  std::vector<double> uneven = {-89.9};
  for (int k = 1; k < 360; ++k) uneven.push_back(-89.75 + 0.5 * k);
  // The tolerance of a 2.5-degree grid is a thousandth of a degree; of a 0.05-degree grid, a
  // hundredth of its step.
  const Case cases[] = {
      {"longitudes from 0",
       {month(), lat(), lon(0.0)},
       "720 longitudes 0 to 359.5 step 0.5, " + half_lat,
       true,
       false,
       0},
      {"361 latitudes on the poles",
       {month(), lat(-90, 0.5, 361), lon()},
       "720 longitudes 0.25 to 359.75 step 0.5, 361 latitudes -90 to 90 step 0.5",
       true,
       false,
       0},
      {"a 1-degree grid",
       {month(), lat(-89.5, 1, 180), lon(0.5, 1, 360)},
       "360 longitudes 0.5 to 359.5 step 1, 180 latitudes -89.5 to 89.5 step 1",
       true,
       false,
       0},
      {"2.5 degrees from the north and from -180",
       {month(), lat(90, -2.5, 73), lon(-180, 2.5, 144)},
       "144 longitudes 0 to 357.5 step 2.5, 73 latitudes -90 to 90 step 2.5",
       true,
       true,
       72},
      {"2 degrees from 21 east to 379",
       {month(), lat(-88, 2, 89), lon(21, 2, 180)},
       "180 longitudes 1 to 359 step 2, 89 latitudes -88 to 88 step 2",
       true,
       false,
       170},
      {"2.5 degrees from 20 east, the first repeated at the end",
       {month(), lat(), lon(20, 2.5, 145)},
       "144 longitudes 0 to 357.5 step 2.5, " + half_lat,
       true,
       false,
       136},
      {"a 2-degree grid whose latitudes are lat(latitude)",
       {month(), renamed(lat(-90, 2, 91), "latitude"), renamed(lon(0, 2, 180), "longitude")},
       "180 longitudes 0 to 358 step 2, 91 latitudes -90 to 90 step 2",
       true,
       false,
       0},
      {"a regional grid",
       {month(), lat(20, 0.25, 81), lon(-30.125, 0.25, 161)},
       "161 longitudes -30.125 to 9.875 step 0.25, 81 latitudes 20 to 40 step 0.25",
       false,
       false,
       0},
      {"one latitude off the grid, one longitude",
       {month(), lat(-89.5, 0.5, 1), lon(10, 1, 1)},
       "one longitude, 10, one latitude, -89.5",
       false,
       false,
       0},
      {"just the northern rows",
       {month(), lat(89.75, -0.5, 100), lon()},
       "720 longitudes 0.25 to 359.75 step 0.5, 100 latitudes 40.25 to 89.75 step 0.5",
       true,
       true,
       0},
      {"-179.75 and longer",
       {month(), lat(), lon(-179.75, 0.5, 721)},
       "720 longitudes 0.25 to 359.75 step 0.5, " + half_lat,
       true,
       false,
       360},
      {"a hundredth of a degree off the half-degree grid",
       {month(), lat(-89.74), lon()},
       "720 longitudes 0.25 to 359.75 step 0.5, 360 latitudes -89.74 to 89.76 step 0.5",
       true,
       false,
       0},
      {"Gaussian-like latitudes",
       {month(), with(lat(), [&](AxisSpec& a) { a.values = uneven; }), lon()},
       "720 longitudes 0.25 to 359.75 step 0.5, 360 latitudes -89.9 to 89.75, unevenly spaced",
       true,
       false,
       0},
      {"noise within the tolerance",
       {month(), with(lat(-90, 2.5, 73), [](AxisSpec& a) { a.wobble = 0.0009; }),
        with(lon(0, 0.05, 7200), [](AxisSpec& a) { a.type = NC_DOUBLE, a.wobble = 0.00049; })},
       "7200 longitudes 0 to 359.95 step 0.05, 73 latitudes -90 to 90 step 2.5",
       true,
       false,
       0},
      {"latitude noise beyond it",
       {month(), with(lat(-90, 2.5, 73), [](AxisSpec& a) { a.wobble = 0.0011; }), lon(0, 2.5, 144)},
       "144 longitudes 0 to 357.5 step 2.5, 73 latitudes -90 to 90, unevenly spaced",
       true,
       false,
       0},
      // A hair west of 0 counts as 0: the first longitude at or east of 0 is that one.
      {"a first longitude of -0.0005",
       {month(), lat(), with(lon(-0.0005, 1, 360), [](AxisSpec& a) { a.type = NC_DOUBLE; })},
       "360 longitudes -0.0005 to 359 step 1, " + half_lat,
       true,
       false,
       0},
      {"longitudes 1 to 360, the last at 0",
       {month(), lat(), lon(1, 1, 360)},
       "360 longitudes 0 to 359 step 1, " + half_lat,
       true,
       false,
       359},
      // Longitudes not evenly spaced are listed, a circle of them from the first at or east of 0
      // where the gap back to the first is no wider than their steps.
      {"longitude noise beyond the tolerance",
       {month(), lat(), with(lon(0, 1, 360), [](AxisSpec& a) { a.wobble = 0.0011; })},
       "360 longitudes 0 to 359.001, unevenly spaced, " + half_lat,
       true,
       false,
       0},
      {"uneven longitudes from -170",
       {month(), lat(),
        with(
            lon(),
            [](AxisSpec& a) { a.values = {-170, -100, -60, -5, 10, 80, 120, 175}, a.length = 8; })},
       "8 longitudes 10 to 355, unevenly spaced, " + half_lat,
       true,
       false,
       4,
       {10, 80, 120, 175, 190, 260, 300, 355}},
      {"uneven longitudes, the first repeated at the end",
       {month(), lat(),
        with(lon(),
             [](AxisSpec& a) { a.values = {0, 10, 30, 60, 100, 180, 270, 360}, a.length = 8; })},
       "7 longitudes 0 to 270, unevenly spaced, " + half_lat,
       true,
       false,
       0,
       {0, 10, 30, 60, 100, 180, 270}},
      {"uneven longitudes with a gap wider than their steps",
       {month(), lat(),
        with(lon(), [](AxisSpec& a) { a.values = {0, 10, 30, 60, 100, 180, 250}, a.length = 7; })},
       "7 longitudes 0 to 250, unevenly spaced, " + half_lat,
       false,
       false,
       0,
       {0, 10, 30, 60, 100, 180, 250}},
      // 360 steps of 1.0001 miss the circle by 0.036 degrees: a regional grid.
      {"a step of 1.0001",
       {month(), lat(), with(lon(0, 1.0001, 360), [](AxisSpec& a) { a.type = NC_DOUBLE; })},
       "360 longitudes 0 to 359.036 step 1.0001, " + half_lat,
       false,
       false,
       0},
  };
  // The expected text covers the number of points, the range and the step, while the checks after
  // it cover what the text does not say: whether the circle closes and how the stored rows and
  // columns map to the grid's.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "f.nc";
    write_file(path, c.axes, NC_CLOBBER);
    Opened f;
    open_file(path, f);
    const StoredGrid stored = stored_grid(f.ncid, path, "var", f.dims, f.time_dim);
    EXPECT_EQ(describe_grid(stored.grid), c.grid);
    // The result of rectilinear() is used without a test for null, so each case in this table has
    // to be one that yields a rectilinear grid.
    EXPECT_EQ(stored.grid.rectilinear()->global, c.global);
    EXPECT_EQ(stored.layout.north_first, c.north_first);
    // For 180 longitudes from 21 in steps of 2, column 170 lies at 21 + 340 = 361, which is 1
    // east, the first at or east of 0. For 145 longitudes from 20 in steps of 2.5, column 136 lies
    // at 360, which is 0, and the last column, at 380, repeats the first and is dropped.
    EXPECT_EQ(stored.layout.first_column, c.first_column);
    // Uneven circles are judged by their closing gap. From 270 back to 360 it is 90, no wider than
    // the widest step of 90, so that axis is global. From 250 it is 110 against a widest step of
    // 80, so that one is regional.
    if (!c.longitudes.empty()) {
      // Compared exactly, which works because the cases use whole degrees that a float holds
      // without rounding. Turned columns have 360 added: from -170, the values after 175 are 190,
      // 260, 300 and 355.
      EXPECT_EQ(stored.grid.rectilinear()->longitude.values, c.longitudes);
    }
  }
}

// Files that are no rectilinear grid, or with their dimensions in another order: one line that says
// what the file has, what is needed and the command that mends it.
TEST(Coordinates, RefusesOtherLayoutsWithTheWayOut) {
  struct Case {
    const char* name;
    std::vector<AxisSpec> axes;
    // At most one % is replaced. The text starts right after "has".
    std::string has;  // what the line says the file has; % stands for the path
    // True for a wrong order of dimensions. Such a case carries its own ncpdq command and newline
    // in `has`, so the regridding command is not appended.
    bool order = false;
  };
  // Shared by the cases whose longitudes do not increase all the way, whether they run westward or
  // repeat a value.
  const std::string lon_needed = ", but kelvora reads longitudes from west to east, each once";
  std::vector<double> zigzag;
  // Gives 2, -4, 6, -8 and so on to -180, which changes direction at each step and also leaves the
  // range of latitudes. The expected message names 2 and -180 because it quotes the first and last
  // stored values, not the smallest and largest.
  for (int k = 1; k <= 90; ++k) zigzag.push_back(k % 2 ? 2.0 * k : -2.0 * k);
  const Case cases[] = {
      {"longitudes from east to west",
       {month(), lat(), lon(359.5, -1, 360)},
       "longitudes 359.5 to 0.5 step -1" + lon_needed},
      {"a longitude repeated",
       {month(), lat(),
        with(lon(),
             [](AxisSpec& a) {
               // The length has to shrink with the values. Left at 720, the axis would be filled
               // up from 0.25 and the message would count 720 longitudes.
               a.values = {0, 10, 10, 20}, a.length = 4;
             })},
       "4 longitudes from 0 to 20, unevenly spaced" + lon_needed},
      {"uneven longitudes over more than a circle",
       {month(), lat(),
        with(lon(),
             [](AxisSpec& a) {
               // These increase all the way, so they pass the check on order. The span of 400
               // degrees is what refuses them.
               a.values = {0, 100, 250, 400}, a.length = 4;
             })},
       "4 longitudes from 0 to 400, unevenly spaced, more than a circle, but kelvora reads "
       "longitudes within one circle"},
      {"latitudes in no order",
       {month(),
        with(lat(),
             [&](AxisSpec& a) {
               a.values = zigzag;
               // Without this the default length of 360 would stand and write_file would add 270
               // more latitudes after the zigzag.
               a.length = 90;
             }),
        lon()},
       "90 latitudes from 2 to -180, unevenly spaced, but kelvora reads latitudes between -90 and "
       "90 "
       "that run from south to north or from north to south"},
      {"beyond the north pole",
       {month(), lat(-89.75, 0.5, 361), lon()},
       "latitudes -89.75 to 90.25 step 0.5, but kelvora reads latitudes between -90 and 90 that "
       "run from south to north or from north to south"},
      {"a latitude repeated",
       {month(),
        with(lat(),
             [](AxisSpec& a) {
               // Ascending except for one equal pair, which shows that the order has to be strict.
               a.values = {-10, 0, 0, 10}, a.length = 4;
             }),
        lon()},
       "4 latitudes from -10 to 10, unevenly spaced, but kelvora reads latitudes between -90 and "
       "90 that run from south to north or from north to south"},
      // Two circles would be written as one, every second column dropped.
      {"16 longitudes over two circles",
       {month(), lat(), lon(0, 45, 16)},
       "longitudes 0 to 675 step 45, more than a circle, but kelvora reads longitudes within one "
       "circle"},
      // GrADS would read a step of 0.000000.
      {"a step too small to write",
       {month(), lat(), lon(0, 1e-30, 4)},
       "longitudes 0 to 3e-30 step 1e-30, but kelvora reads steps of at least 5e-05 degrees, which "
       "the descriptor writes to six decimals"},
      {"latitudes too close to list",
       {month(),
        with(lat(),
             [](AxisSpec& a) {
               // Has to be a double: as a float, 1 + 1e-9 rounds to 1, and the axis would be
               // refused for a repeated latitude and not for a step below 5e-05.
               a.values = {-10, 1, 1 + 1e-9, 10}, a.length = 4, a.type = NC_DOUBLE;
             }),
        lon()},
       "4 latitudes from -10 to 10, unevenly spaced, but kelvora reads steps of at least 5e-05 "
       "degrees, which the descriptor writes to six decimals"},
      {"longitude before latitude",
       {month(), lon(), lat()},
       "the dimensions (month, lon, lat), but kelvora reads them in the order time, latitude, "
       "longitude; reorder them with: ncpdq -a month,lat,lon % out.nc\n",
       true},
      {"time last",
       {lat(), lon(), month()},
       "the dimensions (lat, lon, month), but kelvora reads them in the order time, latitude, "
       "longitude; reorder them with: ncpdq -a month,lat,lon % out.nc\n",
       true},
      {"time in the middle, no coordinates",
       {with(lat(), [](AxisSpec& a) { a.type = NC_NAT; }), month(),
        with(lon(), [](AxisSpec& a) { a.type = NC_NAT; })},
       "the dimensions (lat, month, lon), but kelvora reads them in the order time, latitude, "
       "longitude; reorder them with: ncpdq -a month,lat,lon % out.nc\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "f.nc";
    write_file(path, c.axes, NC_CLOBBER);
    Opened f;
    open_file(path, f);
    std::string has = c.has;
    // Filled in here because the path is known only once the case has its directory. The cases
    // without a % are left as they are.
    if (const auto at = has.find('%'); at != std::string::npos) has.replace(at, 1, path);
    // The whole line is compared, so it must end in exactly one newline, which comes from regrid()
    // or, for the order cases, from `has`.
    const std::string line =
        "kelvora: " + path + ": \"var\" has " + has + (c.order ? "" : regrid(path));
    EXPECT_TRUE(testing::refused([&] { stored_grid(f.ncid, path, "var", f.dims, f.time_dim); },
                                 STATUS_INPUT, line));
  }
}

// A coordinate that is no number names no place, and no grid could be compared with it: one line
// that names it, whatever else the file holds.
TEST(Coordinates, CoordinatesThatAreNoNumbersAreRefused) {
  // Cases that use it capture by reference, and the axes are built while the table is initialised,
  // so it has to be defined before the table.
  const double nan = std::nan("");
  const struct {
    const char* name;
    std::vector<AxisSpec> axes;
    // The text after the path. The index in it counts from 1: in -10, NaN, 10 the NaN is at index
    // 2.
    std::string reason;
  } cases[] = {
      {"a NaN latitude",
       {month(),
        with(lat(),
             [&](AxisSpec& a) {
               a.values = {-10, nan, 10}, a.length = 3;
             }),
        lon()},
       "its coordinate \"lat\" holds NaN at index 2, which is no latitude"},
      {"an infinite longitude",
       {month(), lat(),
        with(lon(),
             [](AxisSpec& a) {
               // HUGE_VAL is infinity in IEEE arithmetic. It comes last, after three ordinary
               // longitudes, so a check of only the first value would miss it.
               a.values = {0, 90, 180, HUGE_VAL}, a.length = 4, a.type = NC_DOUBLE;
             })},
       "its coordinate \"lon\" holds inf at index 4, which is no longitude"},
      {"a NaN first longitude of the half-degree grid",
       {month(), lat(), with(lon(), [&](AxisSpec& a) { a.values = {nan}; })},
       "its coordinate \"lon\" holds NaN at index 1, which is no longitude"},
      {"a NaN in a latitude not named like its dimension",
       {month(),
        renamed(with(lat(),
                     [&](AxisSpec& a) {
                       // The coordinate is called lat while its dimension is y. The message has to
                       // name the variable, as that is what the user must look for in the file.
                       a.values = {nan, 0, 10}, a.length = 3;
                     }),
                "y"),
        lon()},
       "its coordinate \"lat\" holds NaN at index 1, which is no latitude"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "f.nc";
    write_file(path, c.axes, NC_CLOBBER);
    Opened f;
    open_file(path, f);
    // The expected line ends after the reason, with no regridding command.
    EXPECT_TRUE(testing::refused([&] { stored_grid(f.ncid, path, "var", f.dims, f.time_dim); },
                                 STATUS_INPUT, "kelvora: " + path + ": " + c.reason + "\n"));
  }
}

// A file may declare more longitudes than it holds, or than any grid has: they are counted before
// the coordinate is read whole.
TEST(Coordinates, MoreLongitudesThanAnyGridAreRefusedUnread) {
  TempDir dir;
  const std::string path = dir / "f.nc";
  // The dimension declares 134217728 longitudes, which as doubles would take 1 GiB to read, while
  // the data section fills in only lat. Steps of 5e-05 degrees make at most 360 / 5e-05 = 7200000
  // longitudes in a circle, so the length alone is enough to refuse the file.
  testing::make_cdl(R"(netcdf f {
dimensions:
  month = 1 ;
  lat = 2 ;
  lon = 134217728 ;
variables:
  double lat(lat) ;
    lat:units = "degrees_north" ;
  double lon(lon) ;
    lon:units = "degrees_east" ;
    lon:_ChunkSizes = 1024 ;
  float var(month, lat, lon) ;
    var:_ChunkSizes = 1, 1, 1024 ;
  :_Format = "netCDF-4" ;
data:
  lat = -10, 10 ;
}
)",
                    path);
  Opened f;
  open_file(path, f);
  // The message speaks of the dimension and its count, not of coordinate values, in line with a
  // check made before the values are read.
  EXPECT_TRUE(testing::refused([&] { stored_grid(f.ncid, path, "var", f.dims, f.time_dim); },
                               STATUS_INPUT,
                               "kelvora: " + path +
                                   ": its dimension \"lon\" has 134217728 longitudes, more than "
                                   "steps of 5e-05 degrees make of a circle\n"));
}

// A 2-D variable named like the latitude dimension, lat(lat, lon), is no coordinate of it: the
// dimension is read as one without a coordinate, the half-degree grid's.
TEST(Coordinates, TwoDimensionalVariableNamedLikeItsDimensionIsNoCoordinate) {
  TempDir dir;
  // lat has the right name and units, so its two dimensions are the one thing that rules it out.
  // Its values, -10 to 10, differ from the half-degree grid's, which would show if they were used.
  testing::make_cdl(R"(netcdf f {
dimensions:
  month = 1 ;
  lat = 3 ;
  lon = 4 ;
variables:
  double lat(lat, lon) ;
    lat:units = "degrees_north" ;
  double lon(lon) ;
    lon:units = "degrees_east" ;
  float var(month, lat, lon) ;
data:
  lat = -10, -10, -10, -10, 0, 0, 0, 0, 10, 10, 10, 10 ;
  lon = 0, 90, 180, 270 ;
}
)",
                    dir / "f.nc");
  Opened f;
  open_file(dir / "f.nc", f);
  const StoredGrid stored = stored_grid(f.ncid, dir / "f.nc", "var", f.dims, f.time_dim);
  // 360 latitudes are expected although the dimension has 3, since the fallback describes the
  // whole half-degree axis. The longitudes do have a coordinate and are read from it.
  EXPECT_EQ(describe_grid(stored.grid),
            "4 longitudes 0 to 270 step 90, 360 latitudes -89.75 to 89.75 step 0.5");
  EXPECT_FALSE(stored.layout.north_first);
}

// A file of a field var(month, y, x), as CDL: its dimensions besides the month, the variables
// before var, var's attributes, and the data of the variables.
struct NativeFile {
  // Must define y and x, as cdl() declares var over them. The month is added there.
  std::string dims;
  std::string variables;
  // Written directly after the declaration of var, each as a full "var:name = value ;" line.
  std::string attributes;
  std::string data;
  // `dims` comes last here, unlike among the members, because it is the one that cases seldom
  // change. In the initialisers the names in parentheses are the parameters, which hide the
  // members, so each parameter is moved into the member of its name.
  NativeFile(std::string variables, std::string attributes, std::string data = "",
             std::string dims = "y = 3 ; x = 4 ;")
      : dims(std::move(dims)),
        variables(std::move(variables)),
        attributes(std::move(attributes)),
        data(std::move(data)) {}
  std::string cdl() const {
    // Leaves the data section out when `data` is empty. Files that are refused for what they
    // declare need no values.
    return "netcdf f {\ndimensions:\n  month = 1 ; " + dims + "\nvariables:\n" + variables +
           "  float var(month, y, x) ;\n" + attributes + (data.empty() ? "" : "data:\n" + data) +
           "}\n";
  }
};

// The native axes are rlon(x) and rlat(y), not named like their dimensions, so their standard_name
// has to identify them. The mapping reaches var only through a grid_mapping attribute that a case
// adds.
const std::string ROTATED_POLE =
    "  int rotated_pole ;\n    rotated_pole:grid_mapping_name = \"rotated_latitude_longitude\" ;\n"
    "    rotated_pole:grid_north_pole_latitude = 39.25 ;\n"
    "    rotated_pole:grid_north_pole_longitude = -162. ;\n"
    "  double rlon(x) ;\n    rlon:standard_name = \"grid_longitude\" ;\n"
    "  double rlat(y) ;\n    rlat:standard_name = \"grid_latitude\" ;\n";
const std::string ROTATED_DATA = "  rlon = -2, -1, 0, 1 ;\n  rlat = -1, 0, 1 ;\n";
// The mapping alone, without x and y, so that a case can add them with native_axes() in units of
// its choice or show what happens when they are absent.
const std::string LAMBERT =
    "  int crs ;\n    crs:grid_mapping_name = \"lambert_conformal_conic\" ;\n"
    "    crs:standard_parallel = 30., 60. ;\n    crs:longitude_of_central_meridian = -100. ;\n"
    "    crs:latitude_of_projection_origin = 45. ;\n";
// Names the variable crs, so it goes with LAMBERT or another mapping declared under that name.
const std::string MAPPED = "    var:grid_mapping = \"crs\" ;\n";
// Native x and y, in `units`.
std::string native_axes(const std::string& units) {
  // x and y are named like their dimensions and carry only units, which decide whether they can be
  // lengths: km and m are accepted on a map, degrees are not.
  return "  double x(x) ;\n    x:units = \"" + units + "\" ;\n  double y(y) ;\n    y:units = \"" +
         units + "\" ;\n";
}
// Latitudes and longitudes of the points, one of them a fill value.
const std::string POSITIONS =
    "  float lat(y, x) ;\n    lat:units = \"degrees_north\" ;\n"
    "  float lon(y, x) ;\n    lon:units = \"degrees_east\" ;\n";
// Three rows of four points, x varying fastest. Only the last latitude is 1e20. The longitude
// there is an ordinary 23, so the test can see whether a point with half a position is dropped
// whole.
const std::string POSITION_DATA =
    "  lat = 10, 10, 10, 10, 11, 11, 11, 11, 12, 12, 12, 1e20 ;\n"
    "  lon = 20, 21, 22, 23, 20, 21, 22, 23, 20, 21, 22, 23 ;\n";
// Longitude is listed first on purpose of no rule: which variable is which follows from their
// units, not from their order here.
const std::string LISTED = "    var:coordinates = \"lon lat\" ;\n";

// Writes, opens and reads a file in one call. The file is closed on return, so callers work with
// the grid after that. A Failure from stored_grid passes through to the caller, and the destructor
// of `f` still closes the file.
StoredGrid stored_of(const NativeFile& file, const std::string& path) {
  testing::make_from_cdl(file.cdl(), path);
  Opened f;
  open_file(path, f);
  return stored_grid(f.ncid, path, "var", f.dims, f.time_dim);
}

// Fields on native grids are read as they are: the mapping's x and y (rows from the south, in
// metres for a map), or the positions of 2-D latitudes and longitudes.
TEST(Coordinates, ReadsNativeGrids) {
  struct Case {
    const char* name;
    NativeFile file;
    std::string grid;  // as describe_grid names it
    // Where true, the file stores y from the north while the described grid still runs from the
    // south.
    bool north_first = false;
  };
  // Points are counted as columns by rows, so 4 by 3 is x = 4 and y = 3. The text gives no
  // positions, which is why the loop below looks at some of them.
  const std::string curvilinear = "a curvilinear grid of 4 by 3 points";
  const Case cases[] = {
      {"a rotated pole",
       NativeFile(ROTATED_POLE, "    var:grid_mapping = \"rotated_pole\" ;\n", ROTATED_DATA),
       "a rotated_latitude_longitude grid of 4 by 3 points, x -2 to 1 step 1, y -1 to 1 step 1"},
      {"a Lambert grid in km, stored from the north",
       NativeFile(LAMBERT + native_axes("km"), MAPPED,
                  "  x = 0, 10, 20, 30 ;\n  y = 20, 10, 0 ;\n"),
       "a lambert_conformal_conic grid of 4 by 3 points, x 0 to 30000 step 10000, y 0 to 20000 "
       "step 10000",
       true},
      {"x from east to west, y unevenly spaced",
       NativeFile(LAMBERT + native_axes("m"), MAPPED, "  x = 30, 20, 10, 0 ;\n  y = 0, 10, 25 ;\n"),
       "a lambert_conformal_conic grid of 4 by 3 points, x 30 to 0 step -10, y 0 to 25, unevenly "
       "spaced"},
      {"2-D latitudes and longitudes", NativeFile(POSITIONS, LISTED, POSITION_DATA), curvilinear},
      {"WRF's, after a dimension of time",
       NativeFile("  float XLAT(Time, y, x) ;\n    XLAT:units = \"degree_north\" ;\n"
                  "  float XLONG(Time, y, x) ;\n    XLONG:units = \"degree_east\" ;\n",
                  "    var:coordinates = \"XLONG XLAT XTIME\" ;\n",
                  "  XLAT = 10, 10, 10, 10, 11, 11, 11, 11, 12, 12, 12, 1e20 ;\n"
                  "  XLONG = 20, 21, 22, 23, 20, 21, 22, 23, 20, 21, 22, 23 ;\n",
                  "y = 3 ; x = 4 ; Time = 1 ;"),
       curvilinear},
      {"a mapping without its x and y, and 2-D positions",
       NativeFile(LAMBERT + POSITIONS, MAPPED + LISTED, POSITION_DATA), curvilinear},
      {"latitudes and longitudes of their own, and 2-D ones",
       NativeFile(POSITIONS + "  float y(y) ;\n    y:units = \"degrees_north\" ;\n"
                              "  float x(x) ;\n    x:units = \"degrees_east\" ;\n",
                  LISTED, POSITION_DATA + "  y = 10, 11, 12 ;\n  x = 20, 21, 22, 23 ;\n"),
       "4 longitudes 20 to 23 step 1, 3 latitudes 10 to 12 step 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const StoredGrid stored = stored_of(c.file, dir / "f.nc");
    // Map coordinates are expected in metres: x of 0 to 30 km reads as 0 to 30000 with a step of
    // 10000, and y stored as 20, 10, 0 km reads as 0 to 20000. An x that runs from east to west
    // keeps its direction and its negative step.
    EXPECT_EQ(describe_grid(stored.grid), c.grid);
    EXPECT_EQ(stored.layout.north_first, c.north_first);
    // Null for the other kinds of grid, so the positions are checked just for the curvilinear
    // cases, which all use the same twelve points.
    if (const CurvilinearGrid* g = stored.grid.curvilinear()) {
      // Points are stored row by row, so with four columns index 4 is the first point of the
      // second row, at latitude 11, and index 7 is the last of that row, at longitude 23. A
      // transposed read would give other values.
      EXPECT_EQ(g->latitude[4], 11);
      EXPECT_EQ(g->longitude[7], 23);
      // Index 11 is the last point, whose latitude is 1e20. Its longitude was a valid 23 in the
      // file and is still expected to be NaN, so that one test of either value tells a point
      // without a position.
      EXPECT_TRUE(std::isnan(g->latitude[11]) && std::isnan(g->longitude[11]))
          << "a fill value is no position";
    }
  }
}

// A native grid that nothing places is refused with what is missing: no command could place it.
TEST(Coordinates, RefusesNativeGridsItCannotPlace) {
  // Ends the reasons where a mapping fails and there are no 2-D positions to fall back on. With
  // them the file is read as a curvilinear grid, as ReadsNativeGrids shows.
  const std::string NO_2D = ", and no 2-D latitudes and longitudes place its points";
  struct Case {
    const char* name;
    NativeFile file;
    std::string reason;  // after "var" lies on
  };
  const Case cases[] = {
      {"a mapping without its x and y", NativeFile(LAMBERT, MAPPED),
       "a lambert_conformal_conic grid, but the file has no coordinate variable of its x" + NO_2D},
      {"a mapping CF does not define",
       NativeFile("  int crs ;\n    crs:grid_mapping_name = \"hexagonal\" ;\n" + native_axes("m"),
                  MAPPED),
       "a hexagonal grid, but CF defines no such grid mapping" + NO_2D},
      {"x in degrees on a map",
       NativeFile(LAMBERT + native_axes("degrees"), MAPPED,
                  "  x = 0, 1, 2, 3 ;\n  y = 0, 1, 2 ;\n"),
       "a lambert_conformal_conic grid, but its x has the units \"degrees\", which are no length" +
           NO_2D},
      {"x in no order",
       NativeFile(LAMBERT + native_axes("m"), MAPPED, "  x = 0, 10, 5, 30 ;\n  y = 0, 1, 2 ;\n"),
       "a lambert_conformal_conic grid, but its x coordinates do not run one way" + NO_2D},
      {"2-D positions over other dimensions",
       NativeFile("  float lat(a, b) ;\n    lat:units = \"degrees_north\" ;\n",
                  "    var:coordinates = \"lat\" ;\n", "", "y = 3 ; x = 4 ; a = 3 ; b = 4 ;"),
       "a curvilinear grid, but lat does not lie over its last two dimensions"},
  };
  // Uses try and catch with the wording spelled out, and checks the status and the text
  // separately, so a mismatch prints the message that was actually given.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "f.nc";
    try {
      stored_of(c.file, path);
      // Reached only when stored_of returns without throwing. It records the failure and lets the
      // loop go on to the next case.
      ADD_FAILURE() << "accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.status, STATUS_INPUT);
      // The line ends right after the reason, with no command after it.
      EXPECT_EQ(worded(failure).text, "kelvora: " + path + ": \"var\" lies on " + c.reason + "\n");
    }
  }
}

// Native x and y in the other order are put right with NCO, as no mapping is drawn across.
TEST(Coordinates, RefusesNativeAxesInTheOtherOrder) {
  TempDir dir;
  const std::string path = dir / "f.nc";
  // The names and roles are crossed: y holds the longitudes of the rotated grid and x its
  // latitudes, so var(month, y, x) is stored as time, longitude, latitude. The standard names are
  // what reveals it.
  const std::string swapped =
      "  int rotated_pole ;\n"
      "    rotated_pole:grid_mapping_name = \"rotated_latitude_longitude\" ;\n"
      "    rotated_pole:grid_north_pole_latitude = 39.25 ;\n"
      "    rotated_pole:grid_north_pole_longitude = -162. ;\n"
      "  double y(y) ;\n    y:standard_name = \"grid_longitude\" ;\n"
      "  double x(x) ;\n    x:standard_name = \"grid_latitude\" ;\n";
  try {
    stored_of(NativeFile(swapped, "    var:grid_mapping = \"rotated_pole\" ;\n",
                         "  y = 0, 1, 2 ;\n  x = 0, 1, 2, 3 ;\n"),
              path);
    ADD_FAILURE() << "accepted";
  } catch (const Failure& failure) {
    // The suggested order is month,x,y because the dimension called x carries the latitudes here
    // and has to come before the longitudes. A command built from the names alone would leave the
    // field as it is.
    EXPECT_EQ(worded(failure).text,
              "kelvora: " + path +
                  ": \"var\" has the dimensions (month, y, x), but kelvora reads a native grid's "
                  "in the order time, y, x; reorder them with: ncpdq -a month,x,y " +
                  path + " out.nc\n");
  }
}

}  // namespace
}  // namespace kelvora
