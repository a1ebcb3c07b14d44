// The text form of a data value: exactly what printf's "%10.3e\n" makes of it, only faster.
#pragma once

#include <cstddef>

namespace kelvora {

// Every line is 11 bytes: ten characters of "%10.3e" and the line feed (float exponents never need
// a third digit, and "nan" and "inf" are padded to ten).
inline constexpr std::size_t ASCII_LINE = 11;

// Writes the line of `value`, widened to double, into out[0..ASCII_LINE).
void format_ascii_line(float value, char* out);

}  // namespace kelvora
