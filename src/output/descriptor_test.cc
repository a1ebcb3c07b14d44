// The descriptor of a data set, line by line: its axes, variables, native grids and the data set's
// path from the descriptor's folder, and the file it is written to.
#include "output/descriptor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "output/commit.h"
#include "cli/settings.h"
#include "model/missing_value.h"
#include "test_util.h"
#include "model/text.h"

namespace kelvora {
namespace {

InputFileTable table(const std::string& directory, const std::vector<std::string>& operands) {
  InputFileTable t;
  for (const auto& o : operands)
    t.entries.push_back({directory + o, stem_of(o), "var", directory + o});
  return t;
}

// The line of the descriptor that starts with `key`.
using testing::line_of;

TEST(Descriptor, DefaultMonthly) {
  RunSettings s;
  s.directory = "/data/";
  EXPECT_EQ(testing::descriptor_of(testing::data_set_of(s, table("/data/", {"sst_mnc.nc"}))),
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

// GrADS takes a value as missing when it equals UNDEF read as a float: the descriptor must declare
// exactly the number that the decoder writes.
TEST(Descriptor, UndefIsTheDecodersMissingValue) {
  const std::string line =
      line_of(testing::descriptor_of(testing::data_set_of(RunSettings{}, table("", {"x.nc"}))), "UNDE");
  ASSERT_EQ(line.rfind("UNDEF  ", 0), 0u) << line;
  EXPECT_EQ(std::strtof(line.c_str() + 7, nullptr), MISSING_VALUE) << line;
}

TEST(Descriptor, WeeklyTurnedSubWindowTwoFiles) {
  RunSettings s;
  s.weekly = true, s.w1 = 10, s.w2 = 20, s.swap = true;
  s.i1 = 1, s.i2 = 720, s.idel = 4, s.j1 = 41, s.j2 = 320, s.jdel = 2;
  s.data_file = "sstw.dat", s.descriptor_file = "sstw.ctl";
  const std::string text =
      testing::descriptor_of(testing::data_set_of(s, table("/data/", {"sst_wkc.nc", "slp_wkc.nc"})));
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
  EXPECT_EQ(testing::descriptor_of(testing::data_set_of(s, table("/data/", {"sst_wkc.nc", "slp_wkc.nc"}))),
            text);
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
      {"turned", [](RunSettings& s) { s.swap = true; }, "XDEF    720 LINEAR  -179.750000 0.500000"},
      {"turned from 361", [](RunSettings& s) { s.swap = true, s.i1 = 361; },
       "XDEF    360 LINEAR  0.250000 0.500000"},
      {"j 360..360", [](RunSettings& s) { s.j1 = 360; }, "YDEF    1 LINEAR  89.750000 0.500000"},
      {"j from 180", [](RunSettings& s) { s.j1 = 180; }, "YDEF    181 LINEAR  -0.250000 0.500000"},
      {"j from 181 by 3", [](RunSettings& s) { s.j1 = 181, s.jdel = 3; },
       "YDEF    60 LINEAR  0.250000 1.500000"},
      {"weeks 1..52", [](RunSettings& s) { s.weekly = true, s.w1 = 1, s.w2 = 52; },
       "TDEF    52 LINEAR 12Z3jan1900 7dy"},
      {"weeks 52..52", [](RunSettings& s) { s.weekly = true, s.w1 = s.w2 = 52; },
       "TDEF    1 LINEAR 12Z26dec1900 7dy"},
      {"weeks 6..9", [](RunSettings& s) { s.weekly = true, s.w1 = 6, s.w2 = 9; },
       "TDEF    4 LINEAR 12Z7feb1900 7dy"},
      {"weeks 2..2", [](RunSettings& s) { s.weekly = true, s.w1 = s.w2 = 2; },
       "TDEF    1 LINEAR 12Z10jan1900 7dy"},
      {"months 6..8", [](RunSettings& s) { s.m1 = 6, s.m2 = 8; },
       "TDEF    3 LINEAR 15jun1900  1mo"},
      {"months 12..12", [](RunSettings& s) { s.m1 = s.m2 = 12; },
       "TDEF    1 LINEAR 15dec1900  1mo"},
      {"data file with folder", [](RunSettings& s) { s.data_file = "out/x.dat"; },
       "DSET    ^out/x.dat"},
      {"big-endian", [](RunSettings& s) { s.byte_order = ByteOrder::big; },
       "OPTIONS big_endian"},
      {"little-endian records",
       [](RunSettings& s) { s.byte_order = ByteOrder::little, s.sequential = true; },
       "OPTIONS sequential little_endian"},
      {"native records", [](RunSettings& s) { s.sequential = true; }, "OPTIONS sequential"},
  };
  for (const Case& c : cases) {
    RunSettings s;
    c.change(s);
    const std::string text = testing::descriptor_of(testing::data_set_of(s, table("", {"x.nc"})));
    EXPECT_EQ(line_of(text, c.line.substr(0, 4)), c.line) << c.name;
  }
}

TEST(Descriptor, VariableLines) {
  const RunSettings s;
  const std::string text =
      testing::descriptor_of(testing::data_set_of(s, table("d/", {"a_b_c.nc", "sub/x.nc"})));
  EXPECT_NE(text.find("VARS    2\nabc 0 0 d/a_b_c.nc\nx 0 0 d/sub/x.nc\nENDVARS\n"),
            std::string::npos)
      << text;

  const std::vector<std::string> fifty(50, "f.nc");
  const std::string many = testing::descriptor_of(testing::data_set_of(s, table("d/", fifty)));
  EXPECT_EQ(line_of(many, "VARS"), "VARS    50");
  std::string expected = "f 0 0 d/f.nc\n";
  for (int k = 2; k <= 50; ++k) expected += format("f%d 0 0 d/f.nc\n", k);
  EXPECT_NE(many.find(expected + "ENDVARS\n"), std::string::npos) << many;
}

// The DSET line in the folders as written; the folders as they lie on disk are the GrADS tests'.
TEST(Descriptor, DataSetPathFromTheDescriptorsFolder) {
  struct Case {
    std::string data_file, descriptor_file, path;
  };
  const Case cases[] = {
      {"oskcoads.dat", "oskcoads.ctl", "^oskcoads.dat"},
      {"out/x.dat", "out/x.ctl", "^x.dat"},
      {"./x.dat", "x.ctl", "^x.dat"},
      {"/data/run/x.dat", "/data/run/x.ctl", "/data/run/x.dat"},
      {"/data/run/x.dat", "x.ctl", "/data/run/x.dat"},
      {"x.dat", "/dev/stdout", "^x.dat"},
      {"/dev/stdout", "x.ctl", "/dev/stdout"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(data_set_path(c.data_file, c.descriptor_file), c.path)
        << c.data_file << " " << c.descriptor_file;
  }
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "a/b");
  std::filesystem::create_directories(dir / "c");
  EXPECT_EQ(data_set_path(dir / "c/x.dat", dir / "a/b/x.ctl"), dir / "c/x.dat");
  EXPECT_EQ(data_set_path("c/x.dat", "a/b/x.ctl"), "^../../c/x.dat");
  EXPECT_EQ(data_set_path("x.dat", "a/x.ctl"), "^../x.dat");
  EXPECT_EQ(data_set_path("a/b/x.dat", "x.ctl"), "^a/b/x.dat");
}

// The C library's abbreviation of a month (from 0) in the C locale, in lower case, as GrADS
// writes it.
std::string month_abbreviation(int month) {
  std::tm date{};
  date.tm_mon = month;
  char text[8];
  std::strftime(text, sizeof text, "%b", &date);
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Week w is dated 3 January 1900 plus 7 (w - 1) days; 1900 had no 29 February.
TEST(Descriptor, WeekDatesFollowTheCalendar) {
  const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int w = 1; w <= 52; ++w) {
    int day = 3 + 7 * (w - 1), month = 0;
    while (day > month_days[month]) day -= month_days[month++];
    RunSettings s;
    s.weekly = true, s.w1 = s.w2 = w;
    const std::string expected = "TDEF    1 LINEAR 12Z" + std::to_string(day) +
                                 month_abbreviation(month) + "1900 7dy";
    EXPECT_EQ(line_of(testing::descriptor_of(testing::data_set_of(s, table("", {"x.nc"}))), "TDEF"),
              expected)
        << "week " << w;
  }
}

// A LINEAR line puts every point that GrADS counts from it within a millionth of a step of the
// grid's own: six decimals where they do, more for fine grids, whose last point they would miss.
TEST(Descriptor, LinearAxesKeepEveryPointInPlace) {
  const struct {
    const char* name;
    Axis longitude;
    const char* line;
  } cases[] = {
      {"the half-degree grid", {720, 0.25, 0.5, {}}, "XDEF    720 LINEAR  0.250000 0.500000"},
      {"2 degrees", {180, 1, 2, {}}, "XDEF    180 LINEAR  1.000000 2.000000"},
      {"1/120 degree", {43200, 1.0 / 240, 1.0 / 120, {}},
       "XDEF    43200 LINEAR  0.0041666666667 0.0083333333333"},
      {"1/12 degree", {4320, 1.0 / 24, 1.0 / 12, {}},
       "XDEF    4320 LINEAR  0.04166666667 0.08333333333"},
  };
  for (const auto& c : cases) {
    DataSet set = testing::data_set_of(RunSettings{}, table("", {"x.nc"}));
    RectilinearGrid grid = *set.grid.rectilinear();
    grid.longitude = c.longitude;
    set.grid = grid;
    const std::string line = line_of(testing::descriptor_of(set), "XDEF");
    EXPECT_EQ(line, c.line) << c.name;
    // GrADS's own reading of the line: the first and the step as written.
    std::istringstream in(line.substr(line.find("LINEAR") + 6));
    double first = 0, step = 0;
    in >> first >> step;
    const double last = c.longitude.points - 1;
    EXPECT_LE(std::fabs(first + last * step - c.longitude.at(c.longitude.points)),
              1e-6 * c.longitude.step)
        << c.name;
  }
}

TEST(Descriptor, WrittenFileIsTheTextAndIsClosed) {
  testing::TempDir dir;
  RunSettings s;
  const InputFileTable t = table("", {"x.nc"});
  {
    OutputFile file(dir / "x.ctl");
    const DataSet set = testing::data_set_of(s, t);
    write_descriptor(file, set, testing::descriptor_lines_of(set));
    commit_outputs({&file});  // closed already, so it can be put in place
    EXPECT_EQ(testing::read_file(dir / "x.ctl"), testing::descriptor_of(testing::data_set_of(s, t)));
  }
}

// A data set on a native grid: its PDEF before the latitude-longitude grid that GrADS shows it on,
// GrADS's own projection by its numbers, or BILIN with its file named from the descriptor's folder.
DataSet native_data_set(Pdef pdef, const std::string& points_file) {
  DataSet set;
  set.data_file = "oskcoads.dat", set.descriptor_file = "oskcoads.ctl";
  set.grid = ProjectedGrid{
      {"rotated_latitude_longitude", {}, ""}, {424, -28.375, 0.11, {}}, {412, -23.375, 0.11, {}}};
  set.display =
      Display{{{1101, -44.6, 0.1, {}}, {551, 21.9, 0.1, {}}, false}, std::move(pdef), points_file};
  set.times = {TimeKind::months, 1, 1, {}};
  set.variables = {{"tas", "tas.nc", false, {{"tas.nc", "tas", {1, 1, 1}, "tas.nc", 0, {}, {}}}}};
  return set;
}

TEST(Descriptor, NativeGridsByTheirPdef) {
  EXPECT_EQ(testing::descriptor_of(native_data_set(
                {Pdef::Kind::rotll, {-162, 39.25, 0.11, 0.11, -28.375, -23.375}}, "")),
            "DSET    ^oskcoads.dat\n"
            "TITLE   OSK/COADS Half Degree Analyzed fields\n"
            "UNDEF  -1.E10\n"
            "PDEF    424 412 ROTLL -162 39.25 0.11 0.11 -28.375 -23.375\n"
            "XDEF    1101 LINEAR  -44.600000 0.100000\n"
            "YDEF    551 LINEAR  21.900000 0.100000\n"
            "ZDEF    1 LEVELS  0\n"
            "TDEF    1 LINEAR 15jan1900  1mo\n"
            "VARS    1\n"
            "tas 0 0 tas.nc\n"
            "ENDVARS\n");
  const struct {
    Pdef::Kind kind;
    std::string line;
  } own[] = {{Pdef::Kind::lcc,
              "PDEF    424 412 LCC 44.86007949 -100.1964881 30 25 30 60 -100 30000 30000"},
             {Pdef::Kind::nps, "PDEF    424 412 NPS 31 31 -45 100"}};
  for (const auto& c : own) {
    const std::vector<double> parameters =
        c.kind == Pdef::Kind::lcc
            ? std::vector<double>{44.86007949123, -100.1964881, 30, 25, 30, 60, -100, 30000, 30000}
            : std::vector<double>{31, 31, -45, 100};
    EXPECT_EQ(line_of(testing::descriptor_of(native_data_set({c.kind, parameters}, "")), "PDEF"), c.line);
  }
  const struct {
    std::string data_file, descriptor_file, points_file, line;
  } bilin[] = {
      {"out/x.dat", "out/x.ctl", "out/x.pdef", "PDEF    424 412 BILIN STREAM BINARY ^x.pdef"},
      {"d/x.dat", "c/x.ctl", "c/x.pdef", "PDEF    424 412 BILIN STREAM BINARY ^x.pdef"},
      {"x.dat", "/dev/stdout", "x.pdef", "PDEF    424 412 BILIN STREAM BINARY ^x.pdef"},
      {"/abs/x.dat", "/abs/x.ctl", "/abs/x.pdef",
       "PDEF    424 412 BILIN STREAM BINARY /abs/x.pdef"},
  };
  for (const auto& c : bilin) {
    DataSet set = native_data_set({}, c.points_file);
    set.data_file = c.data_file, set.descriptor_file = c.descriptor_file;
    EXPECT_EQ(line_of(testing::descriptor_of(set), "PDEF"), c.line) << c.descriptor_file;
  }
}

// Vectors along the grid's axes: the turning form of GrADS's projection, and the pairs it turns
// on the line after it, in the lower case GrADS matches them in.
TEST(Descriptor, VectorPairsFollowThePdef) {
  Pdef rotating{Pdef::Kind::rotll, {-162, 39.25, 0.11, 0.11, -28.375, -23.375}, true};
  DataSet set = native_data_set(rotating, "");
  set.display->vector_pairs = {{"ua", "va"}, {"uas", "vas"}};
  const std::string text = testing::descriptor_of(set);
  EXPECT_NE(text.find("PDEF    424 412 ROTLLR -162 39.25 0.11 0.11 -28.375 -23.375\n"
                      "VECTORPAIRS ua,va uas,vas\n"
                      "XDEF"),
            std::string::npos)
      << text;
  set.display->pdef = {};
  set.display->points_file = "oskcoads.pdef";
  EXPECT_NE(testing::descriptor_of(set).find("PDEF    424 412 BILIN STREAM BINARY ^oskcoads.pdef\n"
                                      "VECTORPAIRS ua,va uas,vas\n"),
            std::string::npos);
  set.display->vector_pairs.clear();
  EXPECT_EQ(line_of(testing::descriptor_of(set), "VECTORPAIRS"), "");
}

}  // namespace
}  // namespace kelvora
