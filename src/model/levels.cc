// Comparing sets of levels and naming them in messages.
#include "model/levels.h"

#include <cmath>

#include "model/text.h"

namespace kelvora {

bool same_levels(const Levels& a, const Levels& b) {
  if (a.values.size() != b.values.size()) return false;
  for (std::size_t k = 0; k < a.values.size(); ++k) {
    if (!(std::fabs(a.values[k] - b.values[k]) <= 1e-3)) return false;
  }
  return true;
}

std::string describe_levels(const Levels& levels) {
  if (levels.values.empty()) return "no levels";
  if (levels.values.size() == 1) return format("one level, %g", levels.values.front());
  return format("%zu levels %g to %g", levels.values.size(), levels.values.front(),
                levels.values.back());
}

}  // namespace kelvora
