// How a run reads the time of its inputs, as the command line gives it or the first input implies.
#pragma once

#include <string>

#include "cli/run_settings.h"
#include "model/selection.h"

namespace kelvora {

// How a run reads the time of its inputs: months or weeks of a climatology, or steps by index with
// their own dates, and which dimension holds them.
struct TimeReading {
  TimeKind kind = TimeKind::months;
  // Of that kind, from 1; by steps without -t, every step of the run's first series, whose count
  // is known once the series are.
  Window steps{1, MONTHS, 1};
  // The time dimension that --time names, or that the first input's climatology implies; empty:
  // the mode's own ("month", "week"), or by steps the field's first dimension.
  std::string dimension;
  bool given = false;  // by -m, -w or -t
  bool operator==(const TimeReading&) const = default;

  // The dimension the reader looks for; empty by steps: the field's first dimension.
  std::string dimension_read() const {
    if (!dimension.empty()) return dimension;
    return kind == TimeKind::steps ? "" : kind == TimeKind::weeks ? "week" : "month";
  }
};

// The time reading the command line gives: -m, -w or -t (the last of them), --time.
TimeReading time_reading_given(const RunSettings& settings);

}  // namespace kelvora
