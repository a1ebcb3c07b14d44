// PROJ pipelines: made once, run over whole arrays of points.
#include "output/map_projection.h"

#include <proj.h>

#include <cmath>
#include <cstddef>

#include "model/failure.h"

namespace kelvora {

MapProjection::MapProjection(const GridMapping& mapping) : MapProjection(mapping.projection) {}

MapProjection::MapProjection(const std::string& pipeline) : pipeline_(pipeline) {
  context_ = proj_context_create();
  // A converter of local files looks nothing up on the network, and its messages are its own.
  proj_context_set_enable_network(context_, 0);
  proj_log_level(context_, PJ_LOG_NONE);
  projection_ = proj_create(context_, pipeline_.c_str());
  if (!projection_) {
    const std::string reason = proj_context_errno_string(context_, proj_context_errno(context_));
    proj_context_destroy(context_);
    throw Failure::input_text("kelvora: PROJ cannot make the projection " + pipeline_ + ": " +
                              reason + "\n");
  }
}

MapProjection::~MapProjection() {
  proj_destroy(projection_);
  proj_context_destroy(context_);
}

void MapProjection::transform(std::vector<double>& x, std::vector<double>& y, bool forward) const {
  const std::size_t n = x.size();
  proj_trans_generic(projection_, forward ? PJ_FWD : PJ_INV, x.data(), sizeof(double), n, y.data(),
                     sizeof(double), n, nullptr, 0, 0, nullptr, 0, 0);
  // PROJ marks a point it cannot place with HUGE_VAL.
  for (std::size_t k = 0; k < n; ++k) {
    if (!std::isfinite(x[k]) || !std::isfinite(y[k])) x[k] = y[k] = NAN;
  }
  proj_errno_reset(projection_);
}

void MapProjection::to_native(std::vector<double>& x, std::vector<double>& y) const {
  transform(x, y, true);
}

void MapProjection::to_geographic(std::vector<double>& x, std::vector<double>& y) const {
  transform(x, y, false);
}

void onto_native_longitudes(const ProjectedGrid& grid, std::vector<double>& x) {
  if (grid.mapping.name != "rotated_latitude_longitude") return;
  const double middle = (grid.x.at(1) + grid.x.at(grid.x.points)) / 2;
  for (double& v : x) v -= 360.0 * std::round((v - middle) / 360.0);
}

GeographicPoints geographic_points(const Grid& native) {
  GeographicPoints points{native.columns(), native.rows(), {}, {}};
  if (const CurvilinearGrid* g = native.curvilinear()) {
    points.longitude = g->longitude, points.latitude = g->latitude;
    return points;
  }
  const std::size_t n = static_cast<std::size_t>(points.columns) * points.rows;
  points.longitude.reserve(n), points.latitude.reserve(n);
  const ProjectedGrid* p = native.projected();
  const RectilinearGrid* r = native.rectilinear();
  const Axis& x = p ? p->x : r->longitude;
  const Axis& y = p ? p->y : r->latitude;
  for (int row = 1; row <= points.rows; ++row) {
    for (int column = 1; column <= points.columns; ++column) {
      points.longitude.push_back(x.at(column));
      points.latitude.push_back(y.at(row));
    }
  }
  if (p) MapProjection(p->mapping).to_geographic(points.longitude, points.latitude);
  return points;
}

}  // namespace kelvora
