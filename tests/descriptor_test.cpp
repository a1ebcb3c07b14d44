#include "descriptor.h"

#include <gtest/gtest.h>

#include "settings.h"
#include "test_util.h"

namespace kelvora {
namespace {

InputFileTable table(const std::string& directory, const std::vector<std::string>& operands) {
  InputFileTable t;
  for (const auto& o : operands) t.entries.push_back({directory + o, stem_of(o)});
  return t;
}

// The line of the descriptor that starts with `key`.
std::string line_of(const std::string& text, const std::string& key) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    if (line.rfind(key, 0) == 0) return line;
    at = end + 1;
  }
  return "(no " + key + " line)";
}

TEST(Descriptor, DefaultMonthly) {
  RunSettings s;
  s.directory = "/data/";
  EXPECT_EQ(descriptor_text(s, table("/data/", {"sst_mnc.nc"})),
            "DSET    ^oskcoads.dat\n"
            "TITLE   OSK/COADS Half Degree Analyzed fields\n"
            "UNDEF  -1.E10\n"
            "XDEF    720 LINEAR  0.250000 0.500000\n"
            "YDEF    360 LINEAR  -89.750000 0.500000\n"
            "ZDEF    1 LEVELS  0\n"
            "TDEF    12 LINEAR 15jan1900  1mo\n"
            "VARS    1\n"
            "sstmnc 0 0 /data/sst_mnc.nc\n"
            "ENDVARS\n");
}

TEST(Descriptor, WeeklySwappedSubWindowTwoFiles) {
  RunSettings s;
  s.weekly = true, s.monthly = false, s.w1 = 10, s.w2 = 20, s.swap = true;
  s.i1 = 1, s.i2 = 720, s.idel = 4, s.j1 = 41, s.j2 = 320, s.jdel = 2;
  s.data_file = "sstw.dat", s.control_file = "sstw.ctl";
  const std::string text = descriptor_text(s, table("/data/", {"sst_wkc.nc", "slp_wkc.nc"}));
  EXPECT_EQ(text,
            "DSET    ^sstw.dat\n"
            "TITLE   OSK/COADS Half Degree Analyzed fields\n"
            "UNDEF  -1.E10\n"
            "XDEF    180 LINEAR  -179.750000 2.000000\n"
            "YDEF    140 LINEAR  -69.750000 1.000000\n"
            "ZDEF    1 LEVELS  0\n"
            "TDEF    11 LINEAR 12Z7mar1900 7dy\n"
            "VARS    2\n"
            "sstwkc 0 0 /data/sst_wkc.nc\n"
            "slpwkc 0 0 /data/slp_wkc.nc\n"
            "ENDVARS\n");
  s.ascii = true;
  EXPECT_EQ(descriptor_text(s, table("/data/", {"sst_wkc.nc", "slp_wkc.nc"})), text);
}

