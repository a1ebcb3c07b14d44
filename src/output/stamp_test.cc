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

}  // namespace
}  // namespace kelvora
