// A run of --template given only new files, which adds them to the data set whose periods its
// folder holds: what it finds there, what it refuses, and the descriptor of the whole data set,
// each case as a user meets it (a run of the built program: its status, both streams, the files).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/dates.h"
#include "model/text.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::run_kelvora;
using testing::TempDir;

// What a file of a series holds: `steps` steps of `variable`, `hours` apart from hour `first` of
// 1 January 1987, in `calendar` ("" for the standard one).
struct Steps {
  std::string variable = "u";
  int first = 0, steps = 4, hours = 6;
  std::string calendar = "";
};

// Writes the file `steps` says at `path`; each value names its variable (1e5 for v), its hour
// since 1 January 1987 and its place.
void write_steps(const std::string& path, const Steps& s) {
  std::vector<double> times, values;
  for (int t = 0; t < s.steps; ++t) {
    const int hour = s.first + t * s.hours;
    times.push_back(hour);
    for (int p = 0; p < 12; ++p) values.push_back((s.variable == "v" ? 1e5 : 0) + hour * 12 + p);
  }
  const std::string calendar =
      s.calendar.empty() ? "" : "\n    time:calendar = \"" + s.calendar + "\" ;";
  testing::make_cdl(
      testing::fill_in(testing::small_series_cdl(), {{"steps", std::to_string(s.steps)},
                                                     {"variable", s.variable},
                                                     {"units", "hours since 1987-01-01"},
                                                     {"time_attributes", calendar},
                                                     {"times", testing::cdl_values(times)},
                                                     {"values", testing::cdl_values(values)}}),
      path);
}

// The names of the files of u and v of day `day` of January 1987: "u_19870102.nc".
std::vector<std::string> day_names(int day) {
  return {format("u_198701%02d.nc", day), format("v_198701%02d.nc", day)};
}

// Writes the files of u and v of day `day`, each of four 6-hourly steps, and returns their names.
std::vector<std::string> write_day(const TempDir& dir, int day) {
  for (const std::string& name : day_names(day)) {
    write_steps(dir / name, {name.substr(0, 1), 24 * (day - 1)});
  }
  return day_names(day);
}

// A run of --template with `options` into out/x.dat over the files of `days`.
testing::RunResult convert_days(const TempDir& dir, const std::vector<int>& days,
                                std::vector<std::string> options = {}) {
  options.insert(options.end(), {"--template", "-o", "out/x.dat"});
  for (const int day : days) {
    const std::vector<std::string> names = day_names(day);
    options.insert(options.end(), names.begin(), names.end());
  }
  return run_kelvora(options, dir.path());
}

// The values of a day's data file: each time's u then v, as write_steps made them.
std::vector<float> day_values(int day) {
  std::vector<float> values;
  for (int t = 0; t < 4; ++t) {
    for (const double offset : {0.0, 1e5}) {
      for (int p = 0; p < 12; ++p)
        values.push_back(static_cast<float>(offset + (24 * (day - 1) + 6 * t) * 12 + p));
    }
  }
  return values;
}

ino_t inode_of(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_ino;
}

