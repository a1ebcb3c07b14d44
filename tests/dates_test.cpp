// Time axes through the built program: climatologies by month and week as ever, any axis by index
// with its own dates, fields without time, and never a date the file does not have.
#include "model/dates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "test_util.h"

namespace kelvora {
namespace {

using testing::join;
using testing::line_of;
using testing::read_file;
using testing::read_floats;
using testing::run;
using testing::run_kelvora;
using testing::TempDir;

// A field var(time, lat, lon) on a small global grid whose values name their place, its time
// coordinate holding `times` in `units` and `calendar` (none when empty); without times, a field
// of latitude and longitude alone. The field is named `variable`.
struct SeriesFile {
  SeriesFile(std::vector<double> times = {}, std::string units = "days since 1958-01-01 00:00:00",
             std::string calendar = "", bool climatology = false)
      : times(std::move(times)),
        units(std::move(units)),
        calendar(std::move(calendar)),
        climatology(climatology) {}
  std::vector<double> times;
  std::string units;
  std::string calendar;
  bool climatology;  // the CF climatology attribute
};

void write_series(const std::string& path, const SeriesFile& f,
                  const std::string& variable = "var") {
  const char* const series = R"(netcdf series {
dimensions:
  time = $steps ;
  lat = 3 ;
  lon = 4 ;
variables:
  double time(time) ;
    time:units = "$units" ;$calendar$climatology
  double lat(lat) ;
    lat:units = "degrees_north" ;
  double lon(lon) ;
    lon:units = "degrees_east" ;
  float $variable(time, lat, lon) ;
data:
  time = $times ;
  lat = -10, 0, 10 ;
  lon = 0, 90, 180, 270 ;
  $variable = $values ;
}
)";
  const char* const timeless = R"(netcdf field {
dimensions:
  lat = 3 ;
  lon = 4 ;
variables:
  double lat(lat) ;
    lat:units = "degrees_north" ;
  double lon(lon) ;
    lon:units = "degrees_east" ;
  float $variable(lat, lon) ;
data:
  lat = -10, 0, 10 ;
  lon = 0, 90, 180, 270 ;
  $variable = $values ;
}
)";
  const int fields = std::max<int>(1, static_cast<int>(f.times.size()));
  testing::make_cdl(
      testing::fill_in(
          f.times.empty() ? timeless : series,
          {{"steps", std::to_string(f.times.size())},
           {"variable", variable},
           {"units", f.units},
           {"calendar", f.calendar.empty() ? "" : "\n    time:calendar = \"" + f.calendar + "\" ;"},
           {"climatology",
            f.climatology ? "\n    time:climatology = \"climatology_bounds\" ;" : ""},
           {"times", testing::cdl_values(f.times)},
           {"values", testing::cdl_values(testing::evenly(0, 1, fields * 12))}}),
      path);
}

// Days from 1958-01-01 to the 16th of each month from January 1958 on, as monthly means lie.
std::vector<double> mid_months(int n) {
  std::vector<double> v;
  for (int k = 0; k < n; ++k) {
    v.push_back(static_cast<double>(minutes_between({1958, 1, 1}, {1958 + k / 12, k % 12 + 1, 16},
                                                    Calendar::standard)) /
                1440);
  }
  return v;
}

