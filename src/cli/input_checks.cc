// Opens every input with what the run will ask of it, before any output is made.
#include "cli/input_checks.h"

#include <string>

#include "cli/fault_text.h"
#include "cli/folder_hint.h"
#include "cli/recipes.h"
#include "cli/time_selection.h"
#include "model/failure.h"
#include "model/text.h"
#include "output/signals.h"

namespace kelvora {
namespace {

// What the reader is asked of one entry of the table, before the run's grid is known.
ReadRequest request_of(const RunSettings& s, const std::string& variable) {
  ReadRequest request;
  request.variable = variable;
  request.time_dimension = s.time_dimension();
  request.time_dimension_named = !s.time_name.empty();
  request.weekly = s.weekly;
  request.raw = s.raw;
  return request;
}

// The same on the grid of the first input, for the rows and time steps of the selection.
ReadRequest request_of(const RunSettings& s, const Selection& selection,
                       const InputFileTable& inputs, const Grid& grid,
                       const std::string& variable) {
  ReadRequest request = request_of(s, variable);
  request.last_time = selection.times.end();
  request.last_row = selection.rows.end();
  request.grid = grid;
  request.grid_source = inputs.entries.front().path;
  return request;
}

// Opens an input for its checks. A missing one whose name lost the "/" after the folder of -d says
// where it is.
NetcdfInput open_checked(const RunSettings& s, const InputFile& input, ReadRequest request) {
  try {
    return NetcdfInput(input.path, std::move(request));
  } catch (const Failure& failure) {
    Failure said = worded(failure);
    if (said.text.starts_with("nc_open: " + input.path + ": "))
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
  throw Failure::input("kelvora", input.path,
                       "its dates (" + describe_axis(axis) + ") are not those of " +
                           inputs.entries.front().path +
                           "; a data set has one time axis: convert them in separate runs");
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

FirstInput read_first_input(const RunSettings& s, const InputFileTable& inputs) {
  const InputFile& first = inputs.entries.front();
  // The rows and steps the run reads are known once the grid and axis are.
  const ReadingInput reading(first.path);
  const NetcdfInput input = open_checked(s, first, request_of(s, first.variable));
  return {input.stored().grid, input.time_axis()};
}

InputAxes check_inputs(const RunSettings& s, const Selection& selection,
                       const InputFileTable& inputs, const Grid& grid) {
  InputAxes axes;
  std::vector<Date> dates;
  std::string levels_source;
  for (const InputFile& input : inputs.entries) {
    const ReadingInput reading(input.path);
    const NetcdfInput opened =
        open_checked(s, input, request_of(s, selection, inputs, grid, input.variable));
    const TimeAxis& axis = opened.time_axis();
    const auto own = time_line(selection, axis, input.path);
    if (&input == &inputs.entries.front()) {
      axes.dates = own, dates = selected_dates(selection, axis);
    } else if (selection.time_kind == TimeKind::steps && selected_dates(selection, axis) != dates) {
      refuse_dates(input, axis, inputs);
    }
    axes.levelled.push_back(opened.levelled());
    if (!opened.levelled()) continue;
    const Levels& levels = opened.stored().levels;
    if (levels_source.empty()) {
      axes.levels = levels, levels_source = input.path;
    } else if (!same_levels(levels, axes.levels)) {
      refuse_levels(input, levels, axes.levels, levels_source);
    }
  }
  return axes;
}

ReadRequest conversion_request(const RunSettings& settings, const Selection& selection,
                               const InputFileTable& inputs, const Grid& grid) {
  return request_of(settings, selection, inputs, grid, inputs.entries.front().variable);
}

}  // namespace kelvora
