// Names the vector pairs of a run for GrADS, and refuses --vectors that pair nothing.
#include "cli/vectors.h"

#include <algorithm>
#include <cstddef>

#include "model/failure.h"
#include "model/text.h"
#include "model/vector_pairs.h"

namespace kelvora {
namespace {

std::string lower_case(std::string name) {
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name;
}

[[noreturn]] void refuse_unmatched(const std::vector<std::string>& named,
                                   const std::string& unmatched,
                                   const std::vector<Variable>& variables) {
  const std::size_t at =
      static_cast<std::size_t>(std::find(named.begin(), named.end(), unmatched) - named.begin());
  const std::string& partner = named[at % 2 == 0 ? at + 1 : at - 1];
  const bool converted = std::any_of(variables.begin(), variables.end(), [&](const Variable& v) {
    return !v.segments.empty() && v.segments.front().variable == unmatched;
  });
  if (!converted) {
    throw Failure::error("kelvora: --vectors names " + shown(unmatched) +
                         ", but the run converts no variable " + shown(unmatched) + "\n");
  }
  const std::string& x = named[at - at % 2];
  const std::string& y = named[at - at % 2 + 1];
  throw Failure::error("kelvora: --vectors pairs " + shown(x) + " with " + shown(y) +
                       ", but the run converts " + shown(unmatched) + " fewer times than " +
                       shown(partner) + "\n");
}

}  // namespace

std::vector<std::pair<std::string, std::string>> grads_vector_pairs(
    const std::vector<std::string>& named, const std::vector<Variable>& variables) {
  std::string unmatched;
  const std::vector<VectorPair> pairs = vector_pairs(variables, named, unmatched);
  if (!unmatched.empty()) refuse_unmatched(named, unmatched, variables);
  std::vector<std::pair<std::string, std::string>> names;
  for (const VectorPair& p : pairs)
    names.emplace_back(lower_case(variables[p.x].name), lower_case(variables[p.y].name));
  return names;
}

}  // namespace kelvora
