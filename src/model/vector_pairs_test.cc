// The pairs of a data set's variables that hold a vector's components along the grid's axes: by
// the names --vectors gives, and by standard names.
#include "model/vector_pairs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvora {
namespace {

// A variable of the data set reading netCDF variable `variable`.
Variable variable(const std::string& name, const std::string& standard_name = "",
                  bool levelled = false) {
  Segment segment;
  segment.path = "in.nc", segment.variable = name, segment.description = "in.nc";
  return {name, "in.nc " + name, levelled, {segment}, standard_name};
}

// The same, read from another input.
Variable from(const std::string& path, Variable v) {
  v.segments.front().path = path;
  return v;
}

TEST(VectorPairs, ByNameAndByStandardName) {
  const struct {
    const char* name;
    std::vector<Variable> variables;
    std::vector<std::string> named;
    std::vector<VectorPair> pairs;
    std::string unmatched;
  } cases[] = {
      {"grid-relative winds",
       {variable("tas"), variable("ua", "grid_eastward_wind"),
        variable("va", "grid_northward_wind")},
       {},
       {{1, 2}},
       ""},
      {"CF's own names, y first",
       {variable("vas", "y_wind"), variable("uas", "x_wind")},
       {},
       {{1, 0}},
       ""},
      {"an alias of each",
       {variable("u", "x_wind"), variable("v", "grid_northward_wind")},
       {},
       {{0, 1}},
       ""},
      {"ocean currents and stress",
       {variable("uo", "sea_water_x_velocity"), variable("tauu", "surface_downward_x_stress"),
        variable("vo", "sea_water_y_velocity"), variable("tauv", "surface_downward_y_stress")},
       {},
       {{0, 2}, {1, 3}},
       ""},
      {"earth-relative winds",
       {variable("ua", "eastward_wind"), variable("va", "northward_wind")},
       {},
       {},
       ""},
      {"a component without its partner", {variable("ua", "grid_eastward_wind")}, {}, {}, ""},
      {"components of other levels",
       {variable("uas", "x_wind"), variable("va", "y_wind", true), variable("ua", "x_wind", true),
        variable("vas", "y_wind")},
       {},
       {{0, 3}, {2, 1}},
       ""},
      {"the components whose names are most alike",
       {variable("ua", "x_wind"), variable("vas", "y_wind"), variable("uas", "grid_eastward_wind"),
        variable("va", "grid_northward_wind")},
       {},
       {{0, 3}, {2, 1}},
       ""},
      {"the components of one input",
       {from("a.nc", variable("u", "x_wind")), from("b.nc", variable("u", "x_wind")),
        from("b.nc", variable("v", "y_wind")), from("a.nc", variable("v", "y_wind"))},
       {},
       {{0, 3}, {1, 2}},
       ""},
      {"named", {variable("U10"), variable("V10"), variable("T2")}, {"U10", "V10"}, {{0, 1}}, ""},
      {"named first, then by standard names",
       {variable("u", "x_wind"), variable("v", "y_wind"), variable("p"), variable("q")},
       {"p", "q"},
       {{2, 3}, {0, 1}},
       ""},
      {"named against their standard names",
       {variable("u", "eastward_wind"), variable("v", "northward_wind")},
       {"u", "v"},
       {{0, 1}},
       ""},
      {"named in two files",
       {variable("u"), variable("v"), variable("u"), variable("v")},
       {"u", "v"},
       {{0, 1}, {2, 3}},
       ""},
      {"named, the x not converted", {variable("v")}, {"u", "v"}, {}, "u"},
      {"named, the y not converted", {variable("u")}, {"u", "v"}, {}, "v"},
      {"named, more of one", {variable("u"), variable("v"), variable("u")}, {"u", "v"}, {}, "v"},
  };
  for (const auto& c : cases) {
    std::string unmatched = "left over";
    const std::vector<VectorPair> pairs = vector_pairs(c.variables, c.named, unmatched);
    EXPECT_EQ(pairs, c.pairs) << c.name;
    EXPECT_EQ(unmatched, c.unmatched) << c.name;
  }
}

}  // namespace
}  // namespace kelvora
