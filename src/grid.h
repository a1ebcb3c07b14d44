// The grid a data set lies on, as a value every stage takes, and the limits of a run.
#pragma once

namespace kelvora {

// Evenly spaced points of one axis, in degrees (east or north); index 1 is `first`.
struct Axis {
  int points = 0;
  float first = 0.0f;
  float step = 0.0f;

  // Where index `index` (from 1) lies, worked in single precision as the descriptor writes it.
  constexpr float at(int index) const { return step * static_cast<float>(index - 1) + first; }
};

// Rows of latitude south to north, columns of longitude west to east. Only the longitudes of a
// global grid go round the earth, so that only such a grid can be turned to start half-way round.
struct Grid {
  Axis longitude;
  Axis latitude;
  bool global = false;

  // The longitudes once each row is turned by half a circle (-s): index 1 lies 180 degrees west
  // of the first longitude.
  constexpr Axis turned_longitude() const {
    return {longitude.points, longitude.first - longitude.step * (longitude.points / 2),
            longitude.step};
  }
};

// The half-degree grid of the climatologies: 720 longitudes from 0.25 east and 360 latitudes from
// 89.75 south, every coordinate a multiple of 0.25 and exact in single precision.
constexpr Grid half_degree_grid() { return {{720, 0.25f, 0.5f}, {360, -89.75f, 0.5f}, true}; }

inline constexpr int MONTHS = 12;
inline constexpr int WEEKS = 52;

inline constexpr int MAX_INPUT_FILES = 50;

// Points of an axis from index first to last (inclusive) in steps of stride.
inline constexpr int point_count(int first, int last, int stride) {
  return (last - first) / stride + 1;
}
// The last index such an axis reaches, which is `last` only when the stride divides the range.
inline constexpr int last_point(int first, int last, int stride) {
  return first + (point_count(first, last, stride) - 1) * stride;
}

// Indices of an axis from 1: first, first + stride, ... up to last.
struct Window {
  int first = 1, last = 1, stride = 1;
  constexpr int count() const { return point_count(first, last, stride); }
};

}  // namespace kelvora
