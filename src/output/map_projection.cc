// PROJ pipelines: made once, run over whole arrays of points.
#include "output/map_projection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "model/failure.h"
#include "model/parallel_parts.h"
#include "output/proj_library.h"

namespace kelvora {

MapProjection::MapProjection(const GridMapping& mapping) : MapProjection(mapping.projection) {}

MapProjection::MapProjection(const std::string& pipeline) : pipeline_(pipeline) {
  const ProjLibrary& proj = proj_library();
  context_ = proj.context_create();
  // A converter of local files looks nothing up on the network, and its messages are its own.
  proj.context_set_enable_network(context_, 0);
  proj.log_level(context_, PJ_LOG_NONE);
  projection_ = proj.create(context_, pipeline_.c_str());
  if (!projection_) {
    const std::string reason = proj.context_errno_string(context_, proj.context_errno(context_));
    proj.context_destroy(context_);
    throw Failure::input_text("kelvora: PROJ cannot make the projection " + pipeline_ + ": " +
                              reason + "\n");
  }
}

MapProjection::~MapProjection() {
  proj_library().destroy(projection_);
  proj_library().context_destroy(context_);
}

namespace {

// Points a thread of its own transforms at least: fewer are not worth starting it for.
constexpr std::size_t POINTS_A_THREAD = 1 << 16;

// A copy of `projection` of its own context, for another thread: PROJ's objects are not shared.
struct ThreadProjection {
  const ProjLibrary& proj;
  pj_ctx* context;
  PJconsts* projection;
  ThreadProjection(const ProjLibrary& p, PJconsts* of)
      : proj(p), context(p.context_create()), projection(nullptr) {
    proj.context_set_enable_network(context, 0);
    proj.log_level(context, PJ_LOG_NONE);
    projection = proj.clone(context, of);
  }
  ~ThreadProjection() {
    proj.destroy(projection);
    proj.context_destroy(context);
  }
};

void transform_part(const ProjLibrary& proj, PJconsts* projection, double* x, double* y,
                    std::size_t n, bool forward) {
  proj.trans_generic(projection, forward ? PJ_FWD : PJ_INV, x, sizeof(double), n, y, sizeof(double),
                     n, nullptr, 0, 0, nullptr, 0, 0);
  // PROJ marks a point it cannot place with HUGE_VAL.
  for (std::size_t k = 0; k < n; ++k) {
    if (!std::isfinite(x[k]) || !std::isfinite(y[k])) x[k] = y[k] = NAN;
  }
  proj.errno_reset(projection);
}

}  // namespace

// The points are cut into parts for threads of their own, each with a copy of the pipeline: a
// native grid of a million points is placed on its shown grid of millions several times as fast,
// point for point as one thread places them. A part whose copy PROJ cannot make is done by the
// pipeline itself once the others are done.
void MapProjection::transform(std::vector<double>& x, std::vector<double>& y, bool forward) const {
  const ProjLibrary& proj = proj_library();
  std::mutex undone_lock;
  std::vector<std::pair<std::size_t, std::size_t>> undone;
  in_parts(x.size(), POINTS_A_THREAD, [&](std::size_t first, std::size_t count) {
    if (first == 0) return transform_part(proj, projection_, x.data(), y.data(), count, forward);
    const ThreadProjection copy(proj, projection_);
    if (!copy.projection) {
      const std::lock_guard<std::mutex> held(undone_lock);
      undone.emplace_back(first, count);
      return;
    }
    transform_part(proj, copy.projection, x.data() + first, y.data() + first, count, forward);
  });
  for (const auto& [first, count] : undone)
    transform_part(proj, projection_, x.data() + first, y.data() + first, count, forward);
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