TEST(Dates, TimeAxesConvertOrAreRefusedWithTheWayToReadThem) {
  const struct Case {
    const char* name;
    SeriesFile file;
    std::vector<std::string> options;
    std::string tdef;             // the descriptor's TDEF line when it converts
    std::string error;            // else the line on standard error, after "kelvora: in.nc: "
    std::vector<int> steps = {};  // the time steps written, from 1; empty: every step
    std::string options_line = "";
  } cases[] = {
      {"no time: month 1 of a climatology", {}, {}, "TDEF    1 LINEAR 15jan1900  1mo", ""},
      {"a monthly series as stored: every step by its date",
       {mid_months(24)},
       {},
       "TDEF    24 LINEAR 00:00Z16jan1958 1mo",
       ""},
      {"a monthly series, read by month",
       {mid_months(24)},
       {"-m", "3,5"},
       "",
       "its time axis is no climatology but 24 steps from 1958-01-16 00:00 to 1959-12-16 00:00, "
       "every 1mo; read its dates with -t 3,5,1"},
      {"a monthly series, read by more months than it has",
       {mid_months(10)},
       {"-m", "1,12"},
       "",
       "its time axis is no climatology but 10 steps from 1958-01-16 00:00 to 1958-10-16 00:00, "
       "every 1mo; read its dates with -t 1,10,1"},
      {"a single dated step as stored",
       {{45}},
       {},
       "TDEF    1 LINEAR 00:00Z15feb1958 1dy",
       ""},
      {"a monthly series by index",
       {mid_months(24)},
       {"-t", "1,24,1"},
       "TDEF    24 LINEAR 00:00Z16jan1958 1mo",
       ""},
      {"its yearly steps",
       {mid_months(24)},
       {"-t", "2,24,12"},
       "TDEF    2 LINEAR 00:00Z16feb1958 1yr",
       "",
       {2, 14}},
      {"hourly, every sixth",
       {testing::evenly(0, 1, 48), "hours since 2017-01-01 00:00"},
       {"-t", "1,48,6"},
       "TDEF    8 LINEAR 00:00Z01jan2017 6hr",
       "",
       {1, 7, 13, 19, 25, 31, 37, 43}},
      {"every 30 minutes",
       {testing::evenly(15, 30, 4), "minutes since 2017-01-01 00:00"},
       {"-t", "1,4,1"},
       "TDEF    4 LINEAR 00:15Z01jan2017 30mn",
       ""},
      {"daily in a 365-day calendar",
       {testing::evenly(0, 1, 400), "days since 2000-01-01", "noleap"},
       {"-t", "50,70,1"},
       "TDEF    21 LINEAR 00:00Z19feb2000 1dy",
       "",
       {},
       "OPTIONS 365_day_calendar"},
      {"monthly in a 360-day calendar",
       {testing::evenly(15, 30, 24), "days since 2000-01-01", "360_day"},
       {"-t", "1,24,1"},
       "",
       "its calendar is 360_day, which GrADS does not keep; read whole years of it with -t "
       "1,24,12"},
      {"its whole years",
       {testing::evenly(15, 30, 24), "days since 2000-01-01", "360_day"},
       {"-t", "1,24,12"},
       "TDEF    2 LINEAR 00:00Z16jan2000 1yr",
       "",
       {1, 13}},
      {"uneven steps",
       {{0, 31, 396, 761}},
       {"-t", "1,4,1"},
       "",
       "the time steps 1 to 4 are unevenly spaced (1958-01-01 00:00 to 1960-02-01 00:00); read an "
       "evenly spaced part of them with -t 2,4,1"},
      {"a daily series with a day missing, as stored",
       {{0, 1, 2, 3, 5, 6}},
       {},
       "",
       "the time steps 1 to 6 are unevenly spaced (1958-01-01 00:00 to 1958-01-07 00:00); read an "
       "evenly spaced part of them with -t 1,4,1"},
      {"monthly means with a month missing: the longest run, or whole years",
       {[] {
         std::vector<double> v = mid_months(30);
         v.erase(v.begin() + 20);
         return v;
       }()},
       {},
       "",
       "the time steps 1 to 29 are unevenly spaced (1958-01-16 00:00 to 1960-06-16 00:00); read "
       "an evenly spaced part of them with -t 1,20,1 or -t 1,13,12"},
      {"an even part of them",
       {{0, 31, 396, 761}},
       {"-t", "2,4,1"},
       "TDEF    3 LINEAR 00:00Z01feb1958 1yr",
       "",
       {2, 3, 4}},
      {"a climatology from year 1",
       {testing::evenly(15, 30, 12), "days since 0001-01-01"},
       {"--time", "time", "-m", "1,12"},
       "TDEF    12 LINEAR 15jan1900  1mo",
       ""},
      {"a climatology by its attribute",
       {mid_months(24), "days since 1958-01-01", "", true},
       {"--time", "time", "-m", "1,12"},
       "TDEF    12 LINEAR 15jan1900  1mo",
       ""},
      // Twelve months of a real year are a series of that year, not a climatology.
      {"twelve months of one year",
       {mid_months(12)},
       {"--time", "time"},
       "TDEF    12 LINEAR 00:00Z16jan1958 1mo",
       ""},
      {"twelve months of one year, read by month",
       {mid_months(12)},
       {"--time", "time", "-m", "1,12"},
       "",
       "its time axis is no climatology but 12 steps from 1958-01-16 00:00 to 1958-12-16 00:00, "
       "every 1mo; read its dates with -t 1,12,1"},
      {"a monthly climatology as stored",
       {mid_months(12), "days since 1958-01-01", "", true},
       {},
       "TDEF    12 LINEAR 15jan1900  1mo",
       ""},
      {"monthly steps read by week",
       {mid_months(12), "days since 1958-01-01", "", true},
       {"--time", "time", "-w", "1,12"},
       "",
       "its time steps are a month apart (12 steps from 1958-01-16 00:00 to 1958-12-16 00:00, "
       "every 1mo); read it without -w"},
      {"weekly steps read by month",
       {testing::evenly(3, 7, 52), "days since 1958-01-01 00:00:00", "", true},
       {"--time", "time", "-m", "1,12"},
       "",
       "its time steps are a week apart (52 steps from 1958-01-04 00:00 to 1958-12-27 00:00, "
       "every 7dy); read it with -w"},
      {"a weekly climatology as stored",
       {testing::evenly(3, 7, 52), "days since 1958-01-01 00:00:00", "", true},
       {},
       "TDEF    52 LINEAR 12Z3jan1900 7dy",
       ""},
      {"weekly steps by week",
       {testing::evenly(3, 7, 52), "days since 1958-01-01 00:00:00", "", true},
       {"--time", "time", "-w", "1,52"},
       "TDEF    52 LINEAR 12Z3jan1900 7dy",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_series(dir / "in.nc", c.file);
    std::vector<std::string> args = c.options;
    args.push_back("in.nc");
    const auto r = run_kelvora(args, dir.path());
    if (!c.error.empty()) {
      EXPECT_TRUE(testing::refused(r, 3, "kelvora: in.nc: " + c.error + "\n")) << join(args);
      EXPECT_FALSE(testing::file_exists(dir / "oskcoads.ctl"));
      continue;
    }
    ASSERT_EQ(r.status, 0) << join(args) << ": " << r.err;
    const std::string descriptor = read_file(dir / "oskcoads.ctl");
    EXPECT_EQ(line_of(descriptor, "TDEF"), c.tdef) << descriptor;
    EXPECT_EQ(line_of(descriptor, "OPTIONS"), c.options_line) << descriptor;
    std::vector<float> want;
    const int n = c.file.times.empty() ? 1 : static_cast<int>(c.file.times.size());
    std::vector<int> written = c.steps;
    if (written.empty()) {
      const auto t_at = std::find(c.options.begin(), c.options.end(), "-t");
      const int first = t_at == c.options.end() ? 1 : std::stoi(*(t_at + 1));
      const int count = std::stoi(c.tdef.substr(8, c.tdef.find(' ', 8) - 8));
      for (int t = first; t < first + count && t <= n; ++t) written.push_back(t);
    }
    for (const int t : written) {
      for (int k = 0; k < 12; ++k) want.push_back(static_cast<float>((t - 1) * 12 + k));
    }
    EXPECT_EQ(read_floats(dir / "oskcoads.dat"), want);
  }
}

// Monthly steps on days GrADS's months do not keep are shown on the 28th, and the report says so.
TEST(Dates, MonthEndsAreShownOnTheTwentyEighth) {
  TempDir dir;
  write_series(dir / "in.nc", {{30, 59, 90}, "days since 2000-01-01"});
  const auto r = run_kelvora({"-v", "in.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(line_of(read_file(dir / "oskcoads.ctl"), "TDEF"), "TDEF    3 LINEAR 00:00Z28jan2000 1mo");
  EXPECT_NE(r.out.find("  Range of time steps: 1 3 1\n"
                       "          Dates shown: on the 28th of each month, where the files have day "
                       "31, which GrADS's months do not keep\n"),
            std::string::npos)
      << r.out;
}

// GrADS, from another folder, shows the data set's time axis as its sdfopen shows the input's; a
// 365-day axis, which sdfopen no longer opens, as that calendar counts it.
TEST(Dates, GradsSeesTheFilesOwnDates) {
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  const struct {
    SeriesFile file;
    std::vector<std::string> options;
    int t1, t2, tdel;
    std::vector<std::string> expected;  // empty: what sdfopen shows
  } cases[] = {
      {{mid_months(24)}, {"-t", "1,24,1"}, 1, 24, 1, {}},
      {{testing::evenly(0, 1, 48), "hours since 2017-01-01 00:00"}, {"-t", "1,48,6"}, 1, 48, 6, {}},
      {{testing::evenly(0, 1, 70), "days since 2000-01-01", "noleap"},
       {"-t", "57,61,1"},
       57,
       61,
       1,
       {"00Z26FEB2000", "00Z27FEB2000", "00Z28FEB2000", "00Z01MAR2000", "00Z02MAR2000"}},
      // Month ends: GrADS's months run day 31 into the next month (sdfopen shows the February
      // field on 2 March), so they are shown on the 28th, each in its own month.
      {{{30, 59, 90, 120}, "days since 2000-01-01"},
       {"-t", "1,4,1"},
       1,
       4,
       1,
       {"00Z28JAN2000", "00Z28FEB2000", "00Z28MAR2000", "00Z28APR2000"}},
  };
  for (const auto& c : cases) {
    TempDir dir, elsewhere;
    write_series(dir / "in.nc", c.file);
    std::vector<std::string> args = c.options;
    args.push_back("in.nc");
    ASSERT_EQ(run_kelvora(args, dir.path()).status, 0) << join(args);
    // The times of the data set's steps, and of the same steps of the input.
    std::ostringstream script;
    script << "function main(args)\n'open " << dir / "oskcoads.ctl"
           << "'\n";
    if (c.expected.empty())
      script << "'sdfopen " << dir / "in.nc"
             << "'\n";
    for (int t = c.t1, n = 1; t <= c.t2; t += c.tdel, ++n) {
      script << "'set dfile 1'\n'set t " << n << "'\n'q time'\nsay 'ours ' subwrd(result,3)\n";
      if (c.expected.empty()) {
        script << "'set dfile 2'\n'set t " << t << "'\n'q time'\nsay 'theirs ' subwrd(result,3)\n";
      }
    }
    script << "'quit'\n";
    testing::write_text(elsewhere / "probe.gs", script.str());
    const auto r = run("grads", {"-blc", "run probe.gs"}, elsewhere.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> ours, theirs = c.expected;
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("ours ")) ours.push_back(line.substr(5));
      if (line.starts_with("theirs ")) theirs.push_back(line.substr(7));
    }
    EXPECT_EQ(ours.size(), static_cast<std::size_t>((c.t2 - c.t1) / c.tdel + 1)) << r.out;
    EXPECT_EQ(ours, theirs) << join(args) << "\n" << r.out;
  }
}

// A data set has one time axis: inputs with other dates end the run.
TEST(Dates, InputsMustShareTheirDates) {
  TempDir dir;
  write_series(dir / "a.nc", {mid_months(24)});
  write_series(dir / "b.nc", {mid_months(36)});
  const auto same = run_kelvora({"-t", "1,24,1", "a.nc", "b.nc"}, dir.path());
  EXPECT_EQ(same.status, 0) << same.err;
  write_series(dir / "c.nc", {testing::evenly(0, 31, 24)});
  const auto other = run_kelvora({"-t", "1,24,1", "a.nc", "c.nc"}, dir.path());
  EXPECT_EQ(other.status, 3);
  EXPECT_EQ(other.err,
            "kelvora: a.nc: its dates (1958-01-16 00:00 to 1959-12-16 00:00) do not follow those "
            "of c.nc (1958-01-01 00:00 to 1959-12-15 00:00): they overlap; the files of one "
            "variable make a series when each starts one step after the one before ends, else "
            "convert them in separate runs\n");
  // Variables of other names keep their own series, which must have the data set's dates.
  write_series(dir / "d.nc", {testing::evenly(0, 31, 24)}, "other");
  const auto named = run_kelvora({"-t", "1,24,1", "a.nc", "d.nc"}, dir.path());
  EXPECT_EQ(named.status, 3);
  EXPECT_EQ(named.err,
            "kelvora: d.nc: its dates (24 steps from 1958-01-01 00:00 to 1959-12-15 00:00, "
            "every 1mo) are not those of a.nc; a data set has one time axis: convert them "
            "in separate runs\n");
}

}  // namespace
}  // namespace kelvora
