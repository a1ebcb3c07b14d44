#include "coordinates.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>
#include <utility>
#include <vector>

#include "failure.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::TempDir;

// One dimension of the data variable and its coordinate variable.
struct AxisSpec {
  std::string name;
  std::size_t length;
  double first = 0, step = 0;  // the coordinate's values: first + step k
  nc_type type = NC_FLOAT;     // NC_NAT: no coordinate variable
  std::vector<std::pair<std::string, std::string>> attributes;  // text attributes
  double wobble = 0;           // added to every odd value, as rounding leaves it
  std::vector<double> values;  // when given, instead of first and step
};

using Attributes = std::vector<std::pair<std::string, std::string>>;
const Attributes NORTH = {{"units", "degrees_north"}};
const Attributes EAST = {{"units", "degrees_east"}};

AxisSpec axis(const char* name, std::size_t n, double first, double step, nc_type type,
              const Attributes& attributes) {
  AxisSpec a;
  a.name = name, a.length = n, a.first = first, a.step = step, a.type = type;
  a.attributes = attributes;
  return a;
}
AxisSpec month() { return axis("month", 12, 1, 1, NC_INT, {}); }
AxisSpec lat(double first = -89.75, double step = 0.5, std::size_t n = 360) {
  return axis("lat", n, first, step, NC_FLOAT, NORTH);
}
AxisSpec lon(double first = 0.25, double step = 0.5, std::size_t n = 720) {
  return axis("lon", n, first, step, NC_FLOAT, EAST);
}
AxisSpec with(AxisSpec a, auto change) {
  change(a);
  return a;
}

// Writes a file whose variable "var" has the three axes in the order given.
void write_file(const std::string& path, const std::vector<AxisSpec>& axes, int cmode) {
  int ncid = 0;
  ASSERT_EQ(nc_create(path.c_str(), cmode | NC_CLOBBER, &ncid), NC_NOERR);
  int dims[3];
  std::vector<int> coordinates;
  for (std::size_t d = 0; d < axes.size(); ++d) {
    const AxisSpec& a = axes[d];
    ASSERT_EQ(nc_def_dim(ncid, a.name.c_str(), a.length, &dims[d]), NC_NOERR);
    int varid = -1;
    if (a.type != NC_NAT) {
      ASSERT_EQ(nc_def_var(ncid, a.name.c_str(), a.type, 1, &dims[d], &varid), NC_NOERR);
      for (const auto& [name, text] : a.attributes) {
        if (cmode & NC_NETCDF4) {
          const char* value = text.c_str();
          ASSERT_EQ(nc_put_att_string(ncid, varid, name.c_str(), 1, &value), NC_NOERR);
        } else {
          ASSERT_EQ(nc_put_att_text(ncid, varid, name.c_str(), text.size(), text.c_str()),
                    NC_NOERR);
        }
      }
    }
    coordinates.push_back(varid);
  }
  int var = 0;
  ASSERT_EQ(nc_def_var(ncid, "var", NC_FLOAT, 3, dims, &var), NC_NOERR);
  ASSERT_EQ(nc_enddef(ncid), NC_NOERR);
  for (std::size_t d = 0; d < axes.size(); ++d) {
    const AxisSpec& a = axes[d];
    if (coordinates[d] < 0) continue;
    std::vector<double> values = a.values;
    for (std::size_t k = 0; values.size() < a.length; ++k)
      values.push_back(a.first + a.step * static_cast<double>(k) + (k % 2 ? a.wobble : 0.0));
    ASSERT_EQ(nc_put_var_double(ncid, coordinates[d], values.data()), NC_NOERR);
  }
  ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

struct Opened {
  int ncid = -1;
  int dims[3] = {-1, -1, -1};
  int time_dim = -1;
  ~Opened() {
    if (ncid != -1) nc_close(ncid);
  }
};

void open_file(const std::string& path, Opened& f) {
  ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &f.ncid), NC_NOERR);
  int var = -1;
  ASSERT_EQ(nc_inq_varid(f.ncid, "var", &var), NC_NOERR);
  ASSERT_EQ(nc_inq_vardimid(f.ncid, var, f.dims), NC_NOERR);
  ASSERT_EQ(nc_inq_dimid(f.ncid, "month", &f.time_dim), NC_NOERR);
}

const std::string GRID = grid_description_file();

