// Degrees to grid indices: the nearest point of each end, and a stride of whole points.
#include "geo_range.h"

#include <cstdint>
#include <optional>

#include "failure.h"
#include "grid.h"
#include "option_numbers.h"
#include "text.h"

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

struct Degrees {
  float first, last, step;
};

Degrees read_degrees(const char* argument) {
  const auto f = split_at_commas(argument, 3);
  auto read = [](const std::string& part) { return static_cast<float>(read_decimal(part)); };
  return {read(f[0]), read(f[1]), read(f[2])};
}

// On a grid whose points lie half a step off its multiples, as the half-degree grid's do, an end on
// a multiple of the step lies halfway between two points; moving it half a step back makes it take
// the western (southern) one, so that "30,60" means the points between 30 and 60.
float adjusted_end(float first, float last, const Axis& axis) {
  const double step = static_cast<double>(axis.step);
  const double q = static_cast<double>(last) / step;
  const auto whole = truncate_to_int32(q);
  if (whole && static_cast<float>(q - *whole) == 0.0f && first < last) {
    return static_cast<float>(static_cast<double>(last) - step / 2);
  }
  return last;
}

// The nearest index. Dividing by the step is exact for the half-degree grid's 0.5.
std::optional<std::int32_t> index_of(float value, const Axis& axis) {
  const double d = value - axis.first;  // subtracted in single precision, then widened
  double e = d / static_cast<double>(axis.step);
  e = e + ROUNDING_OFFSET;
  e = e + INDEX_BASE;
  return truncate_to_int32(e);
}

std::optional<std::int32_t> stride_of(float step, const Axis& axis) {
  const float points = step / axis.step;
  return truncate_to_int32(points);
}

// The indices of a range on `axis`, or nothing when they are not a valid window.
std::optional<Window> window_of(const Degrees& d, const Axis& axis) {
  const auto first = index_of(d.first, axis);
  const auto last = index_of(d.last, axis);
  const auto stride = stride_of(d.step, axis);
  if (!first || !last || !stride) return std::nullopt;
  const int limit = axis.points;
  const bool valid = *first >= 1 && *first <= limit && *last >= 1 && *last <= limit &&
                     *last >= *first && *stride >= 1 && *stride <= limit;
  if (!valid) return std::nullopt;
  return Window{*first, *last, *stride};
}

// The message shows the values as held, in single precision: -180.1 shows as -180.100006.
[[noreturn]] void refuse(const char* message, const Degrees& d) {
  throw Failure::error(format(message, static_cast<double>(d.first), static_cast<double>(d.last),
                              static_cast<double>(d.step)));
}

}  // namespace

void parse_longitudinal_range(const char* argument, RunSettings& settings) {
  const Grid grid = half_degree_grid();
  Degrees d = read_degrees(argument);
  const bool turned = d.first < 0.0f;
  settings.swap = turned;
  d.last = adjusted_end(d.first, d.last, grid.longitude);
  const auto window = window_of(d, turned ? grid.turned_longitude() : grid.longitude);
  if (!window) refuse("kelvora: invalid longitudinal range: %f %f %f\n", d);
  settings.i1 = window->first;
  settings.i2 = window->last;
  settings.idel = window->stride;
}

void parse_latitudinal_range(const char* argument, RunSettings& settings) {
  const Axis latitude = half_degree_grid().latitude;
  Degrees d = read_degrees(argument);
  d.last = adjusted_end(d.first, d.last, latitude);
  const auto window = window_of(d, latitude);
  if (!window) refuse("kelvora: invalid latitudinal range: %f %f %f\n", d);
  settings.j1 = window->first;
  settings.j2 = window->last;
  settings.jdel = window->stride;
}

}  // namespace kelvora
