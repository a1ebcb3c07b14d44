// A file whose fields fall into several groups converts as one data set a group, each named after
// what sets it apart, all put in place together.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "model/text.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::join;
using testing::read_file;
using testing::read_floats;
using testing::run;
using testing::run_kelvora;
using testing::TempDir;

// ta over pressure, w over heights, sst and 2t without levels, lsm without time; the values name
// their variable, time, level and point.
constexpr const char* GROUPS_CDL = R"(netcdf f {
dimensions:
  time = 2 ; plev = 2 ; height = 2 ; lat = 3 ; lon = 4 ; $dims
variables:
  double time(time) ; time:units = "days since 2000-01-01" ;
  double plev(plev) ; plev:units = "Pa" ;
  double height(height) ; height:units = "m" ; height:positive = "up" ;
  double lat(lat) ; lat:units = "degrees_north" ;
  double lon(lon) ; lon:units = "degrees_east" ;
  float ta(time, plev, lat, lon) ;
  float w(time, height, lat, lon) ;
  float sst(time, lat, lon) ;
  float \2t(time, lat, lon) ;
  float lsm(lat, lon) ;
  $more
:title = "Groups of\tfields" ;
data:
  time = 0, 1 ; plev = 100000, 50000 ; height = 10, 100 ;
  lat = -30, 0, 30 ; lon = 0, 90, 180, 270 ;
  ta = $ta ;
  w = $w ;
  sst = $sst ;
  \2t = $t2 ;
  lsm = $lsm ;
  $more_data
}
)";

// Values 1000·v + 100·t + 12·z + point: variable v, time t, level z, each from 0.
std::string values(int v, int times, int levels) {
  std::string text;
  for (int t = 0; t < times; ++t) {
    for (int z = 0; z < levels; ++z) {
      for (int p = 0; p < 12; ++p)
        text += format("%s%d", text.empty() ? "" : ", ", 1000 * v + 100 * t + 12 * z + p);
    }
  }
  return text;
}

// The same as written, GrADS's levels bottom up (pressure from the largest, as stored).
std::vector<float> written(int v, int times, int levels) {
  std::vector<float> floats;
  for (int t = 0; t < times; ++t) {
    for (int z = 0; z < levels; ++z) {
      for (int p = 0; p < 12; ++p)
        floats.push_back(static_cast<float>(1000 * v + 100 * t + 12 * z + p));
    }
  }
  return floats;
}

std::string groups_cdl(const std::string& dims = "", const std::string& more = "",
                       const std::string& more_data = "") {
  std::string cdl = GROUPS_CDL;
  auto fill = [&cdl](const std::string& key, const std::string& value) {
    cdl.replace(cdl.find(key), key.size(), value);
  };
  fill("$dims", dims);
  fill("$more_data", more_data);
  fill("$more", more);
  fill("$ta", values(1, 2, 2));
  fill("$w", values(2, 2, 2));
  fill("$sst", values(3, 2, 1));
  fill("$t2", values(4, 2, 1));
  fill("$lsm", values(5, 1, 1));
  return cdl;
}

// Data sets of one time: each time holds every variable in turn.
std::vector<float> interleaved(const std::vector<float>& a, const std::vector<float>& b,
                               std::size_t a_time, std::size_t b_time) {
  std::vector<float> all;
  for (std::size_t t = 0; t * a_time < a.size(); ++t) {
    all.insert(all.end(), a.begin() + t * a_time, a.begin() + (t + 1) * a_time);
    all.insert(all.end(), b.begin() + t * b_time, b.begin() + (t + 1) * b_time);
  }
  return all;
}

