// The names of a data set's variables as GrADS takes them, made from the variables' own names or
// from their files' names.
#include "output/grads_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/settings.h"
#include "test_util.h"

namespace kelvora {
namespace {

// Names GrADS accepts (GrADS 2.2, tried): letters and digits, a letter first, at most 15
// characters (it cuts longer ones), not lat, lon or lev (its own), no two alike in any case (it
// lowercases them). A name that is so already, with underscores left out as always, stays.
TEST(Descriptor, VariableNamesGradsAccepts) {
  struct Case {
    std::vector<std::string> operands;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{"sst_mnc.nc", "a_b_c.nc", "SLP.nc", "t2m.nc"}, {"sstmnc", "abc", "SLP", "t2m"}},
      {{"sub.d/sst.nc", "data/slp.nc"}, {"sst", "slp"}},
      {{"2m_temp.nc", "__.nc", "-.nc", "..."}, {"v2mtemp", "v", "v2", "v3"}},
      {{"x-y.nc", "xy.nc", "x+y.nc"}, {"xy2", "xy", "xy3"}},
      {{"sea_surface_temperature_mnc.nc", "sea_surface_temperature_wkc.nc"},
       {"seasurfacetempe", "seasurfacetemp2"}},
      {{"abcdefghijklmno.nc", "abcdefghijklmnop.nc"}, {"abcdefghijklmno", "abcdefghijklmn2"}},
      {{"a/sst.nc", "b/sst.nc"}, {"sst", "sst2"}},
      {{"SST.nc", "sst.nc"}, {"SST", "sst2"}},
      {{"sst.nc", "sst.nc", "sst2.nc"}, {"sst", "sst3", "sst2"}},
      {{"lat.nc", "LON.nc", "lev_x.nc", "time.nc", "lat2.nc"},
       {"lat3", "LON2", "levx", "time", "lat2"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> stems;
    for (const std::string& operand : c.operands) stems.push_back(stem_of(operand));
    EXPECT_EQ(grads_variable_names(stems), c.names) << testing::join(c.operands);
  }
}

// A data set's variables are named after themselves, made names GrADS shows where they are not;
// after their files where "var" is read (the half-degree climatologies) or several files give one
// variable.
TEST(Descriptor, VariablesNamedAfterThemselves) {
  struct Case {
    const char* name;
    std::vector<NameSource> sources;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"own names", {{"lsm", "R08ecoclimap"}, {"code227", "R08ecoclimap"}}, {"lsm", "code227"}},
      {"names GrADS cannot show",
       {{"2t", "f"}, {"t_2m", "f"}, {"lat", "f"}, {"air.2m", "f"}},
       {"v2t", "t2m", "lat2", "air2m"}},
      {"alike in GrADS's case", {{"T", "f"}, {"t", "f"}}, {"T", "t2"}},
      {"cut to 15",
       {{"Temperature_isobaric", "gfs"}, {"Temperature_height", "gfs"}},
       {"Temperatureisob", "Temperatureheig"}},
      {"var, after its file", {{"var", "sst_mnc"}, {"var", "sst_wkc"}}, {"sstmnc", "sstwkc"}},
      {"one variable of several files, after each file",
       {{"sst", "sst_1990"}, {"sst", "sst_2000"}, {"ice", "ice_1990"}},
       {"sst1990", "sst2000", "ice"}},
  };
  for (const Case& c : cases) EXPECT_EQ(data_set_variable_names(c.sources), c.names) << c.name;
}

}  // namespace
}  // namespace kelvora
