// CF grid mappings read from files and put into PROJ's words: every mapping with its parameters,
// the earth's figure, what a mapping lacks, and PROJ placing the points that CF defines.
#include "input/grid_mapping.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <string>
#include <vector>

#include "output/map_projection.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::TempDir;

// A file whose variable "var" names the mapping variable "crs" of `attributes` (CDL lines).
std::optional<MappingReading> reading_of(const std::string& attributes) {
  TempDir dir;
  const std::string path = dir / "m.nc";
  testing::make_from_cdl("netcdf m {\nvariables:\n  int crs ;\n" + attributes +
                             "  float var ;\n    var:grid_mapping = \"crs\" ;\n}\n",
                         path);
  int ncid = 0, var = 0;
  EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
  EXPECT_EQ(nc_inq_varid(ncid, "var", &var), NC_NOERR);
  std::optional<MappingReading> reading = read_grid_mapping(ncid, var);
  nc_close(ncid);
  return reading;
}

const std::string FROM_DEGREES =
    "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step ";

TEST(GridMapping, EveryMappingInProjWords) {
  struct Case {
    const char* name;
    std::string attributes;
    std::string words;  // after FROM_DEGREES
  };
  const Case cases[] = {
      {"Lambert conformal, two parallels, WGS 84 where no figure is given",
       "crs:grid_mapping_name = \"lambert_conformal_conic\" ; crs:standard_parallel = 30., 60. ; "
       "crs:longitude_of_central_meridian = -100. ; crs:latitude_of_projection_origin = 45. ;",
       "+proj=lcc +lat_1=30 +lat_2=60 +lon_0=-100 +lat_0=45 +ellps=WGS84"},
      {"Lambert conformal, one parallel, a sphere, false origin",
       "crs:grid_mapping_name = \"lambert_conformal_conic\" ; crs:standard_parallel = 25. ; "
       "crs:longitude_of_central_meridian = 265. ; crs:latitude_of_projection_origin = 25. ; "
       "crs:false_easting = 1000. ; crs:false_northing = -500. ; crs:earth_radius = 6371229. ;",
       "+proj=lcc +lat_1=25 +lat_2=25 +lon_0=265 +lat_0=25 +x_0=1000 +y_0=-500 +R=6371229"},
      {"polar stereographic true at a parallel, an ellipsoid by its axes",
       "crs:grid_mapping_name = \"polar_stereographic\" ; "
       "crs:straight_vertical_longitude_from_pole = -45. ; "
       "crs:latitude_of_projection_origin = 90. ; crs:standard_parallel = 70. ; "
       "crs:semi_major_axis = 6378273. ; crs:semi_minor_axis = 6356889.449 ;",
       "+proj=stere +lat_0=90 +lon_0=-45 +lat_ts=70 +a=6378273 +b=6356889.449"},
      {"polar stereographic by its scale factor, an ellipsoid by its flattening",
       "crs:grid_mapping_name = \"polar_stereographic\" ; "
       "crs:straight_vertical_longitude_from_pole = 0. ; "
       "crs:latitude_of_projection_origin = -90. ; crs:scale_factor_at_projection_origin = 0.97 ; "
       "crs:semi_major_axis = 6378137. ; crs:inverse_flattening = 298.257223563 ;",
       "+proj=stere +lat_0=-90 +lon_0=0 +k_0=0.96999999999999997 +a=6378137 "
       "+rf=298.25722356300003"},
      {"mercator, a sphere by its semi-major axis alone",
       "crs:grid_mapping_name = \"mercator\" ; crs:longitude_of_projection_origin = 170. ; "
       "crs:standard_parallel = 20. ; crs:semi_major_axis = 6370000. ;",
       "+proj=merc +lon_0=170 +lat_ts=20 +R=6370000"},
      {"transverse mercator",
       "crs:grid_mapping_name = \"transverse_mercator\" ; "
       "crs:longitude_of_central_meridian = 9. ; crs:latitude_of_projection_origin = 0. ; "
       "crs:scale_factor_at_central_meridian = 0.9996 ; crs:false_easting = 500000. ;",
       "+proj=tmerc +lon_0=9 +lat_0=0 +k_0=0.99960000000000004 +x_0=500000 +ellps=WGS84"},
      {"Lambert azimuthal equal area",
       "crs:grid_mapping_name = \"lambert_azimuthal_equal_area\" ; "
       "crs:longitude_of_projection_origin = 10. ; crs:latitude_of_projection_origin = 52. ; "
       "crs:false_easting = 4321000. ; crs:false_northing = 3210000. ;",
       "+proj=laea +lon_0=10 +lat_0=52 +x_0=4321000 +y_0=3210000 +ellps=WGS84"},
      {"sinusoidal", "crs:grid_mapping_name = \"sinusoidal\" ;", "+proj=sinu +ellps=WGS84"},
      {"geostationary, sweeping x: angles in radians",
       "crs:grid_mapping_name = \"geostationary\" ; crs:perspective_point_height = 35786023. ; "
       "crs:longitude_of_projection_origin = -75. ; crs:sweep_angle_axis = \"x\" ;",
       "+proj=geos +sweep=x +h=35786023 +lon_0=-75 +ellps=WGS84 +step +proj=affine "
       "+s11=2.794387071175805e-08 +s22=2.794387071175805e-08"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One attribute a line, as CDL writes them.
    std::string attributes = "    " + c.attributes + "\n";
    for (std::size_t at; (at = attributes.find(" ; ")) != std::string::npos;)
      attributes.replace(at, 3, " ;\n    ");
    const auto reading = reading_of(attributes);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->fault, "");
    EXPECT_EQ(reading->mapping.projection, FROM_DEGREES + c.words);
    MapProjection made(reading->mapping);  // PROJ takes each
  }
}

