// The text form of the values: exactly what printf's "%10.3e\n" makes of each float.
#include "output/ascii_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace kelvora {
namespace {

std::string line(float value) {
  char out[ASCII_LINE];
  format_ascii_line(value, out);
  return std::string(out, ASCII_LINE);
}

std::string printf_line(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%10.3e\n", static_cast<double>(value));
  return text;
}

TEST(AsciiFormat, KnownLines) {
  const std::pair<float, const char*> cases[] = {
      {25.0f, " 2.500e+01\n"},
      {-0.00123f, "-1.230e-03\n"},
      {0.0f, " 0.000e+00\n"},
      {-0.0f, "-0.000e+00\n"},
      {-1.0e10f, "-1.000e+10\n"},
      {1.0625f, " 1.062e+00\n"},  // a tie: to even
      {1.0635f, " 1.064e+00\n"},  // just above 1.0635 in binary
      {9999.5f, " 1.000e+04\n"},  // rounds up into the next decade
      {std::numeric_limits<float>::infinity(), "       inf\n"},
      {-std::numeric_limits<float>::infinity(), "      -inf\n"},
      {std::numeric_limits<float>::quiet_NaN(), "       nan\n"},
      {-std::numeric_limits<float>::quiet_NaN(), "      -nan\n"},
      {std::numeric_limits<float>::max(), " 3.403e+38\n"},
      {std::numeric_limits<float>::denorm_min(), " 1.401e-45\n"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(line(value), expected) << value;
}

// Every bit pattern in a fixed stride through all 2^32 floats (so every exponent, sign, NaN payload
// and subnormal range is visited), then runs of consecutive patterns where ties and decade edges
// lie.
TEST(AsciiFormat, MatchesPrintfOverMillionsOfFloats) {
  std::uint64_t compared = 0, mismatches = 0;
  auto compare = [&](std::uint32_t bits) {
    const float value = std::bit_cast<float>(bits);
    ++compared;
    if (line(value) != printf_line(value) && ++mismatches <= 10) {
      ADD_FAILURE() << "bits " << std::hex << bits << ": " << line(value) << " vs printf "
                    << printf_line(value);
    }
  };
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 509)
    compare(static_cast<std::uint32_t>(bits));
  // All small integers and halves: many exact ties at the fourth digit (12345, 1.0625, ...).
  for (int n = -200000; n <= 200000; ++n) {
    compare(std::bit_cast<std::uint32_t>(static_cast<float>(n)));
    compare(std::bit_cast<std::uint32_t>(static_cast<float>(n) / 16));
  }
  // The floats around every power of ten and every x.xxx5 boundary of one decade.
  for (int e = -45; e <= 38; ++e) {
    const float p = static_cast<float>(std::pow(10.0, e));
    const std::uint32_t b = std::bit_cast<std::uint32_t>(p);
    for (std::uint32_t d = 0; d < 2000; ++d) compare(b - 1000 + d);
  }
  for (int k = 10000; k < 20000; ++k) {
    const float boundary = static_cast<float>((k + 0.5) / 10000.0);
    const std::uint32_t b = std::bit_cast<std::uint32_t>(boundary);
    for (std::uint32_t d = 0; d < 5; ++d) compare(b - 2 + d);
  }
  // The whole subnormal range near its bottom, where the scale factor is largest.
  for (std::uint32_t bits = 1; bits < 2000000; ++bits) compare(bits);
  EXPECT_EQ(mismatches, 0u) << "of " << compared;
  EXPECT_GT(compared, 10000000u);
}

}  // namespace
}  // namespace kelvora
