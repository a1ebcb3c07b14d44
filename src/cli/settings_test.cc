// The command line as the parser reads it: each option's field, the usage, help and version texts,
// the input table, the report, and the values and diagnostics that end the run.
#include "cli/settings.h"
#include "cli/resolve.h"

#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

#include "model/failure.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::join;

// The outcome of one parse: `line` counts only while `failed` is false, and `failure` only once it
// is true. `out` and `err` hold what was printed in either case.
struct Parsed {
  CommandLine line;
  std::string out, err;
  bool failed = false;
  // A filler until a Failure is caught. Its text says nothing while `failed` is false, apart from
  // being empty in the messages that stream it.
  Failure failure = Failure::error("");
};

// The command line of `args`, what the parser prints going to `out` and `err`; a Failure where the
// parser throws one.
CommandLine parse_line(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  // The parser takes the word at index 0 as the program's name, so without this one it would pass
  // over the first option. `args` is the function's own copy, and the caller's list stays as it
  // was.
  args.insert(args.begin(), "kelvora");
  std::vector<char*> argv;
  // The pointers lead into the buffers of the strings in `args`, so nothing may be added to `args`
  // or changed in size from here on. The strings live until the function returns, which covers the
  // call below.
  for (std::string& a : args) argv.push_back(a.data());
  // The array ends in a null pointer as main's argv does, and argc leaves it out: "-v" and "x.nc"
  // make an argc of 3 and an array of four pointers.
  argv.push_back(nullptr);
  // getopt keeps its position in global variables, and these tests call the parser many times in
  // one process. Each call must therefore start the scan afresh, or a case would depend on the
  // ones run before it.
  return parse_command_line(static_cast<int>(args.size()), argv.data(), out, err);
}

// Turns a thrown Failure into data, so that a test can look at the failure and at the printed text
// together. Anything thrown that is not a Failure passes through and fails the test.
Parsed parse(std::vector<std::string> args) {
  std::ostringstream out, err;
  Parsed p;
  try {
    // When the parser throws, this assignment never happens and `p.line` keeps its defaults. Tests
    // therefore assert on `failed` before they look at `line`.
    p.line = parse_line(std::move(args), out, err);
  } catch (const Failure& f) {
    p.failed = true;
    p.failure = f;
  }
  // Collected after the try block so that text printed before a failure is kept too. The test of
  // -v without a file depends on this: its report is in `out` although the parse failed.
  p.out = out.str();
  p.err = err.str();
  return p;
}

// Compared character by character, blanks at the ends of lines and the closing empty line
// included. An editor that strips trailing blanks from this raw string would make the usage test
// fail.
const char* const EXPECTED_USAGE = R"(PURPOSE:

   Utility to convert 1/2 degree OSK/COADS files in  NetCDF format to a
GrADS compatible IEEE file without the normal FORTRAN record descriptor
words embedded in it, or to a plain ASCII file. Subsetting and
coarsening of the half degree grids is also implemented.

   This utility works on NetCDF files included in the CDROMS part of the 
