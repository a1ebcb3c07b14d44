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
// climatology of such steps, by index an axis whose selected dates lie on whole minutes, are
// evenly spaced, and are each the date GrADS counts from the first (months in any calendar; other
// steps of a calendar GrADS lacks only where its own calendar agrees). Returns the time axis of
// the data set for -t, nothing otherwise; monthly steps past the 28th are dated on the 28th, which
// GrADS's months keep. Throws a Failure with status 3 and the fault: what the axis is, and the
// steps that read it (the same ones by their dates, the longest evenly spaced part, whole years,
// the steps on whole minutes, the parts GrADS counts rightly).
std::optional<TimeLine> time_line(const Selection& selection, const TimeAxis& axis,
                                  const std::string& path);

// The dates that -t selects of `axis`.
std::vector<Date> selected_dates(const Selection& selection, const TimeAxis& axis);

}  // namespace kelvora
