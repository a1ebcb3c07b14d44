// A later input on another grid than the first, checked for its time axis as well, so that one
// line names both faults and, where one command mends both, offers it.
#pragma once

#include <functional>
#include <string>

#include "model/failure.h"
#include "model/input_reader.h"
#include "model/selection.h"

namespace kelvora {

// `grid`, the Failure of the check of the input at `path` against `request` (the run's grid),
// with the fault of its time axis, as `check_times` finds it on the input read without the grid,
// joined to it where there is one: one Failure of both. A monthly series from January read beside
// a climatology's months (`selection`) is mended by one command, which puts it on the grid and
// makes its months a climatology's. `grid` as it is where it is no fault of the grid alone.
Failure with_time_fault(const Failure& grid, InputReader& reader, const std::string& path,
                        ReadRequest request, const Selection& selection,
                        const std::function<void(const TimeAxis&)>& check_times);

}  // namespace kelvora
