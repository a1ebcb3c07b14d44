// The data set a run makes, from its options, its inputs and what they hold.
#pragma once

#include "cli/run_plan.h"
#include "cli/run_settings.h"
#include "model/data_set.h"

namespace kelvora {

// A variable for each series of the plan, named as --names says or after its stem, each entry of
// the series one segment; the selected window of the plan's grid, levels and times; the form of
// -a. A native
// grid is shown on the selection's latitude-longitude grid, through GrADS's own projection where
// it places the points right, else through the native i and j of a supplementary file named after
// the descriptor.
DataSet build_data_set(const RunSettings& settings, const RunPlan& plan);

}  // namespace kelvora
