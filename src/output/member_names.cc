// The names of the members of an ensemble, as GrADS takes them.
#include "output/member_names.h"

#include <set>

namespace kelvora {
namespace {

// GrADS 2.2.1 keeps the first 15 characters of a member's name, as it gives it, but lowers the
// case of a name asked for (`set ens M1` finds no member "M1"), and finds the later of two alike.
constexpr std::size_t GRADS_MEMBER_NAME = 15;

char kept(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                     c == '.' || c == '+';
  return plain ? c : '\0';
}

}  // namespace

std::vector<std::string> grads_member_names(const std::vector<std::string>& labels) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (std::size_t m = 0; m < labels.size(); ++m) {
    std::string name;
    for (const char c : labels[m]) {
      if (const char k = kept(c)) name += k;
    }
    if (name.empty()) name = std::to_string(m + 1);
    if (name.size() > GRADS_MEMBER_NAME) name.resize(GRADS_MEMBER_NAME);
    const std::string base = name;
    for (int suffix = 2; taken.count(name); ++suffix) {
      const std::string digits = std::to_string(suffix);
      name = base.substr(0, GRADS_MEMBER_NAME - digits.size()) + digits;
    }
    taken.insert(name);
    names.push_back(name);
  }
  return names;
}

}  // namespace kelvora
