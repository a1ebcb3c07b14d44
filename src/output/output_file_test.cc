// An output written under a temporary name beside its place, or directly where it is a device.
#include "output/output_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace kelvora {
namespace {

using testing::folder_names;
using testing::read_file;
using testing::TempDir;
using testing::write_text;

// In-process: a temporary that is never committed is removed, and the old file stays.
TEST(Outputs, UncommittedOutputLeavesTheOldFile) {
  TempDir dir;
  write_text(dir / "x.dat", "old");
  {
    OutputFile file(dir / "x.dat");
    EXPECT_FALSE(file.is_direct());
    const std::string text = "new";
    file.write(text.data(), text.size());
    file.close();
    EXPECT_EQ(folder_names(dir.path()).size(), 2u);
  }
  EXPECT_EQ(read_file(dir / "x.dat"), "old");
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"x.dat"}));
  OutputFile device("/dev/null");
  EXPECT_TRUE(device.is_direct());
}

}  // namespace
}  // namespace kelvora
