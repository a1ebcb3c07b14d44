// The names of the GrADS variables: made from the inputs' stems, or given with --names.
#include "output/grads_names.h"

#include <set>

namespace kelvora {
namespace {

// GrADS keeps the first 15 characters of a variable name, in lower case, and shadows the data of a
// variable named lat, lon or lev with the coordinate of that name (GrADS 2.2, tried: every other
// name, "time" included, shows the data).
constexpr std::size_t GRADS_NAME_LENGTH = 15;
constexpr const char* GRADS_OWN_NAMES[] = {"lat", "lon", "lev"};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string lower_case(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

bool is_grads_own(const std::string& name) {
  for (const char* own : GRADS_OWN_NAMES) {
    if (lower_case(name) == own) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> grads_variable_names(const std::vector<std::string>& stems) {
  const std::size_t n = stems.size();
  std::vector<std::string> candidates(n), names(n);
  std::vector<bool> valid(n);
  for (std::size_t k = 0; k < n; ++k) {
    std::string letters_and_digits;
    bool only_underscores_dropped = true;
    for (const char c : stems[k]) {
      if (is_letter(c) || is_digit(c)) {
        letters_and_digits += c;
      } else if (c != '_') {
        only_underscores_dropped = false;
      }
    }
    std::string& name = candidates[k];
    name = letters_and_digits;
    if (name.empty() || !is_letter(name.front())) name = "v" + name;
    if (name.size() > GRADS_NAME_LENGTH) name.resize(GRADS_NAME_LENGTH);
    valid[k] = only_underscores_dropped && name == letters_and_digits && !is_grads_own(name);
  }
  // Names that are valid as they stand keep them, the first of each; the rest take the first free
  // one of the made-valid name, then that name (cut to make room) followed by 2, 3, ...
  std::set<std::string> taken;
  for (std::size_t k = 0; k < n; ++k) {
    if (valid[k] && taken.insert(lower_case(candidates[k])).second) names[k] = candidates[k];
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (!names[k].empty()) continue;
    std::string name = candidates[k];
    for (int suffix = 2; is_grads_own(name) || taken.count(lower_case(name)); ++suffix) {
      const std::string digits = std::to_string(suffix);
      name = candidates[k].substr(0, GRADS_NAME_LENGTH - digits.size()) + digits;
    }
    taken.insert(lower_case(name));
    names[k] = name;
  }
  return names;
}

std::vector<std::string> data_set_variable_names(const std::vector<NameSource>& sources) {
  std::vector<std::string> stems;
  for (const NameSource& source : sources) {
    bool shared = source.variable == "var";
    for (const NameSource& other : sources)
      shared = shared || (other.variable == source.variable && other.stem != source.stem);
    stems.push_back(shared ? source.stem : source.variable);
  }
  return grads_variable_names(stems);
}

std::string grads_name_fault(const std::string& name) {
  if (name.empty() || !is_letter(name.front())) return "it does not start with a letter";
  for (const char c : name) {
    if (!is_letter(c) && !is_digit(c)) return "it holds more than letters and digits";
  }
  if (name.size() > GRADS_NAME_LENGTH) return "it is longer than 15 characters";
  if (is_grads_own(name)) return "GrADS keeps it for its own coordinate";
  return "";
}

std::string repeated_grads_name(const std::vector<std::string>& names) {
  std::set<std::string> seen;
  for (const std::string& name : names) {
    if (!seen.insert(lower_case(name)).second) return name;
  }
  return "";
}

}  // namespace kelvora
