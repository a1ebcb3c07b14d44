// The latitude-longitude grid over the points of a native grid.
#include "model/lat_lon_cover.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <numbers>
#include <utility>

#include "model/parallel_parts.h"

#include "model/text.h"

namespace kelvora {
namespace {

// Sampling a few hundred thousand cells gives the median spacing of any grid well enough.
constexpr int MOST_SAMPLES_ALONG = 512;

// Longitudes leave a gap of more steps than this (of the grid's, or of its points' longitudes) only
// where the points do not go round the earth.
constexpr double GAP_OF_A_REGION = 5.0;

// Rows of samples, and values to sort, that a thread of its own takes at least.
constexpr std::size_t ROWS_A_PART = 32;
constexpr std::size_t VALUES_A_PART = 1 << 16;

// Floating-point slack when whole steps are counted.
constexpr double SLACK = 1e-9;

// A step is no coarser than a spacing it exceeds by this little: the spacing of a grid of whole
// degrees falls short of them along its parallels near the equator.
constexpr double STEP_SLACK = 0.01;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The great-circle distance in degrees.
double arc(double lon1, double lat1, double lon2, double lat2) {
  const double a = std::sin(radians(lat2 - lat1) / 2), b = std::sin(radians(lon2 - lon1) / 2);
  const double h = a * a + std::cos(radians(lat1)) * std::cos(radians(lat2)) * b * b;
  return 2 * std::asin(std::min(1.0, std::sqrt(h))) * 180.0 / std::numbers::pi;
}

double median(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The distance from point (c, r) to point (c2, r2), or NaN.
double distance(const GeographicPoints& p, int c, int r, int c2, int r2) {
  if (c2 >= p.columns || r2 >= p.rows) return NAN;
  const std::size_t a = static_cast<std::size_t>(r) * p.columns + c;
  const std::size_t b = static_cast<std::size_t>(r2) * p.columns + c2;
  return arc(p.longitude[a], p.latitude[a], p.longitude[b], p.latitude[b]);
}

// Sorts `values`: parts of them on threads of their own, then merged.
void sorted_in_parts(std::vector<double>& values) {
  std::vector<std::pair<std::size_t, std::size_t>> parts;
  std::mutex parts_lock;
  in_parts(values.size(), VALUES_A_PART, [&](std::size_t first, std::size_t count) {
    std::sort(values.begin() + static_cast<std::ptrdiff_t>(first),
              values.begin() + static_cast<std::ptrdiff_t>(first + count));
    const std::lock_guard<std::mutex> held(parts_lock);
    parts.emplace_back(first, first + count);
  });
  std::sort(parts.begin(), parts.end());
  while (parts.size() > 1) {
    std::vector<std::pair<std::size_t, std::size_t>> merged;
    for (std::size_t k = 0; k + 1 < parts.size(); k += 2) {
      const auto at = [&](std::size_t i) {
        return values.begin() + static_cast<std::ptrdiff_t>(i);
      };
      std::inplace_merge(at(parts[k].first), at(parts[k].second), at(parts[k + 1].second));
      merged.emplace_back(parts[k].first, parts[k + 1].second);
    }
    if (parts.size() % 2) merged.push_back(parts.back());
    parts = std::move(merged);
  }
}

double on_circle(double longitude) {
  const double east = std::fmod(longitude, 360.0);
  return east < 0 ? east + 360.0 : east;
}

struct Span {
  double west = 0, east = 0;  // east > west, perhaps beyond 180
  bool round = false;
};

// The median difference of longitude between neighbouring points of a row, where they differ.
double longitude_step(const GeographicPoints& p) {
  const int every_row = std::max(1, p.rows / MOST_SAMPLES_ALONG);
  const int every_column = std::max(1, p.columns / MOST_SAMPLES_ALONG);
  std::vector<double> steps;
  for (int r = 0; r < p.rows; r += every_row) {
    for (int c = 0; c + 1 < p.columns; c += every_column) {
      const std::size_t a = static_cast<std::size_t>(r) * p.columns + c;
      const double step = std::fabs(std::remainder(p.longitude[a + 1] - p.longitude[a], 360.0));
      if (step > 0) steps.push_back(step);  // NaN is passed over
    }
  }
  return steps.empty() ? 0.0 : median(steps);
}

// The longitudes the points take: from the end of the widest gap between them round to its start.
// The points go round the earth where no gap is wider than a few of their steps.
Span longitude_span(const std::vector<double>& longitudes, double widest_of_a_circle) {
  std::vector<double> east;
  for (const double lon : longitudes) {
    if (std::isfinite(lon)) east.push_back(on_circle(lon));
  }
  if (east.empty()) return {0, 360, true};
  sorted_in_parts(east);
  double widest = east.front() + 360.0 - east.back();
  std::size_t after = 0;  // the first point after the widest gap
  for (std::size_t k = 1; k < east.size(); ++k) {
    if (east[k] - east[k - 1] > widest) widest = east[k] - east[k - 1], after = k;
  }
  if (widest <= widest_of_a_circle) return {0, 360, true};
  Span span{east[after], after == 0 ? east.back() : east[after - 1] + 360.0, false};
  if (span.west >= 180.0) span.west -= 360.0, span.east -= 360.0;
  return span;
}

// The multiples of `step` from the one at or below `low` to the one at or above `high`, within
// `limit` either way.
Axis multiples(double low, double high, double step, double limit) {
  const double first = std::max(std::floor(low / step + SLACK), std::ceil(-limit / step - SLACK));
  const double last = std::min(std::ceil(high / step - SLACK), std::floor(limit / step + SLACK));
  return {static_cast<int>(last - first) + 1, first * step, step, {}};
}

Axis latitudes_over(const std::vector<double>& latitudes, double step) {
  double south = 90, north = -90;
  for (const double lat : latitudes) {
    if (std::isfinite(lat)) south = std::min(south, lat), north = std::max(north, lat);
  }
  return multiples(south, north, step, 90);
}

// Twice the area, in square degrees along the earth, of the cell from point (c, r) to (c+1, r+1):
// the cross product of its diagonals; NaN where a corner has no place.
double cell_area(const GeographicPoints& p, int c, int r) {
  const std::size_t a = static_cast<std::size_t>(r) * p.columns + c, b = a + p.columns;
  const double lat = p.latitude[a], scale = std::cos(radians(lat));
  auto east = [&](std::size_t k, std::size_t from) {
    return std::remainder(p.longitude[k] - p.longitude[from], 360.0) * scale;
  };
  const double dx1 = east(b + 1, a), dy1 = p.latitude[b + 1] - lat;
  const double dx2 = east(b, a + 1), dy2 = p.latitude[b] - p.latitude[a + 1];
  return std::fabs(dx1 * dy2 - dx2 * dy1);
}

}  // namespace

std::string placement_fault(const GeographicPoints& p) {
  std::size_t first = p.longitude.size();
  bool alike = true;
  for (std::size_t k = 0; k < p.longitude.size(); ++k) {
    if (!std::isfinite(p.longitude[k]) || !std::isfinite(p.latitude[k])) continue;
    if (first == p.longitude.size()) first = k;
    alike = alike && p.longitude[k] == p.longitude[first] && p.latitude[k] == p.latitude[first];
  }
  if (first == p.longitude.size()) return "none of its points has a place on the earth";
  if (alike) {
    return format("all its points lie at one place, longitude %g, latitude %g", p.longitude[first],
                  p.latitude[first]);
  }
  for (int r = 0; r + 1 < p.rows; ++r) {
    for (int c = 0; c + 1 < p.columns; ++c) {
      if (cell_area(p, c, r) > 0) return "";  // NaN is no area
    }
  }
  return "no four neighbouring points of it enclose a cell";
}

double typical_spacing(const GeographicPoints& p) {
  const int every_column = std::max(1, p.columns / MOST_SAMPLES_ALONG);
  const int every_row = std::max(1, p.rows / MOST_SAMPLES_ALONG);
  const std::size_t sampled_rows = static_cast<std::size_t>((p.rows + every_row - 1) / every_row);
  // The sampled rows in parts on threads of their own; the median is that of all of them.
  std::vector<std::vector<double>> parts(sampled_rows);
  in_parts(sampled_rows, ROWS_A_PART, [&](std::size_t first, std::size_t count) {
    for (std::size_t s = first; s < first + count; ++s) {
      const int r = static_cast<int>(s) * every_row;
      for (int c = 0; c < p.columns; c += every_column) {
        const double along = distance(p, c, r, c + 1, r), up = distance(p, c, r, c, r + 1);
        // Points given twice (the seams of ocean grids) are no spacing.
        const double shorter = std::fmin(along > 0 ? along : NAN, up > 0 ? up : NAN);
        if (std::isfinite(shorter)) parts[s].push_back(shorter);
      }
    }
  });
  std::vector<double> spacings;
  for (const std::vector<double>& part : parts)
    spacings.insert(spacings.end(), part.begin(), part.end());
  return spacings.empty() ? 1.0 : median(spacings);
}

double round_step(double spacing) {
  static constexpr double MANTISSAS[] = {8, 6, 5, 4, 3, 2.5, 2, 1.5, 1.25, 1.2, 1};
  const double power = std::pow(10.0, std::floor(std::log10(spacing)));
  // Within the slack, a spacing just short of a power of ten takes that power.
  if (10 * power <= spacing * (1 + STEP_SLACK)) return 10 * power;
  for (const double m : MANTISSAS) {
    if (m * power <= spacing * (1 + STEP_SLACK)) return m * power;
  }
  return power;
}

RectilinearGrid covering_grid(const GeographicPoints& points) {
  const double step = round_step(typical_spacing(points));
  const Axis latitude = latitudes_over(points.latitude, step);
  const double widest = GAP_OF_A_REGION * std::max(step, longitude_step(points));
  const Span span = longitude_span(points.longitude, widest);
  if (!span.round) return {multiples(span.west, span.east, step, 540), latitude, false};
  const bool west_of_zero = std::any_of(points.longitude.begin(), points.longitude.end(),
                                        [](double lon) { return lon < 0; });
  const int count = static_cast<int>(std::floor(360.0 / step + SLACK));
  return {{count, west_of_zero ? -180.0 : 0.0, step, {}}, latitude, true};
}

}  // namespace kelvora
