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
  bool operator==(const Levels&) const = default;
};

// True when two sets of levels are the same, within a thousandth of their unit.
bool same_levels(const Levels& a, const Levels& b);

// "19 levels 0 to 5000", as messages name them.
std::string describe_levels(const Levels& levels);

}  // namespace kelvora
