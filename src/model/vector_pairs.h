// Which variables of a data set are the two components of one vector along a native grid's own
// axes, which GrADS turns to the earth's east and north.
#pragma once

#include <string>
#include <vector>

#include "model/data_set.h"

namespace kelvora {

// Two variables of a data set by their place in it: the component along the grid's x, and the one
// along its y.
struct VectorPair {
  int x = 0, y = 0;
  bool operator==(const VectorPair&) const = default;
};

// The pairs of `variables`: first those of `named`, netCDF variables two by two (x, then y), the
// k-th variable that reads the one with the k-th that reads the other; then those whose standard
// names say they are the x and y components of one quantity, among variables of the same levels
// each x component in turn with the y component of its own input whose name is most like its own
// (uas with vas rather than va). `unmatched` is set to the first name of `named` that
// no variable reads, or that fewer or more variables read than its partner (empty where every name
// pairs).
std::vector<VectorPair> vector_pairs(const std::vector<Variable>& variables,
                                     const std::vector<std::string>& named, std::string& unmatched);

}  // namespace kelvora
