// An input as read, before the run knows what to take of it: its fields, grouped by the grid, the
// time axis and the levels they share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/file_identity.h"
#include "model/time_axis.h"
#include "model/value_coding.h"

namespace kelvora {

// What a dimension of a field is: its columns (x) or rows (y), its levels (z), its time (t), the
// members of its ensemble (e), or something else.
enum class Role { x, y, z, t, e, other };

// Fields of one grid, time axis and levels: they make one data set.
struct FieldGroup {
  std::vector<std::string> variables;  // in the file's order
  std::vector<std::string> described;  // "sst(time, lat, lon)", for messages
  std::string time_dimension;          // empty for fields without time
  TimeAxis times;                      // of that dimension, or a scalar time coordinate's date
  bool operator==(const FieldGroup&) const = default;
};

struct Dimension {
  std::string name;
  std::size_t length = 0;
  bool operator==(const Dimension&) const = default;
};

// A data variable over latitude and longitude, as its attributes describe it.
struct FieldDescription {
  std::string name;
  std::vector<int> dimensions;  // of the input's, in the field's order
  std::vector<Role> roles;      // of each of them
  std::string standard_name, long_name, units;
  ValueCoding coding;
  bool operator==(const FieldDescription&) const = default;
};

struct InputDescription {
  std::string path;
  std::optional<FileIdentity> identity;  // the file as it was when it was opened
  std::string title;                     // its global `title` attribute
  std::vector<Dimension> dimensions;     // in the file's order
  std::vector<FieldDescription> fields;  // in the file's order
  bool holds_var = false;                // a variable "var", which is read as it always was
  // The data variables over latitude and longitude: neither coordinates, auxiliary coordinates
  // (named in a `coordinates` attribute), cell bounds (named by `bounds` or `climatology`), cell
  // measures, grid mappings nor text. In a file without latitude or longitude coordinates, every
  // numeric variable of two to five dimensions, the last two taken for them as the half-degree
  // grid's.
  std::vector<FieldGroup> groups;
  // The group that holds "var", where one does.
  std::optional<FieldGroup> var_group;
};

}  // namespace kelvora
