// Texts as the program prints them: words quoted for the shell.
#include "model/text.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvora {
namespace {

TEST(Recipes, ShellWordsReadBackAsGiven) {
  const struct {
    std::string word, quoted;
  } cases[] = {{"f.nc", "f.nc"},
               {"data/sst_mnc.nc", "data/sst_mnc.nc"},
               {"my data/f.nc", "'my data/f.nc'"},
               {"it's.nc", "'it'\\''s.nc'"},
               {"$HOME.nc", "'$HOME.nc'"},
               {"", "''"}};
  for (const auto& c : cases) EXPECT_EQ(shell_word(c.word), c.quoted) << c.word;
}

}  // namespace
}  // namespace kelvora
