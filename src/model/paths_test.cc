// The folder and the last name of a path.
#include "model/paths.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

// Where the temporaries, the lock and the descriptor of an output go: its folder, also at the
// root, where the folder is "/" and not the current one.
TEST(Paths, FolderAndLastName) {
  const struct {
    std::string path, folder, base;
  } cases[] = {
      {"x.dat", ".", "x.dat"},
      {"/x.dat", "/", "x.dat"},
      {"/tmp/x.dat", "/tmp", "x.dat"},
      {"runs/exp.1/sst.dat", "runs/exp.1", "sst.dat"},
      {"./x.dat", ".", "x.dat"},
      {"out/", "out", ""},
      {"", ".", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folder_of(c.path), c.folder) << c.path;
    EXPECT_EQ(base_of(c.path), c.base) << c.path;
  }
}

}  // namespace
}  // namespace kelvora
