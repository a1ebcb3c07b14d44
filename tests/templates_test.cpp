// A data set of a data file a period (--template): the files, what GrADS reads of them, and runs
// over more inputs that write only what is new.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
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

// A file of `steps` steps of `variable` on 3 latitudes by 4 longitudes, one every `days` days (a
// month where 0) from `first`; each value names its step since 1 January 2000, its variable
// (1e5 for v) and its place.
void write_steps(const std::string& path, const std::string& variable, const Date& first, int steps,
                 int days) {
  std::vector<double> times, values;
  for (int t = 0; t < steps; ++t) {
    const Date date = *(days ? add_minutes(first, 1440LL * days * t, Calendar::standard)
                             : add_months(first, t, Calendar::standard));
    const double day =
        static_cast<double>(minutes_between({2000, 1, 1}, date, Calendar::standard)) / 1440;
    times.push_back(day);
    for (int p = 0; p < 12; ++p) values.push_back((variable == "v" ? 1e5 : 0) + day * 12 + p);
  }
  testing::make_small_series(path, variable, times, values);
}

// The values of one data file of u and v: each time's u then v, as write_steps made them.
std::vector<float> expected(const std::vector<double>& days) {
  std::vector<float> values;
  for (const double day : days) {
    for (const double offset : {0.0, 1e5}) {
      for (int p = 0; p < 12; ++p) values.push_back(static_cast<float>(offset + day * 12 + p));
    }
  }
  return values;
}

// The values of a data file of u alone.
std::vector<float> expected_one(const std::vector<double>& days) {
  std::vector<float> values;
  for (const double day : days) {
    for (int p = 0; p < 12; ++p) values.push_back(static_cast<float>(day * 12 + p));
  }
  return values;
}

std::vector<double> days_of_months(int year) {
  std::vector<double> days;
  for (int m = 1; m <= 12; ++m) {
    days.push_back(
        static_cast<double>(minutes_between({2000, 1, 1}, {year, m, 16}, Calendar::standard)) /
        1440);
  }
  return days;
}

struct stat status_of(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status;
}

// A file of `steps` steps of `variable`, `hours` apart from hour `first` of 1 January 1987; each
// value names its variable (1e5 for v), its hour since then and its place.
void write_hours(const std::string& path, const std::string& variable, int first, int steps,
                 int hours) {
  std::vector<double> times, values;
  for (int t = 0; t < steps; ++t) {
    times.push_back(first + t * hours);
    for (int p = 0; p < 12; ++p)
      values.push_back((variable == "v" ? 1e5 : 0) + (first + t * hours) * 12 + p);
  }
  testing::make_cdl(
      testing::fill_in(testing::small_series_cdl(), {{"steps", std::to_string(steps)},
                                                     {"variable", variable},
                                                     {"units", "hours since 1987-01-01"},
                                                     {"time_attributes", ""},
                                                     {"times", testing::cdl_values(times)},
                                                     {"values", testing::cdl_values(values)}}),
      path);
}

// The files of u and v of day `day` of January 1987, each of four 6-hourly steps: "u_19870102.nc".
std::vector<std::string> write_day(const TempDir& dir, int day) {
  std::vector<std::string> names;
  for (const char* v : {"u", "v"}) {
    names.push_back(std::string(v) + format("_198701%02d.nc", day));
    write_hours(dir / names.back(), v, 24 * (day - 1), 4, 6);
  }
  return names;
}

