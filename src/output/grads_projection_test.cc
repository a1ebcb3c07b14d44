// Which PDEF shows a projected grid: GrADS's own projection where its formulas place every point
// within a tenth of a step of where the grid's mapping does, with the numbers of its PDEF line;
// BILIN for every other.
#include "output/grads_projection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvora {
namespace {

const std::string FROM_DEGREES =
    "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step ";

// A grid of `n` by `n` points `step` apart, centred on the mapping's origin.
ProjectedGrid centred(const GridMapping& mapping, int n, double step) {
  const double first = -(n - 1) / 2.0 * step;
  return {mapping, {n, first, step, {}}, {n, first, step, {}}};
}

GridMapping rotated_pole(double north_pole_grid_longitude) {
  return {"rotated_latitude_longitude",
          {{"grid_north_pole_latitude", {39.25}},
           {"grid_north_pole_longitude", {-162}},
           {"north_pole_grid_longitude", {north_pole_grid_longitude}}},
          FROM_DEGREES + "+proj=ob_tran +o_proj=longlat +o_lat_p=39.25 +o_lon_p=" +
              std::to_string(north_pole_grid_longitude) +
              " +lon_0=18 +R=1 +step +proj=unitconvert +xy_in=rad +xy_out=deg"};
}

GridMapping lambert(const std::string& figure, double south = 30, double north = 60,
                    double meridian = -100) {
  const std::string parallels =
      "+lat_1=" + std::to_string(south) + " +lat_2=" + std::to_string(north);
  return {"lambert_conformal_conic",
          {{"standard_parallel", {south, north}},
           {"longitude_of_central_meridian", {meridian}},
           {"latitude_of_projection_origin", {45}}},
          FROM_DEGREES + "+proj=lcc " + parallels + " +lon_0=" + std::to_string(meridian) +
              " +lat_0=45 " + figure};
}

GridMapping polar(double origin, double true_at, const std::string& figure) {
  return {"polar_stereographic",
          {{"straight_vertical_longitude_from_pole", {-45}},
           {"latitude_of_projection_origin", {origin}},
           {"standard_parallel", {true_at}}},
          FROM_DEGREES + "+proj=stere +lat_0=" + std::to_string(origin) +
              " +lon_0=-45 +lat_ts=" + std::to_string(true_at) + " " + figure};
}

TEST(GradsProjection, ItsOwnWhereItsFormulasPlaceThePoints) {
  struct Case {
    const char* name;
    ProjectedGrid grid;
    Pdef::Kind kind;
    std::vector<double> parameters;  // checked where given
  };
  const ProjectedGrid cordex = {
      rotated_pole(0), {424, -28.375, 0.11, {}}, {412, -23.375, 0.11, {}}};
  ProjectedGrid uneven = cordex;
  uneven.x.values = {-28.375, -28.2, -28.1};
  uneven.x.points = 3;
  ProjectedGrid oblong = centred(polar(90, 60, "+R=6371200"), 61, 100000);
  oblong.y.step = 90000;
  const std::string sphere = "+R=" + std::to_string(GRADS_LCC_RADIUS);
  const Case cases[] = {
      {"a rotated pole", cordex, Pdef::Kind::rotll, {-162, 39.25, 0.11, 0.11, -28.375, -23.375}},
      {"a rotated pole of another grid longitude",
       {rotated_pole(10), cordex.x, cordex.y},
       Pdef::Kind::bilin,
       {}},
      {"a rotated pole of unevenly spaced longitudes", uneven, Pdef::Kind::bilin, {}},
      {"Lambert on GrADS's sphere, across a continent",
       centred(lambert(sphere), 301, 12000),
       Pdef::Kind::lcc,
       {}},
      {"Lambert on GrADS's sphere, south of the equator",
       centred(lambert(sphere, -60, -30), 101, 12000),
       Pdef::Kind::lcc,
       {}},
      {"Lambert on WGS 84 over 60 points of 30 km",
       centred(lambert("+ellps=WGS84"), 60, 30000),
       Pdef::Kind::lcc,
       {}},
      {"Lambert on WGS 84 over 300 points of 12 km",
       centred(lambert("+ellps=WGS84"), 300, 12000),
       Pdef::Kind::bilin,
       {}},
      {"north polar stereographic on GrADS's sphere, true at 60",
       centred(polar(90, 60, "+R=6371200"), 61, 100000),
       Pdef::Kind::nps,
       {31, 31, -45, 100}},
      {"true at 70", centred(polar(90, 70, "+R=6371200"), 61, 100000), Pdef::Kind::bilin, {}},
      {"on WGS 84", centred(polar(90, 60, "+ellps=WGS84"), 61, 100000), Pdef::Kind::bilin, {}},
      {"cells that are no squares", oblong, Pdef::Kind::bilin, {}},
      {"south polar stereographic",
       centred(polar(-90, -60, "+R=6371200"), 61, 100000),
       Pdef::Kind::bilin,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Pdef pdef = grads_projection(c.grid, false);
    EXPECT_STREQ(pdef.name(), (Pdef{c.kind, {}}).name());
    if (!c.parameters.empty()) {
      ASSERT_EQ(pdef.parameters.size(), c.parameters.size());
      for (std::size_t k = 0; k < c.parameters.size(); ++k)
        EXPECT_NEAR(pdef.parameters[k], c.parameters[k], 1e-9) << k;
    }
  }
}

// LCC is referred to the middle point, which lies where the mapping puts it.
TEST(GradsProjection, LambertReferredToTheMiddlePoint) {
  const ProjectedGrid grid = centred(lambert("+R=" + std::to_string(GRADS_LCC_RADIUS)), 61, 30000);
  const Pdef pdef = grads_projection(grid, false);
  ASSERT_EQ(pdef.kind, Pdef::Kind::lcc);
  const std::vector<double> expected = {45, -100, 31, 31, 30, 60, -100, 30000, 30000};
  ASSERT_EQ(pdef.parameters.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k)
    EXPECT_NEAR(pdef.parameters[k], expected[k], 1e-6) << k;
}

// Vectors along the grid's axes: GrADS's projection where its formulas also turn them as the
// mapping does, in its turning form; BILIN, whose file gives the turn, where they do not (GrADS's
// LCCR turns a southern cone's the wrong way, and ROTLLR no more than a quarter turn).
TEST(GradsProjection, TurningFormsWhereTheyTurnAsTheMappingDoes) {
  const std::string sphere = "+R=" + std::to_string(GRADS_LCC_RADIUS);
  const ProjectedGrid cordex = {
      rotated_pole(0), {424, -28.375, 0.11, {}}, {412, -23.375, 0.11, {}}};
  const GridMapping pole_near_equator = {
      "rotated_latitude_longitude",
      {{"grid_north_pole_latitude", {5}}, {"grid_north_pole_longitude", {-162}}},
      FROM_DEGREES +
          "+proj=ob_tran +o_proj=longlat +o_lat_p=5 +o_lon_p=0 +lon_0=18 +R=1 +step "
          "+proj=unitconvert +xy_in=rad +xy_out=deg"};
  const struct {
    const char* name;
    ProjectedGrid grid;
    const char* pdef;   // where the vectors are turned
    const char* plain;  // where there are none
  } cases[] = {
      {"a rotated pole", cordex, "ROTLLR", "ROTLL"},
      {"a rotated pole about the earth's pole",
       {pole_near_equator, {60, -13.2, 0.44, {}}, {50, -11, 0.44, {}}},
       "BILIN",
       "ROTLL"},
      {"Lambert", centred(lambert(sphere), 101, 12000), "LCCR", "LCC"},
      {"Lambert south of the equator", centred(lambert(sphere, -60, -30), 101, 12000), "BILIN",
       "LCC"},
      {"north polar stereographic", centred(polar(90, 60, "+R=6371200"), 61, 100000), "NPS", "NPS"},
      {"on WGS 84", centred(polar(90, 60, "+ellps=WGS84"), 61, 100000), "BILIN", "BILIN"},
  };
  for (const auto& c : cases) {
    const Pdef turning = grads_projection(c.grid, true);
    EXPECT_STREQ(turning.name(), c.pdef) << c.name;
    const Pdef plain = grads_projection(c.grid, false);
    EXPECT_STREQ(plain.name(), c.plain) << c.name;
    if (turning.kind != Pdef::Kind::bilin) {
      EXPECT_EQ(turning.parameters, plain.parameters) << c.name;
    }
  }
}

// Longitudes as GrADS reads them, whatever the file's convention: ROTLL's first rotated longitude
// within half a circle of 0 (a grid across the rotated 180 then has no ROTLL), LCC's standard
// longitude within half a circle of its reference point's.
TEST(GradsProjection, LongitudesOnGradsSideOfTheCircle) {
  const ProjectedGrid east = {rotated_pole(0), {60, 346.8, 0.44, {}}, {50, -11, 0.44, {}}};
  Pdef pdef = grads_projection(east, false);
  ASSERT_EQ(pdef.kind, Pdef::Kind::rotll);
  EXPECT_NEAR(pdef.parameters[4], -13.2, 1e-9);
  const ProjectedGrid across = {rotated_pole(0), {60, 170, 0.44, {}}, {50, -11, 0.44, {}}};
  EXPECT_EQ(grads_projection(across, false).kind, Pdef::Kind::bilin);
  const GridMapping eta = lambert("+R=" + std::to_string(GRADS_LCC_RADIUS), 30, 60, 265);
  pdef = grads_projection(centred(eta, 61, 30000), false);
  ASSERT_EQ(pdef.kind, Pdef::Kind::lcc);
  EXPECT_NEAR(pdef.parameters[1], -95, 1e-6);  // the reference point
  EXPECT_EQ(pdef.parameters[6], -95);
}

}  // namespace
}  // namespace kelvora
