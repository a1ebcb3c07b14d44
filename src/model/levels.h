// The vertical axis of a 4-D field: its levels in the order GrADS counts them, bottom up.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvora {

struct Levels {
  std::vector<double> values;  // bottom up: pressure (in hPa) and depth from the largest, height
                               // from the smallest; the indices 1, 2, ... where there is no
                               // coordinate
  // The file's own index (from 0) of each value: empty where the file stores them in this order,
  // else the reverse of it, or the order of the run's levels (in_order_of).
  std::vector<int> stored;
  int count() const { return static_cast<int>(values.size()); }
  int stored_index(int k) const { return stored.empty() ? k : stored[k]; }
  bool operator==(const Levels&) const = default;
};

// True when two sets of levels are the same levels: the same values within a thousandth of their
// unit, in whatever order or sign convention each file keeps them (a depth of 100 stored as -100,
// or from the bottom where the other goes from the top, as CDO's intlevel writes them).
bool same_levels(const Levels& a, const Levels& b);

// `levels` in the order of `run`'s, each value the run's and read from where `levels` holds the
// same level; nothing when they are not the same levels.
std::optional<Levels> in_order_of(const Levels& levels, const Levels& run);

// "19 levels 0 to 5000", as messages name them.
std::string describe_levels(const Levels& levels);

}  // namespace kelvora
