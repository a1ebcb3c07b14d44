// The half-degree grid and the limits shared by every stage of a conversion.
#pragma once

#include <array>

namespace kelvora {

// Points around a latitude circle; zonal index i (from 1) lies at 0.25 + 0.5 (i - 1) degrees east,
// or at -179.75 + 0.5 (i - 1) once a row has been swapped.
inline constexpr int ZONAL_POINTS = 720;
// Points from pole to pole; meridional index j (from 1) lies at -89.75 + 0.5 (j - 1) degrees north.
inline constexpr int MERIDIONAL_POINTS = 360;

inline constexpr int MONTHS = 12;
inline constexpr int WEEKS = 52;

inline constexpr int MAX_INPUT_FILES = 50;

// Points of an axis from index first to last (inclusive) in steps of stride.
inline constexpr int point_count(int first, int last, int stride) {
  return (last - first) / stride + 1;
}

// One latitude row; element k holds zonal index k + 1.
using GridRow = std::array<float, ZONAL_POINTS>;

}  // namespace kelvora
