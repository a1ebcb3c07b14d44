// 2-D latitudes and longitudes that no attribute calls so, as ocean models write them (NEMO's
// nav_lat and nav_lon, its mesh's gphit and glamt, torc.lat and torc.lon): told by their names,
// their shape and their values.
#pragma once

#include <vector>

namespace kelvora {

struct PlaneCoordinates {
  int latitude = -1, longitude = -1;  // variable ids, -1 for none
  // Where they are found: every variable that looks like a latitude or longitude of the plane,
  // those of the other points of a staggered grid too (NEMO's glamu, gphiv, ...): no fields.
  std::vector<int> all;
  bool found() const { return latitude >= 0 && longitude >= 0; }
};

// The variables of the open file `ncid` over the rows `y` and columns `x` (perhaps after a leading
// dimension, whose first plane counts) that are their latitudes and longitudes though no
// attribute says so: numbers without units or in degrees, whose names say latitude ("lat",
// "gphi...") or longitude ("lon", "glam..."), whose values vary and lie within the poles and
// within two circles. Where several do, the latitude whose name with "lat" (or "gphi") read as
// "lon" ("glam") is that of a longitude pairs with it: NEMO's T points (gphit) before others, else
// the first of them in the file's order.
PlaneCoordinates unattributed_coordinates(int ncid, int y, int x);

}  // namespace kelvora
