// The numbers in an option's argument: split at commas, integers as atoi reads them, decimals.
#include "cli/option_numbers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvora {
namespace {

TEST(OptionNumbers, SplitAtCommas) {
  struct Case {
    std::string argument;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"1,2,3", {"1", "2", "3"}},   {",,1,,2,", {"1", "2", ""}}, {"", {"", "", ""}},
      {"1,2,3,4", {"1", "2", "3"}}, {",,,", {"", "", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_at_commas(c.argument, 3), c.fields) << c.argument;
}

TEST(OptionNumbers, IntegersAsAtoiReadsThem) {
  const std::pair<std::string, long long> numbers[] = {
      {"12", 12},
      {" \t-7x", -7},
      {"+5", 5},
      {"x5", 0},
      {"", 0},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", -2147483648LL},
      {"-2147483649", -2147483648LL},
      {"00000000000000000000012", 12},
  };
  for (const auto& [field, value] : numbers) EXPECT_EQ(read_int(field), value) << field;
}

// Decimal numbers only: what C's atof would read as hexadecimal, infinity or NaN is no number.
TEST(OptionNumbers, DecimalNumbers) {
  const std::pair<std::string, double> numbers[] = {
      {"30", 30.0},
      {" -180.1", -180.1},
      {"+.5", 0.5},
      {"5.", 5.0},
      {"1e2", 100.0},
      {"1.5E-1x", 0.15},
      {"2e", 2.0},
      {"2e+", 2.0},
      {"30x", 30.0},
      {"0x10", 0.0},
      {"0X1p4", 0.0},
      {"inf", 0.0},
      {"-nan", 0.0},
      {".", 0.0},
      {"-", 0.0},
      {"", 0.0},
      {"a", 0.0},
      {"1e400", HUGE_VAL},
      {"60.000001", 60.000001},
  };
  for (const auto& [field, value] : numbers) EXPECT_EQ(read_decimal(field), value) << field;
}

}  // namespace
}  // namespace kelvora
