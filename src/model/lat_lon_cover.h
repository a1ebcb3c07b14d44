// The latitude-longitude grid that GrADS shows a native grid on: one that covers its points at
// about their own spacing.
#pragma once

#include <string>
#include <vector>

#include "model/grid.h"

namespace kelvora {

// The positions of the points of a native grid, row by row as the grid's own: degrees east and
// north, NaN where a point has none.
struct GeographicPoints {
  int columns = 0, rows = 0;
  std::vector<double> longitude, latitude;
};

// Why the points place nothing GrADS can show, which interpolates within cells of four
// neighbouring points: "none of its points has a place on the earth", "all its points lie at one
// place, longitude 10, latitude 40", "no four neighbouring points of it enclose a cell" (on one
// line, say); empty where some cell of four placed points has an area.
std::string placement_fault(const GeographicPoints& points);

// The distance between neighbouring points, in degrees of arc along the earth: the median over
// the grid of the shorter of the two distances from each point to the next column and row. A
// latitude-longitude grid of that step is no coarser anywhere (its steps of longitude are shorter
// than its steps of latitude).
double typical_spacing(const GeographicPoints& points);

// The largest step of few digits (1, 1.2, 1.25, 1.5, 2, 2.5, 3, 4, 5, 6 or 8 times a power of
// ten) that is no coarser than `spacing`, within a hundredth of it.
double round_step(double spacing);

// Evenly spaced longitudes and latitudes on multiples of one step, no coarser than the points'
// spacing, from the southernmost to the northernmost point and from the westernmost to the
// easternmost, which for points across 180 degrees means across it (the longitudes then run past
// 180); the whole circle, from 0 (or from -180 where points lie west of 0), when the points go
// round the earth. The first longitude lies in [-180, 180).
RectilinearGrid covering_grid(const GeographicPoints& points);

}  // namespace kelvora
