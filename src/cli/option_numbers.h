// The comma-separated parts of an option's argument and the numbers in them, read as C's strtok,
// atoi and atof read them, decimal only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvora {

// Splits at commas as strtok does (empty parts never count) and returns the first `count` parts;
// missing ones are returned empty.
std::vector<std::string> split_at_commas(const std::string& argument, int count);

// atoi's reading, with values beyond 32 bits clamped instead of undefined.
std::int32_t read_int(const std::string& part);

// atof's reading of a decimal number: the longest prefix with an optional sign, digits, a fraction
// and an exponent; 0 when there is none. Hexadecimal, "inf" and "nan" are not decimal numbers, so
// "0x10" reads as 0 and "inf" as 0.
double read_decimal(const std::string& part);

}  // namespace kelvora
