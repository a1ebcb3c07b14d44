// A grid mapping at work: PROJ places native points on the earth and points of the earth on the
// native grid.
#pragma once

#include <string>
#include <vector>

#include "model/grid.h"
#include "model/lat_lon_cover.h"

struct pj_ctx;
struct PJconsts;

namespace kelvora {

// One PROJ pipeline from longitude and latitude in degrees to native coordinates, and back. A
// point that has no place on the other side (beyond a geostationary view's disc, say) comes back
// as NaN. Throws a Failure with status 3 when PROJ cannot make the pipeline of the mapping.
class MapProjection {
 public:
  explicit MapProjection(const GridMapping& mapping);
  // Another projection of the same kind, as GrADS's own formulas take it: a PROJ pipeline.
  explicit MapProjection(const std::string& pipeline);
  ~MapProjection();
  MapProjection(const MapProjection&) = delete;
  MapProjection& operator=(const MapProjection&) = delete;

  // Longitudes and latitudes in, native x and y out, in place.
  void to_native(std::vector<double>& x, std::vector<double>& y) const;
  // Native x and y in, longitudes and latitudes out, in place.
  void to_geographic(std::vector<double>& x, std::vector<double>& y) const;

 private:
  void transform(std::vector<double>& x, std::vector<double>& y, bool forward) const;

  std::string pipeline_;
  pj_ctx* context_ = nullptr;
  PJconsts* projection_ = nullptr;
};

// A rotated pole's native x are longitudes, which PROJ gives between -180 and 180: each is put
// whole circles away within half a circle of the middle of the grid's x (a grid stored from 170
// to 196, or from 346.8 to 373.2, holds them there). Other grids' x are left as they are.
void onto_native_longitudes(const ProjectedGrid& grid, std::vector<double>& x);

// Where every point of a native grid lies on the earth: a curvilinear grid's positions as they
// are, a projected grid's through its mapping.
GeographicPoints geographic_points(const Grid& native);

}  // namespace kelvora
