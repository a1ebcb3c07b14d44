// Degrees to grid indices: the nearest point of each end, and a stride of whole points.
#include "cli/geo_range.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/failure.h"
#include "model/grid.h"
#include "cli/option_numbers.h"
#include "model/text.h"

// The arithmetic below keeps the precision of each step as written (single where the values are
// held in single precision, double where they are widened), because the indices that users'
// scripts rely on depend on it: 60.000001 is exactly 60 in single precision and so is adjusted.

namespace kelvora {
namespace {

constexpr double ROUNDING_OFFSET = 0.5;
constexpr double INDEX_BASE = 1.0;

// Truncation toward zero, or nothing when the value (or NaN) has no 32-bit integer.
std::optional<std::int32_t> truncate_to_int32(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

DegreeRange read_degrees(const char* argument) {
  const auto f = split_at_commas(argument, 3);
  auto read = [](const std::string& part) { return static_cast<float>(read_decimal(part)); };
  return {read(f[0]), read(f[1]), read(f[2])};
}

// An end halfway between two points takes the inner one: moving it half a step back makes it take
// the western (southern) one, so that "30,60" means the points between 30 and 60 on the half-degree
// grid. On that grid the test is whether the end is a multiple of the step, as it was written.
// On another grid than the half-degree one, whose coordinates are often single-precision values
// of steps such as 1/12, an end counts as halfway within a thousandth of a step.
constexpr double TIE_TOLERANCE = 1e-3;

bool half_degree_axis(const Axis& axis) {
  const RectilinearGrid half = half_degree_grid();
  return axis == half.longitude || axis == half.latitude || axis == half.turned_longitude();
}

float adjusted_end(float first, float last, const Axis& axis) {
  const double step = axis.step;
  const double q = static_cast<double>(last) / step - (axis.first / step - 0.5);
  const bool exact = half_degree_axis(axis);
  const auto whole = truncate_to_int32(exact ? q : std::round(q));
  const bool halfway = whole && (exact ? static_cast<float>(q - *whole) == 0.0f
                                       : std::fabs(q - *whole) <= TIE_TOLERANCE);
  if (halfway && first < last) return static_cast<float>(static_cast<double>(last) - step / 2);
  return last;
}

// The nearest index. Dividing by the step is exact for the half-degree grid's 0.5; on another
// grid an end within a thousandth of a step of halfway takes the later point, as one exactly
// halfway does.
std::optional<std::int32_t> index_of(float value, const Axis& axis) {
  const double d = value - static_cast<float>(axis.first);  // in single precision, then widened
  double e = d / axis.step;
  e = e + ROUNDING_OFFSET;
  e = e + INDEX_BASE;
  if (!half_degree_axis(axis)) e += TIE_TOLERANCE;
  return truncate_to_int32(e);
}

// Whole grid steps; on another grid than the half-degree one, a step finer than the grid's takes
// every point.
std::optional<std::int32_t> stride_of(float step, const Axis& axis) {
  const float points = step / static_cast<float>(axis.step);
  if (!half_degree_axis(axis) && points > 0 && points < 1) return 1;
  return truncate_to_int32(points);
}

// The nearest point of an unevenly spaced axis, halfway between two the later one (`upward`) or
// the earlier; 0 or points + 1 when it lies more than half a spacing beyond an end, short of a
// pole that an axis of `latitudes` reaches.
std::int32_t nearest_of(float value, const Axis& axis, bool upward, bool latitudes) {
  const std::vector<double>& v = axis.values;
  const double y = value;
  const auto above = std::lower_bound(v.begin(), v.end(), y);
  const std::int32_t k = static_cast<std::int32_t>(above - v.begin());  // from 0
  // A latitude axis that comes within a step of a pole reaches it: -90 takes its southernmost row.
  const double first_step = v[1] - v[0], last_step = v.back() - v[v.size() - 2];
  const bool to_south_pole = latitudes && v.front() - first_step <= -90 && y >= -90;
  const bool to_north_pole = latitudes && v.back() + last_step >= 90 && y <= 90;
  if (above == v.begin()) return y >= v.front() - first_step / 2 || to_south_pole ? 1 : 0;
  if (above == v.end())
    return y <= v.back() + last_step / 2 || to_north_pole ? k : k + 1;
  const double below = y - v[k - 1], over = *above - y;
  const double tie = TIE_TOLERANCE * (*above - v[k - 1]);
  return below < over - tie || (std::fabs(below - over) <= tie && !upward) ? k : k + 1;
}

std::optional<Window> window_of(const DegreeRange& d, const Axis& axis, bool latitudes) {
  std::optional<std::int32_t> first, last;
  if (axis.even()) {
    first = index_of(d.first, axis);
    last = index_of(adjusted_end(d.first, d.last, axis), axis);
  } else {
    first = nearest_of(d.first, axis, true, latitudes);
    last = nearest_of(d.last, axis, false, latitudes);
  }
  const auto stride = stride_of(d.step, axis);
  if (!first || !last || !stride) return std::nullopt;
  const int limit = axis.points;
  const bool valid = *first >= 1 && *first <= limit && *last >= 1 && *last <= limit &&
                     *last >= *first && *stride >= 1 && *stride <= limit;
  if (!valid) return std::nullopt;
  return Window{*first, *last, *stride};
}

}  // namespace

std::optional<Window> degree_window(const DegreeRange& d, const Axis& axis) {
  return window_of(d, axis, true);
}

std::optional<Window> longitude_window(const DegreeRange& d, const Axis& axis) {
  return window_of(d, axis, false);
}

std::string degree_message(const char* message, const DegreeRange& d, const Axis& axis) {
  // The message shows the values as held, in single precision (-180.1 shows as -180.100006), the
  // last end as moved to take the inner point.
  const float last = axis.even() ? adjusted_end(d.first, d.last, axis) : d.last;
  return format(message, static_cast<double>(d.first), static_cast<double>(last),
                static_cast<double>(d.step));
}

void parse_longitudinal_range(const char* argument, RunSettings& settings) {
  const DegreeRange d = read_degrees(argument);
  settings.longitudes = d;
  settings.zonal_given = false;
  settings.swap = d.first < 0.0f;
  settings.swap_by_degrees = true;
  // As the report shows it: on the half-degree grid.
  const RectilinearGrid grid = half_degree_grid();
  if (const auto w =
          window_of(d, settings.swap ? grid.turned_longitude() : grid.longitude, false)) {
    settings.i1 = w->first, settings.i2 = w->last, settings.idel = w->stride;
  }
}

void parse_latitudinal_range(const char* argument, RunSettings& settings) {
  const DegreeRange d = read_degrees(argument);
  settings.latitudes = d;
  settings.meridional_given = false;
  if (const auto w = window_of(d, half_degree_grid().latitude, true)) {
    settings.j1 = w->first, settings.j2 = w->last, settings.jdel = w->stride;
  }
}

}  // namespace kelvora
