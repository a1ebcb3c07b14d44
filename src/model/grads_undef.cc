// Which UNDEF line says every variable's missing value.
#include "model/grads_undef.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "model/missing_value.h"
#include "model/text.h"

namespace kelvora {
namespace {

const char* const ATTRIBUTES[] = {"_FillValue", "missing_value"};

// A missing value and what gives it: "its _FillValue and its missing_value".
struct Marker {
  double value = 0;
  std::string source;
};

// The missing values that `coding` names, each once, NaN aside.
std::vector<Marker> named_markers(const ValueCoding& coding) {
  std::vector<Marker> markers;
  const auto add = [&](double value, const std::string& source) {
    for (Marker& m : markers) {
      if (m.value == value) {
        m.source += " and " + source;
        return;
      }
    }
    markers.push_back({value, source});
  };
  // NaN is missing to GrADS as to kelvora, named or not.
  for (const double v : coding.fill_value) {
    if (!std::isnan(v)) add(v, "its _FillValue");
  }
  for (const double v : coding.missing_value) {
    if (!std::isnan(v)) add(v, "its missing_value");
  }
  return markers;
}

// The first value GrADS reads of `attribute` where kelvora reads it too.
std::optional<double> attribute_value(const ValueCoding& coding, const std::string& attribute) {
  const std::vector<double>& values =
      attribute == ATTRIBUTES[0] ? coding.fill_value : coding.missing_value;
  if (attribute.empty() || values.empty()) return std::nullopt;
  return values.front();
}

bool unheld(const ValueCoding& coding, const std::string& attribute) {
  return std::find(coding.unheld.begin(), coding.unheld.end(), attribute) != coding.unheld.end();
}

// The value that a variable naming none would best have: kelvora's marker for unpacked real
// numbers, else the default fill.
std::optional<double> unnamed_marker(const ValueCoding& coding) {
  const bool real = coding.type == "float" || coding.type == "double";
  if (real && !coding.scale_factor && !coding.add_offset) return MISSING_VALUE;
  return coding.default_fill;
}

std::string listed(const std::vector<Marker>& markers) {
  std::string text;
  for (std::size_t k = 0; k < markers.size(); ++k) {
    text += (k == 0                    ? ""
             : k + 1 == markers.size() ? " and "
                                       : ", ") +
            format("%g (%s)", markers[k].value, markers[k].source.c_str());
  }
  return text;
}

// UNDEF with `attribute`, where the variables without it name one value at most; else the
// reason.
std::variant<Undef, std::string> with_attribute(const std::vector<CodedVariable>& variables,
                                                const std::string& attribute) {
  const CodedVariable* named = nullptr;
  std::vector<double> unnamed;
  for (const CodedVariable& v : variables) {
    if (attribute_value(v.coding, attribute)) continue;
    const std::vector<Marker> markers = named_markers(v.coding);
    if (markers.empty()) {
      if (const std::optional<double> marker = unnamed_marker(v.coding)) unnamed.push_back(*marker);
      continue;
    }
    if (named && named_markers(named->coding).front().value != markers.front().value) {
      return "GrADS takes one missing value for every variable" +
             (attribute.empty() ? "" : " without a " + attribute) + ", but " + named->name +
             " has " + listed(named_markers(named->coding)) + " and " + v.name + " " +
             listed(markers);
    }
    if (!named) named = &v;
  }
  if (named) return Undef{attribute, named_markers(named->coding).front().value};
  const bool marker =
      unnamed.empty() || std::find(unnamed.begin(), unnamed.end(), MISSING_VALUE) != unnamed.end();
  const bool alike =
      std::all_of(unnamed.begin(), unnamed.end(), [&](double v) { return v == unnamed.front(); });
  return Undef{attribute, marker || !alike ? MISSING_VALUE : unnamed.front()};
}

}  // namespace

std::string rule_grads_lacks(const CodedVariable& variable) {
  const ValueCoding& coding = variable.coding;
  if (coding.unsigned_values)
    return variable.name + " reads its values as unsigned (_Unsigned), which GrADS does not";
  if (!coding.valid_min && !coding.valid_max) return "";
  std::string range = coding.valid_min ? format("below %g", *coding.valid_min) : "";
  if (coding.valid_max)
    range += format("%s %g", range.empty() ? "above" : " or above", *coding.valid_max);
  return variable.name + " takes its values " + range + " as missing, which GrADS does not";
}

std::variant<Undef, std::string> grads_undef(const std::vector<CodedVariable>& variables) {
  for (const CodedVariable& v : variables) {
    const std::vector<Marker> markers = named_markers(v.coding);
    if (markers.size() > 1) {
      return v.name + format(" has %zu missing values, ", markers.size()) + listed(markers) +
             ", but GrADS takes one for each variable";
    }
  }
  std::optional<std::string> reason;
  for (const std::string attribute : {ATTRIBUTES[0], ATTRIBUTES[1], ""}) {
    // An attribute that no variable has would only make GrADS warn of each.
    const bool had = std::any_of(variables.begin(), variables.end(), [&](const CodedVariable& v) {
      return attribute_value(v.coding, attribute).has_value();
    });
    if (!attribute.empty() && !had) continue;
    const auto ignored =
        std::find_if(variables.begin(), variables.end(),
                     [&](const CodedVariable& v) { return unheld(v.coding, attribute); });
    if (ignored != variables.end()) {
      if (!reason) {
        reason = ignored->name + " has a " + attribute + " that its type " + ignored->coding.type +
                 " cannot hold, so kelvora takes no value of it, but "
                 "GrADS would";
      }
      continue;
    }
    std::variant<Undef, std::string> undef = with_attribute(variables, attribute);
    if (std::holds_alternative<Undef>(undef)) return undef;
    if (!reason) reason = std::get<std::string>(undef);
  }
  return *reason;
}

}  // namespace kelvora
