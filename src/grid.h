// The half-degree grid and the limits shared by every stage of a conversion.
#pragma once

#include <array>

namespace kelvora {

// Points around a latitude circle and from pole to pole.
inline constexpr int ZONAL_POINTS = 720;
inline constexpr int MERIDIONAL_POINTS = 360;

// Where index 1 of each axis lies, in degrees, and the spacing of the points. Every one of these
// and of the coordinates below is a multiple of 0.25, exact in single precision.
inline constexpr float ZONAL_ORIGIN = 0.25f;             // degrees east
inline constexpr float ROTATED_ZONAL_ORIGIN = -179.75f;  // once a row has been swapped
inline constexpr float MERIDIONAL_ORIGIN = -89.75f;      // degrees north; rows run south to north
inline constexpr float GRID_STEP = 0.5f;

// Longitude of zonal index i (from 1), on the rotated grid when `swapped`.
inline constexpr float longitude_of(int index, bool swapped = false) {
  return GRID_STEP * static_cast<float>(index - 1) +
         (swapped ? ROTATED_ZONAL_ORIGIN : ZONAL_ORIGIN);
}
// Latitude of meridional index j (from 1).
inline constexpr float latitude_of(int index) {
  return GRID_STEP * static_cast<float>(index - 1) + MERIDIONAL_ORIGIN;
}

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

// One latitude row; element k holds zonal index k + 1.
using GridRow = std::array<float, ZONAL_POINTS>;

}  // namespace kelvora
