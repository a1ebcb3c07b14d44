// What a netCDF file holds, as a refusal lists it: which of its fields are classes, remapped to
// their nearest neighbour.
#include "input/file_contents.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>

#include "test_util.h"

namespace kelvora {
namespace {

using testing::TempDir;

// The stored type and attributes that make a field one of classes.
TEST(Recipes, ClassesAreRemappedToTheNearestNeighbour) {
  const struct {
    const char* name;
    nc_type type;
    const char* attribute;  // a numeric attribute to add, or null
    const char* remap;
  } cases[] = {{"float", NC_FLOAT, nullptr, "remapbil"},
               {"double", NC_DOUBLE, nullptr, "remapbil"},
               {"byte", NC_BYTE, nullptr, "remapnn"},
               {"int", NC_INT, nullptr, "remapnn"},
               {"short packed", NC_SHORT, "scale_factor", "remapbil"},
               {"short with an offset", NC_SHORT, "add_offset", "remapbil"},
               {"float flags", NC_FLOAT, "flag_values", "remapnn"},
               {"packed short flags", NC_SHORT, "flag_values", "remapnn"},
               {"flag meanings", NC_DOUBLE, "flag_meanings", "remapnn"}};
  TempDir dir;
  for (const auto& c : cases) {
    std::string attributes;
    if (c.attribute) attributes += std::string("\n    double v:") + c.attribute + " = 1.0 ;";
    if (std::string(c.name) == "packed short flags")
      attributes += "\n    double v:scale_factor = 1.0 ;";
    testing::make_cdl(
        testing::fill_in(R"(netcdf f {
dimensions:
  x = 2 ;
variables:
  $type v(x) ;$attributes
}
)",
                         {{"type", testing::cdl_type(c.type)}, {"attributes", attributes}}),
        dir / "f.nc");
    int ncid = 0, var = 0;
    ASSERT_EQ(nc_open((dir / "f.nc").c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(ncid, "v", &var), NC_NOERR);
    EXPECT_EQ(remap_operator(ncid, var), c.remap) << c.name;
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
  }
}

}  // namespace
}  // namespace kelvora
