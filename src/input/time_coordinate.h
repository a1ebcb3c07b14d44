// The time axis of an input, read from its time coordinate: the CF units decoded by UDUNITS-2.
#pragma once

#include <string>

#include "model/time_axis.h"

namespace kelvora {

// The axis of dimension `time_dim` of the open file `ncid`; for a field without time (-1), the one
// step of variable `data_var`, dated where a scalar time coordinate (named in its `coordinates`
// attribute, or "time") gives it a date. The coordinate is read a block at a time up to its first
// value that dates nothing (NaN, a fill value, a time outside the years 1 to 9999), which the axis
// keeps as its fault; units that name no date leave the axis undated, saying why. A time dimension
// longer than an int counts throws a Failure with status 3, unread.
TimeAxis read_time_axis(int ncid, int time_dim, const std::string& path, int data_var = -1);

}  // namespace kelvora
