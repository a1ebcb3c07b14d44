// The names GrADS takes for an ensemble's members, from their labels or from the part of their
// files' names that tells them apart.
#include "output/member_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/ensemble.h"

namespace kelvora {
namespace {

// GrADS's rules for members' names, and the part of file names that names a member.
TEST(Members, NamesAsGradsTakesThem) {
  const struct {
    std::vector<std::string> labels, names;
  } names[] = {
      {{"1", "2", "3"}, {"1", "2", "3"}},
      {{"M1", "r1i1p1f1", "a b/c"}, {"m1", "r1i1p1f1", "abc"}},
      {{"", "%%", "x"}, {"1", "2", "x"}},
      {{"abcdefghijklmnopq", "abcdefghijklmnopr"}, {"abcdefghijklmno", "abcdefghijklmn2"}},
      {{"a", "A", "a"}, {"a", "a2", "a3"}},
  };
  for (const auto& c : names) EXPECT_EQ(grads_member_names(c.labels), c.names) << c.labels[0];
  const struct {
    std::vector<std::string> paths, parts;
  } parts[] = {
      {{"tas_m1.nc", "tas_m2.nc", "tas_m3.nc"}, {"m1", "m2", "m3"}},
      {{"a/sst.nc", "b/sst.nc"}, {"a", "b"}},
      {{"tas_Amon_M_historical_r1i1p1f1_gn_185001-201412.nc",
        "tas_Amon_M_historical_r10i1p1f1_gn_185001-201412.nc"},
       {"r1i1p1f1", "r10i1p1f1"}},
      {{"run/e1/tas_1.nc", "run/e2/tas_2.nc"}, {"e1/tas_1", "e2/tas_2"}},
      {{"tas.nc", "tas_2.nc"}, {"", "2"}},
  };
  for (const auto& c : parts) EXPECT_EQ(differing_parts(c.paths), c.parts) << c.paths[0];
}

}  // namespace
}  // namespace kelvora
