// A period's stamp as a file: the identity of an input, which every change of the file changes,
// and stamps read back only where they can be what a run wrote.
#include "output/stamp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "output/template_writer.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::TempDir;

// Sets the time of the last write of `path` back to `when`, as `touch -r` does.
void set_written(const std::string& path, const timespec& when) {
  const timespec times[2] = {when, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

timespec written(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mtim;
}

// Every change of an input changes its identity, also one of the same size whose time of writing
// is set back; reading it, or nothing at all, does not.
TEST(Stamp, AnInputsIdentityChangesWithEveryChange) {
  const std::string bytes(200000, 'a');
  const struct {
    const char* name;
    std::function<void(const std::string& path, const std::string& dir)> change;
    bool changes;
  } cases[] = {
      {"nothing", [](const std::string&, const std::string&) {}, false},
      {"read", [](const std::string& path, const std::string&) { testing::read_file(path); },
       false},
      {"a byte in the middle rewritten, its time set back",
       [](const std::string& path, const std::string&) {
         const timespec before = written(path);
         const int fd = ::open(path.c_str(), O_WRONLY);
         ASSERT_EQ(::pwrite(fd, "b", 1, 100000), 1);
         ::close(fd);
         set_written(path, before);
       },
       true},
      {"replaced by a copy of other bytes of its size and time",
       [&bytes](const std::string& path, const std::string& dir) {
         const timespec before = written(path);
         testing::write_text(dir + "/copy", std::string(bytes.size(), 'c'));
         set_written(dir + "/copy", before);
         std::filesystem::rename(dir + "/copy", path);
       },
       true},
      {"its mode changed",
       [](const std::string& path, const std::string&) { ::chmod(path.c_str(), 0600); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "in.nc";
    testing::write_text(path, bytes);
    // Far enough in the past that no file system takes it for a file still being written.
    set_written(path, {1000000000, 0});
    const std::string before = input_identity(path);
    // The system moves the time of a change on by its clock's tick (a few milliseconds): a
    // change within the tick of the last one would look like none.
    ::usleep(30000);
    c.change(path, dir.path());
    EXPECT_EQ(input_identity(path) != before, c.changes) << before;
  }
  EXPECT_EQ(input_identity("https://example.org/in.nc"), "");
  EXPECT_EQ(input_identity("/nonexistent/in.nc"), "");
}

// A stamp counts only where it is a regular file that says exactly what the run would write,
// whoever made it; anything else is doubtful, and is found so without being waited on or read
// whole.
TEST(Stamp, DoubtfulStampsAreFoundWithoutReadingThem) {
  const std::string expected = "kelvora data file of a period\nform binary\n";
  const struct {
    const char* name;
    std::function<void(const std::string& path)> make;
    bool says;
  } cases[] = {
      {"as written", [&](const std::string& p) { testing::write_text(p, expected + maker_line()); },
       true},
      {"made by another run",
       [&](const std::string& p) {
         testing::write_text(p, expected + "made by process 1 on node7\n");
       },
       true},
      {"without a maker", [&](const std::string& p) { testing::write_text(p, expected); }, true},
      {"saying something else",
       [&](const std::string& p) { testing::write_text(p, "kelvora data file of a period\n"); },
       false},
      {"saying more", [&](const std::string& p) { testing::write_text(p, expected + "more\n"); },
       false},
      {"missing", [](const std::string&) {}, false},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, false},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, false},
      {"a link to /dev/zero",
       [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }, false},
      {"sparse, of 8 GiB",
       [](const std::string& p) {
         testing::write_text(p, "");
         ASSERT_EQ(::truncate(p.c_str(), 8ll << 30), 0);
       },
       false},
      {"a link to a stamp as written",
       [&](const std::string& p) {
         testing::write_text(p + ".real", expected);
         std::filesystem::create_symlink(p + ".real", p);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / ".x_2000.dat.kelvora";
    c.make(path);
    EXPECT_EQ(stamp_says(path, expected), c.says);
  }
}

// The run that made a stamp is read back from its last line.
TEST(Stamp, SaysWhichRunMadeIt) {
  TempDir dir;
  testing::write_text(dir / "stamp", "kelvora data file of a period\n" + maker_line());
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_EQ(stamp_maker(dir / "stamp"),
            "process " + std::to_string(::getpid()) + " on " + std::string(host));
  testing::write_text(dir / "old", "kelvora data file of a period\n");
  EXPECT_EQ(stamp_maker(dir / "old"), "");
  EXPECT_EQ(stamp_maker(dir / "none"), "");
}

// What a stamp says is read back from its text: the layout, the period's times and each
// variable's input, whose path may hold spaces; any other text is none.
TEST(Stamp, IsReadBackAsWritten) {
  const std::string layout =
      "kelvora data file of a period\nXDEF    4 LINEAR  0.000000 90.000000\n"
      "YDEF    3 LINEAR  -10.000000 10.000000\nZDEF    1 LEVELS  0\nOPTIONS template\n"
      "form binary\n";
  const std::string times = "times 12 from 2000-01-16 00:00 by 1mo\n";
  const std::string identity =
      " 2049 1837 36864 1735160400.123456789 1735160400.123456789 5f0e1d2c3b4a5968";
  using Input = PeriodStamp::Input;
  const struct {
    const char* name;
    std::string text;
    std::optional<PeriodStamp> stamp;
  } cases[] = {
      {"two inputs and a maker",
       layout + times + "u /data/u_2000.nc" + identity + " 1,12,1\nv /data/v 2000.nc" + identity +
           " 1,12,1 levels\n" + maker_line(),
       PeriodStamp{layout,
                   12,
                   {2000, 1, 16},
                   "1mo",
                   {Input{"u", "/data/u_2000.nc", false}, Input{"v", "/data/v 2000.nc", true}}}},
      {"an input changed while read, on a network file system",
       layout + times + "u /data/u.nc" + " -" + identity.substr(5) +
           " unsettled at 1735160401.000000000 3,14,1\n",
       PeriodStamp{layout, 12, {2000, 1, 16}, "1mo", {Input{"u", "/data/u.nc", false}}}},
      {"a URL", layout + times + "u http://host/u.nc 1,12,1\n",
       PeriodStamp{layout, 12, {2000, 1, 16}, "1mo", {Input{"u", "http://host/u.nc", false}}}},
      {"no inputs", layout + times, std::nullopt},
      {"no times", layout + "u /data/u.nc" + identity + " 1,12,1\n", std::nullopt},
      {"times of another form", layout + "times 12 from 2000-1-16 00:00 by 1mo\n", std::nullopt},
      {"a line that is no input", layout + times + "u /data/u.nc" + identity + "\n", std::nullopt},
      {"another heading", "kelvora stamp\n" + layout.substr(30) + times + "u /u.nc 1,1,1\n",
       std::nullopt},
      {"cut short", (layout + times + "u /data/u.nc 1,12,1").substr(0, 200), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_stamp(c.text), c.stamp) << c.name;
}

}  // namespace
}  // namespace kelvora