TEST(Descriptor, SingleLines) {
  struct Case {
    const char* name;
    void (*change)(RunSettings&);
    std::string line;
  };
  const Case cases[] = {
      {"i 5..5", [](RunSettings& s) { s.i1 = s.i2 = 5, s.idel = 3; },
       "XDEF    1 LINEAR  2.250000 1.500000"},
      {"i 1..720 by 7", [](RunSettings& s) { s.idel = 7; },
       "XDEF    103 LINEAR  0.250000 3.500000"},
      {"swap", [](RunSettings& s) { s.swap = true; }, "XDEF    720 LINEAR  -179.750000 0.500000"},
      {"swap from 361", [](RunSettings& s) { s.swap = true, s.i1 = 361; },
       "XDEF    360 LINEAR  0.250000 0.500000"},
      {"j 360..360", [](RunSettings& s) { s.j1 = 360; }, "YDEF    1 LINEAR  89.750000 0.500000"},
      {"j from 180", [](RunSettings& s) { s.j1 = 180; }, "YDEF    181 LINEAR  -0.250000 0.500000"},
      {"j from 181 by 3", [](RunSettings& s) { s.j1 = 181, s.jdel = 3; },
       "YDEF    60 LINEAR  0.250000 1.500000"},
      {"weeks 1..52",
       [](RunSettings& s) { s.weekly = true, s.monthly = false, s.w1 = 1, s.w2 = 52; },
       "TDEF    52 LINEAR 12Z3jan1900 7dy"},
      {"weeks 52..52", [](RunSettings& s) { s.weekly = true, s.monthly = false, s.w1 = s.w2 = 52; },
       "TDEF    1 LINEAR 12Z26dec1900 7dy"},
      {"weeks 6..9", [](RunSettings& s) { s.weekly = true, s.monthly = false, s.w1 = 6, s.w2 = 9; },
       "TDEF    4 LINEAR 12Z7feb1900 7dy"},
      {"weeks 2..2", [](RunSettings& s) { s.weekly = true, s.monthly = false, s.w1 = s.w2 = 2; },
       "TDEF    1 LINEAR 12Z10jan1900 7dy"},
      {"months 6..8", [](RunSettings& s) { s.m1 = 6, s.m2 = 8; },
       "TDEF    3 LINEAR 15jun1900  1mo"},
      {"months 12..12", [](RunSettings& s) { s.m1 = s.m2 = 12; },
       "TDEF    1 LINEAR 15dec1900  1mo"},
      {"data file with folder", [](RunSettings& s) { s.data_file = "out/x.dat"; },
       "DSET    ^out/x.dat"},
  };
  for (const Case& c : cases) {
    RunSettings s;
    c.change(s);
    const std::string text = descriptor_text(s, table("", {"x.nc"}));
    EXPECT_EQ(line_of(text, c.line.substr(0, 4)), c.line) << c.name;
  }
}

TEST(Descriptor, VariableLines) {
  const RunSettings s;
  const std::string text = descriptor_text(s, table("", {"a_b_c.nc", "__.nc", "Sub/X.nc"}));
  EXPECT_NE(text.find("VARS    3\nabc 0 0 a_b_c.nc\n 0 0 __.nc\nSub/X 0 0 Sub/X.nc\nENDVARS\n"),
            std::string::npos)
      << text;

  // Names are never cut, however long.
  const std::string long_name(100, 'n');
  EXPECT_NE(descriptor_text(s, table("", {long_name + "_x.nc"}))
                .find(long_name + "x 0 0 " + long_name + "_x.nc\n"),
            std::string::npos);

  const std::vector<std::string> fifty(50, "f.nc");
  const std::string many = descriptor_text(s, table("d/", fifty));
  EXPECT_EQ(line_of(many, "VARS"), "VARS    50");
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = many.find("f 0 0 d/f.nc\n", at)) != std::string::npos; ++at)
    ++lines;
  EXPECT_EQ(lines, 50u);
}

// Week w is dated 3 January 1900 plus 7 (w - 1) days; 1900 had no 29 February.
TEST(Descriptor, WeekDatesFollowTheCalendar) {
  const char* const months = "janfebmaraprmayjunjulaugsepoctnovdec";
  const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int w = 1; w <= 52; ++w) {
    int day = 3 + 7 * (w - 1), month = 0;
    while (day > month_days[month]) day -= month_days[month++];
    RunSettings s;
    s.weekly = true, s.monthly = false, s.w1 = s.w2 = w;
    const std::string expected = "TDEF    1 LINEAR 12Z" + std::to_string(day) +
                                 std::string(months + 3 * month, 3) + "1900 7dy";
    EXPECT_EQ(line_of(descriptor_text(s, table("", {"x.nc"})), "TDEF"), expected) << "week " << w;
  }
}

TEST(Descriptor, WrittenFileIsTheTextAndIsClosed) {
  testing::TempDir dir;
  RunSettings s;
  const InputFileTable t = table("", {"x.nc"});
  {
    OutputFile file(dir / "x.ctl", "w");
    ASSERT_TRUE(file.is_open());
    write_descriptor(file, s, t);
    EXPECT_EQ(testing::read_file(dir / "x.ctl"), descriptor_text(s, t));  // closed, so on disk
  }
}

}  // namespace
}  // namespace kelvora