`Thalorine'' produced by QORV.

USAGE:

 kelvora [-v] [-g] [-s] [-a] [-d path] [-m m1,m2] [-w w1,w2] [-i i1,i2,idel] [-j j1,j2,jdel] [-X x1,x2,dx] [-Y y1,y2,dy] [-o fname] [-c fname] nc_file_name(s)

REQUIRED PARAMETERS:
 nc_file_name(s)  OSK/COADS NetCDF files (e.g., sst_wkc.nc)

OPTIONAL PARAMETERS:
 -v               enter verbose mode
 -g               enter debug mode
 -s               enter zonal grid swap mode
 -a               output file will be ASCCI; notice that
                  the output file in this case will no longer
                  be GrADS compatible.
 -d path          directory of OSK/COADS files; it must
                  end with a / in Unix and with \ in DOS.
                  (default: current directory)
 -m m1,m2         range of months (default: 1,12)
 -w w1,w2         range of weeks  (default: 0,0)
 -                If specified, file assumed weekly climatology.
 -i i1,i2,idel    range of zonal indices (default: 1,720,1)
 -j j1,j2,jdel    range of meridional indices (default: 1,360,1)
 -X x1,x2,dx      longitudinal range in whole degrees 
 -Y y1,y2,dy      latitudinal range in whole degrees 
 -o fname         output GrADS data file name (default: oskcoads.dat)
 -c fname         output GrADS control file name (default: oskcoads.ctl)

)";

// With no words at all the usage is the failure's own text, for the catcher to print, and the
// parser writes nothing to `out`. A line that has options but no file gets a short message
// instead, as OperandCount shows.
TEST(Settings, NoArgumentGivesBannerAndUsage) {
  const Parsed p = parse({});
  ASSERT_TRUE(p.failed);
  EXPECT_EQ(p.failure.status, 1);
  EXPECT_EQ(p.failure.stream, Failure::Stream::standard_error);
  // The std::string is needed because EXPECTED_USAGE is a pointer, not a literal: two character
  // pointers cannot be added, nor does the compiler join a literal to a variable.
  EXPECT_EQ(p.failure.text, std::string("\nkelvora - ver 1.0 Sep 95\n\n") + EXPECTED_USAGE);
  EXPECT_EQ(p.out, "");
}

// Each case compares the whole RunSettings, so it shows both that an option sets its fields and
// that it leaves the others at their defaults.
TEST(Settings, OptionsSetTheirFields) {
  struct Case {
    std::vector<std::string> args;
    RunSettings expected;  // only the fields that a case changes differ from the defaults
  };
  // Builds an expected value from the defaults and one change, so a new default needs no edit in
  // cases that do not name its field.
  auto with = [](auto change) {
    RunSettings s;
    change(s);
    return s;
  };
  // Number lists are read leniently. Empty pieces are skipped, so "3,,7" and ",3,7" both give 3
  // and 7. A piece is read up to the first character that is no digit, so "3x" gives 3, and a
  // leading blank or plus sign is accepted. Pieces beyond those the option needs are ignored, as
  // the 99 in " +3,7,99". Words after the first operand, or after "--", set nothing.
  const Case cases[] = {
      {{"x.nc"}, RunSettings{}},
      {{"-s", "-a", "x.nc"}, with([](RunSettings& s) { s.swap = s.ascii = true; })},
      {{"-vs", "x.nc"}, with([](RunSettings& s) { s.verbose = s.swap = true; })},
      {{"-g", "x.nc"}, with([](RunSettings& s) { s.verbose = s.debug = true; })},
      {{"-m", "12,12", "x.nc"},
       with([](RunSettings& s) { s.m1 = s.m2 = 12, s.times_given = true; })},
      {{"-m", "3,,7", "x.nc"},
       with([](RunSettings& s) { s.m1 = 3, s.m2 = 7, s.times_given = true; })},
      {{"-m", ",3,7", "x.nc"},
       with([](RunSettings& s) { s.m1 = 3, s.m2 = 7, s.times_given = true; })},
      {{"-m", "3x,7", "x.nc"},
       with([](RunSettings& s) { s.m1 = 3, s.m2 = 7, s.times_given = true; })},
      {{"-m", " +3,7,99", "x.nc"},
       with([](RunSettings& s) { s.m1 = 3, s.m2 = 7, s.times_given = true; })},
      {{"-w", "52,52", "x.nc"}, with([](RunSettings& s) {
         // -w leaves the months at their default range and marks the run as weekly; the two ranges
         // live in separate fields.
         s.w1 = s.w2 = 52;
         s.weekly = s.times_given = true;
       })},
      {{"-i", "1,720,720", "x.nc"},
       with([](RunSettings& s) { s.idel = 720, s.zonal_given = true; })},
      {{"-i", "5,5,1", "x.nc"},
       with([](RunSettings& s) { s.i1 = s.i2 = 5, s.zonal_given = true; })},
      {{"-i", "1,720,1,99", "x.nc"}, with([](RunSettings& s) { s.zonal_given = true; })},
      {{"-j", "1,360,360", "x.nc"},
       with([](RunSettings& s) { s.jdel = 360, s.meridional_given = true; })},
      {{"-i", "5,10,1", "-i", "7,8,1", "x.nc"},
       with([](RunSettings& s) { s.i1 = 7, s.i2 = 8, s.zonal_given = true; })},
      {{"-d/data/", "x.nc"}, with([](RunSettings& s) { s.directory = "/data/"; })},
      {{"-d", "-v", "x.nc"}, with([](RunSettings& s) { s.directory = "-v"; })},
      {{"-V", "3", "-G", "a", "-S", "b", "-A", "c", "x.nc"}, RunSettings{}},
      {{"--", "-v"}, RunSettings{}},
      {{"x.nc", "-v"}, RunSettings{}},
      {{"-X", "30,60,1", "-s", "x.nc"}, with([](RunSettings& s) {
         // Degrees become half-degree cells: the first is 2 * 30 + 1 = 61, the last 2 * 60 = 120
         // and the step 2 * 1 = 2. The degrees are kept beside the indices. As -s comes last here,
         // it decides the swap, and swap_by_degrees stays at its default.
         s.i1 = 61, s.i2 = 120, s.idel = 2;
         s.swap = true, s.longitudes = DegreeRange{30, 60, 1};
       })},
      {{"-s", "-X", "30,60,1", "x.nc"}, with([](RunSettings& s) {
         // The same two options the other way round: -X comes last, so it takes the swap over from
         // -s. `swap` is back at its default and swap_by_degrees is set.
         s.i1 = 61, s.i2 = 120, s.idel = 2;
         s.longitudes = DegreeRange{30, 60, 1}, s.swap_by_degrees = true;
       })},
      {{"-X", "-100,-80,1", "-i", "1,720,1", "x.nc"},
       with([](RunSettings& s) { s.swap = s.swap_by_degrees = s.zonal_given = true; })},
      {{"-i", "5,10,1", "-X", "30,60,2", "x.nc"}, with([](RunSettings& s) {
         // A later -X replaces the window of -i and takes back zonal_given too. The step of 2
         // degrees becomes 2 * 2 = 4 cells.
         s.i1 = 61, s.i2 = 120, s.idel = 4;
         s.longitudes = DegreeRange{30, 60, 2}, s.swap_by_degrees = true;
       })},
      {{"-X", "30,60,2", "-i", "5,10,1", "x.nc"}, with([](RunSettings& s) {
         // A later -i puts its own indices in place and drops the stored longitudes, but what -X
         // settled about the swap stays. The case of -100,-80 above shows the same with `swap`
         // itself set.
         s.i1 = 5, s.i2 = 10, s.idel = 1;
         s.zonal_given = s.swap_by_degrees = true;
       })},
      {{"-Y", "10,20,1", "-j", "1,360,1", "x.nc"},
       with([](RunSettings& s) { s.meridional_given = true; })},
      {{"--var", "SST", "--time=time", "--raw", "x.nc"}, with([](RunSettings& s) {
         // A long option takes its argument as the next word or after an equals sign; both forms
         // must fill the field alike.
         s.variables = {"SST"}, s.variables_given = true, s.time_name = "time", s.raw = true;
       })},
      {{"--var=a", "--var", "b", "-w", "1,2", "x.nc"}, with([](RunSettings& s) {
         // A second --var replaces the list of the first instead of adding to it, so "a" is gone.
         s.variables = {"b"}, s.variables_given = true, s.w1 = 1, s.w2 = 2;
         s.weekly = s.times_given = true;
       })},
      {{"x.nc", "--raw"}, RunSettings{}},
      {{"--big-endian", "--sequential", "x.nc"},
       with([](RunSettings& s) { s.byte_order = ByteOrder::big, s.sequential = true; })},
      {{"--big-endian", "--little-endian", "x.nc"},
       with([](RunSettings& s) { s.byte_order = ByteOrder::little; })},
      {{"--jobs", "3", "--jobs=12", "x.nc"}, with([](RunSettings& s) { s.jobs = 12; })},
      {{"--jobs", "007", "x.nc"}, with([](RunSettings& s) { s.jobs = 7; })},
      {{"--vectors", "ua,va", "--vectors=uas,vas,tauu,tauv", "x.nc"}, with([](RunSettings& s) {
         // The second --vectors replaces the first here too. The names stay one flat list in which
         // each two neighbours are a vector, x then y: uas with vas, tauu with tauv.
         s.vectors = {"uas", "vas", "tauu", "tauv"};
       })},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.args);
    // A failed parse leaves default settings behind, and comparing those would only hide the
    // reason. The assertion ends the test here and shows the failure's text.
    ASSERT_FALSE(p.failed) << join(c.args) << ": " << p.failure.text;
    EXPECT_EQ(p.line.settings, c.expected) << join(c.args);
    EXPECT_EQ(p.line.action, CommandLine::Action::convert) << join(c.args);
  }
}

// --help and --version answer at once, whatever follows; after an operand they are file names.
TEST(Settings, HelpAndVersion) {
  // The -m 0,0 after --help would be refused if it were read, so that case shows that reading
  // stops at --help. "--vers" is taken as a shortened --version. The lines without a file also
  // pass, as no operand is asked for once the action is help or version.
  const struct {
    std::vector<std::string> args;
    CommandLine::Action action;
  } cases[] = {
      {{"--help"}, CommandLine::Action::help},
      {{"-v", "--help", "-m", "0,0"}, CommandLine::Action::help},
      {{"--version", "x.nc"}, CommandLine::Action::version},
      {{"--vers"}, CommandLine::Action::version},
      {{"x.nc", "--help"}, CommandLine::Action::convert},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.args);
    ASSERT_FALSE(p.failed) << join(c.args) << p.failure.text;
    EXPECT_EQ(p.line.action, c.action) << join(c.args);
    // The parser only reports the action and leaves the printing of the text to its caller.
    EXPECT_EQ(p.out, "") << join(c.args);
  }
  // The literals join at compile time, which requires KELVORA_VERSION to be defined as a quoted
  // string.
  EXPECT_EQ(version_text(), "kelvora " KELVORA_VERSION "\n");
}

// Every option --help lists beyond the usage text is one the parser takes.
TEST(Settings, LongOptionsTextNamesOptionsThatParse) {
  // The option names are taken from the help text itself, so an option that is listed there but
  // unknown to the parser fails without a second list to maintain.
  const std::string text = long_options_text();
  ASSERT_NE(text.find("\nLONG OPTIONS:\n"), std::string::npos) << text;
  int options = 0;
  // An option's line begins with one blank and two dashes. `at` stands on the line end before it,
  // so at + 2 is the first dash.
  for (std::size_t at = text.find("\n --"); at != std::string::npos;
       at = text.find("\n --", at + 1)) {
    // The name and its argument end at the first double blank. A help line with a single blank
    // there would carry words of its description into `usage`.
    const std::size_t end = text.find("  ", at + 2);
    const std::string usage = text.substr(at + 2, end - at - 2);  // "--var NAME"
    const std::size_t blank = usage.find(' ');
    std::vector<std::string> args = {usage.substr(0, blank)};
    // A name, a number where the usage names one, or the pair of names it names.
    if (blank != std::string::npos) {
      const std::string argument = usage.substr(blank + 1);
      // A plain "x" would not do for all of them: --jobs takes only a whole number and --vectors
      // only pairs of names.
      args.push_back(argument == "N" ? "2" : argument == "U,V" ? argument : "x");
    }
    args.push_back("in.nc");
    EXPECT_FALSE(parse(args).failed) << usage;
    ++options;
  }
  // The count keeps the loop from passing because it found nothing, and it catches a line laid out
  // differently. It has to change with each long option added to or removed from the text.
  EXPECT_EQ(options, 13) << text;
  // -t starts with a single dash, so the scan above misses it and it is checked on its own.
  EXPECT_FALSE(parse({"-t", "1,2,1", "in.nc"}).failed);
  EXPECT_NE(text.find("\n -t t1,t2,tdel "), std::string::npos) << text;
}

// The options of the run that converts instead are the words before the operands without each
// --in-place, spelt out or cut short as getopt takes it, and with any word an option takes as its
// argument kept.
TEST(Settings, ConvertingOptionsLeaveOutInPlace) {
  // In the last case the first --in-place is dropped, "--" ends the options and is kept, and the
  // second --in-place is an operand, so it does not appear among the options. After -o the same
  // word is a file name, which is why in_place stays false there.
  const struct {
    std::vector<std::string> args;
    bool in_place;
    std::vector<std::string> converting;
  } cases[] = {
      {{"-v", "in.nc"}, false, {"-v"}},
      {{"--in-place", "-t", "1,2,1", "in.nc"}, true, {"-t", "1,2,1"}},
      {{"-s", "--in", "--in-place", "in.nc"}, true, {"-s"}},
      {{"-o", "--in-place", "in.nc"}, false, {"-o", "--in-place"}},
      {{"--in-place", "--", "--in-place"}, true, {"--"}},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.args);
    ASSERT_FALSE(p.failed) << join(c.args) << p.failure.text;
    EXPECT_EQ(p.line.settings.in_place, c.in_place) << join(c.args);
    EXPECT_EQ(p.line.converting_options, c.converting) << join(c.args);
  }
}

// The last of -m, -w and -t decides how the time steps are read.
TEST(Settings, TheLastTimeOptionDecides) {
  // The cases give options only; the loop adds the operand. -m and -w take no step, so their
  // windows come out with a step of 1.
  const struct {
    std::vector<std::string> args;
    TimeKind kind;
    Window times;
  } cases[] = {
      {{"-w", "1,2", "-m", "3,4"}, TimeKind::months, {3, 4, 1}},
      {{"-m", "3,4", "-w", "1,2"}, TimeKind::weeks, {1, 2, 1}},
      {{"-m", "3,4", "-t", "2,9,3"}, TimeKind::steps, {2, 9, 3}},
      {{"-t", "2,9,3", "-w", "5,6"}, TimeKind::weeks, {5, 6, 1}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // Without an operand the parse would end with "no files specified" before any selection could
    // be made.
    args.push_back("x.nc");
    const Parsed p = parse(args);
    ASSERT_FALSE(p.failed) << join(args);
    TimeAxis axis;
    // Twelve steps are enough for every window in the table, the furthest of which ends at 9.
    axis.timeless = false, axis.steps = 12;
    Selection expected;  // of the whole grid
    // No zonal or meridional option is given, so the selection is the whole half-degree grid: 360
    // / 0.5 = 720 columns and 180 / 0.5 = 360 rows.
    expected.columns = {1, 720, 1}, expected.rows = {1, 360, 1};
    expected.time_kind = c.kind, expected.times = c.times;
    // Checked on the selection instead of on single fields, so the parser and the code that
    // resolves its settings must agree on which option came last.
    EXPECT_EQ(select_on_first_input(p.line.settings, time_reading_given(p.line.settings), half_degree_grid(), axis), expected)
        << join(args);
  }
}

// Refusals come from two stages. Values wrong on any grid, such as a first index above the last,
// are refused by the parser, even where no file is named. Values that depend on the grid, such as
// column 721, pass the parser and need an operand to get as far as the selection.
TEST(Settings, InvalidValuesEndTheRunWithTheirMessage) {
  struct Case {
    std::vector<std::string> args;
    // The failure's whole text. An empty one marks a command line that must be accepted.
    std::string message;
  };
  // Missing pieces count as 0, so "1,720" fails on a step of 0. Numbers too large for an int are
  // held at its limits, not wrapped: 4294967297 is 2^32 + 1 and would wrap to 1, making a valid
  // range of 1,1,1. --jobs is stricter than the ranges and refuses a sign, trailing characters and
  // an overflow.
  const Case cases[] = {
      {{"-m", "0,5"}, "kelvora: invalid range of months: 0 5\n"},
      {{"-m", "13,1"}, "kelvora: invalid range of months: 13 1\n"},
      {{"-m", "a,7"}, "kelvora: invalid range of months: 0 7\n"},
      {{"-m", "12,1"}, "kelvora: invalid range of months: 12 1\n"},
      {{"-m", "5"}, "kelvora: invalid range of months: 5 0\n"},
      {{"-m", ""}, "kelvora: invalid range of months: 0 0\n"},
      {{"-w", "5,3"}, "kelvora: invalid range of weeks: 5 3\n"},
      {{"-w", "1,53"}, "kelvora: invalid range of weeks: 1 53\n"},
      {{"-w", "0,0"}, "kelvora: invalid range of weeks: 0 0\n"},
      {{"-i", "10,5,1"}, "kelvora: invalid zonal range: 10 5 1\n"},
      {{"-i", "0,10,1"}, "kelvora: invalid zonal range: 0 10 1\n"},
      {{"-i", "1,721,1", "x.nc"}, "kelvora: invalid zonal range: 1 721 1\n"},
      {{"-i", "1,720,0"}, "kelvora: invalid zonal range: 1 720 0\n"},
      {{"-i", "1,720,721", "x.nc"}, "kelvora: invalid zonal range: 1 720 721\n"},
      {{"-i", "1,720"}, "kelvora: invalid zonal range: 1 720 0\n"},
      {{"-i", "99999999999,1,1"}, "kelvora: invalid zonal range: 2147483647 1 1\n"},
      {{"-i", "-99999999999,1,1"}, "kelvora: invalid zonal range: -2147483648 1 1\n"},
      {{"-i", "4294967297,4294967297,1", "x.nc"},
       "kelvora: invalid zonal range: 2147483647 2147483647 1\n"},
      {{"-j", "1,361,1", "x.nc"}, "kelvora: invalid meridional range: 1 361 1\n"},
      {{"-j", "20,10,2"}, "kelvora: invalid meridional range: 20 10 2\n"},
      {{"-j", "1,360,361", "x.nc"}, "kelvora: invalid meridional range: 1 360 361\n"},
      // The first invalid option ends the run: the banner and report never appear.
      {{"-v", "-m", "0,5", "-w", "9,1", "sst_wkc.nc"}, "kelvora: invalid range of months: 0 5\n"},
      // A window in degrees is read on the inputs' grid, after the other options.
      {{"-X", "60,30,1", "-m", "0,5"}, "kelvora: invalid range of months: 0 5\n"},
      {{"-X", "60,30,1", "x.nc"},
       "kelvora: invalid longitudinal range: 60.000000 30.000000 1.000000\n"},
      {{"-v", "x.nc"}, ""},
      {{"--var", "", "x.nc"}, "kelvora: --var needs a name\n"},
      {{"--time=", "x.nc"}, "kelvora: --time needs a name\n"},
      {{"--vectors", "ua,,va", "x.nc"}, "kelvora: --vectors needs a name\n"},
      {{"--vectors", "ua,va,wa", "x.nc"},
       "kelvora: --vectors takes the two components of each vector, x then y, but gives 3 "
       "names\n"},
      {{"--vectors", "ua,ua", "x.nc"}, "kelvora: --vectors names \"ua\" twice\n"},
      {{"-t", "0,5,1", "x.nc"}, "kelvora: invalid range of time steps: 0 5 1\n"},
      {{"-t", "5,2,1", "x.nc"}, "kelvora: invalid range of time steps: 5 2 1\n"},
      {{"-t", "1,5", "x.nc"}, "kelvora: invalid range of time steps: 1 5 0\n"},
      {{"-v", "-a", "--big-endian", "x.nc"},
       "kelvora: -a writes text, which has no byte order or record markers: convert without -a, "
       "or without --big-endian\n"},
      {{"--sequential", "--little-endian", "-a", "x.nc"},
       "kelvora: -a writes text, which has no byte order or record markers: convert without -a, "
       "or without --little-endian and --sequential\n"},
      {{"--jobs", "0", "x.nc"},
       "kelvora: invalid number of jobs: \"0\": give a whole number from 1\n"},
      {{"--jobs", "-2", "x.nc"},
       "kelvora: invalid number of jobs: \"-2\": give a whole number from 1\n"},
      {{"--jobs", "+2", "x.nc"},
       "kelvora: invalid number of jobs: \"+2\": give a whole number from 1\n"},
      {{"--jobs", "4x", "x.nc"},
       "kelvora: invalid number of jobs: \"4x\": give a whole number from 1\n"},
      {{"--jobs", "", "x.nc"},
       "kelvora: invalid number of jobs: \"\": give a whole number from 1\n"},
      {{"--jobs", "99999999999", "x.nc"},
       "kelvora: invalid number of jobs: \"99999999999\": give a whole number from 1\n"},
      {{"--jobs", "2\n\"", "x.nc"},
       "kelvora: invalid number of jobs: \"2\\012\\\"\": give a whole number from 1\n"},
  };
  for (const Case& c : cases) {
    if (c.message.empty()) {
      EXPECT_FALSE(parse(c.args).failed) << join(c.args);
      continue;
    }
    // Bounds that depend on the grid are checked once it is known: here the half-degree grid.
    std::ostringstream out, err;
    // Runs both stages in the order of a real run, so the first refusal is the one compared.
    // Nothing happens until `refused` calls it, and the streams are captured by reference to be
    // inspected afterwards.
    const auto read = [&] {
      const CommandLine line = parse_line(c.args, out, err);
      select_on_first_input(line.settings, time_reading_given(line.settings), half_degree_grid(), TimeAxis{});
    };
    EXPECT_TRUE(testing::refused(read, 1, c.message)) << join(c.args);
    EXPECT_EQ(out.str(), "") << join(c.args);
    // This also holds for the cases with -v, whose banner waits until the option values have
    // passed. A case with -v that is refused only on the grid cannot join this table, because its
    // banner would already be in `err`.
    EXPECT_EQ(err.str(), "") << join(c.args);
  }
}

// -c wins whether it comes before or after -o, so a later -o must not overwrite the descriptor
// name. For ".hidden.dat" the leading dot is skipped and the cut falls before ".dat", giving
// ".hidden.ctl". "..." has no dot after its leading ones, so it is kept whole and becomes
// "....ctl".
TEST(Settings, DescriptorNameFollowsDataFileUnlessGiven) {
  struct Case {
    std::vector<std::string> args;
    std::string data_file, descriptor_file;
  };
  const Case cases[] = {
      {{"-o", "out.dat"}, "out.dat", "out.ctl"},
      {{"-o", "out"}, "out", "out.ctl"},
      {{"-o", "out.old.dat"}, "out.old.dat", "out.ctl"},
      {{"-o", "./out.dat"}, "./out.dat", "./out.ctl"},
      // Cut in the data file's name, in its folder: a dot in a folder's name ends nothing.
      {{"-o", "../run.1/out.dat"}, "../run.1/out.dat", "../run.1/out.ctl"},
      {{"-o", "runs/exp.1/sst.dat"}, "runs/exp.1/sst.dat", "runs/exp.1/sst.ctl"},
      {{"-o", "/tmp/t.X/od/out.dat"}, "/tmp/t.X/od/out.dat", "/tmp/t.X/od/out.ctl"},
      {{"-o", "run.1/out"}, "run.1/out", "run.1/out.ctl"},
      {{"-o", "run.1/.hidden.dat"}, "run.1/.hidden.dat", "run.1/.hidden.ctl"},
      {{"-o", "run.1/..."}, "run.1/...", "run.1/....ctl"},
      {{"-o", "run.1/"}, "run.1/", "run.1/.ctl"},
      {{"-o", "/x.dat"}, "/x.dat", "/x.ctl"},
      {{"-o", ".hidden"}, ".hidden", ".hidden.ctl"},
      {{"-o", "..."}, "...", "....ctl"},
      {{"-o", ""}, "", ".ctl"},
      {{"-c", "my.ctl", "-o", "out.dat"}, "out.dat", "my.ctl"},
      {{"-o", "out.dat", "-c", "my.ctl"}, "out.dat", "my.ctl"},
      {{"-o", "a.dat", "-o", "b.dat"}, "b.dat", "b.ctl"},
      {{"-c", "only.ctl"}, "oskcoads.dat", "only.ctl"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("x.nc");
    const Parsed p = parse(args);
    ASSERT_FALSE(p.failed) << join(c.args);
    EXPECT_EQ(p.line.settings.data_file, c.data_file) << join(c.args);
    EXPECT_EQ(p.line.settings.descriptor_file, c.descriptor_file) << join(c.args);
  }
}

// The path is the -d text and the operand put together with no slash added: "/data" and "sst.nc"
// give "/datasst.nc". The stem drops leading dots, unlike the derived descriptor name, so
// ".sst.nc" gives "sst". A lone "-" is an operand, and a "-v" after the first operand is a file
// name.
TEST(Settings, InputTableHoldsPathsAndStems) {
  struct Entry {
    std::string path, stem;
  };
  struct Case {
    std::vector<std::string> args;
    std::vector<Entry> expected;
  };
  // Stems are not held to the 15 characters of a GrADS name: all 120 come through.
  const std::string long_name(120, 'a');
  const Case cases[] = {
      {{"x.nc"}, {{"x.nc", "x"}}},
      {{"-d", "/data", "sst.nc"}, {{"/datasst.nc", "sst"}}},
      {{"-d", "/cd/", "a.nc", "b.nc"}, {{"/cd/a.nc", "a"}, {"/cd/b.nc", "b"}}},
      {{".sst.nc"}, {{".sst.nc", "sst"}}},
      {{"sst"}, {{"sst", "sst"}}},
      {{"sub.d/sst.nc"}, {{"sub.d/sst.nc", "sst"}}},
      {{"../data/.sst_mnc.nc"}, {{"../data/.sst_mnc.nc", "sst_mnc"}}},
      {{"data/"}, {{"data/", ""}}},
      {{"..."}, {{"...", ""}}},
      {{""}, {{"", ""}}},
      {{"sst_wkc.nc", "-v"}, {{"sst_wkc.nc", "sst_wkc"}, {"-v", "-v"}}},
      {{"-", "x.nc"}, {{"-", "-"}, {"x.nc", "x"}}},
      {{long_name + ".nc"}, {{long_name + ".nc", long_name}}},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.args);
    ASSERT_FALSE(p.failed) << join(c.args);
    // Has to stop the test on a mismatch, since the loop below indexes `entries` by the expected
    // count.
    ASSERT_EQ(p.line.inputs.entries.size(), c.expected.size()) << join(c.args);
    for (std::size_t k = 0; k < c.expected.size(); ++k) {
      EXPECT_EQ(p.line.inputs.entries[k].path, c.expected[k].path) << join(c.args);
      EXPECT_EQ(p.line.inputs.entries[k].stem, c.expected[k].stem) << join(c.args);
    }
  }
}

// --var U,V: an entry for each input and variable, input by input; the stems and descriptions
// name the variable where an input gives several.
TEST(Settings, SeveralVariablesPerInput) {
  // The braces of an InputFile give its path, stem, variable and description, in that order. In
  // the last case the second --var leaves a single variable, so the stem is plain "a" again and
  // the description is the bare path.
  const struct {
    std::vector<std::string> args;
    std::vector<InputFile> expected;
  } cases[] = {
      {{"--var", "sst", "a.nc"}, {{"a.nc", "a", "sst", "a.nc"}}},
      {{"--var", "U,V", "-d", "in/", "wind.nc"},
       {{"in/wind.nc", "wind_U", "U", "in/wind.nc U"},
        {"in/wind.nc", "wind_V", "V", "in/wind.nc V"}}},
      {{"--var", "U,V", "a.nc", "b.nc"},
       {{"a.nc", "a_U", "U", "a.nc U"},
        {"a.nc", "a_V", "V", "a.nc V"},
        {"b.nc", "b_U", "U", "b.nc U"},
        {"b.nc", "b_V", "V", "b.nc V"}}},
      {{"--var", "U,V", "--var", "T", "a.nc"}, {{"a.nc", "a", "T", "a.nc"}}},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.args);
    ASSERT_FALSE(p.failed) << join(c.args) << p.failure.text;
    ASSERT_EQ(p.line.inputs.entries.size(), c.expected.size()) << join(c.args);
    for (std::size_t k = 0; k < c.expected.size(); ++k) {
      const InputFile& got = p.line.inputs.entries[k];
      const InputFile& want = c.expected[k];
      // Compares these four fields at once; a difference in any other field of the entry would go
      // unnoticed.
      EXPECT_EQ(std::tie(got.path, got.stem, got.variable, got.description),
                std::tie(want.path, want.stem, want.variable, want.description))
          << join(c.args) << " entry " << k;
    }
  }
  // One input with two variables makes two GrADS variables, so exactly two names fit, in the order
  // of --var.
  const Parsed named = parse({"--var", "U,V", "--names", "u,vwind", "wind.nc"});
  ASSERT_FALSE(named.failed) << named.failure.text;
  EXPECT_EQ(named.line.settings.grads_names, (std::vector<std::string>{"u", "vwind"}));
  // GrADS keeps 15 characters: a name of exactly 15 is taken as it stands.
  const Parsed longest = parse({"--names", "abcdefghijklmno", "a.nc"});
  ASSERT_FALSE(longest.failed) << longest.failure.text;
  EXPECT_EQ(longest.line.settings.grads_names, (std::vector<std::string>{"abcdefghijklmno"}));
}

// What --var and --names refuse, and the limit of 50 GrADS variables.
TEST(Settings, VariableListsAndNamesAreChecked) {
  // Unlike the number lists, name lists do not skip empty pieces: "U," is refused for the empty
  // name after its comma. Names are compared without regard to case, so "u,U" counts as the same
  // name twice. The 16 letters here are one more than the longest name accepted in the test above.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--var", "U,,V", "a.nc"}, "kelvora: --var needs a name\n"},
      {{"--var", "U,", "a.nc"}, "kelvora: --var needs a name\n"},
      {{"--names", "", "a.nc"}, "kelvora: --names needs a name\n"},
      {{"--var", "U,V", "--names", "u", "a.nc"},
       "kelvora: --names gives 1 names for 2 variables\n"},
      {{"--var", "var", "--names", "a,b", "a.nc"},
       "kelvora: --names gives 2 names for 1 variables\n"},
      {{"--names", "2m", "a.nc"},
       "kelvora: invalid GrADS variable name \"2m\": it does not start with a letter\n"},
      {{"--names", "sst_x", "a.nc"},
       "kelvora: invalid GrADS variable name \"sst_x\": it holds more than letters and digits\n"},
      {{"--names", "abcdefghijklmnop", "a.nc"},
       "kelvora: invalid GrADS variable name \"abcdefghijklmnop\": it is longer than 15 "
       "characters\n"},
      {{"--names", "LAT", "a.nc"},
       "kelvora: invalid GrADS variable name \"LAT\": GrADS keeps it for its own coordinate\n"},
      {{"--var", "U,V", "--names", "u,U", "a.nc"},
       "kelvora: GrADS variable name given twice: \"U\"\n"},
      // A name given by the user is shown in quotes, a line end as \n: it cannot add a line.
      {{"--names", "a\nkelvora: b", "a.nc"},
       "kelvora: invalid GrADS variable name \"a\\nkelvora: b\": it holds more than letters and "
       "digits\n"},
      {{"--time", "t\nx", "a.nc"},
       "kelvora: invalid name for --time: \"t\\nx\": it holds a control character\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    EXPECT_TRUE(testing::refused([&] { parse_line(c.args, out, err); }, STATUS_ERROR, c.message))
        << join(c.args);
  }
}

// A repeated file name is not refused. The 51st operand passes as well, because the limit is on
// GrADS variables, and the files of one series count as one.
TEST(Settings, OperandCount) {
  std::vector<std::string> fifty(50, "x.nc");
  EXPECT_FALSE(parse(fifty).failed);
  fifty.push_back("y.nc");
  EXPECT_FALSE(parse(fifty).failed) << "counted once the inputs are read";
  // The vector type is spelt out because nested braces alone give the loop no type to deduce. Both
  // lines hold a word but no file, which is what separates them from the empty command line and
  // its usage text.
  for (const auto& args : {std::vector<std::string>{"--"}, std::vector<std::string>{"-s"}}) {
    const Parsed none = parse(args);
    ASSERT_TRUE(none.failed) << join(args);
    EXPECT_EQ(none.failure.text, "kelvora: no files specified\n");
    EXPECT_EQ(none.out, "") << join(args);
  }
}

// What -v alone reports, hence VERBOSE mode 1. The directory is empty by default, so its line ends
// in the blank after the colon, and the mode lines end in a blank as well. No input list follows,
// as there are no files.
const char* const DEFAULT_REPORT =
    "PARAMETERS:\n\n"
    "  OSK/COADS directory: \n"
    "      GrADS data file: oskcoads.dat\n"
    "   GrADS control file: oskcoads.ctl\n"
    "      Range of months: 1 12\n"
    "       Range of weeks: 0 0\n"
    "          Zonal range: 1 720 1\n"
    "     Meridional range: 1 360 1\n"
    "         VERBOSE mode: 1 \n"
    "           DEBUG mode: 0 \n"
    "            SWAP mode: 0 \n"
    "          WEEKLY mode: 0 \n"
    "         MONTHLY mode: 1 \n";

// The report waits for the run to know the ranges it reads on its inputs' grid; the command line
// leaves it as the options give it.
TEST(Settings, VerboseReportAndInputList) {
  // One line covers the fields that influence each other: -w turns the weekly mode on and the
  // monthly mode off but leaves the months at 1 12, -o gives the descriptor its name, and -d is
  // put before the listed file.
  const Parsed p = parse({"-v", "-w", "1,52", "-d", "/cd/coads/", "-o", "sst.dat", "sst_wkc.nc"});
  ASSERT_FALSE(p.failed);
  EXPECT_EQ(p.err, "\nkelvora - ver 1.0 Sep 95\n\n");
  // Only the banner is printed while parsing, and it goes to `err`; everything meant for `out`
  // waits in `report`.
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.line.report,
            "PARAMETERS:\n\n"
            "  OSK/COADS directory: /cd/coads/\n"
            "      GrADS data file: sst.dat\n"
            "   GrADS control file: sst.ctl\n"
            "      Range of months: 1 12\n"
            "       Range of weeks: 1 52\n"
            "          Zonal range: 1 720 1\n"
            "     Meridional range: 1 360 1\n"
            "         VERBOSE mode: 1 \n"
            "           DEBUG mode: 0 \n"
            "            SWAP mode: 0 \n"
            "          WEEKLY mode: 1 \n"
            "         MONTHLY mode: 0 \n"
            "        NetCDF File 1: /cd/coads/sst_wkc.nc\n"
            "\n");
  ASSERT_EQ(p.line.inputs.entries.size(), 1u);
  EXPECT_EQ(p.line.inputs.entries[0].path, "/cd/coads/sst_wkc.nc");
  EXPECT_EQ(p.line.inputs.entries[0].stem, "sst_wkc");
}

// Where the missing file ends the run, no later step could print the report, so the parser writes
// it to `out` before it throws. It has to be read from `out` here, because `line` was never
// filled.
TEST(Settings, ReportComesBeforeTheOperandChecks) {
  const Parsed none = parse({"-v"});
  ASSERT_TRUE(none.failed);
  EXPECT_EQ(none.err, "\nkelvora - ver 1.0 Sep 95\n\n");
  EXPECT_EQ(none.out, DEFAULT_REPORT);
  EXPECT_EQ(none.failure.text, "kelvora: no files specified\n");
}

// An unknown option or a missing argument: getopt has said so on standard error, and the run
// ends there, before the report, with an empty message of its own.
TEST(Settings, ParserDiagnosticsEndTheRun) {
  // Unknown options are -q, -y (only the capital -Y exists) and --bogus. -o and --var come last
  // and lack their argument, while --raw is given one it does not take.
  const std::vector<std::string> cases[] = {
      {"-q", "x.nc"},      {"-v", "-o"}, {"-y", "-30,30,1", "x.nc"},
      {"--bogus", "x.nc"}, {"--var"},    {"--raw=1", "x.nc"},
  };
  for (const auto& args : cases) {
    std::ostringstream out, err;
    EXPECT_TRUE(testing::refused([&] { parse_line(args, out, err); }, 1, "")) << join(args);
    // `err` is left unchecked: getopt writes to the standard error of the process, which neither
    // stream captures.
    EXPECT_EQ(out.str(), "") << join(args);
  }
}

}  // namespace
}  // namespace kelvora
