// Every check a run makes before it writes anything, as one step, so that the suggestions of a
// refusal are put through the very same checks before they are offered.
#pragma once

#include <string>
#include <vector>

#include "cli/run_plan.h"
#include "cli/settings.h"
#include "model/input_reader.h"

namespace kelvora {

// Resolves the command line with what its inputs imply into the plan of the run: the input table
// and the time reading, the first input's grid and the selection read on it with its levels, and
// what every input holds, each input checked against them. Throws the Failure of the first fault
// found.
RunPlan check_run(const CommandLine& line, InputReader& reader);

// Refuses with status 1 a command line whose outputs the descriptor cannot name (or GrADS's
// template would read otherwise), or that would overwrite an input or each other.
void check_outputs(const CommandLine& line);

// True when the command line of `words` (after the program's name) passes the checks of a run
// and of its outputs' names, printing nothing; its inputs read by `reader`.
bool run_passes(const std::vector<std::string>& words, InputReader& reader);

// The report of a verbose run, once its ranges are known: the run's parameters, with the window,
// time steps and levels it reads on its inputs' grid, the line of its `workers`, then the input
// list.
std::string run_report(const CommandLine& line, const RunPlan& plan,
                       const std::string& workers = "");

}  // namespace kelvora
