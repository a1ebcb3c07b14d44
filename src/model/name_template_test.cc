// GrADS's templates over a series of files' names: of their dates, and of their members' names.
#include "model/name_template.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/dates.h"
#include "test_util.h"

namespace kelvora {
namespace {

// The name whose codes GrADS fills in with each file's date gives every file of the series, the
// codes where the files' names hold their digits: together, apart, in folders; nothing where the
// names hold no such date.
TEST(InPlace, NamesTemplateMakesEachFileFromItsDate) {
  const Date y2000{2000, 1, 1}, y2001{2001, 1, 1}, feb{2000, 2, 1}, day2{2000, 1, 2};
  const struct {
    std::vector<std::string> paths;
    std::vector<Date> firsts;
    std::string period;
    std::optional<std::string> name;
  } cases[] = {
      {{"u_2000.nc", "u_2001.nc"}, {y2000, y2001}, "%y4", "u_%y4.nc"},
      {{"run2000/u_2000.nc", "run2000/u_2001.nc"}, {y2000, y2001}, "%y4", "run2000/u_%y4.nc"},
      {{"era/2000/t_200001.nc", "era/2000/t_200002.nc"},
       {y2000, feb},
       "%y4%m2",
       "era/%y4/t_%y4%m2.nc"},
      {{"t_2000-01.nc", "t_2000-02.nc"}, {y2000, feb}, "%y4%m2", "t_%y4-%m2.nc"},
      {{"2000/01/t.nc", "2000/02/t.nc"}, {y2000, feb}, "%y4%m2", "%y4/%m2/t.nc"},
      {{"x_20000101.nc", "x_20000201.nc"}, {y2000, feb}, "%y4%m2", "x_%y4%m201.nc"},
      {{"d_20000101.nc", "d_20000102.nc"}, {y2000, day2}, "%y4%m2%d2", "d_%y4%m2%d2.nc"},
      {{"a.nc", "b.nc"}, {y2000, y2001}, "%y4", std::nullopt},
      {{"u_2000.nc", "u_2002.nc"}, {y2000, y2001}, "%y4", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names_template(c.paths, c.firsts, c.period), c.name) << testing::join(c.paths);
  }
}

// GrADS's %e makes each member's file of its name in EDEF, where the files' names hold it.
TEST(InPlace, MembersTemplateMakesEachFileFromItsName) {
  const struct {
    std::vector<std::string> paths, names;
    std::optional<std::string> name;
  } cases[] = {
      {{"tas_m1.nc", "tas_m2.nc"}, {"m1", "m2"}, "tas_%e.nc"},
      {{"r1/tas_r1.nc", "r2/tas_r2.nc"}, {"r1", "r2"}, "%e/tas_%e.nc"},
      {{"ens/1/t.nc", "ens/2/t.nc"}, {"1", "2"}, "ens/%e/t.nc"},
      {{"tas_M1.nc", "tas_M2.nc"}, {"m1", "m2"}, std::nullopt},
      {{"a.nc", "b.nc"}, {"x", "y"}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(members_template(c.paths, c.names), c.name) << testing::join(c.paths);
}

}  // namespace
}  // namespace kelvora