std::string regrid(const std::string& path) {
  return "; put the field on its grid with: cdo remapbil," + GRID + " " + path + " out.nc\n";
}

TEST(Coordinates, GridFileIsTheInstalledOne) {
  EXPECT_NE(GRID.find("/kelvora/kelvora-grid.txt"), std::string::npos) << GRID;
  EXPECT_EQ(GRID.front(), '/') << GRID;
}

// Files that lie on the grid, as they are or turned around.
TEST(Coordinates, PlacesTheFileOnTheGrid) {
  struct Case {
    const char* name;
    std::vector<AxisSpec> axes;
    bool rows_reversed, columns_rotated;
    int cmode = NC_CLOBBER;
  };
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
               a.attributes = {{"units", "degrees_north "}};
             }),
        lon()},
       true,
       false},
      {"-179.75 to 179.75, units padded with blanks",
       {month(), lat(),
        with(lon(-179.75),
             [](AxisSpec& a) {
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
      {"netCDF-4 string attributes",
       {month(), lat(89.75, -0.5), lon(-179.75)},
       true,
       true,
       NC_NETCDF4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "f.nc";
    write_file(path, c.axes, c.cmode);
    Opened f;
    open_file(path, f);
    const GridPlacement p = place_on_grid(f.ncid, path, "var", f.dims, f.time_dim);
    EXPECT_EQ(p.rows_reversed, c.rows_reversed);
    EXPECT_EQ(p.columns_rotated, c.columns_rotated);
  }
}

// Files on other grids, or with their dimensions in another order: one line that says what the
// file has, what is needed and the command that mends it.
TEST(Coordinates, RefusesOtherGridsWithTheWayOut) {
  struct Case {
    const char* name;
    std::vector<AxisSpec> axes;
    std::string has;  // what the line says the file has; % stands for the path
    bool order = false;
  };
  const std::string lat_needed =
      ", but kelvora reads latitudes -89.75 to 89.75 or 89.75 to -89.75 step 0.5";
  const std::string lon_needed =
      ", but kelvora reads longitudes 0.25 to 359.75 or -179.75 to 179.75 step 0.5";
  std::vector<double> uneven = {-89.9};
  for (int k = 1; k < 360; ++k) uneven.push_back(-89.75 + 0.5 * k);
  const Case cases[] = {
      {"longitudes from 0",
       {month(), lat(), lon(0.0)},
       "longitudes 0 to 359.5 step 0.5" + lon_needed},
      {"361 latitudes on the poles",
       {month(), lat(-90, 0.5, 361), lon()},
       "latitudes -90 to 90 step 0.5" + lat_needed},
      {"a 1-degree grid",
       {month(), lat(-89.5, 1, 180), lon(0.5, 1, 360)},
       "latitudes -89.5 to 89.5 step 1" + lat_needed},
      {"2-degree longitudes",
       {month(), lat(), lon(1, 2, 180)},
       "longitudes 1 to 359 step 2" + lon_needed},
      {"just the northern rows",
       {month(), lat(89.75, -0.5, 100), lon()},
       "latitudes 89.75 to 40.25 step -0.5" + lat_needed},
      {"-179.75 and longer",
       {month(), lat(), lon(-179.75, 0.5, 721)},
       "longitudes -179.75 to 180.25 step 0.5" + lon_needed},
      {"a hundredth of a degree off",
       {month(), lat(-89.74), lon()},
       "latitudes -89.74 to 89.76 step 0.5" + lat_needed},
      {"unevenly spaced",
       {month(), with(lat(), [&](AxisSpec& a) { a.values = uneven; }), lon()},
       "360 latitudes from -89.9 to 89.75, unevenly spaced" + lat_needed},
      {"one latitude off the grid",
       {month(), lat(-89.5, 0.5, 1), lon()},
       "one latitude, -89.5" + lat_needed},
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
    if (const auto at = has.find('%'); at != std::string::npos) has.replace(at, 1, path);
    const std::string line =
        "kelvora: " + path + ": \"var\" has " + has + (c.order ? "" : regrid(path));
    try {
      place_on_grid(f.ncid, path, "var", f.dims, f.time_dim);
      ADD_FAILURE() << "accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.status, STATUS_INPUT);
      EXPECT_EQ(failure.text, line);
    }
  }
}

}  // namespace
}  // namespace kelvora
