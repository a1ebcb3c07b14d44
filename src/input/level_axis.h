// The levels of a 4-D field, read from its level coordinate.
#pragma once

#include <string>

#include "model/levels.h"

namespace kelvora {

// The levels of dimension `level_dim` of the open file `ncid`: its coordinate variable's values,
// turned where the file stores them top down. An axis points down (its values grow towards the
// ground) when its units are of pressure or its `positive` attribute says "down".
Levels read_levels(int ncid, int level_dim, const std::string& path);

}  // namespace kelvora
