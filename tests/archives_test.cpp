// Archives of a data file a period (and the outputs beside them) in folders that other runs, other
// users and hostile files share: what a run refuses, what it leaves, and that it mixes nothing,
// each case as a user meets it (a run of the built program in a fresh folder: its status, both
// streams, the files left).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

namespace kelvora {
namespace {

using testing::run_kelvora;
using testing::TempDir;

// A classic file of `steps` steps of "u" on 3 latitudes by 4 longitudes, a day apart from day
// `first` since 2000-01-01 (or, where `monthly`, on the 16th of successive months of year
// `first`), each value `value` plus its step; written through the library, as hundreds are needed.
void write_input(const std::string& path, int first, int steps, bool monthly, float value) {
  int nc, time, lat, lon, t, y, x, u;
  ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER, &nc), NC_NOERR) << path;
  nc_def_dim(nc, "time", static_cast<std::size_t>(steps), &time);
  nc_def_dim(nc, "lat", 3, &lat);
  nc_def_dim(nc, "lon", 4, &lon);
  nc_def_var(nc, "time", NC_DOUBLE, 1, &time, &t);
  const std::string units = monthly ? "months since " + std::to_string(first) + "-01-16"
                                    : std::string("days since 2000-01-01");
  nc_put_att_text(nc, t, "units", units.size(), units.c_str());
  nc_def_var(nc, "lat", NC_DOUBLE, 1, &lat, &y);
  nc_put_att_text(nc, y, "units", 13, "degrees_north");
  nc_def_var(nc, "lon", NC_DOUBLE, 1, &lon, &x);
  nc_put_att_text(nc, x, "units", 12, "degrees_east");
  const int dims[] = {time, lat, lon};
  nc_def_var(nc, "u", NC_FLOAT, 3, dims, &u);
  ASSERT_EQ(nc_enddef(nc), NC_NOERR);
  std::vector<double> times;
  std::vector<float> values;
  for (int s = 0; s < steps; ++s) {
    times.push_back(monthly ? s : first + s);
    values.insert(values.end(), 12, value + static_cast<float>(s));
  }
  const double lats[] = {-10, 0, 10}, lons[] = {0, 90, 180, 270};
  nc_put_var_double(nc, t, times.data());
  nc_put_var_double(nc, y, lats);
  nc_put_var_double(nc, x, lons);
  nc_put_var_float(nc, u, values.data());
  ASSERT_EQ(nc_close(nc), NC_NOERR);
}

// Files of a year of months each, "u2000.nc" on, their values 1000 times the year's place.
std::vector<std::string> write_years(const TempDir& dir, int years) {
  std::vector<std::string> names;
  for (int k = 0; k < years; ++k) {
    names.push_back(std::string("u").append(std::to_string(2000 + k)).append(".nc"));
    write_input(dir / names.back(), 2000 + k, 12, true, 1000.0f * static_cast<float>(k + 1));
  }
  return names;
}

std::vector<std::string> with(std::vector<std::string> options,
                              const std::vector<std::string>& inputs) {
  options.insert(options.end(), inputs.begin(), inputs.end());
  return options;
}

struct stat status_of(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status;
}

// The environment of a run that preloads the test's shim (tests/io_shim.cpp) with `setting`.
std::vector<std::string> shimmed(const std::string& setting) {
  return {std::string("LD_PRELOAD=") + KELVORA_IO_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
          setting};
}

