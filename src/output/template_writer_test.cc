// A period's stamp read back from its text, as a later run finds it beside the period's data file.
#include "output/template_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "output/stamp.h"

namespace kelvora {
namespace {

// What a stamp says is read back from its text: the layout, the period's times and each
// variable's input, whose path may hold spaces; any other text is none.
TEST(Stamp, IsReadBackAsWritten) {
  const std::string layout =
      "kelvora data file of a period\nXDEF    4 LINEAR  0.000000 90.000000\n"
      "YDEF    3 LINEAR  -10.000000 10.000000\nZDEF    1 LEVELS  0\nOPTIONS template\n"
      "form binary\n";
  const std::string times = "times 12 from 2000-01-16 00:00 by 1mo\n";
  const std::string identity =
      " 2049 1837 36864 1735160400.123456789 1735160400.123456789 5f0e1d2c3b4a5968";
  using Input = PeriodStamp::Input;
  const struct {
    const char* name;
    std::string text;
    std::optional<PeriodStamp> stamp;
  } cases[] = {
      {"two inputs and a maker",
       layout + times + "u /data/u_2000.nc" + identity + " 1,12,1\nv /data/v 2000.nc" + identity +
           " 1,12,1 levels\n" + maker_line(),
       PeriodStamp{layout,
                   12,
                   {2000, 1, 16},
                   "1mo",
                   {Input{"u", "/data/u_2000.nc", false}, Input{"v", "/data/v 2000.nc", true}}}},
      {"an input changed while read, on a network file system",
       layout + times + "u /data/u.nc" + " -" + identity.substr(5) +
           " unsettled at 1735160401.000000000 3,14,1\n",
       PeriodStamp{layout, 12, {2000, 1, 16}, "1mo", {Input{"u", "/data/u.nc", false}}}},
      {"a URL", layout + times + "u http://host/u.nc 1,12,1\n",
       PeriodStamp{layout, 12, {2000, 1, 16}, "1mo", {Input{"u", "http://host/u.nc", false}}}},
      {"no inputs", layout + times, std::nullopt},
      {"no times", layout + "u /data/u.nc" + identity + " 1,12,1\n", std::nullopt},
      {"times of another form", layout + "times 12 from 2000-1-16 00:00 by 1mo\n", std::nullopt},
      {"a line that is no input", layout + times + "u /data/u.nc" + identity + "\n", std::nullopt},
      {"another heading", "kelvora stamp\n" + layout.substr(30) + times + "u /u.nc 1,1,1\n",
       std::nullopt},
      {"cut short", (layout + times + "u /data/u.nc 1,12,1").substr(0, 200), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_stamp(c.text), c.stamp) << c.name;
}

}  // namespace
}  // namespace kelvora
