// Lagged ensembles: files of one variable whose dates overlap on one time line are the members of
// one GrADS variable over E, each on its own dates (EDEF's expanded form), each in a data file of
// its own; how they are told from a series over files, and what GrADS shows of them.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>

#include "test_util.h"

namespace kelvora {
namespace {

using testing::line_of;
using testing::read_file;
using testing::read_floats;
using testing::run_kelvora;
using testing::TempDir;

// The places of the small series' grid: 3 latitudes by 4 longitudes.
constexpr int PLACES = 12;

// The value that names its place: member m, day d since 2000-01-01, place p of the grid.
double place(int m, int d, int p) { return m * 10000 + d * 12 + p; }

// The forecast of member m: `steps` daily steps of `variable` from day `first`.
void write_forecast(const std::string& path, int m, int first, int steps,
                    const std::string& variable = "tas") {
  std::vector<double> values;
  for (int d = first; d < first + steps; ++d) {
    for (int p = 0; p < PLACES; ++p) values.push_back(place(m, d, p) + (variable == "v" ? 5e4 : 0));
  }
  testing::make_small_series(path, variable, testing::evenly(first, 1, steps), values);
}

// What the data file of member m holds: its days `first` to `last`, each day's variables in turn.
std::vector<float> member_values(int m, int first, int last, int stride = 1,
                                 std::vector<std::string> variables = {"tas"}) {
  std::vector<float> values;
  for (int d = first; d <= last; d += stride) {
    for (const std::string& v : variables) {
      for (int p = 0; p < PLACES; ++p)
        values.push_back(static_cast<float>(place(m, d, p) + (v == "v" ? 5e4 : 0)));
    }
  }
  return values;
}

// Three forecasts of ten days, started on 1, 2 and 3 January 2000.
const std::vector<std::string> FORECASTS = {"fc_20000102.nc", "fc_20000103.nc", "fc_20000101.nc"};
void write_forecasts(const TempDir& dir) {
  for (int m = 1; m <= 3; ++m)
    write_forecast(dir / ("fc_2000010" + std::to_string(m) + ".nc"), m, m - 1, 10);
}

std::vector<std::string> with(std::vector<std::string> options,
                              const std::vector<std::string>& operands) {
  options.insert(options.end(), operands.begin(), operands.end());
  return options;
}

const char* const LAGGED_LINES =
    "TDEF    12 LINEAR 00:00Z01jan2000 1dy\n"
    "EDEF    3\n"
    "20000101 10 00:00Z01jan2000\n"
    "20000102 10 00:00Z02jan2000\n"
    "20000103 10 00:00Z03jan2000\n"
    "ENDEDEF\n"
    "VARS    1\n"
    "tas 0 0 fc_20000101.nc to fc_20000103.nc\n"
    "ENDVARS\n";

// Each member on its own dates, in a data file of its own named after it; the same bytes by
// several workers, and the descriptor the same into a pipe, where the data files cannot go.
TEST(LaggedMembers, EachMemberOnItsOwnDatesInItsOwnFile) {
  TempDir dir;
  write_forecasts(dir);
  std::filesystem::create_directory(dir / "out");
  const auto r = run_kelvora(with({"-v", "-o", "out/x.dat"}, FORECASTS), dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string descriptor = read_file(dir / "out/x.ctl");
  EXPECT_EQ(line_of(descriptor, "DSET"), "DSET    ^x_%e.dat");
  EXPECT_EQ(line_of(descriptor, "OPTIONS"), "OPTIONS template");
  EXPECT_TRUE(descriptor.ends_with(LAGGED_LINES)) << descriptor;
  EXPECT_EQ(
      testing::folder_names(dir / "out"),
      (std::vector<std::string>{"x.ctl", "x_20000101.dat", "x_20000102.dat", "x_20000103.dat"}));
  for (int m = 1; m <= 3; ++m) {
    EXPECT_EQ(read_floats(dir / ("out/x_2000010" + std::to_string(m) + ".dat")),
              member_values(m, m - 1, m + 8))
        << m;
  }
  EXPECT_NE(r.out.find("              Members: 20000101 (fc_20000101.nc), 20000102 "
                       "(fc_20000102.nc), 20000103 (fc_20000103.nc)\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Series of"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("           Data files: one for each member, x_%e.dat\n"), std::string::npos)
      << r.out;
  // The steps of the ensemble's time line, each member's from its first date.
  EXPECT_NE(r.out.find(" [] reading fc_20000101.nc for time step 10\n"
                       " [] reading fc_20000102.nc for time step 2\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(r.out.ends_with(" [] reading fc_20000103.nc for time step 12\n")) << r.out;

  TempDir jobs;
  ASSERT_EQ(run_kelvora(with({"--jobs", "3", "-o", jobs / "x.dat"}, FORECASTS), dir.path()).status,
            0);
  for (const char* name : {"x_20000101.dat", "x_20000102.dat", "x_20000103.dat"})
    EXPECT_EQ(read_file(jobs / name), read_file(dir / ("out/" + std::string(name)))) << name;

  const auto piped =
      run_kelvora(with({"-o", "out/x.dat", "-c", "/dev/stdout"}, FORECASTS), dir.path());
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "DSET    ^out/x_%e.dat\n" + descriptor.substr(descriptor.find('\n') + 1));
  EXPECT_TRUE(testing::refused(
      run_kelvora(with({"-o", "/dev/stdout", "-c", "p.ctl"}, FORECASTS), dir.path()), 1,
      "kelvora: the members of a lagged ensemble start or end on other dates, which GrADS finds "
      "only in a data file for each member, named after /dev/stdout, which is no file\n"));
  EXPECT_FALSE(testing::file_exists(dir / "p.ctl"));
  EXPECT_TRUE(testing::refused(
      run_kelvora(with({"-o", "x%y.dat"}, FORECASTS), dir.path()), 1,
      "kelvora: the data files of a lagged ensemble cannot be named after \"x%y.dat\": GrADS reads "
      "each % in a template's path as a code of its own, and would look for other files; name "
      "them without %\n"));
}

// -t counts the steps of the ensemble's time line, from its first date to its last; each member
// has those of its own dates, and members that have every step selected are an ensemble of one
// time axis in one data file.
TEST(LaggedMembers, TimeStepsOfTheEnsemble) {
  const struct Case {
    std::vector<std::string> options;
    std::string lines;             // from TDEF to VARS
    std::vector<int> first, last;  // each member's days
    int stride;
  } cases[] = {
      {{"-t", "2,11,1"},
       "TDEF    10 LINEAR 00:00Z02jan2000 1dy\nEDEF    3\n20000101 9 00:00Z02jan2000\n"
       "20000102 10 00:00Z02jan2000\n20000103 9 00:00Z03jan2000\nENDEDEF\n",
       {1, 1, 2},
       {9, 10, 10},
       1},
      {{"-t", "1,12,2"},
       "TDEF    6 LINEAR 00:00Z01jan2000 2dy\nEDEF    3\n20000101 5 00:00Z01jan2000\n"
       "20000102 5 00:00Z03jan2000\n20000103 5 00:00Z03jan2000\nENDEDEF\n",
       {0, 2, 2},
       {8, 10, 10},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::join(c.options));
    TempDir dir;
    write_forecasts(dir);
    const auto r = run_kelvora(with(c.options, FORECASTS), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string descriptor = read_file(dir / "oskcoads.ctl");
    EXPECT_NE(descriptor.find(c.lines + "VARS"), std::string::npos) << descriptor;
    for (int m = 1; m <= 3; ++m) {
      EXPECT_EQ(read_floats(dir / ("oskcoads_2000010" + std::to_string(m) + ".dat")),
                member_values(m, c.first[m - 1], c.last[m - 1], c.stride))
          << m;
    }
  }
  // Days 3 to 10, which every forecast has.
  TempDir dir;
  write_forecasts(dir);
  ASSERT_EQ(run_kelvora(with({"-t", "3,10,1"}, FORECASTS), dir.path()).status, 0);
  const std::string descriptor = read_file(dir / "oskcoads.ctl");
  EXPECT_EQ(line_of(descriptor, "DSET"), "DSET    ^oskcoads.dat");
  EXPECT_EQ(line_of(descriptor, "OPTIONS"), "");
  EXPECT_EQ(line_of(descriptor, "EDEF"), "EDEF    3 NAMES 20000101 20000102 20000103");
  std::vector<float> all;
  for (int m = 1; m <= 3; ++m) {
    const std::vector<float> own = member_values(m, 2, 9);
    all.insert(all.end(), own.begin(), own.end());
  }
  EXPECT_EQ(read_floats(dir / "oskcoads.dat"), all);

  EXPECT_TRUE(testing::refused(
      run_kelvora(with({"-t", "1,1,1"}, FORECASTS), dir.path()), 3,
      "kelvora: fc_20000102.nc: its dates are steps 2 to 11 of the lagged ensemble of \"tas\", "
      "none of which -t 1,1,1 takes, and GrADS has no member without dates; take some steps of "
      "every member\n"));
  EXPECT_TRUE(testing::refused(
      run_kelvora(with({"-t", "1,13,1"}, FORECASTS), dir.path()), 3,
      "kelvora: fc_20000101.nc: the lagged ensemble of \"tas\" in 3 files has 12 time steps, "
      "fewer than the 13 needed\n"));
}

// Two variables of the same forecasts share the members and their dates; members of one that
// start or end on other dates than the other's, or a variable without members, end the run.
TEST(LaggedMembers, EveryVariableHasTheMembersDates) {
  TempDir dir;
  for (int m = 1; m <= 2; ++m) {
    write_forecast(dir / ("u_" + std::to_string(m) + ".nc"), m, m - 1, 4, "u");
    write_forecast(dir / ("v_" + std::to_string(m) + ".nc"), m, m - 1, m == 1 ? 5 : 4, "v");
    write_forecast(dir / ("w_" + std::to_string(m) + ".nc"), m, m - 1, 4, "v");
  }
  ASSERT_EQ(run_kelvora({"u_1.nc", "w_1.nc", "u_2.nc", "w_2.nc"}, dir.path()).status, 0);
  const std::string descriptor = read_file(dir / "oskcoads.ctl");
  EXPECT_NE(descriptor.find("EDEF    2\n1 4 00:00Z01jan2000\n2 4 00:00Z02jan2000\nENDEDEF\n"
                            "VARS    2\nu 0 0 u_1.nc to u_2.nc\nv 0 0 w_1.nc to w_2.nc\n"),
            std::string::npos)
      << descriptor;
  EXPECT_EQ(read_floats(dir / "oskcoads_2.dat"), member_values(2, 1, 4, 1, {"u", "v"}));
  EXPECT_TRUE(testing::refused(
      run_kelvora({"u_1.nc", "v_1.nc", "u_2.nc", "v_2.nc"}, dir.path()), 3,
      "kelvora: v_1.nc: the members of \"v\" (1, 2) do not start and end on the dates of those of "
      "\"u\" of u_1.nc; a data set has one ensemble: convert them in separate runs\n"));
  // A variable of one file, whose dates could not be the ensemble's.
  write_forecast(dir / "p.nc", 0, 0, 4, "p");
  EXPECT_TRUE(testing::refused(
      run_kelvora({"p.nc", "u_1.nc", "u_2.nc"}, dir.path()), 3,
      "kelvora: p.nc: \"p\" has no members, but \"u\" of u_1.nc has 2 (1, 2); a data set has one "
      "ensemble: convert them in separate runs\n"));
}

// With --template, a data file for each member and period (forecasts of days in January: a
// month); a member whose steps lie in two years has none of its own.
TEST(LaggedMembers, ADataFileForEachMemberAndPeriod) {
  TempDir dir;
  write_forecasts(dir);
  const auto r = run_kelvora(with({"-v", "--template"}, FORECASTS), dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("           Data files: one for each member and month, "
                       "oskcoads_%e_%y4%m2.dat\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(line_of(read_file(dir / "oskcoads.ctl"), "DSET"), "DSET    ^oskcoads_%e_%y4%m2.dat");
  for (int m = 1; m <= 3; ++m) {
    EXPECT_EQ(read_floats(dir / ("oskcoads_2000010" + std::to_string(m) + "_200001.dat")),
              member_values(m, m - 1, m + 8))
        << m;
  }
  write_forecast(dir / "fc_a.nc", 1, -4, 4);  // 28 to 31 December 1999
  write_forecast(dir / "fc_b.nc", 2, -2, 4);  // 30 December 1999 to 2 January 2000
  EXPECT_TRUE(testing::refused(
      run_kelvora({"--template", "-o", "y.dat", "fc_a.nc", "fc_b.nc"}, dir.path()), 1,
      "kelvora: --template names each input's data file after the year, month, day or hour its "
      "steps lie in, but those of fc_b.nc (1999-12-30 00:00 to 2000-01-02 00:00) are none of "
      "their own: convert it without --template\n"));
  EXPECT_FALSE(testing::file_exists(dir / "y.ctl"));
}

// A run killed while it puts the members' files in place is finished by the next run on that data
// set.
TEST(LaggedMembers, RunKilledAtItsRenamesIsFinishedByTheNext) {
  TempDir dir;
  write_forecasts(dir);
  testing::RunOptions killed;
  killed.environment = {std::string("LD_PRELOAD=") + KELVORA_IO_SHIM,
                        "ASAN_OPTIONS=verify_asan_link_order=0",
                        "KELVORA_KILL_AT_RENAME=oskcoads_20000102.dat"};
  ASSERT_EQ(run_kelvora(FORECASTS, dir.path(), killed).status, 128 + SIGKILL);
  const auto next = run_kelvora({"missing.nc"}, dir.path());
  EXPECT_EQ(next.status, 3) << next.err;
  EXPECT_EQ(testing::folder_names(dir.path()),
            (std::vector<std::string>{"fc_20000101.nc", "fc_20000102.nc", "fc_20000103.nc",
                                      "oskcoads.ctl", "oskcoads_20000101.dat",
                                      "oskcoads_20000102.dat", "oskcoads_20000103.dat"}));
  EXPECT_EQ(read_floats(dir / "oskcoads_20000103.dat"), member_values(3, 2, 11));
}

// GrADS, from another folder, shows at each date and member the value of that member's forecast
// for the date, nothing where the member has none, and the mean of the members that have one; so
// too from a data file a member and month, and from the forecasts themselves (--in-place).
TEST(LaggedMembers, GradsShowsEachMemberOnItsDates) {
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--template"},
        std::vector<std::string>{"--in-place"}}) {
    SCOPED_TRACE(testing::join(options));
    TempDir dir, elsewhere;
    write_forecasts(dir);
    std::filesystem::create_directory(dir / "out");
    ASSERT_EQ(run_kelvora(with(with(options, {"-o", "out/x.dat"}), FORECASTS), dir.path()).status,
              0);
    std::ostringstream script;
    script << "function main(args)\n'open " << dir / "out/x.ctl"
           << "'\n'set lat 0'\n'set lon 90'\ne=1\nwhile (e <= 3)\n  t=1\n  while (t <= 12)\n"
           << "    'set e 'e\n    'set t 't\n    'd tas'\n    v=subwrd(result,4)\n"
           << "    if (v < -1e8); v='none'; endif\n    say 'shown 'e' 't' 'v\n    t=t+1\n"
           << "  endwhile\n  e=e+1\nendwhile\n'set e 1'\n'set time 00Z03jan2000'\n"
           << "'d ave(tas, e=1, e=3)'\nr=sublin(result,2)\nsay 'mean 'subwrd(r,4)\n'set time "
              "00Z11jan2000'\n"
           << "'d ave(tas, e=1, e=3)'\nr=sublin(result,2)\nsay 'later 'subwrd(r,4)\n'set ens "
              "20000102'\n"
           << "'d tas'\nsay 'named 'subwrd(result,4)\n'quit'\n";
    testing::write_text(elsewhere / "probe.gs", script.str());
    const auto g = testing::run("grads", {"-blc", "run probe.gs"}, elsewhere.path());
    ASSERT_EQ(g.status, 0) << g.err;
    std::ostringstream expected;
    for (int m = 1; m <= 3; ++m) {
      for (int t = 1; t <= 12; ++t) {
        const int day = t - 1;  // place 5: row 2, column 2
        const bool has = day >= m - 1 && day <= m + 8;
        expected << "shown " << m << " " << t << " "
                 << (has ? std::to_string(static_cast<int>(place(m, day, 5))) : "none") << "\n";
      }
    }
    std::string shown;
    std::istringstream lines(g.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("shown ")) shown += line + "\n";
    }
    EXPECT_EQ(shown, expected.str()) << g.out;
    // On 3 January every member has a step; on the 11th the first no longer has one.
    const auto after = [&](const std::string& key) {
      const std::size_t at = g.out.find("\n" + key + " ");
      if (at == std::string::npos) return std::string("none");
      return line_of(g.out.substr(at + 1), key + " ").substr(key.size() + 1);
    };
    EXPECT_EQ(
        after("mean"),
        std::to_string(static_cast<int>((place(1, 2, 5) + place(2, 2, 5) + place(3, 2, 5)) / 3)))
        << g.out;
    EXPECT_EQ(after("later"),
              std::to_string(static_cast<int>((place(2, 10, 5) + place(3, 10, 5)) / 2)));
    EXPECT_EQ(after("named"), std::to_string(static_cast<int>(place(2, 10, 5))));
  }
}

}  // namespace
}  // namespace kelvora