// A period's data file or stamp that is a device, a FIFO or a link to one ends the run with status
// 1 and one line, before anything is written: the other periods' files stay as they were, and
// nothing reads or writes the FIFO (the run would block on it).
TEST(Archives, PeriodFilesThatAreNoFilesAreRefused) {
  const struct {
    const char* name;
    const char* file;
    bool fifo;  // else a link to the device
    const char* device;
    std::string line;
  } cases[] = {
      {"a data file linked to /dev/null", "oskcoads_2001.dat", false, "/dev/null",
       "kelvora: cannot write oskcoads_2001.dat: not a regular file (a link to /dev/null, a "
       "character device)\n"},
      {"a data file that is a FIFO", "oskcoads_2001.dat", true, nullptr,
       "kelvora: cannot write oskcoads_2001.dat: not a regular file (a FIFO)\n"},
      {"a stamp that is a FIFO", ".oskcoads_2001.dat.kelvora", true, nullptr,
       "kelvora: cannot write .oskcoads_2001.dat.kelvora: not a regular file (a FIFO)\n"},
      {"a stamp linked to /dev/zero", ".oskcoads_2001.dat.kelvora", false, "/dev/zero",
       "kelvora: cannot write .oskcoads_2001.dat.kelvora: not a regular file (a link to "
       "/dev/zero, a character device)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::vector<std::string> inputs = write_years(dir, 2);
    ASSERT_EQ(run_kelvora(with({"--template"}, inputs), dir.path()).status, 0);
    const std::string first = testing::read_file(dir / "oskcoads_2000.dat");
    const ino_t inode = status_of(dir / "oskcoads_2000.dat").st_ino;
    std::filesystem::remove(dir / c.file);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo((dir / c.file).c_str(), 0644), 0);
    } else {
      std::filesystem::create_symlink(c.device, dir / c.file);
    }
    const std::vector<std::string> names = testing::folder_names(dir.path());
    // Other options, so that every period would be written again; bounded, should it block.
    const auto r = testing::run(
        "timeout", with({"20", KELVORA_BINARY, "--template", "--big-endian"}, inputs), dir.path());
    EXPECT_TRUE(testing::refused(r, 1, c.line));
    EXPECT_EQ(testing::folder_names(dir.path()), names) << "no temporary is left";
    EXPECT_EQ(testing::read_file(dir / "oskcoads_2000.dat"), first);
    EXPECT_EQ(status_of(dir / "oskcoads_2000.dat").st_ino, inode);
    EXPECT_EQ(S_ISFIFO(status_of(dir / c.file).st_mode), c.fifo);
  }
}

// A native grid's PDEF file, named after the descriptor, is refused as a period's files are where
// it is a FIFO or a link to a device: GrADS would find nothing there, and the run would block.
TEST(Archives, APdefFileThatIsNoFileIsRefused) {
  std::string lat, lon, values;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      lat += (lat.empty() ? "" : ", ") + std::to_string(40 + r) + "." + std::to_string(2 * c);
      lon += (lon.empty() ? "" : ", ") + std::to_string(10 + c) + "." + std::to_string(3 * r);
      values += (values.empty() ? "" : ", ") + std::to_string(r * 4 + c);
    }
  }
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a link to /dev/null");
    TempDir dir;
    testing::make_cdl(
        "netcdf c {\ndimensions:\n  y = 3 ; x = 4 ;\nvariables:\n"
        "  float lat(y, x) ;\n    lat:units = \"degrees_north\" ;\n"
        "  float lon(y, x) ;\n    lon:units = \"degrees_east\" ;\n"
        "  float var(y, x) ;\n    var:coordinates = \"lon lat\" ;\n"
        "data:\n  lat = " +
            lat + " ;\n  lon = " + lon + " ;\n  var = " + values + " ;\n}\n",
        dir / "c.nc");
    if (fifo) {
      ASSERT_EQ(::mkfifo((dir / "oskcoads.pdef").c_str(), 0644), 0);
    } else {
      std::filesystem::create_symlink("/dev/null", dir / "oskcoads.pdef");
    }
    const auto r = testing::run("timeout", {"20", KELVORA_BINARY, "c.nc"}, dir.path());
    EXPECT_TRUE(testing::refused(
        r, 1,
        fifo ? "kelvora: cannot write oskcoads.pdef: not a regular file (a FIFO)\n"
             : "kelvora: cannot write oskcoads.pdef: not a regular file (a link to /dev/null, a "
               "character device)\n"));
    EXPECT_EQ(testing::folder_names(dir.path()),
              (std::vector<std::string>{"c.nc", "oskcoads.pdef"}));
  }
}

