// The text form of the data file: each value as one "%10.3e" line, written fast.
#include "output/ascii_format.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// printf rounds the exact binary value to four significant digits, ties to even. A double product
// v * 10^(3-k) lands within a few units in the last place of that exact scaled value, far closer
// than any float comes to a rounding boundary unless it sits on one (or within 1e-9 of one); those
// rare values are handed to snprintf, so every line is printf's.

namespace kelvora {
namespace {

constexpr int LOWEST_POWER = -36;  // floats reach 1.4e-45, so 3 - k reaches 48
constexpr int HIGHEST_POWER = 50;
constexpr double BOUNDARY_MARGIN = 1e-9;

struct PowersOfTen {
  PowersOfTen() {
    for (int n = LOWEST_POWER; n <= HIGHEST_POWER; ++n) {
      // strtod rounds correctly, so each entry is the double nearest to 10^n.
      value[n - LOWEST_POWER] = std::strtod(("1e" + std::to_string(n)).c_str(), nullptr);
    }
  }
  double operator[](int n) const { return value[n - LOWEST_POWER]; }
  std::array<double, HIGHEST_POWER - LOWEST_POWER + 1> value{};
};

const PowersOfTen powers_of_ten;

// The texts "000" to "999" and "00" to "99", for the digits after the point and the exponent.
struct Texts {
  Texts() {
    for (int n = 0; n < 1000; ++n) {
      three[n][0] = static_cast<char>('0' + n / 100);
      three[n][1] = static_cast<char>('0' + n / 10 % 10);
      three[n][2] = static_cast<char>('0' + n % 10);
    }
    for (int n = 0; n < 100; ++n) {
      two[n][0] = static_cast<char>('0' + n / 10);
      two[n][1] = static_cast<char>('0' + n % 10);
    }
  }
  char three[1000][3];
  char two[100][2];
};

const Texts digit_texts;

void slow_line(double value, char* out) {
  char text[32];
  std::snprintf(text, sizeof text, "%10.3e\n", value);
  std::memcpy(out, text, ASCII_LINE);
}

}  // namespace

void format_ascii_line(float value, char* out) {
  const double v = value;
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const int biased_exponent = static_cast<int>(bits >> 23 & 0xFF);
  if (biased_exponent == 0xFF || (bits & 0x7FFFFFFF) == 0) return slow_line(v, out);  // nan, inf, 0
  const double a = std::fabs(v);
  const int binary_exponent = biased_exponent != 0 ? biased_exponent - 127 : std::ilogb(a);
  // 10^k <= a < 10^(k+1): floor(binary_exponent * log10(2)) is right or one too low.
  int k = (binary_exponent * 78913) >> 18;
  double scaled = a * powers_of_ten[3 - k];
  if (scaled >= 10000.0) scaled = a * powers_of_ten[3 - ++k];
  const int whole = static_cast<int>(scaled);
  const double fraction = scaled - whole;
  if (std::fabs(fraction - 0.5) < BOUNDARY_MARGIN || scaled < 1000.0 || scaled >= 10000.0) {
    return slow_line(v, out);
  }
  int digits = whole + (fraction > 0.5 ? 1 : 0);
  if (digits == 10000) {
    digits = 1000;
    ++k;
  }
  // Built apart and copied out whole; the last three digits and the exponent come from tables.
  const Texts& texts = digit_texts;
  char line[ASCII_LINE];
  line[0] = v < 0 ? '-' : ' ';
  line[1] = static_cast<char>('0' + digits / 1000);
  line[2] = '.';
  std::memcpy(line + 3, texts.three[digits % 1000], 3);
  line[6] = 'e';
  line[7] = k < 0 ? '-' : '+';
  std::memcpy(line + 8, texts.two[k < 0 ? -k : k], 2);
  line[10] = '\n';
  std::memcpy(out, line, ASCII_LINE);
}

}  // namespace kelvora
