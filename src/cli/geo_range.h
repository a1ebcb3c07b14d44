// Degrees to grid indices: the -X and -Y options.
#pragma once

#include <optional>
#include <string>

#include "model/grid.h"
#include "cli/run_settings.h"

namespace kelvora {

// "x1,x2,dx" in degrees east, kept in settings.longitudes to be read on the inputs' grid. Sets
// swap when x1 is negative, so that the window is read on the turned grid, and i1, i2, idel to
// the window on the half-degree grid where it is one, as the report shows it.
void parse_longitudinal_range(const char* argument, RunSettings& settings);

// "y1,y2,dy" in degrees north, kept in settings.latitudes; j1, j2, jdel as above.
void parse_latitudinal_range(const char* argument, RunSettings& settings);

// The indices of a range of degrees on `axis`: from the point nearest each end (an end halfway
// between two points takes the inner one), every trunc(step / spacing) points; nothing when that
// is no window of the axis.
std::optional<Window> degree_window(const DegreeRange& range, const Axis& axis);
// The same on an axis of longitudes, which, unevenly spaced, reach no pole.
std::optional<Window> longitude_window(const DegreeRange& range, const Axis& axis);

// `message` with the range's three numbers, as the user sees them in a refusal.
std::string degree_message(const char* message, const DegreeRange& range, const Axis& axis);

}  // namespace kelvora
