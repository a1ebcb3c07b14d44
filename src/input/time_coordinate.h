// The time axis of an input, read from its time coordinate: the CF units decoded by UDUNITS-2.
#pragma once

#include <string>

#include "model/time_axis.h"

namespace kelvora {

// The axis of dimension `time_dim` (-1: none) of the open file `ncid`.
TimeAxis read_time_axis(int ncid, int time_dim, const std::string& path);

}  // namespace kelvora
