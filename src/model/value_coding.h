// How an input stores the values of a field, as its attributes say: which stored values are
// missing, and how packed values unpack. The attributes' values are given as the stored type
// holds them; one that the type cannot hold exactly counts for nothing, as in the reader.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvora {

struct ValueCoding {
  std::string type = "float";    // the stored type as CDL names it: "float", "short", "ubyte", ...
  bool unsigned_values = false;  // _Unsigned = "true": a signed type read as unsigned
  std::vector<double> fill_value;     // its _FillValue
  std::vector<double> missing_value;  // its missing_value
  // Those of the two it has with a value the stored type cannot hold, which count for nothing.
  std::vector<std::string> unheld;
  // Without a _FillValue, the library's fill of the type (which a value never written holds)
  // counts as missing: for bytes only while the variable's fill mode is on.
  std::optional<double> default_fill;
  std::optional<double> valid_min, valid_max;  // from valid_range, or valid_min and valid_max
  // Where each is one finite number; a packed value is stored × scale_factor + add_offset.
  std::optional<double> scale_factor, add_offset;
  bool operator==(const ValueCoding&) const = default;
};

}  // namespace kelvora
