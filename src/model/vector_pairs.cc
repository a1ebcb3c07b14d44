// Pairs the components of vectors along a grid's axes, by the user's names or by standard names.
#include "model/vector_pairs.h"

#include <algorithm>
#include <cstddef>

namespace kelvora {
namespace {

// The CF standard names of quantities whose x and y components lie along the grid's axes: the
// names of the x component, then those of the y component (the grid_ names are CF's aliases).
struct GridComponents {
  std::vector<const char*> x, y;
};
const GridComponents GRID_COMPONENTS[] = {
    {{"x_wind", "grid_eastward_wind"}, {"y_wind", "grid_northward_wind"}},
    {{"sea_water_x_velocity"}, {"sea_water_y_velocity"}},
    {{"sea_ice_x_velocity"}, {"sea_ice_y_velocity"}},
    {{"surface_downward_x_stress"}, {"surface_downward_y_stress"}},
};

bool among(const std::string& name, const std::vector<const char*>& names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// The variables (by place) that read netCDF variable `name`, in the data set's order.
std::vector<int> reading(const std::vector<Variable>& variables, const std::string& name) {
  std::vector<int> found;
  for (std::size_t k = 0; k < variables.size(); ++k) {
    if (!variables[k].segments.empty() && variables[k].segments.front().variable == name)
      found.push_back(static_cast<int>(k));
  }
  return found;
}

bool paired(const std::vector<VectorPair>& pairs, int k) {
  return std::any_of(pairs.begin(), pairs.end(),
                     [k](const VectorPair& p) { return p.x == k || p.y == k; });
}

// The variables not yet paired whose standard names are among `names` and whose levels are
// `levelled`'s.
std::vector<int> unpaired(const std::vector<Variable>& variables,
                          const std::vector<VectorPair>& pairs,
                          const std::vector<const char*>& names, bool levelled) {
  std::vector<int> found;
  for (std::size_t k = 0; k < variables.size(); ++k) {
    const int at = static_cast<int>(k);
    if (among(variables[k].standard_name, names) && variables[k].levelled == levelled &&
        !paired(pairs, at))
      found.push_back(at);
  }
  return found;
}

// How unlike two variables are as partners: those of another input far more than any other, then
// by the letters in which their netCDF names differ (uas and vas by one, ua and vas by more).
std::size_t unlikeness(const Variable& a, const Variable& b) {
  const Segment& s = a.segments.front();
  const Segment& t = b.segments.front();
  const std::size_t other_input = s.path == t.path ? 0 : 1000;
  const std::string &x = s.variable, &y = t.variable;
  std::size_t letters = std::max(x.size(), y.size()) - std::min(x.size(), y.size());
  for (std::size_t k = 0; k < std::min(x.size(), y.size()); ++k) letters += x[k] != y[k];
  return other_input + letters;
}

// Each x component in order with the y component most like it (the first of several alike).
void pair_by_standard_names(const std::vector<Variable>& variables,
                            std::vector<VectorPair>& pairs) {
  for (const GridComponents& components : GRID_COMPONENTS) {
    for (const bool levelled : {false, true}) {
      std::vector<int> y = unpaired(variables, pairs, components.y, levelled);
      for (const int x : unpaired(variables, pairs, components.x, levelled)) {
        if (y.empty()) break;
        const auto partner = std::min_element(y.begin(), y.end(), [&](int a, int b) {
          return unlikeness(variables[x], variables[a]) < unlikeness(variables[x], variables[b]);
        });
        pairs.push_back({x, *partner});
        y.erase(partner);
      }
    }
  }
}

}  // namespace

std::vector<VectorPair> vector_pairs(const std::vector<Variable>& variables,
                                     const std::vector<std::string>& named,
                                     std::string& unmatched) {
  std::vector<VectorPair> pairs;
  unmatched.clear();
  for (std::size_t n = 0; n + 1 < named.size(); n += 2) {
    const std::vector<int> x = reading(variables, named[n]), y = reading(variables, named[n + 1]);
    if (x.empty() || x.size() < y.size()) {
      unmatched = named[n];
    } else if (y.empty() || y.size() < x.size()) {
      unmatched = named[n + 1];
    }
    if (!unmatched.empty()) return {};
    for (std::size_t k = 0; k < x.size(); ++k) pairs.push_back({x[k], y[k]});
  }
  pair_by_standard_names(variables, pairs);
  return pairs;
}

}  // namespace kelvora
