// The run's time steps on its inputs' time axes: climatologies read by month or week as before,
// any axis by index (-t) with its own dates, and never a date that the file does not have.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/data_set.h"
#include "model/selection.h"
#include "model/time_axis.h"

namespace kelvora {

// Checks that the input at `path` can be read as the run asks: by months or weeks only a
// climatology of such steps, by index an axis whose selected dates are evenly spaced in a calendar
// GrADS keeps. Returns the time axis of the data set for -t, nothing otherwise. Throws a Failure
// with status 3 and one line that says what the axis is and how to read it.
std::optional<TimeLine> time_line(const Selection& selection, const TimeAxis& axis,
                                  const std::string& path);

// What a time series read by month or week is, and how to read it: "its time axis is no
// climatology but ...; read its dates with -t 1,N,1 ...".
std::string series_advice(const TimeAxis& axis);

// The dates that -t selects of `axis`.
std::vector<Date> selected_dates(const Selection& selection, const TimeAxis& axis);

}  // namespace kelvora
