// The conversion: fields of every input in, placed on the output's rows and columns, written to the
// data file.
#pragma once

#include <optional>
#include <ostream>
#include <vector>

#include "model/grid.h"
#include "output/output_file.h"
#include "cli/run_settings.h"
#include "input/levels.h"
#include "input/time_axis.h"
#include "cli/time_selection.h"

namespace kelvora {

// The grid and the time axis of the first input, which every other must share: opens it, checks
// what can be checked before they are known, and reads its coordinates. Throws a Failure with
// status 3.
struct FirstInput {
  Grid grid;
  TimeAxis times;
};
FirstInput read_first_input(const RunSettings& settings, const InputFileTable& inputs);

// Opens and closes every input file with what the run will ask of it, so that a file that cannot
// deliver it, lies on another grid than `grid` or has other times, ends the run before any value
// is written. Reads no values. Throws a Failure with
// status 3.
// What the inputs hold beyond the grid, which the descriptor and the conversion follow.
struct InputAxes {
  std::optional<TimeLine> dates;  // the data set's time axis of a run with -t
  Levels levels;                  // of the 4-D inputs, bottom up; none without any
  std::vector<bool> levelled;     // for each entry: a field with levels
};

// Returns the inputs' axes: the first input's dates, which every other input must have too, and
// the levels of the first 4-D input, which every other must have too.
InputAxes check_inputs(const RunSettings& settings, const InputFileTable& inputs, const Grid& grid);

// Writes, for each selected time, each input file in table order, each selected level of it and
// each selected row, the
// selected columns to `data`, as 4-byte native floats or as "%10.3e" lines. A temporary is written
// input by input, each field at its own place; a direct output (a pipe or a device) in the order of
// the values. Progress lines go to `progress` in verbose mode, in the same order either way. The
// inputs are those that check_inputs has passed; any input fault still throws a Failure with
// status 3.
void convert(const RunSettings& settings, const InputFileTable& inputs, const Grid& grid,
             const InputAxes& axes, OutputFile& data, std::ostream& progress);

}  // namespace kelvora