// A run given only the next day adds it to the data set: it finds the other days in the folder,
// keeps them as they are, and writes a descriptor of every day, whose variables are named as a
// run over all the files names them (a day's run alone wrote one of that day). A day left out
// is covered by the time line, so that each later date stays in its place.
TEST(JoinedPeriods, ARunOfNewFilesAddsThemToTheDataSet) {
  TempDir dir;
  for (const int day : {1, 2, 3, 4, 6}) write_day(dir, day);
  std::filesystem::create_directory(dir / "out");
  ASSERT_EQ(convert_days(dir, {1, 2, 3}).status, 0);
  const ino_t first = inode_of(dir / "out/x_19870101.dat");

  const auto r = convert_days(dir, {4}, {"-v"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n           Data files: one for each day, x_%y4%m2%d2.dat\n"
                       "        Periods found: 3: x_19870101.dat, x_19870102.dat, "
                       "x_19870103.dat, joined as they are\n"
                       "         Periods kept: none\n"
                       "      Periods written: 1: x_19870104.dat\n\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find(" [] reading u_19870101.nc"), std::string::npos) << r.out;
  EXPECT_EQ(inode_of(dir / "out/x_19870101.dat"), first) << "kept, not written again";
  const std::string descriptor = testing::read_file(dir / "out/x.ctl");
  EXPECT_EQ(testing::line_of(descriptor, "DSET"), "DSET    ^x_%y4%m2%d2.dat");
  EXPECT_EQ(testing::line_of(descriptor, "TDEF"), "TDEF    16 LINEAR 00:00Z01jan1987 6hr");
  EXPECT_EQ(
      testing::line_of(descriptor, "u "),
      "u 0 0 " + std::filesystem::canonical(dir / "u_19870101.nc").string() + " to u_19870104.nc");
  EXPECT_EQ(
      testing::line_of(descriptor, "v "),
      "v 0 0 " + std::filesystem::canonical(dir / "v_19870101.nc").string() + " to v_19870104.nc");
  EXPECT_EQ(testing::read_floats(dir / "out/x_19870104.dat"), day_values(4));

  // Day 5 is missing: the time line runs through it, and GrADS shows it undefined.
  const auto gap = convert_days(dir, {6}, {"-v"});
  ASSERT_EQ(gap.status, 0) << gap.err;
  EXPECT_NE(gap.out.find("        Periods found: 4: x_19870101.dat to x_19870104.dat, joined as "
                         "they are\n"),
            std::string::npos)
      << gap.out;
  EXPECT_EQ(testing::line_of(testing::read_file(dir / "out/x.ctl"), "TDEF"),
            "TDEF    24 LINEAR 00:00Z01jan1987 6hr");
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  testing::write_text(dir / "out/probe.gs",
                      "function main(args)\n'open x.ctl'\n'set gxout print'\n"
                      "'set prnopts %.1f 1 1'\n'set lon 90'\n'set lat 0'\n"
                      "'set time 06z02jan1987'\n'd v'\nsay result\n"
                      "'set time 06z05jan1987'\n'd v'\nsay result\n"
                      "'set time 18z06jan1987'\n'd v'\nsay result\n'quit'\n");
  const auto g = testing::run("grads", {"-blc", "run probe.gs"}, dir / "out");
  ASSERT_EQ(g.status, 0) << g.err;
  const auto grids = testing::printed_grids(g.out);
  ASSERT_EQ(grids.size(), 3u) << g.out;
  // Row 1, column 1 is place 5 of hour 30, then no file, then hour 138.
  EXPECT_EQ(grids[0], std::vector<std::string>{"100365.0"});
  EXPECT_EQ(grids[1], std::vector<std::string>{"-999000000.0"});
  EXPECT_EQ(grids[2], std::vector<std::string>{"101661.0"});
}

// Periods in the folder that this run's would not agree with end the run with status 1 and a
// line naming what differs, before anything is written.
TEST(JoinedPeriods, PeriodsThatDoNotAgreeAreRefused) {
  TempDir dir;
  for (const int day : {1, 2, 3}) write_day(dir, day);
  for (const char* v : {"u", "v"}) {
    write_steps(dir / (std::string("twice_") + v + ".nc"), {v, 48, 2, 12});
    write_steps(dir / (std::string("later_") + v + ".nc"), {v, 51, 4, 6});
  }
  write_steps(dir / "noleap.nc", {"u", 48, 4, 6, "noleap"});
  std::filesystem::create_directory(dir / "out");
  ASSERT_EQ(convert_days(dir, {1, 2}).status, 0);
  const std::vector<std::string> names = testing::folder_names(dir / "out");
  const std::string head =
      "kelvora: out/x_19870101.dat, a period of the data set that this run "
      "adds to, has ";
  const std::string tail =
      ": convert its inputs with this run too, or write another data set (another -o)\n";
  const std::vector<std::string> day = day_names(3);
  const struct {
    std::vector<std::string> args;
    std::string what;
  } cases[] = {
      {{"-i", "2,4,1", day[0], day[1]},
       "another grid (XDEF 4 LINEAR 0.000000 90.000000; this run's XDEF 3 LINEAR 90.000000 "
       "90.000000)"},
      {{"--big-endian", day[0], day[1]},
       "another byte order or records (OPTIONS template; this run's OPTIONS template "
       "big_endian)"},
      {{"--sequential", day[0], day[1]},
       "another byte order or records (OPTIONS template; this run's OPTIONS template "
       "sequential)"},
      {{"-a", day[0], day[1]}, "another form of the values (form binary; this run's form text)"},
      {{"--raw", day[0], day[1]},
       "another form of the values (form binary; this run's form binary, raw)"},
      {{"noleap.nc", "v_19870103.nc"},
       "another calendar (OPTIONS template; this run's OPTIONS template 365_day_calendar)"},
      {{day[0]}, "other variables (u, v; this run's u)"},
      {{"twice_u.nc", "twice_v.nc"}, "another time step (6hr; this run's 12hr)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--template", "-o", "out/x.dat"});
    EXPECT_TRUE(testing::refused(run_kelvora(args, dir.path()), 1, head + c.what + tail))
        << testing::join(args);
    EXPECT_EQ(testing::folder_names(dir / "out"), names) << testing::join(args);
  }
  EXPECT_TRUE(testing::refused(
      run_kelvora({"--template", "-o", "out/x.dat", "later_u.nc", "later_v.nc"}, dir.path()), 1,
      "kelvora: out/x_19870101.dat, a period of the data set that this run adds to, has its times "
      "between "
      "this run's steps (from 1987-01-01 00:00 by 6hr)" +
          tail));
}

// Writes a file of `variable` of the first of each of `months` months of `year` from `month`,
// with its values as write_steps makes them.
void write_months(const std::string& path, int year, int month, int months) {
  std::vector<double> times, values;
  for (int m = month; m < month + months; ++m) {
    const long long minutes = minutes_between({1987, 1, 1}, {year, m, 1}, Calendar::standard);
    times.push_back(static_cast<double>(minutes / 60));
    for (int p = 0; p < 12; ++p) values.push_back(static_cast<double>(minutes / 60 * 12 + p));
  }
  testing::make_cdl(
      testing::fill_in(testing::small_series_cdl(), {{"steps", std::to_string(months)},
                                                     {"variable", "u"},
                                                     {"units", "hours since 1987-01-01"},
                                                     {"time_attributes", ""},
                                                     {"times", testing::cdl_values(times)},
                                                     {"values", testing::cdl_values(values)}}),
      path);
}

// A period that holds part of its span is joined only where the time line does not run on
// through the rest of it, which GrADS would look for in it: a year begun is refused before the
// next year, and joined once it is whole. A file of a year's first month joins a data set of
// years as its year's, with its step; once its year holds more, the file of a run of that month
// alone is superseded.
TEST(JoinedPeriods, APeriodPartlyThereIsJoinedOnlyWhereGradsReadsItWhole) {
  TempDir dir;
  std::filesystem::create_directory(dir / "out");
  write_months(dir / "u1987.nc", 1987, 1, 3);
  write_months(dir / "u1988.nc", 1988, 1, 12);
  const std::vector<std::string> to_out = {"--template", "-o", "out/x.dat"};
  const auto with = [&](const std::vector<std::string>& inputs, bool verbose = false) {
    std::vector<std::string> args = to_out;
    if (verbose) args.insert(args.begin(), "-v");
    args.insert(args.end(), inputs.begin(), inputs.end());
    return run_kelvora(args, dir.path());
  };
  ASSERT_EQ(with({"u1987.nc"}).status, 0);
  const std::vector<std::string> names = testing::folder_names(dir / "out");
  EXPECT_TRUE(testing::refused(
      with({"u1988.nc"}), 1,
      "kelvora: out/x_1987.dat holds 1987-01-01 00:00 to 1987-03-01 00:00, part of its year, and "
      "GrADS would look in it for the data set's other times of that year too: convert all of "
      "that year's inputs in one run, or write another data set (another -o)\n"));
  EXPECT_EQ(testing::folder_names(dir / "out"), names);

  write_months(dir / "u1987.nc", 1987, 1, 12);
  ASSERT_EQ(with({"u1987.nc"}).status, 0);
  ASSERT_EQ(with({"u1988.nc"}).status, 0);
  write_months(dir / "u1989.nc", 1989, 1, 1);
  const auto month = with({"u1989.nc"});
  ASSERT_EQ(month.status, 0) << month.err;
  EXPECT_TRUE(testing::file_exists(dir / "out/x_1989.dat"));
  EXPECT_EQ(testing::line_of(testing::read_file(dir / "out/x.ctl"), "TDEF"),
            "TDEF    25 LINEAR 00:00Z01jan1987 1mo");

  // A run of that month alone, into a folder of no data set, knows no step of it, and reads it as
  // a day's; once the year's file holds two months, its year's data file supersedes it.
  std::filesystem::create_directory(dir / "fresh");
  ASSERT_EQ(run_kelvora({"--template", "-o", "fresh/x.dat", "u1989.nc"}, dir.path()).status, 0);
  EXPECT_TRUE(testing::file_exists(dir / "fresh/x_19890101.dat"));
  write_months(dir / "u1989.nc", 1989, 1, 2);
  const auto grown = run_kelvora({"-v", "--template", "-o", "fresh/x.dat", "u1989.nc"}, dir.path());
  ASSERT_EQ(grown.status, 0) << grown.err;
  EXPECT_NE(grown.out.find("\n      Periods written: 1: x_1989.dat\n"
                           "   Periods superseded: 1: x_19890101.dat, left as they are\n"),
            std::string::npos)
      << grown.out;
  const std::string descriptor = testing::read_file(dir / "fresh/x.ctl");
  EXPECT_EQ(testing::line_of(descriptor, "DSET"), "DSET    ^x_%y4.dat");
  EXPECT_EQ(testing::line_of(descriptor, "TDEF"), "TDEF    2 LINEAR 00:00Z01jan1989 1mo");
}

// Periods of another span than the run's own: finer ones cannot be named by the run's template,
// and coarser ones would put several of its inputs in one data file.
TEST(JoinedPeriods, PeriodsOfAnotherSpanAreRefused) {
  TempDir dir;
  std::filesystem::create_directory(dir / "days");
  std::filesystem::create_directory(dir / "year");
  write_steps(dir / "u_19870101.nc", {"u", 0, 1, 24});
  write_steps(dir / "u_198702.nc", {"u", 24 * 31, 28, 24});
  write_steps(dir / "u_198703.nc", {"u", 24 * 59, 31, 24});
  write_steps(dir / "u1986.nc", {"u", -24 * 365, 365, 24});
  ASSERT_EQ(run_kelvora({"--template", "-o", "days/x.dat", "u_19870101.nc"}, dir.path()).status, 0);
  ASSERT_EQ(run_kelvora({"--template", "-o", "year/x.dat", "u1986.nc"}, dir.path()).status, 0);
  EXPECT_TRUE(testing::refused(
      run_kelvora({"--template", "-o", "days/x.dat", "u_198702.nc"}, dir.path()), 1,
      "kelvora: days/x_19870101.dat, a period of the data set that this run adds to, holds a "
      "day, where this run's periods are months: convert its inputs with this run too, or write "
      "another data set (another -o)\n"));
  EXPECT_TRUE(testing::refused(
      run_kelvora({"--template", "-o", "year/x.dat", "u_198702.nc", "u_198703.nc"}, dir.path()), 1,
      "kelvora: year/x_1986.dat, a period of the data set that this run adds to, holds a year, "
      "which would put more than one of this run's inputs in one data file (u_198703.nc and "
      "another): convert them into another data set (another -o)\n"));
}

// A file named as a period of the data set where its time line runs, whose stamp says nothing
// of it (there is none, it is a FIFO, which is not waited on, or it is another period's), is
// refused: GrADS would read it. Beyond the time line it is left alone.
TEST(JoinedPeriods, APeriodWithoutAStampInTheTimeLineIsRefused) {
  const char* const kinds[] = {"no stamp", "a FIFO for a stamp", "another period's stamp"};
  for (const std::string kind : kinds) {
    SCOPED_TRACE(kind);
    TempDir dir;
    for (const int day : {1, 2, 3, 4}) write_day(dir, day);
    std::filesystem::create_directory(dir / "out");
    ASSERT_EQ(convert_days(dir, {1, 2, 3}).status, 0);
    const std::string stamp = dir / "out/.x_19870102.dat.kelvora";
    std::filesystem::remove(stamp);
    if (kind == "a FIFO for a stamp") {
      ASSERT_EQ(::mkfifo(stamp.c_str(), 0644), 0);
    } else if (kind == "another period's stamp") {
      std::filesystem::copy_file(dir / "out/.x_19870103.dat.kelvora", stamp);
    }
    const std::vector<std::string> names = testing::folder_names(dir / "out");
    const std::vector<std::string> day = day_names(4);
    const auto r = testing::run(
        "timeout", {"20", KELVORA_BINARY, "--template", "-o", "out/x.dat", day[0], day[1]},
        dir.path());
    EXPECT_TRUE(testing::refused(
        r, 1,
        "kelvora: out/x_19870102.dat, named as a period of the data set that this run adds to, "
        "has no stamp that says what it holds: convert its inputs with this run too, or remove "
        "it\n"));
    EXPECT_EQ(testing::folder_names(dir / "out"), names);
    std::filesystem::rename(dir / "out/x_19870102.dat", dir / "out/x_19860102.dat");
    EXPECT_EQ(convert_days(dir, {4}).status, 0);
    EXPECT_EQ(testing::line_of(testing::read_file(dir / "out/x.ctl"), "TDEF"),
              "TDEF    16 LINEAR 00:00Z01jan1987 6hr");
  }
}

// A % in the name of a data set of a file a period is refused before anything is written: GrADS
// has no escape for it, and fills every code of its template in the whole path. Without
// --template, GrADS reads the DSET path as it stands.
TEST(JoinedPeriods, APercentInTheNameIsRefused) {
  TempDir dir;
  write_day(dir, 1);
  std::filesystem::create_directories(dir / "a%m2");
  std::filesystem::create_directories(dir / "in%d2/run");  // where the DSET path runs through
  const struct {
    std::vector<std::string> args;
    const char* folder;  // where it runs
    const char* named;
  } cases[] = {
      {{"-o", "x%m2.dat"}, "", "\"x%m2.dat\""},
      {{"-o", "a%m2/x.dat"}, "", "\"a%m2/x.dat\""},
      {{"-o", "x.dat", "-c", "../../x.ctl"}, "in%d2/run", "\"^in%d2/run/x.dat\""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--template"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    for (const std::string& input : day_names(1)) args.push_back(dir / input);
    const std::vector<std::string> names = testing::folder_names(dir / c.folder);
    EXPECT_TRUE(testing::refused(
        run_kelvora(args, dir / c.folder), 1,
        std::string("kelvora: --template cannot name its data files after ") + c.named +
            ": GrADS reads each % in a template's path as a code of its own, and would look for "
            "other files; name them without %\n"))
        << testing::join(args);
    EXPECT_EQ(testing::folder_names(dir / c.folder), names) << testing::join(args);
  }
  const auto plain = run_kelvora({"-o", "x%m2.dat", "u_19870101.nc"}, dir.path());
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(testing::line_of(testing::read_file(dir / "x%m2.ctl"), "DSET"), "DSET    ^x%m2.dat");
}

}  // namespace
}  // namespace kelvora
