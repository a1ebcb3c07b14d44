// Inputs that give one variable over successive dates, read as one GrADS variable whose time axis
// runs through them: which entries of the table make a series, in which order, and their steps;
// and inputs of one variable whose dates overlap, the members of a lagged ensemble on one time
// axis.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "cli/run_settings.h"
#include "model/grid.h"
#include "model/time_axis.h"

namespace kelvora {

struct Series {
  std::vector<int> entries;  // of the input table, in date order
  std::vector<int> offsets;  // the series' steps before each entry's first one
  TimeAxis axis;             // every step of the series, the entries' dates in turn
  // The entries are the members of a lagged ensemble (forecasts started on other days), not one
  // after the other: `axis` runs from the first one's first date to the last date of any, each
  // entry's `lengths` steps from its offset.
  bool lagged = false;
  std::vector<int> lengths = {};  // the steps of each entry
};

// Entries that read the same variable with dates that differ make one series, in date order
// whatever the order of the operands: one after the other where each starts one step after the
// one before ends, or a lagged ensemble where their dates overlap on one time line (each starts a
// whole number of steps after the first, on or before the last date of those before it, all
// stepping alike). Every other entry is a series of its own: entries of one variable that all
// start on one date (two members of an ensemble, one file named twice), and entries without dates
// (climatologies). `axes` holds the time axis of each entry. The series come in the order of
// their first entries in the table. Throws a Failure with status 3, one line that names both
// files and their dates, where two entries of a series leave a gap or overlap otherwise, or step
// differently.
std::vector<Series> series_of(const InputFileTable& inputs, const std::vector<TimeAxis>& axes);

// The member (from 0) of `series` whose steps hold the series' step `step` (from 1): the last one
// for a step past them.
std::size_t member_holding(const Series& series, int step);

// The steps of the `member`-th entry of `series` that the window `selected` of the series' steps
// takes, as a window of that entry's own steps; nothing where it takes none of them.
std::optional<Window> member_steps(const Series& series, std::size_t member,
                                   const Window& selected);

}  // namespace kelvora
