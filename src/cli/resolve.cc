// Reads the window, the turn, the time steps and the levels of a run on what its inputs hold.
#include "cli/resolve.h"

#include <string>

#include "cli/geo_range.h"
#include "cli/native_checks.h"
#include "model/failure.h"
#include "model/lat_lon_cover.h"
#include "model/text.h"
#include "output/map_projection.h"

namespace kelvora {
namespace {

// Any grid but the half-degree one names its extent, so that the user sees what fits.
[[noreturn]] void refuse(std::string line, const RectilinearGrid& grid) {
  if (!(grid == half_degree_grid()))
    line.insert(line.size() - 1, "; the grid has " + describe_grid(grid));
  throw Failure::error(line);
}

// A turn needs a circle of two halves, each of 180 degrees.
void check_turn(const RectilinearGrid& grid) {
  if (grid.turns_by_half()) return;
  const Axis& lon = grid.longitude;
  if (grid.global && lon.points % 2 == 0) {
    const double first = lon.at(1), halfway = lon.at(lon.points / 2 + 1);
    throw Failure::error(
        format("kelvora: -s turns a global grid by 180 degrees, but the longitude "
               "halfway round the inputs' %d, %g, lies %g degrees east of their "
               "first, %g; the inputs lie on %s\n",
               lon.points, halfway, halfway - first, first, describe_grid(grid).c_str()));
  }
  throw Failure::error(
      "kelvora: -s turns a global grid of an even number of longitudes, but the "
      "inputs lie on " +
      describe_grid(grid) + "\n");
}

Window checked_indices(const char* message, const Window& w, int points,
                       const RectilinearGrid& grid) {
  if (w.last > points || w.stride > points)
    refuse(format(message, w.first, w.last, w.stride), grid);
  return w;
}

// The columns, and whether the rows are turned.
void select_longitudes(const RunSettings& s, const RectilinearGrid& grid, Selection& selection) {
  const int points = grid.longitude.points;
  selection.turned = s.swap;
  if (s.longitudes) {
    // Degrees west of 0 are read on a global grid turned, across 0; on a regional grid as it
    // lies. A later -s turns the window that the degrees chose.
    const bool turned = s.longitudes->first < 0.0f && grid.global;
    if (s.swap_by_degrees) selection.turned = turned;
    if (selection.turned) check_turn(grid);
    const Axis axis = turned ? grid.turned_longitude() : grid.longitude;
    const auto w = longitude_window(*s.longitudes, axis);
    if (!w) {
      refuse(degree_message("kelvora: invalid longitudinal range: %f %f %f\n", *s.longitudes, axis),
             grid);
    }
    selection.columns = *w;
    return;
  }
  if (selection.turned) check_turn(grid);
  if (!s.zonal_given) {
    selection.columns = {1, points, 1};
    return;
  }
  selection.columns = checked_indices("kelvora: invalid zonal range: %d %d %d\n",
                                      {s.i1, s.i2, s.idel}, points, grid);
}

void select_latitudes(const RunSettings& s, const RectilinearGrid& grid, Selection& selection) {
  const Axis& axis = grid.latitude;
  if (s.latitudes) {
    const auto w = degree_window(*s.latitudes, axis);
    if (!w)
      refuse(degree_message("kelvora: invalid latitudinal range: %f %f %f\n", *s.latitudes, axis),
             grid);
    selection.rows = *w;
    return;
  }
  if (!s.meridional_given) {
    selection.rows = {1, axis.points, 1};
    return;
  }
  selection.rows = checked_indices("kelvora: invalid meridional range: %d %d %d\n",
                                   {s.j1, s.j2, s.jdel}, axis.points, grid);
}

// A native grid names itself in a line about its columns and rows.
[[noreturn]] void refuse_native(std::string line, const Grid& grid) {
  line.insert(line.size() - 1, "; the inputs lie on " + describe_grid(grid));
  throw Failure::error(line);
}

Window native_window(const char* message, bool given, const Window& w, int points,
                     const Grid& grid) {
  if (!given) return {1, points, 1};
  if (w.last > points || w.stride > points)
    refuse_native(format(message, w.first, w.last, w.stride), grid);
  return w;
}

// Degrees read on the grid GrADS shows, a whole circle east or west where they fit only there.
Window shown_window(const char* message, const std::optional<DegreeRange>& range, const Axis& axis,
                    const RectilinearGrid& shown) {
  if (!range) return {1, axis.points, 1};
  for (const float turn : {0.0f, 360.0f, -360.0f}) {
    const DegreeRange moved{range->first + turn, range->last + turn, range->step};
    if (const auto w = degree_window(moved, axis)) return *w;
  }
  std::string line = degree_message(message, *range, axis);
  line.insert(line.size() - 1, "; GrADS shows the inputs on " + describe_grid(shown));
  throw Failure::error(line);
}

// On a native grid -i and -j take its columns and rows, and -X and -Y a window of the
// latitude-longitude grid that covers those; no turn has a meaning there.
void select_native(const RunSettings& s, const Grid& grid, Selection& selection) {
  if (s.swap && !s.swap_by_degrees) {
    throw Failure::error(
        "kelvora: -s turns a global latitude-longitude grid, but the inputs lie on " +
        describe_grid(grid) + "\n");
  }
  selection.columns = native_window("kelvora: invalid zonal range: %d %d %d\n", s.zonal_given,
                                    {s.i1, s.i2, s.idel}, grid.columns(), grid);
  selection.rows = native_window("kelvora: invalid meridional range: %d %d %d\n",
                                 s.meridional_given, {s.j1, s.j2, s.jdel}, grid.rows(), grid);
  const RectilinearGrid cover = covering_grid(checked_native_points(
      grid, selection.columns, selection.rows, s.zonal_given || s.meridional_given));
  const Window x = shown_window("kelvora: invalid longitudinal range: %f %f %f\n", s.longitudes,
                                cover.longitude, cover);
  const Window y = shown_window("kelvora: invalid latitudinal range: %f %f %f\n", s.latitudes,
                                cover.latitude, cover);
  selection.shown = RectilinearGrid{window_of(cover.longitude, x), window_of(cover.latitude, y),
                                    cover.global && x == Window{1, cover.longitude.points, 1}};
  if (s.longitudes || s.latitudes)
    check_shown_window(window_of(grid, selection.columns, selection.rows), *selection.shown, cover);
}

// Months, weeks or steps as the run reads them; by steps without -t, every step of the series;
// a field without time is month 1 of a climatology when none were asked for.
void select_times(const TimeReading& reading, const TimeAxis& axis, Selection& selection) {
  selection.time_kind = reading.kind;
  selection.times = reading.steps;
  if (reading.given) return;
  if (reading.kind == TimeKind::steps) selection.times = {1, axis.steps, 1};
  if (reading.kind == TimeKind::months && axis.timeless) selection.times = {1, 1, 1};
}

}  // namespace

Selection select_on_first_input(const RunSettings& settings, const TimeReading& reading,
                                const Grid& grid, const TimeAxis& times) {
  Selection selection;
  if (const RectilinearGrid* lat_lon = grid.rectilinear()) {
    select_longitudes(settings, *lat_lon, selection);
    select_latitudes(settings, *lat_lon, selection);
  } else {
    select_native(settings, grid, selection);
  }
  select_times(reading, times, selection);
  return selection;
}

Selection select_levels(Selection selection, const RunSettings& s, int levels) {
  if (levels == 0) {
    if (s.levels_given)
      throw Failure::error("kelvora: -z selects levels, but no input has levels\n");
    selection.levels.reset();
    return selection;
  }
  if (!s.levels_given) {
    selection.levels = Window{1, levels, 1};
    return selection;
  }
  if (s.z2 > levels || s.zdel > levels)
    throw Failure::error(format("kelvora: invalid range of levels: %d %d %d; the inputs have %d\n",
                                s.z1, s.z2, s.zdel, levels));
  selection.levels = Window{s.z1, s.z2, s.zdel};
  return selection;
}

}  // namespace kelvora
