// The missing value GrADS takes of each variable it reads from a netCDF file itself: the value of
// one attribute (UNDEF's), where a variable has it, else one value for all, compared with the
// values as stored.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "model/value_coding.h"

namespace kelvora {

// One variable of one input, as kelvora decodes it; `name` says it in messages ("sst" of f.nc).
struct CodedVariable {
  std::string name;
  ValueCoding coding;
};

// What the UNDEF line says: the attribute (empty for none) and the value of the others.
struct Undef {
  std::string attribute;
  double value = 0;
  bool operator==(const Undef&) const = default;
};

// The UNDEF that says the missing values the files name (_FillValue, missing_value) as kelvora
// takes them, where one does: GrADS takes one value a variable, the first of the attribute it is
// told to read, else UNDEF's. The values the files do not name are said where they can be: the
// library's default fill, which only a value never written holds, and, for unpacked real numbers
// without a missing value of their own, kelvora's marker of a missing value (which a float file of
// the half-degree grid holds over land). Otherwise the reason GrADS cannot, in a message's words:
// a variable with several missing values, variables without the attribute that name different
// ones, an attribute of a value the stored type cannot hold, which kelvora ignores and GrADS
// would not.
std::variant<Undef, std::string> grads_undef(const std::vector<CodedVariable>& variables);

// A rule of kelvora's decoding of `variable` that GrADS's reader of netCDF has not, in a
// message's words: a valid range, outside which a value is missing, or _Unsigned; empty where it
// has every one.
std::string rule_grads_lacks(const CodedVariable& variable);

}  // namespace kelvora
