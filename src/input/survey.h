// What an input holds before the run knows what to read of it: its fields, grouped by the grid
// and the time axis they share, which a run reads when the command line names none.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/time_axis.h"

namespace kelvora {

// Fields of one grid, time axis and levels: they make one data set.
struct FieldGroup {
  std::vector<std::string> variables;  // in the file's order
  std::vector<std::string> described;  // "sst(time, lat, lon)", for messages
  std::string time_dimension;          // empty for fields without time
  TimeAxis times;                      // of that dimension, or a scalar time coordinate's date
  bool operator==(const FieldGroup&) const = default;
};

struct InputSurvey {
  bool holds_var = false;  // a variable "var", which is read as it always was
  // The data variables over latitude and longitude: neither coordinates, auxiliary coordinates
  // (named in a `coordinates` attribute), cell bounds (named by `bounds` or `climatology`), cell
  // measures, grid mappings nor text. In a file without latitude or longitude coordinates, every numeric
  // variable of two to four dimensions, the last two taken for them as the half-degree grid's.
  std::vector<FieldGroup> groups;
  // The group that holds "var", where one does.
  std::optional<FieldGroup> var_group;
  // The first of the fields in the file's order, with which the checks go on where the variable
  // named is not there.
  std::string first_field;
};

// The fields of the open file `ncid`, as the survey finds them, in the file's order.
std::vector<std::string> field_names(int ncid, const std::string& path);

// The survey of the input at `path`, or nothing when it cannot be opened as netCDF (the checks of
// the run then say why).
std::optional<InputSurvey> survey_input(const std::string& path);

}  // namespace kelvora
