// Every input checked before an output is made: the first input's grid and time axis, which the
// run's selection is read on, then every input against that selection.
#pragma once

#include <optional>
#include <vector>

#include "cli/run_settings.h"
#include "cli/series.h"
#include "model/data_set.h"
#include "model/grid.h"
#include "model/input_reader.h"
#include "model/levels.h"
#include "model/selection.h"
#include "model/time_axis.h"

namespace kelvora {

// The grid and the time axis of the first input, which every other must share: opens it, checks
// what can be checked before they are known, and reads its coordinates. Throws a Failure with
// status 3.
struct FirstInput {
  Grid grid;
  TimeAxis times;
};
FirstInput read_first_input(InputReader& reader, const RunSettings& settings,
                            const InputFileTable& inputs);

// What the inputs hold beyond the grid, which the data set follows.
struct InputAxes {
  std::optional<TimeLine> dates;  // the data set's time axis of a run by time steps
  Levels levels;                  // of the 4-D inputs, bottom up; none without any
  std::vector<bool> levelled;     // for each entry: a field with levels
  // The entries as GrADS variables, each a series of one entry or of several in date order, and
  // the entry's own steps that the selection takes, where it takes any.
  std::vector<Series> series;
  std::vector<std::optional<Window>> steps;
};

// The series the entries make: in a run by time steps, entries of one variable that follow each
// other in time; in any other run, each entry its own. Opens each entry for its time axis.
std::vector<Series> series_of_run(InputReader& reader, const RunSettings& settings,
                                  const InputFileTable& inputs, const TimeAxis& first);

// Opens and closes every input file with what the run will ask of it, so that a file that cannot
// deliver it, lies on another grid than `grid` or has other times, ends the run before any value
// is written. Reads no values. Returns the inputs' axes: the first input's dates, which every
// other input must have too, and the levels of the first 4-D input, which every other must have
// too. Throws a Failure with status 3.
InputAxes check_inputs(InputReader& reader, const RunSettings& settings, const Selection& selection,
                       const InputFileTable& inputs, const Grid& grid,
                       const std::vector<Series>& series);

// What the reader is asked of every input of the conversion, on the run's grid and `levels` (read
// from each input in the order of these).
ReadRequest conversion_request(const RunSettings& settings, const Selection& selection,
                               const InputFileTable& inputs, const Grid& grid,
                               const Levels& levels = {});

}  // namespace kelvora
