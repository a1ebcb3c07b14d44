// The commands that refusals print to mend a file: the grid description they name.
#include "cli/recipes.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvora {
namespace {

// The file that the commands of a run of the installed program name.
const std::string GRID = grid_description_file();

TEST(Coordinates, GridFileIsTheInstalledOne) {
  EXPECT_NE(GRID.find("/kelvora/kelvora-grid.txt"), std::string::npos) << GRID;
  EXPECT_EQ(GRID.front(), '/') << GRID;
}

}  // namespace
}  // namespace kelvora
