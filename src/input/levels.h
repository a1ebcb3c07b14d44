// The vertical axis of a 4-D field: its levels in the order GrADS counts them, bottom up.
#pragma once

#include <string>
#include <vector>

namespace kelvora {

struct Levels {
  std::vector<double> values;  // bottom up: pressure and depth from the largest, height from the
                               // smallest; the indices 1, 2, ... where there is no coordinate
  bool reversed = false;       // the file stores them the other way round
  int count() const { return static_cast<int>(values.size()); }
};

// The levels of dimension `level_dim` of the open file `ncid`: its coordinate variable's values,
// turned where the file stores them top down. An axis points down (its values grow towards the
// ground) when its units are of pressure or its `positive` attribute says "down". Levels that are
// no numbers, or that repeat or turn back as the descriptor writes them, throw a Failure with
// status 3.
Levels read_levels(int ncid, int level_dim, const std::string& path);

// True when two sets of levels are the same, within a thousandth of their unit.
bool same_levels(const Levels& a, const Levels& b);

// "19 levels 0 to 5000", as messages name them.
std::string describe_levels(const Levels& levels);

}  // namespace kelvora
