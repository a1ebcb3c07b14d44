// The run's window on the grid of its inputs, once the first input's grid is known.
#pragma once

#include "model/grid.h"
#include "cli/run_settings.h"

namespace kelvora {

// The settings with the window resolved on `grid`: a window given in degrees read there, one by
// index checked against the grid's counts, and none the whole grid. A window that does not fit
// the grid, or a turn (-s, or -X from a negative longitude on a global grid) of a grid that is not
// global with an even number of longitudes, throws a Failure with status 1: the messages of the
// options, and the grid's extent where it is not global.
RunSettings settings_on_grid(const RunSettings& settings, const Grid& grid);

// The settings with the levels resolved on the `levels` of the run's 4-D inputs (0: none): all of
// them unless -z chose some. A range beyond them, or -z without 4-D inputs, throws a Failure with
// status 1.
RunSettings settings_on_levels(const RunSettings& settings, int levels);

}  // namespace kelvora
