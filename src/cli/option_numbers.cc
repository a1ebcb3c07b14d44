// Reading the parts of an option's argument and the decimal numbers in them.
#include "cli/option_numbers.h"

#include <cctype>
#include <cstdlib>
#include <limits>

namespace kelvora {
namespace {

bool is_digit(const std::string& text, std::size_t at) {
  return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));
}

std::size_t skip_digits(const std::string& text, std::size_t at) {
  while (is_digit(text, at)) ++at;
  return at;
}

}  // namespace

std::vector<std::string> split_at_commas(const std::string& argument, int count) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (static_cast<int>(parts.size()) < count) {
    at = argument.find_first_not_of(',', at);
    if (at == std::string::npos) break;
    const std::size_t end = argument.find(',', at);
    parts.push_back(argument.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end;
  }
  parts.resize(count);
  return parts;
}

std::int32_t read_int(const std::string& part) {
  constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t least = std::numeric_limits<std::int32_t>::min();
  std::size_t at = 0;
  while (at < part.size() && std::isspace(static_cast<unsigned char>(part[at]))) ++at;
  bool negative = false;
  if (at < part.size() && (part[at] == '+' || part[at] == '-')) negative = part[at++] == '-';
  std::int64_t value = 0;
  for (; is_digit(part, at); ++at) {
    // Past 32 bits the value only needs to stay out of range; stop growing it there.
    if (value <= most + 1) value = value * 10 + (part[at] - '0');
  }
  if (negative) value = -value;
  if (value > most) return static_cast<std::int32_t>(most);
  if (value < least) return static_cast<std::int32_t>(least);
  return static_cast<std::int32_t>(value);
}

double read_decimal(const std::string& part) {
  // Finds the extent of the decimal number, then lets strtod, which rounds correctly, read just
  // that much.
  std::size_t at = 0;
  while (at < part.size() && std::isspace(static_cast<unsigned char>(part[at]))) ++at;
  const std::size_t begin = at;
  if (at < part.size() && (part[at] == '+' || part[at] == '-')) ++at;
  const std::size_t integer = at;
  at = skip_digits(part, at);
  bool digits = at > integer;
  if (at < part.size() && part[at] == '.') {
    const std::size_t fraction = at + 1;
    const std::size_t end = skip_digits(part, fraction);
    if (digits || end > fraction) {
      digits = true;
      at = end;
    }
  }
  if (!digits) return 0.0;
  if (at < part.size() && (part[at] == 'e' || part[at] == 'E')) {
    std::size_t exponent = at + 1;
    if (exponent < part.size() && (part[exponent] == '+' || part[exponent] == '-')) ++exponent;
    if (is_digit(part, exponent)) at = skip_digits(part, exponent);
  }
  return std::strtod(part.substr(begin, at - begin).c_str(), nullptr);
}

}  // namespace kelvora
