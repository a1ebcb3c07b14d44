// Files of one variable whose dates overlap, told apart from a series over files: the members of
// a lagged ensemble (forecasts started on other days), on the one time line their dates make.
#pragma once

#include <optional>
#include <vector>

#include "cli/run_settings.h"
#include "cli/series.h"
#include "model/time_axis.h"

namespace kelvora {

// The lagged ensemble that `entries` make (of one variable, in date order, not all starting on
// one date), as a series whose axis runs from the first date of any to the last: they are other
// files, of one calendar, whose dates each run to their end (no value that dates nothing), lie
// together evenly on that axis, stepping as each of them does, and overlap, each starting on or
// before the last date of those before it. Nothing where they make none.
std::optional<Series> lagged_members(const std::vector<int>& entries, const InputFileTable& inputs,
                                     const std::vector<TimeAxis>& axes);

}  // namespace kelvora
