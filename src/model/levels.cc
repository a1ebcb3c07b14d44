// Comparing sets of levels, putting one in the order of another, and naming them in messages.
#include "model/levels.h"

#include <cmath>

#include "model/text.h"

namespace kelvora {
namespace {

constexpr double LEVEL_TOLERANCE = 1e-3;

bool same_level(double a, double b) {
  return std::fabs(std::fabs(a) - std::fabs(b)) <= LEVEL_TOLERANCE;
}

}  // namespace

std::optional<Levels> in_order_of(const Levels& levels, const Levels& run) {
  if (levels.values.size() != run.values.size()) return std::nullopt;
  Levels ordered{run.values, {}};
  std::vector<bool> taken(levels.values.size(), false);
  for (const double wanted : run.values) {
    std::size_t k = 0;
    while (k < levels.values.size() && (taken[k] || !same_level(levels.values[k], wanted))) ++k;
    if (k == levels.values.size()) return std::nullopt;
    taken[k] = true;
    ordered.stored.push_back(levels.stored_index(static_cast<int>(k)));
  }
  // In the file's own order: nothing to say.
  bool own = true;
  for (std::size_t k = 0; k < ordered.stored.size(); ++k)
    own = own && ordered.stored[k] == static_cast<int>(k);
  if (own) ordered.stored.clear();
  return ordered;
}

bool same_levels(const Levels& a, const Levels& b) { return in_order_of(a, b).has_value(); }

std::string describe_levels(const Levels& levels) {
  if (levels.values.empty()) return "no levels";
  if (levels.values.size() == 1) return format("one level, %g", levels.values.front());
  return format("%zu levels %g to %g", levels.values.size(), levels.values.front(),
                levels.values.back());
}

}  // namespace kelvora
