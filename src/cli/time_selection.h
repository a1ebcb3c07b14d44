// The run's time steps on its inputs' time axes: climatologies read by month or week as before,
// any axis by index (-t) with its own dates, and never a date that the file does not have.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/dates.h"
#include "cli/run_settings.h"
#include "input/time_axis.h"

namespace kelvora {

// The descriptor's time axis of a run with -t: its steps from the first date by one step.
struct TimeLine {
  int count = 1;
  Date first;
  TimeStep step;
  bool noleap = false;  // GrADS's 365-day calendar
};

// The settings once the first input's time axis is known: a field without time is month 1 of a
// climatology when no time steps were asked for.
RunSettings settings_on_time(const RunSettings& settings, const TimeAxis& axis);

// Checks that the input at `path` can be read as the run asks: by months or weeks only a
// climatology of such steps, by index an axis whose selected dates are evenly spaced in a calendar
// GrADS keeps. Returns the time axis of the data set for -t, nothing otherwise. Throws a Failure
// with status 3 and one line that says what the axis is and how to read it.
std::optional<TimeLine> time_line(const RunSettings& settings, const TimeAxis& axis,
                                  const std::string& path);

// What a time series read by month or week is, and how to read it: "its time axis is no
// climatology but ...; read its dates with -t 1,N,1 ..."; or the fault of an axis that cannot tell.
std::string series_advice(const TimeAxis& axis);

}  // namespace kelvora
