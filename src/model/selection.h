// What a run takes of its inputs, once the options are read on the first input's grid, time axis
// and levels: the window, its strides and turn, the time steps and the levels.
#pragma once

#include <optional>

#include "model/grid.h"

namespace kelvora {

// How the time steps are counted: months or weeks of a climatological year, dated in 1900, or
// steps by index, dated as the inputs' time coordinate says.
enum class TimeKind { months, weeks, steps };

struct Selection {
  Window columns;       // of the grid's columns from 1, counted on the turned row when `turned`
  Window rows;          // of its rows from 1, south first
  bool turned = false;  // every row turned, its second half first, before the columns are taken
  TimeKind time_kind = TimeKind::months;
  Window times{1, 12, 1};  // months, weeks or time steps, from 1
  // The levels of the 4-D inputs, from 1 bottom up; unset where no input has levels.
  std::optional<Window> levels;
  // On a native grid, the latitude-longitude grid that GrADS shows it on: the window that -X and
  // -Y take of the grid that covers the native points written. Unset on a latitude-longitude grid.
  std::optional<RectilinearGrid> shown;
  bool operator==(const Selection&) const = default;
};

}  // namespace kelvora