TEST(DataSetLines, WholeFileInOneRun) {
  TempDir dir, elsewhere;
  testing::make_from_cdl(groups_cdl(), dir / "f.nc");
  std::filesystem::create_directories(dir / "out");
  const auto r = run_kelvora({"-o", "out/x.dat", "f.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> made;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "out"))
    made.push_back(entry.path().filename());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"x_height.ctl", "x_height.dat", "x_nolev_notime.ctl",
                                            "x_nolev_notime.dat", "x_nolev_time.ctl",
                                            "x_nolev_time.dat", "x_plev.ctl", "x_plev.dat"}));
  const struct {
    const char* name;
    std::string vars;
    std::vector<float> data;
  } sets[] = {
      {"x_plev", "ta 2 0 f.nc\n", written(1, 2, 2)},
      {"x_height", "w 2 0 f.nc\n", written(2, 2, 2)},
      {"x_nolev_time", "sst 0 0 f.nc sst\nv2t 0 0 f.nc 2t\n",
       interleaved(written(3, 2, 1), written(4, 2, 1), 12, 12)},
      {"x_nolev_notime", "lsm 0 0 f.nc\n", written(5, 1, 1)},
  };
  for (const auto& set : sets) {
    SCOPED_TRACE(set.name);
    const std::string descriptor = read_file(dir / ("out/" + std::string(set.name) + ".ctl"));
    EXPECT_EQ(testing::line_of(descriptor, "DSET"), std::string("DSET    ^") + set.name + ".dat");
    EXPECT_EQ(testing::line_of(descriptor, "TITLE"), "TITLE   Groups of fields");
    EXPECT_NE(descriptor.find(set.vars + "ENDVARS\n"), std::string::npos) << descriptor;
    EXPECT_EQ(read_floats(dir / ("out/" + std::string(set.name) + ".dat")), set.data);
  }
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  // GrADS, from another folder, shows each variable's last time and level as the input holds it.
  const struct {
    const char* set;
    const char* variable;
    int t, z;
    std::vector<float> values;
  } shown[] = {{"x_plev", "ta", 2, 2, written(1, 2, 2)},
               {"x_height", "w", 2, 2, written(2, 2, 2)},
               {"x_nolev_time", "v2t", 2, 1, written(4, 2, 1)},
               {"x_nolev_notime", "lsm", 1, 1, written(5, 1, 1)}};
  for (const auto& s : shown) {
    SCOPED_TRACE(s.set);
    std::ostringstream script;
    script << "function main(args)\n'open " << dir / ("out/" + std::string(s.set) + ".ctl")
           << "'\n'set gxout print'\n'set prnopts %.9g 1 1'\n'set x 1 4'\n'set y 1 3'\n'set t "
           << s.t << "'\n'set z " << s.z << "'\n'd " << s.variable << "'\nsay result\n'quit'\n";
    testing::write_text(elsewhere / "probe.gs", script.str());
    const auto g = run("grads", {"-blc", "run probe.gs"}, elsewhere.path());
    ASSERT_EQ(g.status, 0) << g.err;
    const auto grids = testing::printed_grids(g.out);
    ASSERT_EQ(grids.size(), 1u) << g.out;
    std::vector<std::string> expected;
    for (std::size_t k = s.values.size() - 12; k < s.values.size(); ++k)
      expected.push_back(format("%.9g", s.values[k]));
    EXPECT_EQ(grids.front(), expected) << g.out;
  }
}

// The TITLE is the input's title on one line, cut within what GrADS reads of a line, never within
// a character; GrADS opens the data set and shows it.
TEST(DataSetLines, TitleOfTheInput) {
  TempDir dir;
  std::string title = "Analyse \\303\\251t\\303\\251";  // "Analyse été", in CDL's escapes
  std::string expected = "Analyse \303\251t\303\251";
  for (int k = 0; k < 24; ++k) title += " 123456789", expected += " 123456789";
  // 254 bytes, then a character of two whose second byte would be byte 257: cut before it.
  title += "x \\303\\251 and more", expected += "x";
  std::string cdl = groups_cdl();
  cdl.replace(cdl.find("Groups of\\tfields"), std::string("Groups of\\tfields").size(), title);
  testing::make_from_cdl(cdl, dir / "f.nc");
  ASSERT_EQ(run_kelvora({"--var", "lsm", "f.nc"}, dir.path()).status, 0);
  const std::string line = testing::line_of(read_file(dir / "oskcoads.ctl"), "TITLE");
  EXPECT_EQ(line, "TITLE   " + expected);
  EXPECT_LE(line.size(), 8u + 256u);
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  testing::write_text(dir / "t.gs", "function main(args)\n'open oskcoads.ctl'\n'q file'\nsay result\n'quit'\n");
  const auto g = run("grads", {"-blc", "run t.gs"}, dir.path());
  ASSERT_EQ(g.status, 0) << g.err;
  EXPECT_NE(g.out.find("File 1 : " + expected.substr(0, 60)), std::string::npos) << g.out;
}

