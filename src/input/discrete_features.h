// Files of observations at points rather than fields on a grid: CF's discrete sampling geometries
// (stations, trajectories, profiles), which a file names by its global `featureType`.
#pragma once

#include <string>

namespace kelvora {

// Throws a Failure with status 3 and one line where the open file `ncid` says it holds discrete
// sampling geometries, which are no grid of rows and columns.
void refuse_discrete_features(int ncid, const std::string& path);

}  // namespace kelvora
