// Degrees to grid indices: the -X and -Y options.
#pragma once

#include "run_settings.h"

namespace kelvora {

// "x1,x2,dx" in degrees east. Writes i1, i2, idel and swap (set when x1 is negative, so that the
// window is read on the rotated grid), or throws the longitudinal range message.
void parse_longitudinal_range(const char* argument, RunSettings& settings);

// "y1,y2,dy" in degrees north. Writes j1, j2, jdel, or throws the latitudinal range message.
void parse_latitudinal_range(const char* argument, RunSettings& settings);

}  // namespace kelvora