// A file a year, and a file a month of days: each input's data file named after its period, the
// descriptor's template, and each file holding its period's fields.
TEST(Templates, EachInputItsDataFile) {
  TempDir dir;
  for (const int year : {2000, 2001}) {
    for (const char* v : {"u", "v"}) {
      write_steps(dir / (std::string(v) + std::to_string(year) + ".nc"), v, {year, 1, 16}, 12, 0);
    }
  }
  std::filesystem::create_directory(dir / "out");
  const auto r = run_kelvora(
      {"--template", "-o", "out/x.dat", "u2001.nc", "v2000.nc", "u2000.nc", "v2001.nc"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string descriptor = testing::read_file(dir / "out/x.ctl");
  EXPECT_EQ(testing::line_of(descriptor, "DSET"), "DSET    ^x_%y4.dat");
  EXPECT_EQ(testing::line_of(descriptor, "OPTIONS"), "OPTIONS template");
  EXPECT_EQ(testing::line_of(descriptor, "TDEF"), "TDEF    24 LINEAR 00:00Z16jan2000 1mo");
  for (const int year : {2000, 2001}) {
    EXPECT_EQ(testing::read_floats(dir / ("out/x_" + std::to_string(year) + ".dat")),
              expected(days_of_months(year)))
        << year;
  }

  // Daily steps in files of a month: a data file a month.
  TempDir days;
  write_steps(days / "u1.nc", "u", {2000, 1, 1}, 31, 1);
  write_steps(days / "u2.nc", "u", {2000, 2, 1}, 29, 1);
  const auto d = run_kelvora({"--template", "u2.nc", "u1.nc"}, days.path());
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_EQ(testing::line_of(testing::read_file(days / "oskcoads.ctl"), "DSET"),
            "DSET    ^oskcoads_%y4%m2.dat");
  EXPECT_EQ(testing::read_floats(days / "oskcoads_200002.dat").size(), 29u * 12);
}

// GrADS finds each time in its period's file, opening the descriptor from another folder.
TEST(Templates, GradsReadsEveryPeriod) {
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  TempDir dir;
  write_steps(dir / "u2000.nc", "u", {2000, 1, 16}, 12, 0);
  write_steps(dir / "u2001.nc", "u", {2001, 1, 16}, 12, 0);
  std::filesystem::create_directory(dir / "out");
  ASSERT_EQ(
      run_kelvora({"--template", "-o", "out/u.dat", "u2001.nc", "u2000.nc"}, dir.path()).status, 0);
  std::filesystem::create_directory(dir / "elsewhere");
  testing::write_text(dir / "elsewhere/probe.gs",
                      "function main(args)\n'open ../out/u.ctl'\n'set gxout print'\n"
                      "'set prnopts %.1f 1 1'\n'set lon 90'\n'set lat 0'\n"
                      "'set time 16dec2000'\n'd u'\nsay result\n"
                      "'set time 16jan2001'\n'd u'\nsay result\n'quit'\n");
  const auto g = testing::run("grads", {"-blc", "run probe.gs"}, dir / "elsewhere");
  ASSERT_EQ(g.status, 0) << g.err;
  const auto grids = testing::printed_grids(g.out);
  ASSERT_EQ(grids.size(), 2u) << g.out;
  // Row 1, column 1 is place 5: day 350 (16 December 2000), then day 381.
  EXPECT_EQ(grids[0], std::vector<std::string>{"4205.0"});
  EXPECT_EQ(grids[1], std::vector<std::string>{"4577.0"});
}

// A run over one more input writes its one data file and a new descriptor, the others untouched;
// a changed input or other options write their periods again. Jobs that each convert their own
// inputs into one folder, then a run over all of them that converts nothing already there, make
// the same data set as one run.
TEST(Templates, RunsOverMoreInputsWriteWhatIsNew) {
  TempDir dir;
  for (const int year : {2000, 2001, 2002}) {
    for (const char* v : {"u", "v"}) {
      write_steps(dir / (std::string(v) + std::to_string(year) + ".nc"), v, {year, 1, 16}, 12, 0);
    }
  }
  const std::vector<std::string> two = {"--template", "u2000.nc", "v2000.nc", "u2001.nc",
                                        "v2001.nc"};
  ASSERT_EQ(run_kelvora(two, dir.path()).status, 0);
  const struct stat before = status_of(dir / "oskcoads_2000.dat");
  std::vector<std::string> three = {"-v"};
  three.insert(three.end(), two.begin(), two.end());
  three.insert(three.end(), {"u2002.nc", "v2002.nc"});
  const auto r = run_kelvora(three, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const struct stat after = status_of(dir / "oskcoads_2000.dat");
  EXPECT_EQ(after.st_ino, before.st_ino) << "kept, not written again";
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(r.out.find("reading u2000.nc"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" [] reading u2002.nc for time step 25\n"), std::string::npos) << r.out;
  EXPECT_EQ(testing::line_of(testing::read_file(dir / "oskcoads.ctl"), "TDEF"),
            "TDEF    36 LINEAR 00:00Z16jan2000 1mo");
  EXPECT_EQ(testing::read_floats(dir / "oskcoads_2002.dat"), expected(days_of_months(2002)));

  // Other options make other bytes: every period is written again.
  std::vector<std::string> window = {"-i", "2,3,1"};
  window.insert(window.end(), three.begin(), three.end());
  ASSERT_EQ(run_kelvora(window, dir.path()).status, 0);
  EXPECT_NE(status_of(dir / "oskcoads_2000.dat").st_ino, before.st_ino);

  // Jobs of their own inputs into one folder, then a run over all that converts none of them.
  TempDir shared;
  for (const int year : {2000, 2001, 2002}) {
    const std::string y = std::to_string(year);
    ASSERT_EQ(run_kelvora({"--template", "-c", "/dev/null", "-o", shared / "x.dat",
                           dir / ("u" + y + ".nc"), dir / ("v" + y + ".nc")},
                          dir.path())
                  .status,
              0);
  }
  std::vector<std::string> all = {"-v", "--template", "-o", shared / "x.dat"};
  for (const char* file : {"u2000.nc", "u2001.nc", "u2002.nc", "v2000.nc", "v2001.nc", "v2002.nc"})
    all.push_back(dir / file);
  const auto last = run_kelvora(all, dir.path());
  ASSERT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(last.out.find(" [] reading"), std::string::npos) << last.out;
  for (const int year : {2000, 2001, 2002}) {
    EXPECT_EQ(testing::read_floats(shared / ("x_" + std::to_string(year) + ".dat")),
              expected(days_of_months(year)))
        << year;
  }
  EXPECT_EQ(testing::line_of(testing::read_file(shared / "x.ctl"), "TDEF"),
            "TDEF    36 LINEAR 00:00Z16jan2000 1mo");

  // An input written since: its period is converted again.
  write_steps(dir / "u2001.nc", "u", {2001, 1, 16}, 12, 0);
  const auto changed = run_kelvora(all, dir.path());
  ASSERT_EQ(changed.status, 0) << changed.err;
  EXPECT_NE(changed.out.find(" [] reading " + (dir / "u2001.nc") + " for time step 13\n"),
            std::string::npos)
      << changed.out;
  EXPECT_EQ(changed.out.find(" [] reading " + (dir / "u2000.nc")), std::string::npos);
}

// A file is named after its own period whatever the run is given: a day's files alone, or with
// the next days', each give their day's data file; a file of a month of days its month's.
TEST(Templates, EachFileIsNamedAfterItsOwnPeriodInAnyRun) {
  TempDir dir;
  for (const int day : {1, 2, 3}) write_day(dir, day);
  write_hours(dir / "daily.nc", "u", 0, 1, 24);
  write_hours(dir / "month.nc", "u", 0, 31, 24);
  const struct {
    std::vector<std::string> inputs;
    const char* dset;
    std::vector<std::string> files;
  } cases[] = {
      {{"u_19870102.nc", "v_19870102.nc"}, "^x_%y4%m2%d2.dat", {"x_19870102.dat"}},
      {{"u_19870101.nc", "u_19870102.nc", "u_19870103.nc"},
       "^x_%y4%m2%d2.dat",
       {"x_19870101.dat", "x_19870102.dat", "x_19870103.dat"}},
      {{"daily.nc"}, "^x_%y4%m2%d2.dat", {"x_19870101.dat"}},
      {{"month.nc"}, "^x_%y4%m2.dat", {"x_198701.dat"}},
  };
  int run = 0;
  for (const auto& c : cases) {
    const std::string out = "run" + std::to_string(++run);
    std::filesystem::create_directory(dir / out);
    std::vector<std::string> args = {"--template", "-o", out + "/x.dat"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    const auto r = run_kelvora(args, dir.path());
    ASSERT_EQ(r.status, 0) << testing::join(args) << r.err;
    EXPECT_EQ(testing::line_of(testing::read_file(dir / (out + "/x.ctl")), "DSET"),
              std::string("DSET    ") + c.dset)
        << testing::join(args);
    std::vector<std::string> names = {"x.ctl"};
    for (const std::string& file : c.files)
      names.insert(names.end(), {"." + file + ".kelvora", file});
    std::sort(names.begin(), names.end());
    EXPECT_EQ(testing::folder_names(dir / out), names) << testing::join(args);
  }
}

// The recipe of a cluster with a job a day: each job writes its own day's data file (none
// overwrites another's), and the last run over all the files reads none of them and leaves the
// bytes of one run over all of them.
TEST(Templates, JobsOfADayAndALastRunMakeTheDataSetOfOneRun) {
  TempDir dir;
  std::vector<std::string> all;
  for (const int day : {1, 2, 3, 4}) {
    const std::vector<std::string> inputs = write_day(dir, day);
    all.insert(all.end(), inputs.begin(), inputs.end());
  }
  std::filesystem::create_directory(dir / "one");
  std::vector<std::string> one = {"--template", "-o", "one/x.dat"};
  one.insert(one.end(), all.begin(), all.end());
  ASSERT_EQ(run_kelvora(one, dir.path()).status, 0);

  std::filesystem::create_directory(dir / "jobs");
  for (std::size_t day = 0; day < 4; ++day) {
    const auto job = run_kelvora(
        {"--template", "-c", "/dev/null", "-o", "jobs/x.dat", all[2 * day], all[2 * day + 1]},
        dir.path());
    ASSERT_EQ(job.status, 0) << job.err;
  }
  EXPECT_EQ(testing::folder_names(dir / "jobs").size(), 8u) << "a data file and a stamp a day";
  std::vector<std::string> last = {"-v", "--template", "-o", "jobs/x.dat"};
  last.insert(last.end(), all.begin(), all.end());
  const auto r = run_kelvora(last, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find(" [] reading"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n         Periods kept: 4: x_19870101.dat to x_19870104.dat\n"
                       "      Periods written: none\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(testing::folder_names(dir / "jobs"), testing::folder_names(dir / "one"));
  EXPECT_EQ(testing::read_file(dir / "jobs/x.ctl"), testing::read_file(dir / "one/x.ctl"));
  // The stamps alike but for the line of the run that made them.
  const auto made_by_none = [](std::string stamp) {
    return stamp.substr(0, stamp.rfind("made by "));
  };
  for (const int day : {1, 2, 3, 4}) {
    const std::string name = format("x_198701%02d.dat", day);
    EXPECT_EQ(testing::read_file(dir / ("jobs/" + name)), testing::read_file(dir / ("one/" + name)))
        << name;
    EXPECT_EQ(made_by_none(testing::read_file(dir / ("jobs/." + name + ".kelvora"))),
              made_by_none(testing::read_file(dir / ("one/." + name + ".kelvora"))))
        << name;
  }
  EXPECT_EQ(testing::line_of(testing::read_file(dir / "jobs/x.ctl"), "TDEF"),
            "TDEF    16 LINEAR 00:00Z01jan1987 6hr");
}

// A run killed while it puts its data files in place is finished by the next run on that data set,
// whatever that run is asked: every period's file and stamp, and the descriptor, are the new ones.
TEST(Templates, RunKilledAtItsRenamesIsFinishedByTheNext) {
  TempDir dir;
  write_steps(dir / "u2000.nc", "u", {2000, 1, 16}, 12, 0);
  write_steps(dir / "u2001.nc", "u", {2001, 1, 16}, 12, 0);
  testing::RunOptions killed;
  killed.environment = {std::string("LD_PRELOAD=") + KELVORA_IO_SHIM,
                        "ASAN_OPTIONS=verify_asan_link_order=0",
                        "KELVORA_KILL_AT_RENAME=oskcoads_2001.dat"};
  ASSERT_EQ(run_kelvora({"--template", "u2000.nc", "u2001.nc"}, dir.path(), killed).status,
            128 + SIGKILL);
  const auto next = run_kelvora({"--template", "missing.nc"}, dir.path());
  EXPECT_EQ(next.status, 3) << next.err;
  EXPECT_EQ(testing::folder_names(dir.path()),
            (std::vector<std::string>{".oskcoads_2000.dat.kelvora", ".oskcoads_2001.dat.kelvora",
                                      "oskcoads.ctl", "oskcoads_2000.dat", "oskcoads_2001.dat",
                                      "u2000.nc", "u2001.nc"}));
  EXPECT_EQ(testing::read_floats(dir / "oskcoads_2001.dat"), expected_one(days_of_months(2001)));
}

// What --template cannot name ends the run with status 1 and nothing written.
TEST(Templates, InputsWithoutAPeriodOfTheirOwnAreRefused) {
  TempDir dir;
  write_steps(dir / "two.nc", "u", {2000, 1, 16}, 24, 0);
  write_steps(dir / "next.nc", "u", {2002, 1, 16}, 12, 0);
  testing::make_sample(testing::place_sample(), dir / "clim.nc");
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--template", "two.nc", "next.nc"},
       "kelvora: --template names each input's data file after the year, month, day or hour its "
       "steps lie in, but those of two.nc (2000-01-16 00:00 to 2001-12-16 00:00) are none of "
       "their own: convert it without --template\n"},
      {{"--template", "clim.nc"},
       "kelvora: --template names each input's data file after the dates of its steps, but the "
       "inputs are read as a climatology: convert them without --template\n"},
      {{"--template", "-o", "/dev/stdout", "next.nc"},
       "kelvora: --template writes a data file for each period, named after /dev/stdout, which "
       "is no file\n"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(testing::refused(run_kelvora(c.args, dir.path()), 1, c.line))
        << testing::join(c.args);
    EXPECT_FALSE(testing::file_exists(dir / "oskcoads.ctl")) << testing::join(c.args);
  }
}

}  // namespace
}  // namespace kelvora
