// How far a native grid's axes lie turned from the earth's east and north, by which GrADS turns
// the components of a vector along them (VECTORPAIRS) into eastward and northward ones.
#pragma once

#include <vector>

#include "model/grid.h"
#include "output/map_projection.h"
#include "output/native_indices.h"

namespace kelvora {

// The angle in radians, counterclockwise from the earth's east, of the x axis of `projection` at
// each point of the earth (degrees east and north), found from the places of native points a
// thousandth of a step (`x_step`, `y_step`, in native units) either way: that of the x axis, and
// that of the y axis less a right angle, averaged (they are one on a mapping that keeps angles).
// NaN where the projection places no point.
std::vector<double> axis_angles(const MapProjection& projection, std::vector<double> longitude,
                                std::vector<double> latitude, double x_step, double y_step);

// The third grid of the points file: for every point of `shown` that `indices` place on the
// written grid, the angle of its x axis (its columns on a curvilinear grid) there, as GrADS turns
// vectors by it (u cos a - v sin a eastward, u sin a + v cos a northward); NO_NATIVE_POINT where
// they place none, which GrADS leaves undefined.
std::vector<float> rotation_field(const Grid& written, const RectilinearGrid& shown,
                                  const NativeIndices& indices);

}  // namespace kelvora
