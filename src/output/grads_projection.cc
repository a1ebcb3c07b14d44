// GrADS's projections, each written as a PROJ pipeline and checked against the grid's mapping.
#include "output/grads_projection.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/text.h"
#include "output/map_projection.h"
#include "output/wind_rotation.h"

namespace kelvora {
namespace {

// Points along each side of the lattice the check samples, besides every point of the edges.
constexpr int LATTICE = 50;

constexpr char FROM_DEGREES[] = "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad";

// GrADS's projection: its PDEF, its formulas as a PROJ pipeline, and where they put native point
// (i0, j0), which lies at (lon0, lat0): point (i, j) is at i0 + (X - X0) / dx, j0 + (Y - Y0) / dy,
// where (X, Y) are its formulas' coordinates and (X0, Y0) those of the reference point, or those
// the PDEF line gives (`given`: ROTLL's first point, whose rotated longitude GrADS takes as
// written, however far its formulas' longitudes lie from it).
struct Candidate {
  bool found = false;
  Pdef pdef;
  std::string formulas;
  double i0 = 1, j0 = 1, lon0 = 0, lat0 = 0, dx = 1, dy = 1;
  std::optional<std::pair<double, double>> given;
};

// The longitude, whole circles away, within half a circle of `near` (itself where it is).
double near_longitude(double longitude, double near) {
  return longitude - 360.0 * std::round((longitude - near) / 360.0);
}

// The geographic position of native point (i, j), from 1.
std::optional<std::pair<double, double>> position_of(const ProjectedGrid& g, double i, double j) {
  std::vector<double> x = {g.x.first + (i - 1) * g.x.step}, y = {g.y.first + (j - 1) * g.y.step};
  MapProjection(g.mapping).to_geographic(x, y);
  if (std::isnan(x[0])) return {};
  return std::make_pair(x[0], y[0]);
}

// ROTLL: the same rotation of the sphere, from the first point in rotated degrees, its longitude
// on GrADS's half circles either side of 0.
Candidate rotated_pole(const ProjectedGrid& g) {
  const double lon = g.mapping.value("grid_north_pole_longitude", NAN);
  const double lat = g.mapping.value("grid_north_pole_latitude", NAN);
  const auto first = position_of(g, 1, 1);
  if (g.mapping.value("north_pole_grid_longitude", 0) != 0 || !first) return {};
  const double x0 = near_longitude(g.x.first, 0);
  // GrADS's ROTLL formulas hold within a quarter turn of the rotated meridian 0 alone: GrADS
  // 2.2.1 shows no point of a grid of rotated longitudes from 100.
  if (!(x0 > -90 && x0 + (g.x.points - 1) * g.x.step < 90)) return {};
  return Candidate{true,
                   {Pdef::Kind::rotll, {lon, lat, g.x.step, g.y.step, x0, g.y.first}},
                   format("%s +step +proj=ob_tran +o_proj=longlat +o_lat_p=%.17g +o_lon_p=0 "
                          "+lon_0=%.17g +R=1 +step +proj=unitconvert +xy_in=rad +xy_out=deg",
                          FROM_DEGREES, lat, lon + 180),
                   1,
                   1,
                   first->first,
                   first->second,
                   g.x.step,
                   g.y.step,
                   std::make_pair(x0, g.y.first)};
}

// LCC: a cone on GrADS's sphere, referred to the middle point of the grid. GrADS takes the
// standard longitude on the reference point's side of the circle (265 beside -100.55 places no
// point), so it is written within half a circle of it.
Candidate lambert(const ProjectedGrid& g) {
  const std::vector<double>* parallels = g.mapping.values("standard_parallel");
  const double south = parallels ? parallels->front() : NAN;
  const double north = parallels ? parallels->back() : NAN;
  // The middle point, or the one before the middle of an even count: a whole index.
  const double i = (g.x.points + 1) / 2, j = (g.y.points + 1) / 2;
  const auto middle = position_of(g, i, j);
  if (!middle) return {};
  const auto [lon, lat] = *middle;
  const double meridian =
      near_longitude(g.mapping.value("longitude_of_central_meridian", NAN), lon);
  if (std::isnan(south + meridian)) return {};
  return Candidate{true,
                   {Pdef::Kind::lcc, {lat, lon, i, j, south, north, meridian, g.x.step, g.y.step}},
                   format("%s +step +proj=lcc +lat_1=%.17g +lat_2=%.17g +lon_0=%.17g +R=%.17g",
                          FROM_DEGREES, south, north, meridian, GRADS_LCC_RADIUS),
                   i,
                   j,
                   lon,
                   lat,
                   g.x.step,
                   g.y.step,
                   {}};
}

// NPS: a plane on GrADS's sphere true at 60 degrees north, referred to the pole.
Candidate north_polar(const ProjectedGrid& g) {
  constexpr double TRUE_AT_60 = 0.93301270189221941;  // (1 + sin 60) / 2
  const GridMapping& m = g.mapping;
  const double below = m.value("straight_vertical_longitude_from_pole",
                               m.value("longitude_of_projection_origin", NAN));
  const bool at_60 =
      m.values("standard_parallel")
          ? m.value("standard_parallel", NAN) == 60
          : std::fabs(m.value("scale_factor_at_projection_origin", NAN) - TRUE_AT_60) < 1e-9;
  if (m.value("latitude_of_projection_origin", NAN) != 90 || !at_60 || std::isnan(below) ||
      std::fabs(g.x.step - g.y.step) > 1e-6 * g.x.step)
    return {};
  std::vector<double> x = {0}, y = {90};
  MapProjection(m).to_native(x, y);
  const double i = 1 + (x[0] - g.x.first) / g.x.step, j = 1 + (y[0] - g.y.first) / g.y.step;
  return Candidate{true,
                   {Pdef::Kind::nps, {i, j, below, g.x.step / 1000}},
                   format("%s +step +proj=stere +lat_0=90 +lat_ts=60 +lon_0=%.17g +R=%.17g",
                          FROM_DEGREES, below, GRADS_NPS_RADIUS),
                   i,
                   j,
                   0,
                   90,
                   g.x.step,
                   g.y.step,
                   {}};
}

// The indices of the edges of an axis and of a lattice across it, from 1.
std::vector<int> sampled(int points) {
  std::vector<int> indices;
  for (int k = 1; k <= points; k += std::max(1, points / LATTICE)) indices.push_back(k);
  if (indices.back() != points) indices.push_back(points);
  return indices;
}

// Native points (i, j) from 1: a lattice across the grid and every point of its edges.
struct Samples {
  std::vector<double> i, j;
  void add(int column, int row) { i.push_back(column), j.push_back(row); }
};
Samples sample_points(const ProjectedGrid& g) {
  Samples s;
  for (const int row : sampled(g.y.points)) {
    for (const int column : sampled(g.x.points)) s.add(column, row);
  }
  for (int column = 1; column <= g.x.points; ++column) s.add(column, 1), s.add(column, g.y.points);
  for (int row = 1; row <= g.y.points; ++row) s.add(1, row), s.add(g.x.points, row);
  return s;
}

// The sampled native points and where the grid's mapping places them on the earth.
struct Sampled {
  Samples native;
  std::vector<double> longitude, latitude;
};
Sampled sampled_positions(const ProjectedGrid& g) {
  Sampled s{sample_points(g), {}, {}};
  for (std::size_t k = 0; k < s.native.i.size(); ++k) {
    s.longitude.push_back(g.x.at(static_cast<int>(s.native.i[k])));
    s.latitude.push_back(g.y.at(static_cast<int>(s.native.j[k])));
  }
  MapProjection(g.mapping).to_geographic(s.longitude, s.latitude);
  return s;
}

// True when GrADS's formulas put every sampled native point within the tolerance of its place.
bool places_points(const Sampled& sampled, const Candidate& c) {
  const Samples& s = sampled.native;
  std::vector<double> x = sampled.longitude, y = sampled.latitude;
  x.push_back(c.lon0), y.push_back(c.lat0);
  MapProjection(c.formulas).to_native(x, y);
  const auto [x0, y0] = c.given.value_or(std::make_pair(x.back(), y.back()));
  for (std::size_t k = 0; k < s.i.size(); ++k) {
    const double di = c.i0 + (x[k] - x0) / c.dx - s.i[k], dj = c.j0 + (y[k] - y0) / c.dy - s.j[k];
    if (!(std::fabs(di) <= GRADS_PROJECTION_TOLERANCE &&
          std::fabs(dj) <= GRADS_PROJECTION_TOLERANCE))
      return false;
  }
  return true;
}

// GrADS 2.2.1's LCCR turns vectors as on a cone of the north whatever the grid's (measured: a
// southern cone's turn comes out mirrored), so a southern cone cannot have it turn them.
bool southern_cone(const Pdef& pdef) {
  const std::vector<double>& p = pdef.parameters;
  return pdef.kind == Pdef::Kind::lcc && p[4] + p[5] < 0;  // the two true latitudes
}

// The turn GrADS 2.2.1 gives for one of `angle` (radians): ROTLLR's within a quarter turn either
// way, half a turn off beyond (measured near a pole), the others' as they are.
double grads_turn(const Pdef& pdef, double angle) {
  if (pdef.kind != Pdef::Kind::rotll) return angle;
  return std::atan(std::tan(angle));
}

// True when GrADS's formulas turn the grid's axes at every sampled point within the tolerance of
// the angle by which the grid's mapping turns them: the vectors they turn point where they should.
bool turns_alike(const ProjectedGrid& g, const Sampled& s, const Candidate& c) {
  const std::vector<double> by_mapping =
      axis_angles(MapProjection(g.mapping), s.longitude, s.latitude, g.x.step, g.y.step);
  const std::vector<double> by_formulas =
      axis_angles(MapProjection(c.formulas), s.longitude, s.latitude, c.dx, c.dy);
  const double tolerance = GRADS_ROTATION_TOLERANCE * std::numbers::pi / 180;
  for (std::size_t k = 0; k < by_mapping.size(); ++k) {
    const double turn = grads_turn(c.pdef, by_formulas[k]);
    if (!(std::fabs(std::remainder(by_mapping[k] - turn, 2 * std::numbers::pi)) <= tolerance))
      return false;
  }
  return true;
}

Candidate candidate_of(const ProjectedGrid& g) {
  if (!g.x.even() || !g.y.even() || !(g.x.step > 0) || !(g.y.step > 0)) return {};
  const std::string& name = g.mapping.name;
  if (name == "rotated_latitude_longitude") return rotated_pole(g);
  if (name == "lambert_conformal_conic") return lambert(g);
  if (name == "polar_stereographic") return north_polar(g);
  return {};
}

}  // namespace

Pdef grads_projection(const Grid& written, bool turns_vectors) {
  const ProjectedGrid* g = written.projected();
  if (!g) return {};
  Candidate c = candidate_of(*g);
  if (!c.found) return {};
  const Sampled sampled = sampled_positions(*g);
  if (!places_points(sampled, c)) return {};
  if (turns_vectors && (southern_cone(c.pdef) || !turns_alike(*g, sampled, c))) return {};
  // NPS turns the pairs as it is; ROTLL and LCC have their turning forms.
  c.pdef.rotates = turns_vectors && c.pdef.kind != Pdef::Kind::nps;
  return c.pdef;
}

}  // namespace kelvora
