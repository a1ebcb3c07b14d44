// The time axis of an input: its steps and, where its coordinate says, their dates, decoded from
// the CF units by UDUNITS-2.
#pragma once

#include <optional>
#include <string>

#include "model/dates.h"
#include "model/grid.h"

namespace kelvora {

struct TimeAxis {
  int steps = 1;         // 1 for a field without time
  bool timeless = true;  // the field has no time dimension
  // The dates of the steps, where the time dimension has a coordinate variable whose units and
  // calendar can be read: of every step (up to a fault), and of the steps the run selects.
  // Otherwise unset, and `unknown` says why when there was a coordinate.
  std::optional<DateSeries> dates, selected;
  std::string unknown;
  // The first value of the coordinate that dates nothing GrADS can count (NaN, its fill value, a
  // time before year 1 or after 9999), as a message says it, and its step (from 1; 0 for none).
  // The dates end before it: nothing after it is read.
  std::string fault;
  int fault_step = 0;
  Calendar calendar = Calendar::standard;
  std::string calendar_name = "standard";
  bool climatology_attribute = false;  // the CF `climatology` attribute of the coordinate
  Date origin;                         // of the units, where they were read
};

// The axis of dimension `time_dim` (-1: none) of the open file `ncid`, and the dates of the steps
// `selection` takes (from 1). The coordinate is read a block at a time, so that an axis of any
// length takes the same memory. A time dimension longer than an int counts throws a Failure with
// status 3.
TimeAxis read_time_axis(int ncid, int time_dim, const std::string& path,
                        const Window& selection = {});

// True for a climatology: an axis without dates, a CF climatology, one whose units count from
// year 0 or 1, or at most 12 monthly or 52 weekly steps within one year. False for any other axis
// with a fault, which then tells nothing.
bool is_climatology(const TimeAxis& axis);

// "420 steps from 1958-01-16 00:00 to 1992-12-16 00:00, every 1mo", or "unevenly spaced"; "420
// steps, the first 100 from ..." where a fault ends the dates.
std::string describe_axis(const TimeAxis& axis);

}  // namespace kelvora
