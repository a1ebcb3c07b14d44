// A data file a period (--template) kept from an earlier run only where its stamp proves that
// this run would write the same bytes, through the built program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace kelvora {
namespace {

using testing::join;
using testing::read_file;
using testing::run_kelvora;
using testing::TempDir;

namespace fs = std::filesystem;

// The byte order that is not the machine's.
const char* const OTHER_BYTE_ORDER =
    std::endian::native == std::endian::little ? "--big-endian" : "--little-endian";

// u of twelve monthly means of `year` on 3 latitudes by 4 longitudes, each value naming its step.
void write_year(const std::string& path, int year) {
  std::vector<double> days, values;
  for (int m = 1; m <= 12; ++m) {
    days.push_back(
        static_cast<double>(minutes_between({2000, 1, 1}, {year, m, 16}, Calendar::standard)) /
        1440);
    for (int p = 0; p < 12; ++p) values.push_back(days.back() * 12 + p);
  }
  testing::make_small_series(path, "u", days, values);
}

struct stat status_of(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status;
}

// A data set of 2000 and 2001; then, with one thing changed, the same run again: the file of 2001
// is kept (not read, not written) only where nothing its stamp records has changed, and written
// again, with its stamp, where anything has: the stamp or the data file themselves, the input
// (written again, touched, replaced), or the options that make its bytes.
TEST(TemplateStamps, APeriodIsKeptOnlyWhereItsStampProvesIt) {
  struct Case {
    const char* name;
    void (*change)(const TempDir&);
    std::vector<std::string> options;
    bool kept;
  };
  const Case cases[] = {
      {"nothing changed", [](const TempDir&) {}, {}, true},
      {"the stamp removed",
       [](const TempDir& d) { fs::remove(d / ".x_2001.dat.kelvora"); },
       {},
       false},
      {"the stamp of the other year",
       [](const TempDir& d) {
         fs::copy_file(d / ".x_2000.dat.kelvora", d / ".x_2001.dat.kelvora",
                       fs::copy_options::overwrite_existing);
       },
       {},
       false},
      {"a byte of the stamp changed",
       [](const TempDir& d) {
         std::string stamp = read_file(d / ".x_2001.dat.kelvora");
         stamp[stamp.size() / 2] ^= 1;
         testing::write_text(d / ".x_2001.dat.kelvora", stamp);
       },
       {},
       false},
      {"the data file cut short",
       [](const TempDir& d) { fs::resize_file(d / "x_2001.dat", 100); },
       {},
       false},
      {"the data file removed", [](const TempDir& d) { fs::remove(d / "x_2001.dat"); }, {}, false},
      {"the input written again",
       [](const TempDir& d) { write_year(d / "u2001.nc", 2001); },
       {},
       false},
      {"the input touched",
       [](const TempDir& d) {
         const fs::path input = d / "u2001.nc";
         fs::last_write_time(input, fs::last_write_time(input) + std::chrono::seconds(5));
       },
       {},
       false},
      {"the input replaced by a copy of itself",
       [](const TempDir& d) {
         fs::copy_file(d / "u2001.nc", d / "copy.nc");
         fs::rename(d / "copy.nc", d / "u2001.nc");
       },
       {},
       false},
      {"another window", [](const TempDir&) {}, {"-i", "2,4,1"}, false},
      {"the other byte order", [](const TempDir&) {}, {OTHER_BYTE_ORDER}, false},
      {"Fortran records", [](const TempDir&) {}, {"--sequential"}, false},
      {"the values as stored", [](const TempDir&) {}, {"--raw"}, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_year(dir / "u2000.nc", 2000);
    write_year(dir / "u2001.nc", 2001);
    const std::vector<std::string> run = {"-v",    "--template", "-o",
                                          "x.dat", "u2000.nc",   "u2001.nc"};
    ASSERT_EQ(run_kelvora(run, dir.path()).status, 0) << c.name;
    const struct stat before = status_of(dir / "x_2001.dat");
    c.change(dir);
    std::vector<std::string> again = c.options;
    again.insert(again.end(), run.begin(), run.end());
    const auto r = run_kelvora(again, dir.path());
    ASSERT_EQ(r.status, 0) << c.name << ": " << join(again) << "\n" << r.err;
    const struct stat after = status_of(dir / "x_2001.dat");
    const bool read = r.out.find("reading u2001.nc") != std::string::npos;
    if (c.kept) {
      EXPECT_FALSE(read) << c.name << ": " << r.out;
      EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << c.name;
      continue;
    }
    EXPECT_TRUE(read) << c.name << ": " << r.out;
    EXPECT_NE(after.st_ino, before.st_ino) << c.name;
    // Written again, it is kept by the next run alike.
    const auto third = run_kelvora(again, dir.path());
    ASSERT_EQ(third.status, 0) << c.name;
    EXPECT_EQ(third.out.find("reading u2001.nc"), std::string::npos) << c.name << ": " << third.out;
    EXPECT_EQ(status_of(dir / "x_2001.dat").st_ino, after.st_ino) << c.name;
  }
}

}  // namespace
}  // namespace kelvora
