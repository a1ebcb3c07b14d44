// The time axis of an input: its steps and, where its coordinate says, their dates.
#pragma once

#include <string>
#include <vector>

#include "model/dates.h"

namespace kelvora {

// A step whose time lies between two whole minutes, the finest GrADS counts: its date is the
// minute before, and `seconds` says how far past it the time lies.
struct StepBetweenMinutes {
  int step = 0;  // from 1
  double seconds = 0;
  bool operator==(const StepBetweenMinutes&) const = default;
};

struct TimeAxis {
  int steps = 1;         // 1 for a field without time
  bool timeless = true;  // the field has no time dimension
  // The date of each step, where the time dimension has a coordinate variable whose units and
  // calendar can be read, up to a fault; otherwise empty, and `unknown` says why when there was a
  // coordinate.
  std::vector<Date> dates;
  std::string unknown;
  // The steps among the dates whose times lie more than half a second from a whole minute, in
  // step order (a time within half a second is that minute, as rounding leaves it).
  std::vector<StepBetweenMinutes> between_minutes;
  // The first value of the coordinate that dates nothing GrADS can count (NaN, its fill value, a
  // time before year 1 or after 9999), as a message says it, and its step (from 1; 0 for none).
  // The dates end before it: nothing after it is read.
  std::string fault;
  int fault_step = 0;
  Calendar calendar = Calendar::standard;
  std::string calendar_name = "standard";
  bool climatology_attribute = false;  // the CF `climatology` attribute of the coordinate
  Date origin;                         // of the units, where they were read
  bool operator==(const TimeAxis&) const = default;
};

// True for a climatology: an axis without dates, a CF climatology, or one whose units count from
// year 0 or 1. Twelve months of a real year are a series of that year, as is a single date. False
// for any other axis with a fault, even one at its first step, which then tells nothing.
bool is_climatology(const TimeAxis& axis);

// "420 steps from 1958-01-16 00:00 to 1992-12-16 00:00, every 1mo", or "unevenly spaced"; "420
// steps, the first 100 from ..." where a fault ends the dates.
std::string describe_axis(const TimeAxis& axis);

}  // namespace kelvora
