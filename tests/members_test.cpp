// The members of an ensemble as GrADS's E: along a dimension of an input or in files of their own,
// named as GrADS takes them, laid member by member in the data file, and GrADS's own view of them;
// dimensions that are neither levels, members nor times, refused with the command that mends them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "test_util.h"

namespace kelvora {
namespace {

using testing::line_of;
using testing::read_file;
using testing::read_floats;
using testing::run;
using testing::run_kelvora;
using testing::TempDir;

constexpr int TIMES = 2, ROWS = 2, COLUMNS = 3;

// The value that names its place: member m, time t, level z, row j, column i (all from 0).
float place(int m, int t, int z, int j, int i) {
  return static_cast<float>(m * 10000 + t * 1000 + z * 100 + j * 10 + i);
}

// A field over (time, members, lat, lon), or with the members first, or with `levels` levels
// after them, the members declared by `declaration` (their dimension, and any variables over it).
struct MemberFile {
  std::string dimension = "realization";
  int members = 3;
  std::string declaration;  // CDL of the variables over the members, and their data
  bool members_first = false;
  int levels = 0;
};

std::string member_cdl(const MemberFile& f) {
  const std::string m = f.dimension;
  std::string dims = f.members_first ? m + ", time" : "time, " + m;
  if (f.levels > 0) dims += ", plev";
  std::vector<double> values;
  const int outer = f.members_first ? f.members : TIMES,
            inner = f.members_first ? TIMES : f.members;
  for (int a = 0; a < outer; ++a) {
    for (int b = 0; b < inner; ++b) {
      for (int z = 0; z < std::max(f.levels, 1); ++z) {
        for (int j = 0; j < ROWS; ++j) {
          for (int i = 0; i < COLUMNS; ++i)
            values.push_back(f.members_first ? place(a, b, z, j, i) : place(b, a, z, j, i));
        }
      }
    }
  }
  std::string declarations = f.declaration.substr(0, f.declaration.find("data:"));
  std::string data = f.declaration.find("data:") == std::string::npos
                         ? ""
                         : f.declaration.substr(f.declaration.find("data:") + 5);
  return "netcdf in {\ndimensions: time = 2 ; " + m + " = " + std::to_string(f.members) +
         " ; lat = 2 ; lon = 3 ;" +
         (f.levels > 0 ? " plev = " + std::to_string(f.levels) + " ;" : "") +
         " strlen = 8 ;\nvariables:\n"
         "  double time(time) ; time:units = \"days since 2000-01-01\" ;\n"
         "  float lat(lat) ; lat:units = \"degrees_north\" ;\n"
         "  float lon(lon) ; lon:units = \"degrees_east\" ;\n" +
         (f.levels > 0 ? "  double plev(plev) ; plev:units = \"hPa\" ;\n" : std::string()) +
         declarations + "  float tas(" + dims +
         ", lat, lon) ;\ndata:\n  time = 0, 1 ; lat = 10, 20 ;"
         " lon = 0, 10, 20 ;\n" +
         (f.levels > 0 ? "  plev = 1000, 500 ;\n" : std::string()) + data +
         "  tas = " + testing::cdl_values(values) + " ;\n}\n";
}

// The data file's values: member by member, time by time, level by level from the bottom.
std::vector<float> member_major(int members, int levels = 0, int first_member = 0) {
  std::vector<float> values;
  for (int m = first_member; m < first_member + members; ++m) {
    for (int t = 0; t < TIMES; ++t) {
      for (int z = 0; z < std::max(levels, 1); ++z) {
        for (int j = 0; j < ROWS; ++j) {
          for (int i = 0; i < COLUMNS; ++i) values.push_back(place(m, t, z, j, i));
        }
      }
    }
  }
  return values;
}

// A file of one member's field over (time, lat, lon), the values of member `m`.
void make_member_file(const std::string& path, int m, const std::string& variable = "tas") {
  std::vector<double> values;
  for (int t = 0; t < TIMES; ++t) {
    for (int j = 0; j < ROWS; ++j) {
      for (int i = 0; i < COLUMNS; ++i) values.push_back(place(m, t, 0, j, i));
    }
  }
  testing::make_cdl(
      "netcdf m {\ndimensions: time = 2 ; lat = 2 ; lon = 3 ;\nvariables:\n"
      "  double time(time) ; time:units = \"days since 2000-01-01\" ;\n"
      "  float lat(lat) ; lat:units = \"degrees_north\" ;\n"
      "  float lon(lon) ; lon:units = \"degrees_east\" ;\n"
      "  float " +
          variable +
          "(time, lat, lon) ;\ndata:\n  time = 0, 1 ; lat = 10, 20 ;"
          " lon = 0, 10, 20 ;\n  " +
          variable + " = " + testing::cdl_values(values) + " ;\n}\n",
      path);
}

// However the file names and labels its members, they are GrADS's E, in the file's order, and the
// data file holds them one after the other, each with all its times.
TEST(Members, AlongADimensionOfTheInput) {
  const struct Case {
    const char* name;
    MemberFile file;
    std::string edef;
  } cases[] = {
      {"realization numbered by its coordinate",
       {"realization", 3,
        "  int realization(realization) ; realization:standard_name = \"realization\" ;\n"
        "data:\n  realization = 1, 2, 3 ;\n"},
       "EDEF    3 NAMES 1 2 3"},
      {"member without a coordinate", {"member", 2, ""}, "EDEF    2 NAMES 1 2"},
      {"ECMWF's number from 0",
       {"number", 3, "  int number(number) ;\ndata:\n  number = 0, 1, 2 ;\n"},
       "EDEF    3 NAMES 0 1 2"},
      {"a coordinate of numbers beside labels the field does not name",
       {"ens", 2,
        "  char member_id(ens, strlen) ;\n  int ens(ens) ;\ndata:\n"
        "  member_id = \"R1i1p1f1\", \"r2i1p1f1\" ;\n  ens = 7, 8 ;\n"},
       "EDEF    2 NAMES 7 8"},
      {"a sample dimension whose variable is a realization",
       {"sample", 2,
        "  int sample(sample) ; sample:standard_name = \"realization\" ;\ndata:\n"
        "  sample = 5, 6 ;\n"},
       "EDEF    2 NAMES 5 6"},
      {"members first", {"ensemble", 3, "", true}, "EDEF    3 NAMES 1 2 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::make_cdl(member_cdl(c.file), dir / "in.nc");
    const auto r = run_kelvora({"-v", "in.nc"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string descriptor = read_file(dir / "oskcoads.ctl");
    EXPECT_EQ(line_of(descriptor, "EDEF"), c.edef) << descriptor;
    EXPECT_EQ(line_of(descriptor, "ZDEF"), "ZDEF    1 LEVELS  0") << descriptor;
    EXPECT_EQ(line_of(descriptor, "tas "), "tas 0 0 in.nc") << descriptor;
    EXPECT_EQ(read_floats(dir / "oskcoads.dat"), member_major(c.file.members));
    const std::string first = c.edef.substr(c.edef.rfind("NAMES ") + 6, 1);
    EXPECT_NE(r.out.find("              Members: " + first + " (in.nc, member " + first + "), "),
              std::string::npos)
        << r.out;
  }
  // Text labels named by the field's coordinates attribute come first.
  TempDir dir;
  std::string cdl = member_cdl({"ens", 2,
                                "  char member_id(ens, strlen) ;\n  int ens(ens) ;\ndata:\n"
                                "  member_id = \"R1i1p1f1\", \"r2i1p1f1\" ;\n  ens = 7, 8 ;\n"});
  cdl.replace(cdl.find("\ndata:\n"), 0, "\n  tas:coordinates = \"member_id\" ;");
  testing::make_cdl(cdl, dir / "in.nc");
  ASSERT_EQ(run_kelvora({"in.nc"}, dir.path()).status, 0);
  EXPECT_EQ(line_of(read_file(dir / "oskcoads.ctl"), "EDEF"), "EDEF    2 NAMES r1i1p1f1 r2i1p1f1");
}

// Members with levels: each member's times, each time's levels bottom up.
TEST(Members, WithLevels) {
  TempDir dir;
  MemberFile file{"realization", 2, ""};
  file.levels = 2;
  testing::make_cdl(member_cdl(file), dir / "in.nc");
  const auto r = run_kelvora({"in.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string descriptor = read_file(dir / "oskcoads.ctl");
  EXPECT_EQ(line_of(descriptor, "ZDEF"), "ZDEF    2 LEVELS 1000 500");
  EXPECT_EQ(line_of(descriptor, "EDEF"), "EDEF    2 NAMES 1 2");
  EXPECT_EQ(line_of(descriptor, "tas "), "tas 2 0 in.nc");
  EXPECT_EQ(read_floats(dir / "oskcoads.dat"), member_major(2, 2));
}

// Files of one variable on the same dates are its members, named after the part of their names
// that differs; the same bytes into a file, by several workers, and into a pipe.
TEST(Members, InFilesOfTheirOwn) {
  TempDir dir;
  for (int m = 1; m <= 3; ++m) make_member_file(dir / ("tas_m" + std::to_string(m) + ".nc"), m - 1);
  const auto r = run_kelvora({"-v", "tas_m1.nc", "tas_m2.nc", "tas_m3.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string descriptor = read_file(dir / "oskcoads.ctl");
  EXPECT_EQ(line_of(descriptor, "EDEF"), "EDEF    3 NAMES m1 m2 m3");
  EXPECT_NE(descriptor.find("VARS    1\ntas 0 0 tas_m1.nc to tas_m3.nc\nENDVARS\n"),
            std::string::npos)
      << descriptor;
  EXPECT_EQ(read_floats(dir / "oskcoads.dat"), member_major(3));
  EXPECT_NE(r.out.find("              Members: m1 (tas_m1.nc), m2 (tas_m2.nc), m3 (tas_m3.nc)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" [] reading tas_m1.nc for time step 2\n [] reading tas_m2.nc for time "
                       "step 1\n"),
            std::string::npos)
      << r.out;
  const std::string bytes = read_file(dir / "oskcoads.dat");
  ASSERT_EQ(
      run_kelvora({"--jobs", "3", "-o", "j.dat", "tas_m1.nc", "tas_m2.nc", "tas_m3.nc"}, dir.path())
          .status,
      0);
  EXPECT_EQ(read_file(dir / "j.dat"), bytes);
  testing::RunOptions piped;
  piped.standard_output = dir / "piped.dat";
  ASSERT_EQ(run_kelvora({"-o", "/dev/stdout", "-c", "p.ctl", "tas_m1.nc", "tas_m2.nc", "tas_m3.nc"},
                        dir.path(), piped)
                .status,
            0);
  EXPECT_EQ(read_file(dir / "piped.dat"), bytes);
  // Two variables of the same members, each one GrADS variable; a file named twice is no member.
  for (int m = 1; m <= 2; ++m)
    make_member_file(dir / ("pr_m" + std::to_string(m) + ".nc"), m, "pr");
  const auto both = run_kelvora({"-v", "tas_m1.nc", "pr_m1.nc", "tas_m2.nc", "pr_m2.nc"}, dir.path());
  ASSERT_EQ(both.status, 0) << both.err;
  // Member by member, time by time, and within a time variable by variable, as the data file
  // holds them.
  std::vector<std::string> reading;
  std::istringstream lines(both.out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(" [] reading ")) reading.push_back(line.substr(12));
  EXPECT_EQ(reading, (std::vector<std::string>{
                         "tas_m1.nc for time step 1", "pr_m1.nc for time step 1",
                         "tas_m1.nc for time step 2", "pr_m1.nc for time step 2",
                         "tas_m2.nc for time step 1", "pr_m2.nc for time step 1",
                         "tas_m2.nc for time step 2", "pr_m2.nc for time step 2"}))
      << both.out;
  const std::string two = read_file(dir / "oskcoads.ctl");
  EXPECT_EQ(line_of(two, "EDEF"), "EDEF    2 NAMES m1 m2");
  EXPECT_NE(two.find("VARS    2\ntas 0 0 tas_m1.nc to tas_m2.nc\npr 0 0 pr_m1.nc to pr_m2.nc\n"),
            std::string::npos)
      << two;
  ASSERT_EQ(run_kelvora({"tas_m1.nc", "tas_m1.nc"}, dir.path()).status, 0);
  EXPECT_EQ(line_of(read_file(dir / "oskcoads.ctl"), "EDEF"), "");
}

// A data set has one ensemble: every variable has each member, by one set of names.
TEST(Members, OneEnsembleForEveryVariable) {
  TempDir dir;
  for (int m = 1; m <= 2; ++m) make_member_file(dir / ("tas_m" + std::to_string(m) + ".nc"), m);
  make_member_file(dir / "tas_x9.nc", 9);
  make_member_file(dir / "pr.nc", 0, "pr");
  testing::make_cdl(member_cdl({"realization", 3, ""}), dir / "ens.nc");
  EXPECT_TRUE(testing::refused(
      run_kelvora({"tas_m1.nc", "tas_m2.nc", "pr.nc"}, dir.path()), 3,
      "kelvora: pr.nc: \"pr\" has no members, but \"tas\" of tas_m1.nc has 2 (m1, m2); a data set "
      "has one ensemble: convert them in separate runs\n"));
  EXPECT_TRUE(testing::refused(
      run_kelvora({"ens.nc", "tas_m1.nc"}, dir.path()), 3,
      "kelvora: tas_m1.nc: \"tas\" has no members, but \"tas\" of ens.nc has 3 (1, 2, 3); a data "
      "set has one ensemble: convert them in separate runs\n"));
  EXPECT_TRUE(testing::refused(
      run_kelvora({"ens.nc", "tas_m1.nc", "tas_m2.nc"}, dir.path()), 3,
      "kelvora: tas_m1.nc: the 2 members of \"tas\" (m1, m2) are not the 3 of \"tas\" of ens.nc "
      "(1, 2, 3); a data set has one ensemble: convert them in separate runs\n"));
  // Forecasts a day apart, a lagged ensemble, each of which holds members of its own.
  std::string later = member_cdl({"realization", 3, ""});
  later.replace(later.find("time = 0, 1 ;"), 13, "time = 1, 2 ;");
  testing::make_cdl(later, dir / "ens_later.nc");
  EXPECT_TRUE(testing::refused(
      run_kelvora({"ens.nc", "ens_later.nc"}, dir.path()), 3,
      "kelvora: ens.nc: \"tas\" has members along a dimension of its own, and so do the files of "
      "its other members; a data set has one ensemble: convert them in separate runs\n"));
}

// A file of tas over (time, realization, lat, lon) on `days` since 2000-01-01, of 2 members, the
// values of its times counted from `first_time`.
void make_member_days(const std::string& path, const std::vector<double>& days, int first_time) {
  std::vector<double> values;
  for (std::size_t t = 0; t < days.size(); ++t) {
    for (int m = 0; m < 2; ++m) {
      for (int j = 0; j < ROWS; ++j) {
        for (int i = 0; i < COLUMNS; ++i)
          values.push_back(place(m, first_time + static_cast<int>(t), 0, j, i));
      }
    }
  }
  testing::make_cdl(
      "netcdf e {\ndimensions: time = " + std::to_string(days.size()) +
          " ; realization = 2 ; lat = 2 ; lon = 3 ;\nvariables:\n"
          "  double time(time) ; time:units = \"days since 2000-01-01\" ;\n"
          "  float lat(lat) ; lat:units = \"degrees_north\" ;\n"
          "  float lon(lon) ; lon:units = \"degrees_east\" ;\n"
          "  float tas(time, realization, lat, lon) ;\ndata:\n  time = " +
          testing::cdl_values(days) +
          " ; lat = 10, 20 ; lon = 0, 10, 20 ;\n  tas = " + testing::cdl_values(values) + " ;\n}\n",
      path);
}

// The values of member m at times `first` to `last` (from 0).
std::vector<float> member_times(int m, int first, int last) {
  std::vector<float> values;
  for (int t = first; t <= last; ++t) {
    for (int j = 0; j < ROWS; ++j) {
      for (int i = 0; i < COLUMNS; ++i) values.push_back(place(m, t, 0, j, i));
    }
  }
  return values;
}

// With --template, a data file for each member and period (GrADS reads the periods of an ensemble
// from no other), named after both, each with its stamp; a run over the same inputs keeps them
// all, and GrADS finds each member's times from another folder.
TEST(Members, ADataFileForEachMemberAndPeriod) {
  TempDir dir;
  std::filesystem::create_directory(dir / "out");
  make_member_days(dir / "ens_2000.nc", {364, 365}, 0);
  make_member_days(dir / "ens_2001.nc", {366, 367}, 2);
  const std::vector<std::string> args = {"--template", "-o", "out/t.dat", "ens_2001.nc",
                                         "ens_2000.nc"};
  ASSERT_EQ(run_kelvora(args, dir.path()).status, 0);
  const std::string descriptor = read_file(dir / "out/t.ctl");
  EXPECT_EQ(line_of(descriptor, "DSET"), "DSET    ^t_%e_%y4%m2.dat");
  EXPECT_EQ(line_of(descriptor, "OPTIONS"), "OPTIONS template");
  EXPECT_EQ(line_of(descriptor, "EDEF"), "EDEF    2 NAMES 1 2");
  EXPECT_EQ(testing::folder_names(dir / "out"),
            (std::vector<std::string>{".t_1_200012.dat.kelvora", ".t_1_200101.dat.kelvora",
                                      ".t_2_200012.dat.kelvora", ".t_2_200101.dat.kelvora", "t.ctl",
                                      "t_1_200012.dat", "t_1_200101.dat", "t_2_200012.dat",
                                      "t_2_200101.dat"}));
  for (int m = 0; m < 2; ++m) {
    for (int year = 0; year < 2; ++year) {
      const std::string name = "out/t_" + std::to_string(m + 1) + (year ? "_200101" : "_200012");
      EXPECT_EQ(read_floats(dir / (name + ".dat")), member_times(m, 2 * year, 2 * year + 1))
          << name;
    }
  }
  EXPECT_NE(read_file(dir / "out/.t_2_200101.dat.kelvora").find("\nmember 2\n"), std::string::npos);
  std::vector<std::string> again = {"-v"};
  again.insert(again.end(), args.begin(), args.end());
  const auto kept = run_kelvora(again, dir.path());
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.out.find(" [] reading"), std::string::npos) << kept.out;
  EXPECT_EQ(read_file(dir / "out/t.ctl"), descriptor);

  // Members in files of their own, of a month each.
  for (int m = 1; m <= 2; ++m) make_member_file(dir / ("tas_m" + std::to_string(m) + ".nc"), m);
  ASSERT_EQ(
      run_kelvora({"--template", "-o", "out/m.dat", "tas_m1.nc", "tas_m2.nc"}, dir.path()).status,
      0);
  EXPECT_EQ(line_of(read_file(dir / "out/m.ctl"), "DSET"), "DSET    ^m_%e_%y4%m2.dat");
  EXPECT_EQ(read_floats(dir / "out/m_m2_200001.dat"), member_times(2, 0, 1));

  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  TempDir elsewhere;
  std::ostringstream script;
  script << "function main(args)\n'open " << dir / "out/t.ctl"
         << "'\n'set lon 10'\n'set lat 20'\n";
  for (const char* date : {"00Z31dec2000", "00Z02jan2001"}) {
    for (int e = 1; e <= 2; ++e)
      script << "'set e " << e << "'\n'set time " << date << "'\n'd tas'\nsay 'shown 'result\n";
  }
  script << "'quit'\n";
  testing::write_text(elsewhere / "probe.gs", script.str());
  const auto g = run("grads", {"-blc", "run probe.gs"}, elsewhere.path());
  ASSERT_EQ(g.status, 0) << g.err;
  std::vector<std::string> shown;
  for (std::size_t at = g.out.find("shown Result value = "); at != std::string::npos;
       at = g.out.find("shown Result value = ", at + 1))
    shown.push_back(g.out.substr(at + 21, g.out.find(' ', at + 21) - (at + 21)));
  // Row 2, column 2 of each member at times 2 and 4.
  EXPECT_EQ(shown, (std::vector<std::string>{"1011", "11011", "3011", "13011"})) << g.out;
}

// A dimension that is neither the time, levels nor members is never taken for levels: of one
// value it is read at that value, of more it is refused with the command that keeps one, which
// runs, or with the other fields of the file.
TEST(Members, OtherDimensionsAreNeverLevels) {
  TempDir dir;
  const std::string cdl =
      "netcdf in {\ndimensions: time = 2 ; freq = $n ; lat = 2 ; lon = 3 ;\nvariables:\n"
      "  double time(time) ; time:units = \"days since 2000-01-01\" ;\n"
      "  double freq(freq) ; freq:units = \"Hz\" ;\n"
      "  float lat(lat) ; lat:units = \"degrees_north\" ;\n"
      "  float lon(lon) ; lon:units = \"degrees_east\" ;\n"
      "  float power(time, freq, lat, lon) ;\n$other\ndata:\n  time = 0, 1 ; lat = 10, 20 ;"
      " lon = 0, 10, 20 ;\n  freq = $freqs ;\n  power = $values ;\n}\n";
  auto values = [](int n) {
    std::vector<double> v;
    for (int t = 0; t < TIMES; ++t) {
      for (int f = 0; f < n; ++f) {
        for (int j = 0; j < ROWS; ++j) {
          for (int i = 0; i < COLUMNS; ++i) v.push_back(place(0, t, f, j, i));
        }
      }
    }
    return testing::cdl_values(v);
  };
  testing::make_cdl(
      testing::fill_in(cdl, {{"n", "1"}, {"freqs", "0.5"}, {"values", values(1)}, {"other", ""}}),
      dir / "one.nc");
  const auto one = run_kelvora({"one.nc"}, dir.path());
  ASSERT_EQ(one.status, 0) << one.err;
  const std::string descriptor = read_file(dir / "oskcoads.ctl");
  EXPECT_EQ(line_of(descriptor, "ZDEF"), "ZDEF    1 LEVELS  0");
  EXPECT_EQ(line_of(descriptor, "power"), "power 0 0 one.nc");
  EXPECT_EQ(read_floats(dir / "oskcoads.dat"), member_major(1));

  testing::make_cdl(
      testing::fill_in(cdl,
                       {{"n", "3"}, {"freqs", "0.5, 1, 2"}, {"values", values(3)}, {"other", ""}}),
      dir / "in.nc");
  EXPECT_TRUE(testing::refused(
      run_kelvora({"in.nc"}, dir.path()), 3,
      "kelvora: in.nc: \"power\" has a dimension \"freq\" of 3 values besides its time, levels, "
      "members, latitude and longitude, which GrADS has no place for; keep one of its values "
      "with: ncks -d freq,0 in.nc out.nc, and convert out.nc\n"));
  if (testing::require_tool("ncks")) {
    ASSERT_EQ(run("ncks", {"-d", "freq,0", "in.nc", "out.nc"}, dir.path()).status, 0);
    ASSERT_EQ(run_kelvora({"-o", "out.dat", "out.nc"}, dir.path()).status, 0);
    EXPECT_EQ(read_floats(dir / "out.dat"), member_major(1));
  }
  // Beside another field of the file, which converts alone.
  std::vector<double> flat;
  for (int k = 0; k < TIMES * ROWS * COLUMNS; ++k) flat.push_back(k);
  testing::make_cdl(
      testing::fill_in(cdl, {{"n", "3"},
                             {"freqs", "0.5, 1, 2"},
                             {"values", values(3) + " ;\n  sst = " + testing::cdl_values(flat)},
                             {"other", "  float sst(time, lat, lon) ;"}}),
      dir / "two.nc");
  EXPECT_TRUE(testing::refused(
      run_kelvora({"--var", "power", "two.nc"}, dir.path()), 3,
      "kelvora: two.nc: \"power\" has a dimension \"freq\" of 3 values besides its time, "
      "levels, members, latitude and longitude, which GrADS has no place for; keep one of its "
      "values with: ncks -d freq,0 two.nc out.nc, and convert out.nc, or convert the other "
      "fields with --var sst\n"));
}

// GrADS, from another folder, shows each member's values, averages over them, and shows a member
// as its own sdfopen shows the member's file; a dozen members' names run over two lines.
TEST(Members, GradsShowsEachMemberAndTheirMean) {
  if (!testing::require_tool("grads")) GTEST_SKIP() << "GrADS is not installed";
  TempDir dir, elsewhere;
  std::filesystem::create_directory(dir / "out");
  for (int m = 1; m <= 3; ++m) make_member_file(dir / ("tas_m" + std::to_string(m) + ".nc"), m);
  ASSERT_EQ(
      run_kelvora({"-o", "out/x.dat", "tas_m1.nc", "tas_m2.nc", "tas_m3.nc"}, dir.path()).status,
      0);
  testing::make_cdl(member_cdl({"realization", 12, ""}), dir / "ens.nc");
  ASSERT_EQ(run_kelvora({"-o", "out/e.dat", "ens.nc"}, dir.path()).status, 0);
  EXPECT_NE(
      read_file(dir / "out/e.ctl").find("EDEF    12 NAMES 1 2 3 4 5 6 7 8 9 10\n        11 12\n"),
      std::string::npos);
  std::ostringstream script;
  script << "function main(args)\n'open " << dir / "out/x.ctl"
         << "'\n'sdfopen " << dir / "tas_m2.nc"
         << "'\n'open " << dir / "out/e.ctl"
         << "'\n'set dfile 1'\n'set lon 10'\n'set lat 20'\n'set t 2'\n";
  for (int e = 1; e <= 3; ++e) script << "'set e " << e << "'\n'd tas'\nsay 'member ' result\n";
  script << "'set e 1'\n'd ave(tas, e=1, e=3)'\nsay 'mean ' sublin(result,2)\n"
         << "'set ens m2'\n'd tas'\nsay 'm2 ' result\n"
         << "'set dfile 2'\n'set e 1'\n'd tas'\nsay 'sdfopen ' result\n"
         << "'set dfile 3'\n'set e 12'\n'd tas'\nsay 'twelfth ' result\n'quit'\n";
  testing::write_text(elsewhere / "probe.gs", script.str());
  const auto r = run("grads", {"-blc", "run probe.gs"}, elsewhere.path());
  ASSERT_EQ(r.status, 0) << r.err;
  auto value_after = [&](const std::string& key, std::size_t from = 0) {
    const std::size_t at = r.out.find(key + "Result value = ", from);
    return at == std::string::npos
               ? std::string("none")
               : r.out.substr(at + key.size() + 15,
                              r.out.find(' ', at + key.size() + 15) - (at + key.size() + 15));
  };
  std::vector<std::string> members;
  for (std::size_t at = r.out.find("member "); at != std::string::npos;
       at = r.out.find("member ", at + 1)) {
    members.push_back(r.out.substr(at + 22, r.out.find(' ', at + 22) - (at + 22)));
  }
  // Member m's value at the second time, row 2 and column 2: place(m, 1, 0, 1, 1).
  EXPECT_EQ(members, (std::vector<std::string>{"11011", "21011", "31011"})) << r.out;
  EXPECT_EQ(value_after("mean "), "21011") << r.out;
  EXPECT_EQ(value_after("m2 "), "21011") << r.out;
  EXPECT_EQ(value_after("sdfopen "), "21011") << r.out;
  EXPECT_EQ(value_after("twelfth "), "111011") << r.out;
}

}  // namespace
}  // namespace kelvora