// The report lists the data sets before the report of each; --var picks one as it always did.
TEST(DataSetLines, ReportListsThemAndVarPicksOne) {
  TempDir dir;
  testing::make_from_cdl(groups_cdl(), dir / "f.nc");
  const auto r = run_kelvora({"-v", "f.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(
      r.out.starts_with("DATA SETS: 4\n"
                        "  oskcoads_plev.ctl: ta\n"
                        "  oskcoads_height.ctl: w\n"
                        "  oskcoads_nolev_time.ctl: sst, 2t\n"
                        "  oskcoads_nolev_notime.ctl: lsm\n\n"
                        "PARAMETERS:\n"))
      << r.out;
  EXPECT_NE(r.out.find("   GrADS control file: oskcoads_nolev_notime.ctl\n"), std::string::npos);
  const auto one = run_kelvora({"--var", "sst,2t", "f.nc"}, dir.path());
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_NE(read_file(dir / "oskcoads.ctl").find("VARS    2\nsst 0 0 f.nc sst\nv2t 0 0 f.nc 2t\n"),
            std::string::npos);
}

// Where the groups cannot each be a data set, the line lists them, each --var copied as printed
// converts; and a group that fails fails the run, with nothing put in place.
TEST(DataSetLines, RefusalsListGroupsThatCopy) {
  TempDir dir;
  testing::make_from_cdl(groups_cdl(), dir / "f.nc");
  const std::string groups =
      "ta(time, plev, lat, lon); w(time, height, lat, lon); sst(time, lat, lon), 2t(time, lat, "
      "lon); lsm(lat, lon)";
  const struct {
    std::vector<std::string> options;
    std::string why, suggestions;
  } cases[] = {
      {{"--names", "a,b"}, "--names names the variables of one data set", "--var sst,2t"},
      {{"-o", "/dev/stdout"},
       "\"/dev/stdout\" takes one data set",
       "--var ta or --var w or --var sst,2t or --var lsm"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back("f.nc");
    const auto r = run_kelvora(args, dir.path());
    EXPECT_TRUE(testing::refused(
        r, 3,
        "kelvora: f.nc: its fields lie on different grids or time axes: " + groups + ", and " +
            c.why + "; convert one group at a time, with " + c.suggestions + "\n"))
        << join(args);
    // Each suggestion, copied between the "or"s, converts.
    std::istringstream words(c.suggestions);
    for (std::string word; words >> word;) {
      if (word != "--var") continue;
      std::string list;
      words >> list;
      std::vector<std::string> again = c.options;
      again.insert(again.end(), {"--var", list, "f.nc"});
      testing::RunOptions quiet;
      quiet.standard_output = "/dev/null";
      EXPECT_EQ(run_kelvora(again, dir.path(), quiet).status, 0) << join(again);
    }
  }

  // A time axis of uneven steps: its group fails the run, which leaves the outputs as they were,
  // and the option it offers converts every group.
  testing::make_from_cdl(
      "netcdf bad {\ndimensions:\n  time = 2 ; time2 = 3 ; lat = 3 ; lon = 4 ;\nvariables:\n"
      "  double time(time) ; time:units = \"days since 2000-01-01\" ;\n"
      "  double time2(time2) ; time2:units = \"days since 2000-01-01\" ;\n"
      "  double lat(lat) ; lat:units = \"degrees_north\" ;\n"
      "  double lon(lon) ; lon:units = \"degrees_east\" ;\n"
      "  float sst(time, lat, lon) ;\n  float q(time2, lat, lon) ;\n"
      "data:\n  time = 0, 1 ; time2 = 0, 1, 5 ; lat = -30, 0, 30 ; lon = 0, 90, 180, 270 ;\n}\n",
      dir / "bad.nc");
  testing::write_text(dir / "oskcoads_time.ctl", "earlier\n");
  const auto bad = run_kelvora({"bad.nc"}, dir.path());
  EXPECT_TRUE(testing::refused(bad, 3,
                               "kelvora: bad.nc: the time steps 1 to 3 are unevenly spaced "
                               "(2000-01-01 00:00 to 2000-01-06 00:00); read an evenly spaced "
                               "part of them with -t 1,2,1\n"));
  EXPECT_EQ(read_file(dir / "oskcoads_time.ctl"), "earlier\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "oskcoads_time.dat"));
  EXPECT_FALSE(std::filesystem::exists(dir / "oskcoads_time2.ctl"));
  EXPECT_EQ(run_kelvora({"-t", "1,2,1", "bad.nc"}, dir.path()).status, 0);
  EXPECT_NE(read_file(dir / "oskcoads_time2.ctl").find("q 0 0 bad.nc"), std::string::npos);
}

}  // namespace
}  // namespace kelvora
