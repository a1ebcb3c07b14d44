// The run's Selection: the options as the command line gives them, read on the grid, the time
// axis and the levels of its inputs.
#pragma once

#include "cli/run_settings.h"
#include "cli/time_reading.h"
#include "model/grid.h"
#include "model/selection.h"
#include "model/time_axis.h"

namespace kelvora {

// The window, strides and turn on `grid`, and the time steps of `reading` on `times`, the first
// input's (its series'): a window given in degrees read there, one by index checked against the
// grid's counts, and none the whole grid; by steps without -t, every step of the series; a field
// without time is month 1 of a climatology when no time steps were asked for. A window that does not fit the grid, or a turn (-s, or -X from a negative longitude on a
// global grid) of a grid that is not global with an even number of longitudes, throws a Failure
// with status 1: the messages of the options, and the grid's extent where it is not global. The
// levels are left to select_levels. On a native grid, -i and -j take its columns and rows, and
// -X and -Y a window (a whole circle east or west where it fits only there) of the
// latitude-longitude grid that covers the points taken, which GrADS shows; -s is refused there.
Selection select_on_first_input(const RunSettings& settings, const TimeReading& reading,
                                const Grid& grid, const TimeAxis& times);

// `selection` with the levels of the `levels` of the run's 4-D inputs (0: none): all of them
// unless -z chose some. A range beyond them, or -z without 4-D inputs, throws a Failure with
// status 1.
Selection select_levels(Selection selection, const RunSettings& settings, int levels);

}  // namespace kelvora
