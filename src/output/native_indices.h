// The native i and j that GrADS interpolates a field of a native grid at, for every point it
// shows (PDEF BILIN).
#pragma once

#include <vector>

namespace kelvora {

// GrADS's mark of a point to leave undefined.
inline constexpr float NO_NATIVE_POINT = -999.0f;

// The native column i and row j, from 1, of every point shown, row by row from the south, each row
// from the west; NO_NATIVE_POINT for both where a point lies outside the native grid.
struct NativeIndices {
  std::vector<float> i, j;
};

}  // namespace kelvora
