// Every input checked before an output is made: the first input's grid and time axis, which the
// run's selection is read on, then every input against that selection.
#pragma once

#include <optional>
#include <vector>

#include "cli/run_plan.h"
#include "cli/run_settings.h"
#include "model/grid.h"
#include "model/input_reader.h"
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
                            const RunPlan& plan);

// The fields the entries hold as a first check found them, before the run's grid and selection
// were known; none for an entry not checked so.
using FirstChecks = std::vector<std::optional<InputField>>;

// The series the entries make: in a run by time steps, entries of one variable that follow each
// other in time; in any other run, each entry its own. Opens each entry for its time axis, and
// keeps what it found of each in `checks`.
std::vector<Series> series_of_run(InputReader& reader, const RunSettings& settings,
                                  const RunPlan& plan, const TimeAxis& first, FirstChecks& checks);

// Checks every input of the plan's table with what the run will ask of it, so that a file that
// cannot deliver it, lies on another grid than the plan's or has other times, ends the run before
// any value is written. Reads no values. Returns the inputs' axes: the first input's dates, which
// every other input must have too, and the levels of the first 4-D input, which every other must
// have too. An entry whose first check shows that it holds what the run asks (`checks`) is not
// opened again. Throws a Failure with status 3.
InputAxes check_inputs(InputReader& reader, const RunSettings& settings, const RunPlan& plan,
                       const std::vector<Series>& series, const FirstChecks& checks);

// What the reader is asked of every input of the conversion, on the plan's grid and levels (read
// from each input in the order of these).
ReadRequest conversion_request(const RunSettings& settings, const RunPlan& plan);

}  // namespace kelvora
