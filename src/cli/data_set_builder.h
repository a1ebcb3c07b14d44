// The data set a run makes, from its options, its inputs and what they hold.
#pragma once

#include "cli/input_checks.h"
#include "cli/run_settings.h"
#include "model/data_set.h"
#include "model/grid.h"
#include "model/selection.h"

namespace kelvora {

// A variable for each entry of the table, named as --names says or after its stem, each one
// segment of its input; the selected window of `grid`, levels and times; the form of -a. A native
// grid is shown on the selection's latitude-longitude grid, through GrADS's own projection where
// it places the points right, else through the native i and j of a supplementary file named after
// the descriptor.
DataSet build_data_set(const RunSettings& settings, const InputFileTable& inputs,
                       const Selection& selection, const Grid& grid, const InputAxes& axes);

}  // namespace kelvora
