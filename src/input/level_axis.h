// The vertical axis of a field with levels: its levels in the order GrADS counts them, bottom up.
#pragma once

#include <string>

#include "model/levels.h"

namespace kelvora {

// The levels of dimension `level_dim` of the open file `ncid`: its coordinate variable's values,
// turned where the file stores them top down, pressure in Pa written in hPa as GrADS's sdfopen
// shows it. An axis points down (its values grow towards the ground) when its units are of
// pressure or its `positive` attribute says "down". Levels that are no numbers, or that repeat or
// turn back as the descriptor writes them, throw a Failure with status 3.
Levels read_levels(int ncid, int level_dim, const std::string& path);

// True when dimension `dim` is a vertical axis, never a time: its coordinate variable has the
// `axis` Z, a `positive` attribute, units of pressure or a vertical standard_name; without a
// coordinate, a name such as "lev" or "depth". A dimension named "month", "week" or "time" is
// always a time.
bool is_level_dimension(int ncid, int dim);

}  // namespace kelvora
