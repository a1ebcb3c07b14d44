// Files of one variable that make one time axis, through the built program: the data file and
// descriptor of the series, the faults that end the run, and what GrADS and CDO read of it.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/dates.h"
#include "test_util.h"

namespace kelvora {
namespace {

// A file of `months` monthly means of `variable` on a grid of 3 latitudes by 4 longitudes, from
// the 16th of `first_month` of `year`; each value (t·3 + row)·4 + column plus `offset`, t counted
// from January 2000, so that every value names its variable, its time and its place.
void write_months(const std::string& path, const std::string& variable, int year, int first_month,
                  int months, float offset) {
  std::vector<double> days, values;
  for (int t = 0; t < months; ++t) {
    const int month = (year - 2000) * 12 + first_month - 1 + t;  // from January 2000
    days.push_back(static_cast<double>(minutes_between(
                       {2000, 1, 1}, {2000 + month / 12, month % 12 + 1, 16}, Calendar::standard)) /
                   1440);
    for (int p = 0; p < 12; ++p) values.push_back(offset + month * 12 + p);
  }
  testing::make_small_series(path, variable, days, values);
}

// The values a data set of variables u (offset 0) and v (offset 1e5) from January 2000 holds at
// months `first` to `last` (from 0), time by time, variable by variable.
std::vector<float> expected_months(int first, int last, int variables) {
  std::vector<float> values;
  for (int month = first; month <= last; ++month) {
    for (int v = 0; v < variables; ++v) {
      for (int p = 0; p < 12; ++p) values.push_back(1e5f * v + static_cast<float>(month * 12 + p));
    }
  }
  return values;
}

// Yearly files of u and of v, given in any order: two GrADS variables whose time axis runs through
// the years; -t counts the steps of the whole series.
TEST(Series, FilesOfOneVariableMakeOneTimeAxis) {
  testing::TempDir dir;
  for (const int year : {2000, 2001, 2002}) {
    write_months(dir / ("u_" + std::to_string(year) + ".nc"), "u", year, 1, 12, 0);
    write_months(dir / ("v_" + std::to_string(year) + ".nc"), "v", year, 1, 12, 1e5);
  }
  const std::vector<std::string> files = {"u_2002.nc", "v_2001.nc", "u_2000.nc",
                                          "v_2000.nc", "u_2001.nc", "v_2002.nc"};
  struct Case {
    std::vector<std::string> options;
    std::string tdef;
    int first, last;  // months from January 2000
  };
  const Case cases[] = {
      {{}, "TDEF    36 LINEAR 00:00Z16jan2000 1mo", 0, 35},
      {{"-t", "11,14,1"}, "TDEF    4 LINEAR 00:00Z16nov2000 1mo", 10, 13},
      {{"-t", "24,24,1"}, "TDEF    1 LINEAR 00:00Z16dec2001 1dy", 23, 23},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), files.begin(), files.end());
    const auto r = testing::run_kelvora(args, dir.path());
    ASSERT_EQ(r.status, 0) << testing::join(args) << r.err;
    const std::string descriptor = testing::read_file(dir / "oskcoads.ctl");
    EXPECT_EQ(testing::line_of(descriptor, "TDEF"), c.tdef) << testing::join(args);
    EXPECT_NE(descriptor.find("VARS    2\nu 0 0 u_2000.nc to u_2002.nc\n"
                              "v 0 0 v_2000.nc to v_2002.nc\nENDVARS\n"),
              std::string::npos)
        << descriptor;
    EXPECT_EQ(testing::read_floats(dir / "oskcoads.dat"), expected_months(c.first, c.last, 2))
        << testing::join(args);
  }
  // The report says in which order the files of each series are read.
  std::vector<std::string> verbose = {"-v"};
  verbose.insert(verbose.end(), files.begin(), files.end());
  const auto r = testing::run_kelvora(verbose, dir.path());
  EXPECT_NE(r.out.find("         Series of u: u_2000.nc, u_2001.nc, u_2002.nc\n"
                       "         Series of v: v_2000.nc, v_2001.nc, v_2002.nc\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" [] reading u_2001.nc for time step 13\n"), std::string::npos) << r.out;
}

// A gap between two files, or a series too short for -t, ends the run with one line that names
// both files and their dates; no output is made. (Files that overlap are the members of a lagged
// ensemble, or refused so: lagged_members_test.cpp, and dates_test.cpp end to end.)
TEST(Series, GapsAndOverlapsEndTheRun) {
  struct Case {
    const char* name;
    int second_year, second_month, second_months;
    std::vector<std::string> options;
    std::string line;
  };
  const std::string why =
      "; the files of one variable make a series when each starts one step after the one before "
      "ends, else convert them in separate runs\n";
  const Case cases[] = {
      {"a month missing", 2001, 2, 11, {},
       "kelvora: b.nc: its dates (2001-02-16 00:00 to 2001-12-16 00:00) do not follow those of "
       "a.nc (2000-01-16 00:00 to 2000-12-16 00:00): there is a gap between them" + why},
      {"more steps than the series has", 2001, 1, 12, {"-t", "20,25,1"},
       "kelvora: a.nc: the series of \"u\" in 2 files has 24 time steps, fewer than the 25 "
       "needed\n"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    write_months(dir / "a.nc", "u", 2000, 1, 12, 0);
    write_months(dir / "b.nc", "u", c.second_year, c.second_month, c.second_months, 0);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"b.nc", "a.nc"});
    const auto r = testing::run_kelvora(args, dir.path());
    EXPECT_EQ(r.status, 3) << c.name;
    EXPECT_EQ(r.err, c.line) << c.name;
    EXPECT_FALSE(testing::file_exists(dir / "oskcoads.ctl")) << c.name;
  }
}

// GrADS reads the series at dates of each year, and CDO imports every value.
TEST(Series, GradsAndCdoReadTheSeries) {
  if (!testing::require_tool("grads") || !testing::require_tool("cdo"))
    GTEST_SKIP() << "GrADS or CDO is not installed";
  testing::TempDir dir;
  write_months(dir / "u_2001.nc", "u", 2001, 1, 12, 0);
  write_months(dir / "u_2000.nc", "u", 2000, 1, 12, 0);
  std::filesystem::create_directory(dir / "out");
  ASSERT_EQ(testing::run_kelvora({"-o", "out/u.dat", "u_2001.nc", "u_2000.nc"}, dir.path()).status,
            0);
  testing::write_text(dir / "probe.gs",
                      "function main(args)\n'open out/u.ctl'\n'set gxout print'\n"
                      "'set prnopts %.1f 1 1'\n'set lon 90'\n'set lat 0'\n"
                      "'set time 16mar2000'\n'd u'\nsay result\n'set time 16jul2001'\n'd u'\n"
                      "say result\n'quit'\n");
  const auto g = testing::run("grads", {"-blc", "run probe.gs"}, dir.path());
  ASSERT_EQ(g.status, 0) << g.err;
  const auto grids = testing::printed_grids(g.out);
  ASSERT_EQ(grids.size(), 2u) << g.out;
  EXPECT_EQ(grids[0], std::vector<std::string>{"29.0"}) << "March 2000, row 1, column 1";
  EXPECT_EQ(grids[1], std::vector<std::string>{"221.0"}) << "July 2001, row 1, column 1";
  const auto c = testing::run("cdo", {"-s", "-f", "nc", "import_binary", "out/u.ctl", "c.nc"},
                              dir.path());
  ASSERT_EQ(c.status, 0) << c.err;
  int ncid = 0, var = 0;
  ASSERT_EQ(nc_open((dir / "c.nc").c_str(), NC_NOWRITE, &ncid), NC_NOERR);
  ASSERT_EQ(nc_inq_varid(ncid, "u", &var), NC_NOERR);
  std::vector<float> values(24 * 12);
  ASSERT_EQ(nc_get_var_float(ncid, var, values.data()), NC_NOERR);
  nc_close(ncid);
  EXPECT_EQ(values, expected_months(0, 23, 1));
}

}  // namespace
}  // namespace kelvora
