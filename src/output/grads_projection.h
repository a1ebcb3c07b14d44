// Which PDEF shows a native grid: one of GrADS's own projections where its formulas place the
// points where the grid's mapping does, else the native i and j of every point shown.
#pragma once

#include "model/data_set.h"
#include "model/grid.h"

namespace kelvora {

// GrADS's own projection of a projected grid with evenly spaced x and y, where GrADS's formulas
// place every native point within a tenth of a step of where PROJ places it by the grid's mapping
// (checked on the grid's edges and a lattice across it): ROTLL for a rotated pole whose grid
// longitude of the north pole is 0, LCC for a Lambert conformal conic grid, NPS for a north polar
// stereographic grid true at 60 degrees north with square cells. BILIN for every other grid, the
// south polar stereographic among them: GrADS 2.2.1 defines no point with SPS. A data set whose
// vectors lie along the grid's axes (`turns_vectors`) takes GrADS's projection only where its
// formulas also turn the axes within GRADS_ROTATION_TOLERANCE of the mapping's, as ROTLLR or LCCR
// (GrADS 2.2.1 turns the pairs of NPS as it is).
Pdef grads_projection(const Grid& written, bool turns_vectors);

// GrADS's formulas, measured against GrADS 2.2.1 (its i and j of a field of i and j): a sphere of
// 6371.229 km for LCC, and of 6371.2 km, true at 60 degrees north, for NPS.
inline constexpr double GRADS_LCC_RADIUS = 6371229.0;
inline constexpr double GRADS_NPS_RADIUS = 6371200.0;

// Where GrADS's formulas may place a native point, in steps of the grid, and still show it right.
inline constexpr double GRADS_PROJECTION_TOLERANCE = 0.1;
// How far, in degrees, GrADS's formulas may turn a vector from the mapping's earthward turn.
inline constexpr double GRADS_ROTATION_TOLERANCE = 0.1;

}  // namespace kelvora
