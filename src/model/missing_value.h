// The marker that every missing value becomes, in the data file and in the descriptor.
#pragma once

namespace kelvora {

// What every missing value is written as, and the same number as the descriptor's UNDEF line
// declares it (GrADS reads it as a float).
inline constexpr float MISSING_VALUE = -1.0e10f;
inline constexpr const char* MISSING_VALUE_TEXT = "-1.E10";

}  // namespace kelvora
