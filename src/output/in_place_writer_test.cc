// The path by which the descriptor of a data set read in place names each input.
#include "output/in_place_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvora {
namespace {

// DSET names an input as it names a data file, a template's folders before its first code
// likewise, and an address as it stands.
TEST(InPlace, InputPathFromTheDescriptorsFolder) {
  const struct {
    std::string path;
    bool templated;
    std::string descriptor, dset;
  } cases[] = {
      {"f.nc", false, "x.ctl", "^f.nc"},
      {"data/f.nc", false, "out/x.ctl", "^../data/f.nc"},
      {"/archive/f.nc", false, "x.ctl", "/archive/f.nc"},
      {"data/u_%y4.nc", true, "x.ctl", "^data/u_%y4.nc"},
      {"data/%y4/u_%y4%m2.nc", true, "out/x.ctl", "^../data/%y4/u_%y4%m2.nc"},
      {"%y4/u.nc", true, "x.ctl", "^%y4/u.nc"},
      {"data/100%.nc", false, "x.ctl", "^data/100%.nc"},
      {"https://host/thredds/f.nc", false, "x.ctl", "https://host/thredds/f.nc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(input_path(c.path, c.templated, c.descriptor), c.dset) << c.path;
}

}  // namespace
}  // namespace kelvora