// A stamp proves its inputs unchanged, or its period is written again: an input rewritten in
// place with its old time of writing (touch -r), and a stamp that could be no stamp of kelvora's
// (sparse, of 8 GiB), which is not read.
TEST(Archives, AStampThatCouldLieMakesItsPeriodWrittenAgain) {
  TempDir dir;
  const std::vector<std::string> inputs = write_years(dir, 2);
  ASSERT_EQ(run_kelvora(with({"--template"}, inputs), dir.path()).status, 0);
  struct stat before = status_of(dir / "u2001.nc");
  ::usleep(30000);  // past the tick of the system's clock that times a change
  write_input(dir / "u2001.nc", 2001, 12, true, 7000);
  ASSERT_EQ(status_of(dir / "u2001.nc").st_size, before.st_size);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "u2001.nc").c_str(), times, 0), 0);
  const auto r = run_kelvora(with({"-v", "--template"}, inputs), dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" [] reading u2001.nc for time step 13\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(" [] reading u2000.nc"), std::string::npos) << r.out;
  EXPECT_EQ(testing::read_floats(dir / "oskcoads_2001.dat").front(), 7000.0f);

  ASSERT_EQ(::truncate((dir / ".oskcoads_2000.dat.kelvora").c_str(), 8ll << 30), 0);
  const auto sparse = run_kelvora(with({"-v", "--template"}, inputs), dir.path());
  ASSERT_EQ(sparse.status, 0) << sparse.err;
  EXPECT_NE(sparse.out.find(" [] reading u2000.nc for time step 1\n"), std::string::npos)
      << sparse.out;
  EXPECT_LT(status_of(dir / ".oskcoads_2000.dat.kelvora").st_size, 4096);
  EXPECT_EQ(testing::read_floats(dir / "oskcoads_2000.dat").front(), 1000.0f);
}

// Runs the shell script `script` in `dir`, where $K is kelvora and $SHIM the test's shim, and
// stopped PID waits until the process PID has stopped (as the shim's SIGSTOP stops it).
testing::RunResult run_script(const std::string& script, const std::string& dir) {
  testing::RunOptions options;
  options.environment = {std::string("K=") + KELVORA_BINARY,
                         std::string("SHIM=") + KELVORA_IO_SHIM};
  const std::string stopped =
      "stopped() { for i in $(seq 2000); do "
      "[ \"$(cut -d' ' -f3 /proc/$1/stat 2>/dev/null)\" = T ] && return 0; sleep 0.01; done; "
      "return 1; }\n";
  return testing::run("sh", {"-c", stopped + script}, dir, options);
}

