// Resolves the window and the turn of a run on the grid its inputs lie on.
#include "cli/windows.h"

#include <string>

#include "model/failure.h"
#include "cli/geo_range.h"
#include "model/text.h"

namespace kelvora {
namespace {

// A grid that does not go round the earth names its extent, so that the user sees what fits.
[[noreturn]] void refuse(std::string line, const Grid& grid) {
  if (!grid.global) line.insert(line.size() - 1, "; the grid has " + describe_grid(grid));
  throw Failure::error(line);
}

// A turn by half a circle needs a circle of two halves.
void check_turn(const Grid& grid) {
  if (grid.global && grid.longitude.points % 2 == 0) return;
  throw Failure::error(
      "kelvora: -s turns a global grid of an even number of longitudes, but the "
      "inputs lie on " +
      describe_grid(grid) + "\n");
}

void check_indices(const char* message, const Window& w, int points, const Grid& grid) {
  if (w.last > points || w.stride > points)
    refuse(format(message, w.first, w.last, w.stride), grid);
}

// The columns, and whether the rows are turned.
void resolve_longitudes(RunSettings& s, const Grid& grid) {
  const int points = grid.longitude.points;
  if (s.longitudes) {
    // Degrees west of 0 are read on a global grid turned, across 0; on a regional grid as it
    // lies. A later -s turns the window that the degrees chose.
    const bool turned = s.longitudes->first < 0.0f && grid.global;
    if (s.swap_by_degrees) s.swap = turned;
    if (s.swap) check_turn(grid);
    const Axis axis = turned ? grid.turned_longitude() : grid.longitude;
    const auto w = degree_window(*s.longitudes, axis);
    if (!w) {
      refuse(degree_message("kelvora: invalid longitudinal range: %f %f %f\n", *s.longitudes, axis),
             grid);
    }
    s.i1 = w->first, s.i2 = w->last, s.idel = w->stride;
    return;
  }
  if (s.swap) check_turn(grid);
  if (!s.zonal_given) {
    s.i1 = 1, s.i2 = points, s.idel = 1;
    return;
  }
  check_indices("kelvora: invalid zonal range: %d %d %d\n", {s.i1, s.i2, s.idel}, points, grid);
}

void resolve_latitudes(RunSettings& s, const Grid& grid) {
  const Axis& axis = grid.latitude;
  if (s.latitudes) {
    const auto w = degree_window(*s.latitudes, axis);
    if (!w)
      refuse(degree_message("kelvora: invalid latitudinal range: %f %f %f\n", *s.latitudes, axis),
             grid);
    s.j1 = w->first, s.j2 = w->last, s.jdel = w->stride;
    return;
  }
  if (!s.meridional_given) {
    s.j1 = 1, s.j2 = axis.points, s.jdel = 1;
    return;
  }
  check_indices("kelvora: invalid meridional range: %d %d %d\n", {s.j1, s.j2, s.jdel}, axis.points,
                grid);
}

}  // namespace

RunSettings settings_on_levels(const RunSettings& settings, int levels) {
  RunSettings s = settings;
  if (levels == 0) {
    if (s.levels_given)
      throw Failure::error("kelvora: -z selects levels, but no input has levels\n");
    return s;
  }
  if (!s.levels_given) {
    s.z1 = 1, s.z2 = levels, s.zdel = 1;
    return s;
  }
  if (s.z2 > levels || s.zdel > levels)
    throw Failure::error(format("kelvora: invalid range of levels: %d %d %d; the inputs have %d\n",
                                s.z1, s.z2, s.zdel, levels));
  return s;
}

RunSettings settings_on_grid(const RunSettings& settings, const Grid& grid) {
  RunSettings s = settings;
  resolve_longitudes(s, grid);
  resolve_latitudes(s, grid);
  return s;
}

}  // namespace kelvora
