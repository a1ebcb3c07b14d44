// Takes what the command line leaves out from the inputs as they store it.
#include "cli/defaults.h"

#include <optional>
#include <string>
#include <vector>

#include "input/survey.h"
#include "model/dates.h"
#include "model/failure.h"

namespace kelvora {
namespace {

std::string joined(const std::vector<std::string>& words, const char* between) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
  return text;
}

// A file of fields that no one data set holds: each group, and the --var that reads it.
[[noreturn]] void refuse_groups(const std::string& path, const std::vector<FieldGroup>& groups) {
  std::vector<std::string> described, options;
  for (const FieldGroup& g : groups) {
    described.push_back(joined(g.described, ", "));
    options.push_back(joined(g.variables, ","));
  }
  throw Failure::input_faults(
      path, {Fault{"kelvora",
                   "its fields lie on different grids or time axes: " + joined(described, "; "),
                   Advice::choose_group(options), false}});
}

// The group of fields the input at `path` is read by, or nothing where it is read as it always
// was (it holds "var", or the survey finds no field).
std::optional<FieldGroup> fields_of(const RunSettings& s, const std::string& path) {
  const auto survey = survey_input(path);
  if (!survey) return std::nullopt;
  if (s.variables_given) {
    for (const FieldGroup& g : survey->groups) {
      if (g.variables.front() == s.variables.front()) return g;
      for (const std::string& v : g.variables) {
        if (v == s.variables.front()) return g;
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
  if (survey->groups.size() > 1) refuse_groups(path, survey->groups);
  return survey->groups.front();
}

// Every step of a time series by its own dates.
void read_by_dates(RunSettings& s, int steps) {
  s.dated = true;
  s.weekly = false;
  s.t1 = 1, s.t2 = steps, s.tdel = 1;
}

// The time steps of the first input's fields, where the options give none. A climatology on the
// half-degree files' own dimension "month" (or a field without one) is read as it always was,
// months 1 to 12; one on another dimension as its months or weeks, as many as it holds. Units that
// say "since" a date that cannot be read (5 October 1582, a calendar kelvora does not count) make
// no climatology: they are read by their dates, which refuses them, unless -m or -w asks for one.
void take_times(RunSettings& s, const FieldGroup& group) {
  const TimeAxis& axis = group.times;
  if (!is_climatology(axis) || !axis.unknown.empty()) {
    read_by_dates(s, axis.timeless ? 1 : axis.steps);
    if (axis.timeless) s.t2 = 1;
    return;
  }
  const std::string& time = group.time_dimension;
  if (axis.timeless || time == "month" || time == "week" || !s.time_name.empty()) return;
  if (weekly_steps(axis.dates, axis.calendar) && axis.steps <= WEEKS) {
    s.weekly = true, s.w1 = 1, s.w2 = axis.steps, s.time_name = time;
  } else if (axis.steps <= MONTHS) {
    s.m1 = 1, s.m2 = axis.steps, s.time_name = time;
  }
}

}  // namespace

CommandLine with_defaults(CommandLine line) {
  RunSettings& s = line.settings;
  std::optional<FieldGroup> first;
  InputFileTable table;
  // A file that gives several fields names them after themselves, where it is the only one.
  const bool by_variable = line.operands.size() == 1;
  for (std::size_t k = 0; k < line.operands.size(); ++k) {
    const std::optional<FieldGroup> group = fields_of(s, s.directory + line.operands[k]);
    if (k == 0) first = group;
    if (s.variables_given) continue;
    add_inputs(line.operands[k], group ? group->variables : std::vector<std::string>{"var"},
               by_variable, s, table);
  }
  if (!s.variables_given) {
    line.inputs = table;
    check_table(s, line.inputs, static_cast<int>(line.operands.size()));
  }
  if (!s.times_given && first) take_times(s, *first);
  return line;
}

}  // namespace kelvora