// Two runs of other byte orders at once: the one that finds a period converted and keeps it, but
// comes to its renames after the other has written that period again, ends with status 1 and
// names the other; the folder holds the other's data set whole, its descriptor over its files.
// A job that writes no descriptor likewise, where the run that writes the descriptor has put it
// in place meanwhile.
TEST(Archives, RunsOfOtherLayoutsAtOnceDoNotMix) {
  TempDir dir;
  const std::vector<std::string> inputs = write_years(dir, 2);
  ASSERT_EQ(run_kelvora(with({"--template", "--little-endian"}, inputs), dir.path()).status, 0);
  // The little-endian run keeps both periods, and stops once it has made its descriptor's
  // temporary; the big-endian one writes both again, and the first goes on.
  const auto r = run_script(
      "LD_PRELOAD=$SHIM ASAN_OPTIONS=verify_asan_link_order=0 "
      "KELVORA_SIGNAL_AT_CREATE=19:.oskcoads.ctl. $K --template --little-endian u2000.nc "
      "u2001.nc 2>little.err & little=$!\n"
      "stopped $little || { kill -KILL $little; exit 2; }\n"
      "$K --template --big-endian u2000.nc u2001.nc & big=$!; wait $big; done=$?\n"
      "kill -CONT $little; wait $little; echo \"$? $big $done\"\n",
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The statuses of the little-endian run and of the big-endian one, which was left alone.
  const std::size_t first = r.out.find(' '), last = r.out.rfind(' ');
  const std::string big = r.out.substr(first + 1, last - first - 1);
  EXPECT_EQ(r.out.substr(0, first) + r.out.substr(last), "1 0\n") << r.out;
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_EQ(testing::read_file(dir / "little.err"),
            "kelvora: oskcoads_2000.dat, which this run found converted and keeps, has changed "
            "since (its stamp says process " +
                big + " on " + host + " made it): run again\n");
  EXPECT_EQ(testing::line_of(testing::read_file(dir / "oskcoads.ctl"), "OPTIONS"),
            "OPTIONS template big_endian");
  const std::string bytes = testing::read_file(dir / "oskcoads_2001.dat");
  ASSERT_EQ(bytes.size(), 12u * 12 * 4);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x44\xfa\x00\x00", 4)) << "2000.0f, big-endian";

  // A job of one byte order (no descriptor of its own), stopped once it has made its first
  // period's temporary, and a run of the other that writes the descriptor in the meantime.
  const auto job = run_script(
      "LD_PRELOAD=$SHIM ASAN_OPTIONS=verify_asan_link_order=0 "
      "KELVORA_SIGNAL_AT_CREATE=19:.oskcoads_2000.dat. $K --template --little-endian -c /dev/null "
      "u2000.nc u2001.nc 2>job.err & job=$!\n"
      "stopped $job || { kill -KILL $job; exit 2; }\n"
      "$K --template --big-endian u2000.nc u2001.nc; done=$?\n"
      "kill -CONT $job; wait $job; echo \"$? $done\"\n",
      dir.path());
  ASSERT_EQ(job.status, 0) << job.err;
  EXPECT_EQ(job.out, "1 0\n");
  EXPECT_EQ(testing::read_file(dir / "job.err"),
            "kelvora: oskcoads.ctl has been written since this run started, by a run whose data "
            "files are laid out otherwise, and this run's would not agree with it: run again\n");
  EXPECT_EQ(testing::read_file(dir / "oskcoads_2001.dat"), bytes);
}

// A run that adds a day to the data set checks, once it holds the lock, that the days it joins
// are still as it found them: one removed meanwhile ends it with status 1, nothing put in place. A
// job that writes no descriptor takes the days that other jobs add meanwhile, but not those of
// another layout.
TEST(Archives, PeriodsJoinedThatChangeMeanwhileAreRefused) {
  TempDir dir;
  for (int day = 0; day < 4; ++day) {
    write_input(dir / std::string("d").append(std::to_string(day)).append(".nc"), day, 1, false,
                static_cast<float>(day));
  }
  ASSERT_EQ(run_kelvora({"--template", "d0.nc", "d1.nc"}, dir.path()).status, 0);
  const std::string descriptor = testing::read_file(dir / "oskcoads.ctl");
  const auto r = run_script(
      "LD_PRELOAD=$SHIM ASAN_OPTIONS=verify_asan_link_order=0 "
      "KELVORA_SIGNAL_AT_CREATE=19:.oskcoads.ctl. $K --template d2.nc 2>late.err & late=$!\n"
      "stopped $late || { kill -KILL $late; exit 2; }\n"
      "rm oskcoads_20000101.dat .oskcoads_20000101.dat.kelvora\n"
      "kill -CONT $late; wait $late; echo $?\n",
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\n");
  EXPECT_EQ(testing::read_file(dir / "late.err"),
            "kelvora: the periods of the data set that this run adds to have changed since it "
            "found them (oskcoads_20000101.dat): run again\n");
  EXPECT_FALSE(testing::file_exists(dir / "oskcoads_20000103.dat"));
  EXPECT_EQ(testing::read_file(dir / "oskcoads.ctl"), descriptor);

  // A job of day `day` stopped once it has made its period's temporary, while others write theirs.
  const auto stopped_job = [](int day) {
    return "LD_PRELOAD=$SHIM ASAN_OPTIONS=verify_asan_link_order=0 "
           "KELVORA_SIGNAL_AT_CREATE=19:.oskcoads_2000010" +
           std::to_string(day + 1) + ".dat. $K --template -c /dev/null d" + std::to_string(day) +
           ".nc 2>job.err & job=$!\nstopped $job || { kill -KILL $job; exit 2; }\n";
  };
  const auto added = run_script(stopped_job(2) +
                                    "$K --template -c /dev/null d1.nc; other=$?\n"
                                    "kill -CONT $job; wait $job; echo \"$other $?\"\n",
                                dir.path());
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "0 0\n") << testing::read_file(dir / "job.err");
  const auto other = run_script(stopped_job(3) +
                                    "rm oskcoads_2000010?.dat .oskcoads_2000010?.dat.kelvora\n"
                                    "$K --template -c /dev/null --big-endian d1.nc; other=$?\n"
                                    "kill -CONT $job; wait $job; echo \"$other $?\"\n",
                                dir.path());
  ASSERT_EQ(other.status, 0) << other.err;
  EXPECT_EQ(other.out, "0 1\n");
  EXPECT_EQ(testing::read_file(dir / "job.err"),
            "kelvora: oskcoads_20000102.dat, a period of the data set that this run adds to, has "
            "another byte order or records (OPTIONS template big_endian; this run's OPTIONS "
            "template): convert its inputs with this run too, or write another data set (another "
            "-o)\n");
  EXPECT_FALSE(testing::file_exists(dir / "oskcoads_20000104.dat"));
}

// Hundreds of inputs convert with a few files open at once, into a data file a period and into a
// pipe, where every input was open at once (and the line blamed an input).
TEST(Archives, HundredsOfInputsConvertUnderFewOpenFiles) {
  TempDir dir;
  std::vector<std::string> inputs;
  for (int day = 0; day < 300; ++day) {
    inputs.push_back(dir / std::string("d").append(std::to_string(1000 + day)).append(".nc"));
    write_input(inputs.back(), day, 1, false, static_cast<float>(day));
  }
  testing::RunOptions few;
  few.open_files_limit = 64;
  std::filesystem::create_directory(dir / "periods");
  const auto periods =
      run_kelvora(with({"--template", "-o", "periods/x.dat"}, inputs), dir.path(), few);
  ASSERT_EQ(periods.status, 0) << periods.err;
  EXPECT_EQ(testing::folder_names(dir / "periods").size(), 1u + 2 * 300);
  EXPECT_EQ(testing::read_floats(dir / "periods/x_20000419.dat"), std::vector<float>(12, 109.0f));

  few.standard_output = dir / "piped.dat";
  const auto piped =
      run_kelvora(with({"-o", "/dev/stdout", "-c", "x.ctl"}, inputs), dir.path(), few);
  ASSERT_EQ(piped.status, 0) << piped.err;
  std::vector<float> values;
  for (int day = 0; day < 300; ++day) values.insert(values.end(), 12, static_cast<float>(day));
  EXPECT_EQ(testing::read_floats(dir / "piped.dat"), values);
}

// A signal that ends a run of many periods removes every temporary it made: twelve years left 17
// of 25 behind.
TEST(Archives, ASignalRemovesEveryTemporary) {
  TempDir dir;
  const std::vector<std::string> inputs = write_years(dir, 12);
  const std::vector<std::string> names = testing::folder_names(dir.path());
  testing::RunOptions options;
  // Sent once the last period's temporary is made, every stamp's and the descriptor's before it.
  options.environment = shimmed("KELVORA_SIGNAL_AT_CREATE=15:.oskcoads_2011.dat.");
  const auto r = run_kelvora(with({"--template"}, inputs), dir.path(), options);
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  EXPECT_EQ(testing::folder_names(dir.path()), names);
}

// A job of a cluster (no descriptor) killed while it puts its periods in place is finished by the
// next run on that data set, the last run of the recipe, which then converts nothing again.
TEST(Archives, AClusterJobKilledAtItsRenamesIsFinishedByTheNextRun) {
  TempDir dir;
  const std::vector<std::string> inputs = write_years(dir, 2);
  testing::RunOptions killed;
  killed.environment = shimmed("KELVORA_KILL_AT_RENAME=oskcoads_2001.dat");
  ASSERT_EQ(run_kelvora(with({"--template", "-c", "/dev/null"}, inputs), dir.path(), killed).status,
            128 + SIGKILL);
  const auto last = run_kelvora(with({"-v", "--template"}, inputs), dir.path());
  ASSERT_EQ(last.status, 0) << last.err;
  EXPECT_NE(last.err.find("kelvora: mended an interrupted run: its new "), std::string::npos)
      << last.err;
  EXPECT_EQ(last.out.find(" [] reading"), std::string::npos) << last.out;
  EXPECT_EQ(testing::folder_names(dir.path()),
            (std::vector<std::string>{".oskcoads_2000.dat.kelvora", ".oskcoads_2001.dat.kelvora",
                                      "oskcoads.ctl", "oskcoads_2000.dat", "oskcoads_2001.dat",
                                      "u2000.nc", "u2001.nc"}));
  EXPECT_EQ(testing::read_floats(dir / "oskcoads_2001.dat").back(), 2011.0f);
}

}  // namespace
}  // namespace kelvora
