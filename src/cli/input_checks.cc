// Opens every input with what the run will ask of it, before any output is made.
#include "cli/input_checks.h"

#include <string>

#include "cli/folder_hint.h"
#include "cli/joint_faults.h"
#include "cli/recipes.h"
#include "cli/time_selection.h"
#include "model/failure.h"
#include "model/text.h"
#include "output/signals.h"

namespace kelvora {
namespace {

// What the reader is asked of one entry of the table, before the run's grid is known.
ReadRequest request_of(const RunSettings& s, const TimeReading& times,
                       const std::string& variable) {
  ReadRequest request;
  request.variable = variable;
  request.time_dimension = times.dimension_read();
  request.time_dimension_named = !times.dimension.empty();
  request.weekly = times.kind == TimeKind::weeks;
  request.raw = s.raw;
  // The months or weeks asked for, as a time series refused for them names them by index.
  if (times.kind != TimeKind::steps) request.asked = times.steps;
  return request;
}

// The same on the grid of the first input, for the rows and time steps of the selection.
ReadRequest request_of(const RunSettings& s, const RunPlan& plan, const std::string& variable) {
  ReadRequest request = request_of(s, plan.times, variable);
  request.last_time = plan.selection.times.end();
  request.last_row = plan.selection.rows.end();
  request.grid = plan.grid;
  request.grid_source = plan.inputs.entries.front().path;
  return request;
}

// Checks an input against a request. A missing one whose name lost the "/" after the folder of -d
// says where it is.
InputField checked(InputReader& reader, const RunSettings& s, const InputFile& input,
                   const ReadRequest& request) {
  try {
    const ReadingInput reading(input.path);
    return reader.check(input.path, request);
  } catch (const Failure& failure) {
    // Faults as values are worded once, where the suggestions they make can be checked.
    Failure said = failure;
    if (said.faults.empty() && said.text.starts_with("nc_open: " + input.path + ": "))
      said.text = with_folder_hint(said.text, s.directory, input.path.substr(s.directory.size()));
    throw said;
  }
}

// "1000,850,500", as CDO takes levels.
std::string level_list(const Levels& levels) {
  std::string list;
  for (const double v : levels.values) list += (list.empty() ? "" : ",") + format("%g", v);
  return list;
}

[[noreturn]] void refuse_dates(const InputFile& input, const TimeAxis& axis,
                               const InputFileTable& inputs) {
  throw Failure::input_faults(
      input.path, {Fault{"kelvora",
                         "its dates (" + describe_axis(axis) + ") are not those of " +
                             inputs.entries.front().path +
                             "; a data set has one time axis: convert them in separate runs",
                         {},
                         false}});
}

[[noreturn]] void refuse_levels(const InputFile& input, const Levels& levels,
                                const Levels& first, const std::string& first_path) {
  throw Failure::input("kelvora", input.path,
                       "its " + describe_levels(levels) + " are not the " +
                           describe_levels(first) + " of " + first_path +
                           "; put it on those with: cdo intlevel," + level_list(first) +
                           " -selname," + input.variable + " " + shell_word(input.path) +
                           " out.nc");
}

}  // namespace

FirstInput read_first_input(InputReader& reader, const RunSettings& s, const RunPlan& plan) {
  const InputFile& first = plan.inputs.entries.front();
  // The rows and steps the run reads are known once the grid and axis are.
  const InputField field = checked(reader, s, first, request_of(s, plan.times, first.variable));
  return {field.stored.grid, field.times};
}

std::vector<Series> series_of_run(InputReader& reader, const RunSettings& s, const RunPlan& plan,
                                  const TimeAxis& first, FirstChecks& checks) {
  const InputFileTable& inputs = plan.inputs;
  std::vector<TimeAxis> axes{first};
  checks.assign(inputs.entries.size(), std::nullopt);
  const bool series = plan.times.kind == TimeKind::steps && inputs.entries.size() > 1;
  for (std::size_t k = 1; k < inputs.entries.size(); ++k) {
    const InputFile& input = inputs.entries[k];
    if (!series) {
      axes.push_back({});  // each entry is its own series, its axis checked with it
      continue;
    }
    checks[k] = checked(reader, s, input, request_of(s, plan.times, input.variable));
    axes.push_back(checks[k]->times);
  }
  if (series) return series_of(inputs, axes);
  std::vector<Series> own;
  for (std::size_t k = 0; k < inputs.entries.size(); ++k)
    own.push_back({{static_cast<int>(k)}, {0}, axes[k]});
  return own;
}

namespace {

// A series whose steps end before the last one the selection takes.
void check_series_steps(const Series& series, const Selection& selection,
                        const InputFileTable& inputs) {
  if (series.entries.size() < 2 || selection.times.end() <= series.axis.steps) return;
  const InputFile& first = inputs.entries[series.entries.front()];
  throw Failure::input("kelvora", first.path,
                       format("the %s of \"%s\" in %zu files has %d time steps, fewer than "
                              "the %d needed",
                              series.lagged ? "lagged ensemble" : "series", first.variable.c_str(),
                              series.entries.size(), series.axis.steps, selection.times.end()));
}

// GrADS has no member of no times: every member of a lagged ensemble must have some of the steps
// selected.
void check_member_steps(const Series& series, std::size_t member, const Selection& selection,
                        const InputFileTable& inputs) {
  if (!series.lagged || member_steps(series, member, selection.times)) return;
  const InputFile& input = inputs.entries[series.entries[member]];
  const Window& t = selection.times;
  const int from = series.offsets[member] + 1, to = from + series.lengths[member] - 1;
  throw Failure::input(
      "kelvora", input.path,
      format("its dates are steps %d to %d of the lagged ensemble of \"%s\", none of which -t "
             "%d,%d,%d takes, and GrADS has no member without dates; take some steps of every "
             "member",
             from, to, input.variable.c_str(), t.first, t.last, t.stride));
}

// The field of the first check, where the request on the run's grid could find nothing else: a
// field of coordinates that are the run's grid, with the steps asked for (those of its time axis
// are no more than its time dimension's), asked the same but for the grid, the steps and the rows,
// is checked alike. Null where the check must be made.
const InputField* known_to_pass(const std::optional<InputField>& first,
                                const ReadRequest& request) {
  if (!first || !first->stored.coordinates || !request.grid) return nullptr;
  const bool passes =
      same_grid(*request.grid, first->stored.grid) && first->times.steps >= request.last_time;
  return passes ? &*first : nullptr;
}

}  // namespace

InputAxes check_inputs(InputReader& reader, const RunSettings& s, const RunPlan& plan,
                       const std::vector<Series>& series, const FirstChecks& checks) {
  const InputFileTable& inputs = plan.inputs;
  const Selection& selection = plan.selection;
  InputAxes axes;
  axes.series = series;
  axes.levelled.resize(inputs.entries.size());
  axes.standard_names.resize(inputs.entries.size());
  axes.steps.resize(inputs.entries.size());
  axes.storage.resize(inputs.entries.size());
  std::vector<Date> dates;
  std::string levels_source;
  // A data set has one time axis: the first series' dates, which every other must have too.
  auto check_times = [&](std::size_t n, const TimeAxis& axis) {
    const InputFile& first = inputs.entries[series[n].entries.front()];
    // A fault among the steps read is that of the file whose steps hold it.
    const bool fault = !axis.fault.empty() && axis.fault_step <= selection.times.end();
    const std::size_t at = fault ? member_holding(series[n], axis.fault_step) : 0;
    const auto own = time_line(selection, axis, inputs.entries[series[n].entries[at]].path);
    if (n == 0) {
      axes.dates = own, dates = selected_dates(selection, axis);
    } else if (selection.time_kind == TimeKind::steps && selected_dates(selection, axis) != dates) {
      refuse_dates(first, axis, inputs);
    }
  };
  for (std::size_t n = 0; n < series.size(); ++n) {
    const Series& one = series[n];
    check_series_steps(one, selection, inputs);
    if (one.entries.size() > 1) check_times(n, one.axis);
    for (std::size_t m = 0; m < one.entries.size(); ++m) {
      check_member_steps(one, m, selection, inputs);
      const int k = one.entries[m];
      const InputFile& input = inputs.entries[k];
      const std::optional<Window> steps =
          one.entries.size() == 1 ? selection.times : member_steps(one, m, selection.times);
      ReadRequest request = request_of(s, plan, input.variable);
      request.last_time = steps ? steps->end() : 1;
      const InputField opened = [&] {
        if (const InputField* known = known_to_pass(checks[k], request)) return *known;
        try {
          return checked(reader, s, input, request);
        } catch (const Failure& failure) {
          // Another grid's input has its time axis checked too, so that one line names both.
          if (n == 0 || one.entries.size() > 1) throw;
          throw with_time_fault(failure, reader, input.path, request, selection,
                                [&](const TimeAxis& axis) { check_times(n, axis); });
        }
      }();
      if (one.entries.size() == 1) check_times(n, opened.times);
      axes.steps[k] = steps;
      axes.levelled[k] = opened.levelled;
      axes.standard_names[k] = opened.stored.standard_name;
      axes.storage[k] = {
          opened.stored.layout,
          opened.stored.levels,
          opened.identity,
          opened.members,
          {opened.stored.chunks, opened.stored.value_bytes, opened.stored.compressed}};
      if (!opened.levelled) continue;
      const Levels& levels = opened.stored.levels;
      if (levels_source.empty()) {
        axes.levels = levels, levels_source = input.path;
      } else if (!same_levels(levels, axes.levels)) {
        refuse_levels(input, levels, axes.levels, levels_source);
      }
    }
  }
  return axes;
}

ReadRequest conversion_request(const RunSettings& settings, const RunPlan& plan) {
  ReadRequest request = request_of(settings, plan, plan.inputs.entries.front().variable);
  if (plan.axes.levels.count() > 0) request.levels = plan.axes.levels;
  return request;
}

}  // namespace kelvora
