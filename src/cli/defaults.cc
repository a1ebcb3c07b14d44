// Takes what the command line leaves out from the inputs as they store it.
#include "cli/defaults.h"

#include <optional>
#include <string>
#include <vector>

#include "cli/data_set_lines.h"
#include "output/signals.h"
#include "model/dates.h"
#include "model/failure.h"

namespace kelvora {
namespace {

std::string joined(const std::vector<std::string>& words, const char* between) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
  return text;
}

// A file of fields that no one data set of this run holds (a later input, or a first one whose
// groups the run cannot make data sets of their own, for `why`): each group, and the --var that
// reads it.
[[noreturn]] void refuse_groups(const std::string& path, const std::vector<FieldGroup>& groups,
                                const std::string& why) {
  std::vector<std::string> described, options;
  for (const FieldGroup& g : groups) {
    described.push_back(joined(g.described, ", "));
    options.push_back(joined(g.variables, ","));
  }
  throw Failure::input_faults(
      path, {Fault{"kelvora",
                   "its fields lie on different grids or time axes: " + joined(described, "; ") +
                       (why.empty() ? "" : ", and " + why),
                   Advice::choose_group(options), false}});
}

// The group of fields the input at `path` is read by, or nothing where it is read as it always
// was (it holds "var", or the survey finds no field).
std::optional<FieldGroup> fields_of(InputReader& reader, const RunSettings& s,
                                    const std::string& path, bool first) {
  const InputDescription* survey = [&] {
    const ReadingInput reading(path);
    return reader.describe(path);
  }();
  if (!survey) return std::nullopt;
  if (s.variables_given) {
    for (const FieldGroup& g : survey->groups) {
      if (g.variables.front() == s.variables.front()) return g;
      for (const std::string& v : g.variables) {
        if (v == s.variables.front()) return g;
      }
    }
    // The checks go on with the file's first field, read as it would be if named.
    for (const FieldGroup& g : survey->groups) {
      for (const std::string& v : g.variables) {
        if (!survey->fields.empty() && v == survey->fields.front().name) return g;
      }
    }
    return std::nullopt;
  }
  if (survey->holds_var) {
    if (!survey->var_group) return std::nullopt;
    FieldGroup var = *survey->var_group;
    var.variables = {"var"};
    return var;
  }
  if (survey->groups.empty()) return std::nullopt;
  if (survey->groups.size() > 1)
    refuse_groups(path, survey->groups, first ? why_groups_stay_together(s) : "");
  return survey->groups.front();
}

// The time steps of the first input's fields, where the options give none: a climatology on the
// half-degree files' own dimension "month" (or a field without one) is read as it always was,
// months 1 to 12; one on another dimension as its months or weeks, as many as it holds; any other
// time axis every step by its own dates. Units that say "since" a date that cannot be read
// (5 October 1582, a calendar kelvora does not count) make no climatology: they are read by their
// dates, which refuses them, unless -m or -w asks for one.
TimeReading times_of(const TimeReading& given, const FieldGroup& group) {
  const TimeAxis& axis = group.times;
  TimeReading reading = given;
  if (!is_climatology(axis) || !axis.unknown.empty()) {
    reading.kind = TimeKind::steps;
    reading.steps = {1, axis.timeless ? 1 : axis.steps, 1};
    return reading;
  }
  const std::string& time = group.time_dimension;
  if (axis.timeless || time == "month" || time == "week" || !given.dimension.empty())
    return reading;
  if (weekly_steps(axis.dates, axis.calendar) && axis.steps <= WEEKS) {
    reading.kind = TimeKind::weeks, reading.steps = {1, axis.steps, 1}, reading.dimension = time;
  } else if (axis.steps <= MONTHS) {
    reading.kind = TimeKind::months, reading.steps = {1, axis.steps, 1}, reading.dimension = time;
  }
  return reading;
}

}  // namespace

InputDefaults defaults_of_inputs(const CommandLine& line, InputReader& reader) {
  const RunSettings& s = line.settings;
  std::optional<FieldGroup> first;
  InputDefaults defaults{s.variables_given ? line.inputs : InputFileTable{},
                         time_reading_given(s)};
  // A file that gives several fields names them after themselves, where it is the only one.
  const bool by_variable = line.operands.size() == 1;
  for (std::size_t k = 0; k < line.operands.size(); ++k) {
    const std::optional<FieldGroup> group =
        fields_of(reader, s, s.directory + line.operands[k], k == 0);
    if (k == 0) first = group;
    if (s.variables_given) continue;
    add_inputs(line.operands[k], group ? group->variables : std::vector<std::string>{"var"},
               by_variable, s, defaults.inputs);
  }
  if (!s.variables_given) check_table(s, defaults.inputs);
  if (!s.times_given && first) defaults.times = times_of(defaults.times, *first);
  return defaults;
}

}  // namespace kelvora