// PROJ puts the points that CF names where CF says they are.
TEST(GridMapping, ProjPlacesThePointsCfDefines) {
  struct Case {
    const char* name;
    std::string attributes;
    double lon, lat;  // a point of the earth
    double x, y;      // its native coordinates, as CF defines them
  };
  const Case cases[] = {
      {"the origin of a Lambert grid lies at the false origin",
       "    crs:grid_mapping_name = \"lambert_conformal_conic\" ;\n"
       "    crs:standard_parallel = 30., 60. ;\n    crs:longitude_of_central_meridian = -100. ;\n"
       "    crs:latitude_of_projection_origin = 45. ;\n    crs:false_easting = 1000. ;\n"
       "    crs:false_northing = 2000. ;\n",
       -100, 45, 1000, 2000},
      {"the true north pole lies at the grid longitude of north_pole_grid_longitude",
       "    crs:grid_mapping_name = \"rotated_latitude_longitude\" ;\n"
       "    crs:grid_north_pole_latitude = 39.25 ;\n    crs:grid_north_pole_longitude = -162. ;\n"
       "    crs:north_pole_grid_longitude = 10. ;\n",
       0, 90, 10, 39.25},
      {"without it, at grid longitude 0",
       "    crs:grid_mapping_name = \"rotated_latitude_longitude\" ;\n"
       "    crs:grid_north_pole_latitude = 39.25 ;\n    crs:grid_north_pole_longitude = -162. ;\n",
       0, 90, 0, 39.25},
      {"the polar stereographic pole lies at the false origin",
       "    crs:grid_mapping_name = \"polar_stereographic\" ;\n"
       "    crs:straight_vertical_longitude_from_pole = -45. ;\n"
       "    crs:latitude_of_projection_origin = 90. ;\n    crs:standard_parallel = 60. ;\n"
       "    crs:false_easting = 5. ;\n    crs:false_northing = 7. ;\n",
       123, 90, 5, 7},
      {"the geostationary satellite sees straight down at scanning angle 0",
       "    crs:grid_mapping_name = \"geostationary\" ;\n"
       "    crs:perspective_point_height = 35786023. ;\n"
       "    crs:longitude_of_projection_origin = -75. ;\n    crs:sweep_angle_axis = \"x\" ;\n",
       -75, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reading = reading_of(c.attributes);
    ASSERT_TRUE(reading);
    std::vector<double> x = {c.lon}, y = {c.lat};
    MapProjection(reading->mapping).to_native(x, y);
    EXPECT_NEAR(x[0], c.x, 1e-6);
    EXPECT_NEAR(y[0], c.y, 1e-6);
  }
}

TEST(GridMapping, SaysWhatAMappingLacks) {
  const struct {
    const char* name;
    std::string attributes;
    std::string fault;
  } cases[] = {
      {"no standard parallel",
       "    crs:grid_mapping_name = \"lambert_conformal_conic\" ;\n"
       "    crs:longitude_of_central_meridian = -100. ;\n"
       "    crs:latitude_of_projection_origin = 45. ;\n",
       "its grid mapping lacks a number for standard_parallel"},
      {"no pole", "    crs:grid_mapping_name = \"rotated_latitude_longitude\" ;\n",
       "its grid mapping lacks a number for grid_north_pole_latitude"},
      {"a polar stereographic plane of no scale",
       "    crs:grid_mapping_name = \"polar_stereographic\" ;\n"
       "    crs:straight_vertical_longitude_from_pole = 0. ;\n"
       "    crs:latitude_of_projection_origin = 90. ;\n",
       "its grid mapping lacks a number for standard_parallel"},
      {"a name CF does not define", "    crs:grid_mapping_name = \"lambert_cylindrical\" ;\n",
       "CF defines no such grid mapping"},
      {"no name", "    crs:earth_radius = 6371229. ;\n",
       "its grid mapping has no grid_mapping_name"},
      {"an ellipsoid of a semi-minor axis of 1e308",
       "    crs:grid_mapping_name = \"lambert_azimuthal_equal_area\" ;\n"
       "    crs:longitude_of_projection_origin = 10. ;\n"
       "    crs:latitude_of_projection_origin = 50. ;\n    crs:semi_major_axis = 6378137. ;\n"
       "    crs:semi_minor_axis = 1e308 ;\n",
       "its grid mapping's semi_minor_axis, 1e+308, is no length from 1000 m to 1e+09 m"},
      {"a scale of 0",
       "    crs:grid_mapping_name = \"transverse_mercator\" ;\n"
       "    crs:longitude_of_central_meridian = 9. ;\n"
       "    crs:latitude_of_projection_origin = 0. ;\n"
       "    crs:scale_factor_at_central_meridian = 0. ;\n",
       "its grid mapping's scale_factor_at_central_meridian, 0, is no scale above 0 up to 10"},
      {"a second standard parallel beyond the pole",
       "    crs:grid_mapping_name = \"albers_conical_equal_area\" ;\n"
       "    crs:standard_parallel = 20., -100. ;\n"
       "    crs:longitude_of_central_meridian = 9. ;\n"
       "    crs:latitude_of_projection_origin = 0. ;\n",
       "its grid mapping's standard_parallel, -100, is no latitude from -90 to 90"},
      {"a parameter out of range the mapping has no use for",
       "    crs:grid_mapping_name = \"rotated_latitude_longitude\" ;\n"
       "    crs:grid_north_pole_latitude = 39.25 ;\n    crs:grid_north_pole_longitude = -162. ;\n"
       "    crs:earth_radius = 1e308 ;\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reading = reading_of(c.attributes);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->fault, c.fault);
  }
  EXPECT_FALSE(reading_of("    crs:grid_mapping_name = \"latitude_longitude\" ;\n"))
      << "plain latitude and longitude are no native grid";
}

TEST(GridMapping, NativeCoordinatesInTheProjectionsUnits) {
  GridMapping lambert{"lambert_conformal_conic", {}, ""};
  GridMapping rotated{"rotated_latitude_longitude", {}, ""};
  EXPECT_EQ(native_unit(lambert, "m"), 1.0);
  EXPECT_EQ(native_unit(lambert, "metres"), 1.0);
  EXPECT_EQ(native_unit(lambert, "km"), 1000.0);
  EXPECT_EQ(native_unit(lambert, "degrees"), std::nullopt);
  EXPECT_EQ(native_unit(rotated, "degrees"), 1.0);
}

}  // namespace
}  // namespace kelvora
