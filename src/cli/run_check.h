// Every check a run makes before it writes anything, as one step, so that the suggestions of a
// refusal are put through the very same checks before they are offered.
#pragma once

#include <string>
#include <vector>

#include "cli/input_checks.h"
#include "cli/settings.h"
#include "model/grid.h"
#include "model/input_reader.h"
#include "model/selection.h"

namespace kelvora {

// A run that has passed its checks: the command line with the inputs' defaults taken, the first
// input's grid, the selection read on it with its levels, and what the inputs hold.
struct CheckedRun {
  CommandLine line;
  Grid grid;
  Selection selection;
  InputAxes axes;
};

// Takes the defaults from the inputs, reads the options on the first input's grid, time axis and
// levels, and checks every input against them. Throws the Failure of the first fault found.
CheckedRun check_run(const CommandLine& given, InputReader& reader);

// True when the command line of `words` (after the program's name) passes the checks of a run
// and of its outputs' names, printing nothing; its inputs read by `reader`.
bool run_passes(const std::vector<std::string>& words, InputReader& reader);

// The report of a verbose run, once its ranges are known: the run's parameters, with the window,
// time steps and levels it reads on its inputs' grid, the line of its `workers`, then the input
// list.
std::string run_report(const CheckedRun& run, const std::string& workers = "");

}  // namespace kelvora
