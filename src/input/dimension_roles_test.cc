// The role of each of a field's leading dimensions: time, members, levels or other.
#include "input/dimension_roles.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/input_description.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::TempDir;

// The roles of a field's leading dimensions, as the survey and the reader both take them.
TEST(Members, RolesOfEveryDimension) {
  const struct Case {
    const char* name;
    std::string dimensions, extra;  // the leading dimensions, and CDL variables over them
    std::string named_time;
    std::vector<Role> roles;
  } cases[] = {
      {"time and members", "time, realization", "", "", {Role::t, Role::e}},
      {"members first", "member, time", "", "", {Role::e, Role::t}},
      {"members alone", "ens", "", "", {Role::e}},
      {"a realization by its standard name",
       "time, run",
       "  int run(run) ; run:standard_name = \"realization\" ;\n",
       "",
       {Role::t, Role::e}},
      {"time, members and levels", "time, number, plev", "", "", {Role::t, Role::e, Role::z}},
      {"levels named so, without attributes",
       "time, lev_2",
       "  double lev_2(lev_2) ;\n",
       "",
       {Role::t, Role::z}},
      {"a frequency is no level",
       "time, freq",
       "  double freq(freq) ; freq:units = \"Hz\" ;\n",
       "",
       {Role::t, Role::other}},
      {"a third dimension", "time, plev, band", "", "", {Role::t, Role::z, Role::other}},
      {"the time named second", "plev, time", "", "time", {Role::z, Role::t}},
      {"a member dimension named as the time",
       "time, member",
       "",
       "member",
       {Role::other, Role::t}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string declared;
    std::istringstream names(c.dimensions);
    for (std::string name; std::getline(names, name, ',');) {
      name.erase(0, name.find_first_not_of(' '));
      declared += name + " = 2 ; ";
    }
    testing::make_cdl("netcdf f {\ndimensions: " + declared + "lat = 2 ; lon = 3 ;\nvariables:\n" +
                          c.extra + "  float v(" + c.dimensions + ", lat, lon) ;\n}\n",
                      dir / "f.nc");
    int ncid = -1, varid = -1, rank = 0, dims[NC_MAX_VAR_DIMS];
    ASSERT_EQ(nc_open((dir / "f.nc").c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    nc_inq_varid(ncid, "v", &varid);
    nc_inq_varndims(ncid, varid, &rank);
    nc_inq_vardimid(ncid, varid, dims);
    EXPECT_EQ(leading_roles(ncid, {dims, dims + rank - 2}, c.named_time), c.roles);
    nc_close(ncid);
  }
}

}  // namespace
}  // namespace kelvora
