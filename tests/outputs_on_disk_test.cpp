// The outputs on disk: a run that fails, or that a signal ends, leaves the files of an earlier run
// exactly as they were and no file of its own; links, devices and pipes; outputs that cannot be
// opened, found before any input is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "cli/settings.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::folder_names;
using testing::read_file;
using testing::run_kelvora;
using testing::RunOptions;
using testing::TempDir;

namespace fs = std::filesystem;

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The outputs of an earlier run, and everything else the folder holds, to compare with later.
class EarlierRun {
 public:
  explicit EarlierRun(const TempDir& dir) : dir_(dir) {
    write_text(dir / "oskcoads.ctl", "descriptor of an earlier run\n");
    write_text(dir / "oskcoads.dat", std::string(5000, '\x7f'));
    names_ = folder_names(dir.path());
  }
  void expect_intact(const std::string& what) const {
    EXPECT_EQ(read_file(dir_ / "oskcoads.ctl"), "descriptor of an earlier run\n") << what;
    EXPECT_TRUE(read_file(dir_ / "oskcoads.dat") == std::string(5000, '\x7f')) << what;
    EXPECT_EQ(folder_names(dir_.path()), names_) << what;
  }
  std::size_t name_count() const { return names_.size(); }

 private:
  const TempDir& dir_;
  std::vector<std::string> names_;
};

// The environment that preloads the test library into kelvora (see io_shim.cpp).
std::vector<std::string> preloaded(const std::vector<std::string>& settings) {
  std::vector<std::string> environment = {std::string("LD_PRELOAD=") + KELVORA_IO_SHIM,
                                          "ASAN_OPTIONS=verify_asan_link_order=0"};
  environment.insert(environment.end(), settings.begin(), settings.end());
  return environment;
}

TEST(Outputs, FailedRunsLeaveEarlierOutputsAlone) {
  TempDir dir;
  testing::make_sample(testing::place_sample(), dir / "m.nc");
  SampleOptions six = testing::place_sample();
  six.times = 6;
  testing::make_sample(six, dir / "six.nc");
  const EarlierRun earlier(dir);

  RunOptions size_limit;
  size_limit.file_size_limit = 1000000, size_limit.ignore_file_size_signal = true;
  RunOptions size_signal;
  size_signal.file_size_limit = 1000000;
  RunOptions data_close, control_close, full_output, killed_checking;
  // No temporary exists before every input has been checked.
  killed_checking.environment = preloaded({"KELVORA_KILL_AT_OPEN=six.nc"});
  data_close.environment = preloaded({"KELVORA_FAIL_CLOSE=oskcoads.dat"});
  control_close.environment = preloaded({"KELVORA_FAIL_CLOSE=oskcoads.ctl"});
  full_output.standard_output = "/dev/full";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    RunOptions options;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"second input missing",
       {"m.nc", "missing.nc"},
       {},
       3,
       "nc_open: missing.nc: No such file or directory\n"},
      {"too few time steps in the second input",
       {"-m", "5,7", "m.nc", "six.nc"},
       {},
       3,
       "nc_inq_dimlen: six.nc: variable \"var\" has 6 time steps, fewer than the 7 needed\n"},
      {"killed while the second input is checked",
       {"-m", "1,1", "m.nc", "six.nc"},
       killed_checking,
       128 + SIGKILL,
       ""},
      {"write error",
       {"m.nc"},
       size_limit,
       1,
       "kelvora: error writing oskcoads.dat: File too large\n"},
      {"file size limit signal", {"m.nc"}, size_signal, 128 + SIGXFSZ, ""},
      {"close of the data file fails",
       {"-m", "1,1", "m.nc"},
       data_close,
       1,
       "kelvora: error writing oskcoads.dat: Input/output error\n"},
      {"close of the descriptor fails",
       {"-m", "1,1", "m.nc"},
       control_close,
       1,
       "kelvora: error writing oskcoads.ctl: Input/output error\n"},
      {"report not written",
       {"-v", "-m", "1,1", "m.nc"},
       full_output,
       1,
       logo_text() + "kelvora: error writing standard output: No space left on device\n"},
  };
  for (const Case& c : cases) {
    const auto r = run_kelvora(c.args, dir.path(), c.options);
    EXPECT_TRUE(testing::refused(r, c.status, c.err)) << c.name;
    earlier.expect_intact(c.name);
  }
  // The close failure is the test library's doing: without it the same run succeeds.
  RunOptions no_fault;
  no_fault.environment = preloaded({"KELVORA_FAIL_CLOSE=nothing-of-this-name"});
  EXPECT_EQ(run_kelvora({"-m", "1,1", "m.nc"}, dir.path(), no_fault).status, 0);
}

// Runs kelvora with standard output into a pipe that holds little and is never read, so that the
// run cannot end by itself; `ignored` signals are ignored from the start, as under nohup. Standard
// error goes to `error_file` when one is named, and `prefix` (such as setpriv and its options)
// runs kelvora when given.
struct BlockedRun {
  BlockedRun(const std::vector<std::string>& args, const std::string& dir,
             const std::vector<int>& ignored, const std::string& error_file = "",
             const std::vector<std::string>& prefix = {}) {
    int ends[2];
    if (pipe(ends) != 0) ADD_FAILURE() << "pipe";
    fcntl(ends[1], F_SETPIPE_SZ, 4096);
    pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      const int error =
          error_file.empty() ? null : open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      dup2(null, 0);
      dup2(ends[1], 1);
      dup2(error, 2);
      close(ends[0]);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (const int s : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) signal(s, SIG_DFL);
      for (const int s : ignored) signal(s, SIG_IGN);
      if (chdir(dir.c_str()) != 0) _exit(126);
      std::vector<char*> argv;
      for (const std::string& p : prefix) argv.push_back(const_cast<char*>(p.c_str()));
      argv.push_back(const_cast<char*>(KELVORA_BINARY));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(ends[1]);
    output = ends[0];
  }
  // Waits until the pipe has no room for one more line: the run is among its progress lines,
  // every input open and being read.
  void wait_for_full_pipe() {
    for (int queued = 0, tries = 0; queued < 4096 - 64 && tries < 30000; ++tries) {
      ioctl(output, FIONREAD, &queued);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Reads standard output to its end.
  void drain() {
    char block[4096];
    while (read(output, block, sizeof block) > 0) {
    }
  }
  int wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    if (output >= 0) close(output);
    output = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t pid = -1;
  int output = -1;
};

// Waits until folder `dir` holds `count` names, as it does once a run has made its temporaries.
bool wait_for_names(const std::string& dir, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (folder_names(dir).size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return folder_names(dir).size() == count;
}

// Ctrl-C, a batch system's SIGTERM, a closed terminal, a closed pipe, and every other signal that
// ends a process: each ends the run as it would have, after the temporaries are gone. A crash
// says which input was being read. A signal ignored at the start (nohup) stays so.
TEST(Outputs, SignalsLeaveEarlierOutputsAlone) {
  TempDir dir;
  testing::make_sample(testing::place_sample(), dir / "m.nc");
  const EarlierRun earlier(dir);
  TempDir errors;
  // Fifty inputs, one value each: 600 progress lines, far more than the pipe holds.
  std::vector<std::string> args = {"-v", "-i", "1,1,1", "-j", "1,1,1"};
  args.insert(args.end(), 50, "m.nc");
  const std::string crash = "kelvora: m.nc: the netCDF library crashed (";
  struct Case {
    const char* name;
    int signal;
    std::string err;
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, ""},
      {"SIGINT", SIGINT, ""},
      {"SIGHUP", SIGHUP, ""},
      {"SIGPIPE (standard output closed)", SIGPIPE, ""},
      {"SIGQUIT", SIGQUIT, ""},
      {"SIGUSR1", SIGUSR1, ""},
      {"SIGUSR2", SIGUSR2, ""},
      {"SIGALRM", SIGALRM, ""},
      {"SIGVTALRM", SIGVTALRM, ""},
      {"SIGPROF", SIGPROF, ""},
      {"SIGXCPU", SIGXCPU, ""},
      {"a real-time signal", SIGRTMIN + 5, ""},
      {"SIGSEGV", SIGSEGV, crash + "Segmentation fault) while reading it\n"},
      {"SIGBUS", SIGBUS, crash + "Bus error) while reading it\n"},
      {"SIGFPE", SIGFPE, crash + "Floating point exception) while reading it\n"},
  };
  for (const Case& c : cases) {
    BlockedRun run(args, dir.path(), {}, errors / "err");
    ASSERT_TRUE(wait_for_names(dir.path(), earlier.name_count() + 2)) << c.name;
    run.wait_for_full_pipe();
    if (c.signal == SIGPIPE) {
      close(run.output);
      run.output = -1;
    } else {
      kill(run.pid, c.signal);
    }
    EXPECT_EQ(run.wait(), 128 + c.signal) << c.name;
    earlier.expect_intact(c.name);
    const std::string err = read_file(errors / "err");
    EXPECT_EQ(err, logo_text() + c.err) << c.name;
  }

  // Under nohup the hangup is no reason to stop: the run completes and replaces both files.
  BlockedRun nohup(args, dir.path(), {SIGHUP});
  while (folder_names(dir.path()).size() < earlier.name_count() + 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(nohup.pid, SIGHUP);
  nohup.drain();
  EXPECT_EQ(nohup.wait(), 0);
  EXPECT_EQ(fs::file_size(dir / "oskcoads.dat"), 50u * 12 * sizeof(float));
  EXPECT_EQ(read_file(dir / "oskcoads.ctl").rfind("DSET    ^oskcoads.dat\n", 0), 0u);
}

// The files of folder `dir` and its subfolders, hidden ones included, with their bytes.
std::map<std::string, std::string> folder_contents(const std::string& dir) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    contents[name] = entry.is_regular_file() ? read_file(entry.path().string()) : "(folder)";
  }
  return contents;
}

// A rename that fails, of either output, in one folder or two, over earlier files or none: both
// earlier outputs stay byte for byte, and nothing of the run is left.
TEST(Outputs, FailedRenameLeavesBothEarlierOutputs) {
  struct Case {
    const char* name;
    std::vector<std::string> outputs;  // -o and -c
    bool earlier;                      // both outputs exist before the run
    const char* failing;               // the file name whose rename fails
    std::string err;
  };
  const Case cases[] = {
      {"descriptor, one folder", {"x.dat", "x.ctl"}, true, "x.ctl", "x.ctl"},
      {"data file, one folder", {"x.dat", "x.ctl"}, true, "x.dat", "x.dat"},
      {"data file, two folders", {"d/x.dat", "c/x.ctl"}, true, "x.dat", "d/x.dat"},
      {"descriptor, two folders", {"d/x.dat", "c/x.ctl"}, true, "x.ctl", "c/x.ctl"},
      {"data file, new outputs", {"d/x.dat", "c/x.ctl"}, false, "x.dat", "d/x.dat"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testing::make_sample(testing::place_sample(), dir / "m.nc");
    fs::create_directory(dir / "d");
    fs::create_directory(dir / "c");
    if (c.earlier) {
      write_text(dir / c.outputs[0], std::string(5000, '\x7f'));
      write_text(dir / c.outputs[1], "descriptor of an earlier run\n");
    }
    const auto before = folder_contents(dir.path());
    RunOptions options;
    options.environment = preloaded({std::string("KELVORA_FAIL_RENAME=") + c.failing});
    const auto r = run_kelvora({"-m", "1,1", "-o", c.outputs[0], "-c", c.outputs[1], "m.nc"},
                               dir.path(), options);
    EXPECT_TRUE(
        testing::refused(r, 1, "kelvora: cannot replace " + c.err + ": Permission denied\n"))
        << c.name;
    EXPECT_TRUE(folder_contents(dir.path()) == before) << c.name;
  }
}

// A data folder made read-only, or the data file's temporary removed, while the run writes: the
// descriptor, already renamed, is put back.
TEST(Outputs, FolderFaultsAtTheRenamesLeaveBothEarlierOutputs) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0777));
  testing::make_sample(testing::place_sample(), dir / "m.nc");
  for (const char* folder : {"d", "c"}) {
    fs::create_directory(dir / folder);
    fs::permissions(dir / folder, fs::perms(0777));
  }
  write_text(dir / "d/x.dat", std::string(5000, '\x7f'));
  write_text(dir / "c/x.ctl", "descriptor of an earlier run\n");
  for (const char* name : {"d/x.dat", "c/x.ctl"}) fs::permissions(dir / name, fs::perms(0666));
  const auto before = folder_contents(dir.path());
  std::vector<std::string> args = {"-v", "-i",      "1,1,1", "-j",     "1,1,1",
                                   "-o", "d/x.dat", "-c",    "c/x.ctl"};
  args.insert(args.end(), 50, "m.nc");
  // Root writes into any folder: the read-only folder is tried as nobody.
  std::vector<std::string> as_nobody;
  if (geteuid() == 0) {
    if (!testing::require_tool("setpriv")) GTEST_SKIP() << "setpriv is not installed";
    as_nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  struct Case {
    const char* name;
    std::function<void()> fault;
    std::string err;
    bool temporary_stays;  // a folder that cannot be written keeps the temporary too
  };
  const Case cases[] = {
      {"read-only data folder", [&] { fs::permissions(dir / "d", fs::perms(0555)); },
       "kelvora: cannot replace d/x.dat: Permission denied\n", true},
      {"data temporary removed",
       [&] {
         for (const auto& entry : fs::directory_iterator(dir / "d")) {
           if (entry.path().filename().string().rfind(".x.dat.", 0) == 0) fs::remove(entry);
         }
       },
       "kelvora: cannot replace d/x.dat: No such file or directory\n", false},
  };
  TempDir errors;
  fs::permissions(errors.path(), fs::perms(0777));
  for (const Case& c : cases) {
    BlockedRun run(args, dir.path(), {}, errors / "err", as_nobody);
    ASSERT_TRUE(wait_for_names(dir / "d", 2)) << c.name;
    c.fault();
    run.drain();
    EXPECT_EQ(run.wait(), 1) << c.name;
    fs::permissions(dir / "d", fs::perms(0777));
    EXPECT_EQ(read_file(errors / "err"), logo_text() + c.err) << c.name;
    auto after = folder_contents(dir.path());
    for (const auto& entry : fs::directory_iterator(dir / "d")) {
      if (c.temporary_stays && entry.path().filename().string().rfind(".x.dat.", 0) == 0) {
        after.erase("d/" + entry.path().filename().string());
        fs::remove(entry);
      }
    }
    EXPECT_TRUE(after == before) << c.name;
  }
}

// Two runs on the same outputs at once leave the outputs of one of them, never one run's
// descriptor beside the other's data.
TEST(Outputs, ConcurrentRunsLeaveOneRunsPair) {
  TempDir dir;
  SampleOptions a = testing::place_sample(), b = a;
  b.place_offset = 4e6;
  testing::make_sample(a, dir / "a.nc");
  testing::make_sample(b, dir / "b.nc");
  const testing::Expected selection = testing::expected_selection([](auto& s) { s.last = 1, s.j2 = 4; });
  const std::vector<float> expected_a = testing::expected_values({a}, selection);
  const std::vector<float> expected_b = testing::expected_values({b}, selection);
  for (int trial = 0; trial < 40; ++trial) {
    testing::RunResult ra, rb;
    std::thread other([&] { rb = run_kelvora({"-m", "1,1", "-j", "1,4,1", "b.nc"}, dir.path()); });
    ra = run_kelvora({"-m", "1,1", "-j", "1,4,1", "a.nc"}, dir.path());
    other.join();
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;
    const bool from_a = read_file(dir / "oskcoads.ctl").find(" a.nc\n") != std::string::npos;
    ASSERT_EQ(testing::read_floats(dir / "oskcoads.dat"), from_a ? expected_a : expected_b)
        << "trial " << trial;
    ASSERT_EQ(folder_names(dir.path()),
              (std::vector<std::string>{"a.nc", "b.nc", "oskcoads.ctl", "oskcoads.dat"}));
  }
}

// A run killed between its two renames leaves the new descriptor beside the old data file; the
// next run on those outputs, even one that fails, finds the list in the lock and finishes the
// pair.
TEST(Outputs, RunKilledBetweenTheRenamesIsMendedByTheNext) {
  TempDir dir;
  testing::make_sample(testing::place_sample(), dir / "m.nc");
  const EarlierRun earlier(dir);
  RunOptions killed;
  killed.environment = preloaded({"KELVORA_KILL_AT_RENAME=oskcoads.dat"});
  const auto k = run_kelvora({"-m", "1,1", "m.nc"}, dir.path(), killed);
  ASSERT_EQ(k.status, 128 + SIGKILL) << k.err;
  EXPECT_EQ(read_file(dir / "oskcoads.dat"), std::string(5000, '\x7f'));
  EXPECT_TRUE(testing::file_exists(dir / ".oskcoads.ctl.lock"));

  const auto next = run_kelvora({"-m", "1,1", "missing.nc"}, dir.path());
  EXPECT_EQ(next.status, 3) << next.err;
  EXPECT_EQ(next.err,
            "kelvora: mended an interrupted run: its new oskcoads.dat put in place\n"
            "nc_open: missing.nc: No such file or directory\n");
  EXPECT_EQ(folder_names(dir.path()),
            (std::vector<std::string>{"m.nc", "oskcoads.ctl", "oskcoads.dat"}));
  EXPECT_EQ(testing::read_floats(dir / "oskcoads.dat"),
            testing::expected_values({testing::place_sample()},
                                     testing::expected_selection([](auto& s) { s.last = 1; })));
  EXPECT_EQ(read_file(dir / "oskcoads.ctl").rfind("DSET    ^oskcoads.dat\n", 0), 0u);
}

// The renames of a killed run that can no longer be finished (its data file's temporary has been
// removed since) are undone instead: both earlier files are back, and the next run says so.
TEST(Outputs, RunKilledBetweenTheRenamesIsUndoneWhereItCannotBeFinished) {
  TempDir dir;
  testing::make_sample(testing::place_sample(), dir / "m.nc");
  const EarlierRun earlier(dir);
  RunOptions killed;
  killed.environment = preloaded({"KELVORA_KILL_AT_RENAME=oskcoads.dat"});
  ASSERT_EQ(run_kelvora({"-m", "1,1", "m.nc"}, dir.path(), killed).status, 128 + SIGKILL);
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".oskcoads.dat.") && !name.ends_with("-old")) fs::remove(entry);
  }
  const auto next = run_kelvora({"-m", "1,1", "missing.nc"}, dir.path());
  EXPECT_EQ(next.status, 3);
  EXPECT_EQ(next.err,
            "kelvora: mended an interrupted run: the earlier oskcoads.ctl put back\n"
            "nc_open: missing.nc: No such file or directory\n");
  earlier.expect_intact("undone");
}

// The list in the lock, as a run writes it: the number of new files, then target, temporary,
// device and inode of each, every field ended by a zero byte.
std::string journal(const std::vector<std::vector<std::string>>& entries) {
  std::string text = std::to_string(entries.size()) + '\0';
  for (const auto& entry : entries) {
    for (const std::string& field : entry) text += field + '\0';
  }
  return text;
}

// A list in the lock that does not name the run's own outputs and, beside them, temporaries of
// its own naming that are this user's files, is not followed: nothing is renamed and the lock is
// left as it was. A list cut short is no list.
TEST(Outputs, ListsInTheLockThatNameOtherFilesAreNotFollowed) {
  enum class Cut { none, last_byte, second_file };  // where the list is cut short
  struct Case {
    const char* name;
    std::string target;     // in the folder of the run
    std::string temporary;  // likewise; a file that holds "new"
    Cut cut = Cut::none;
    bool lock_stays = true;
  };
  const Case cases[] = {
      {"another file as the target", "victim.txt", ".victim.txt.abc123"},
      {"a temporary of another name", "oskcoads.ctl", "victim.txt"},
      {"a temporary of another target's name", "oskcoads.ctl", ".victim.txt.abc123"},
      {"a temporary of too many letters", "oskcoads.ctl", ".oskcoads.ctl.abc1234"},
      {"a temporary in another folder", "oskcoads.ctl", "sub/.oskcoads.ctl.abc123"},
      {"a link as the temporary", "oskcoads.ctl", ".oskcoads.ctl.link00"},
      {"a list without its last byte", "oskcoads.ctl", ".oskcoads.ctl.abc123", Cut::last_byte,
       false},
      {"a list without its second file", "oskcoads.ctl", ".oskcoads.ctl.abc123", Cut::second_file,
       false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    const EarlierRun earlier(dir);
    write_text(dir / "victim.txt", "victim\n");
    fs::create_symlink("victim.txt", dir / ".oskcoads.ctl.link00");
    if (!fs::is_symlink(dir / c.temporary)) write_text(dir / c.temporary, "new");
    write_text(dir / ".oskcoads.dat.abc123", "new");
    auto entry = [&](const std::string& target, const std::string& temporary) {
      struct stat status;
      EXPECT_EQ(stat((dir / temporary).c_str(), &status), 0);
      return std::vector<std::string>{dir / target, dir / temporary, std::to_string(status.st_dev),
                                      std::to_string(status.st_ino)};
    };
    std::string list = journal({entry(c.target, c.temporary)});
    if (c.cut == Cut::last_byte) list.pop_back();
    if (c.cut == Cut::second_file) {
      // A list of two files that keeps only the first, as long as a list of one.
      const std::string both =
          journal({entry(c.target, c.temporary), entry("oskcoads.dat", ".oskcoads.dat.abc123")});
      list = both.substr(0, list.size());
    }
    write_text(dir / ".oskcoads.ctl.lock", list);
    const auto before = folder_contents(dir.path());
    const auto r = run_kelvora({"-m", "1,1", "missing.nc"}, dir.path());
    EXPECT_EQ(r.status, 3) << c.name;
    EXPECT_EQ(r.err, "nc_open: missing.nc: No such file or directory\n") << c.name;
    auto after = folder_contents(dir.path());
    if (!c.lock_stays) after[".oskcoads.ctl.lock"] = list;
    EXPECT_TRUE(after == before) << c.name;
  }
}

// A temporary that is not this user's file is no temporary of this user's runs.
TEST(Outputs, ListsInTheLockThatNameAnotherUsersFileAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  TempDir dir;
  const EarlierRun earlier(dir);
  write_text(dir / ".oskcoads.ctl.abc123", "new");
  ASSERT_EQ(chown((dir / ".oskcoads.ctl.abc123").c_str(), 65534, 65534), 0);
  struct stat status;
  ASSERT_EQ(stat((dir / ".oskcoads.ctl.abc123").c_str(), &status), 0);
  write_text(dir / ".oskcoads.ctl.lock",
             journal({{dir / "oskcoads.ctl", dir / ".oskcoads.ctl.abc123",
                       std::to_string(status.st_dev), std::to_string(status.st_ino)}}));
  const auto before = folder_contents(dir.path());
  const auto r = run_kelvora({"-m", "1,1", "missing.nc"}, dir.path());
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(folder_contents(dir.path()) == before);
}

// A lock that is a link is not followed: the list would be written wherever it leads.
TEST(Outputs, LockThatIsALinkIsRefused) {
  TempDir dir;
  testing::make_sample(testing::place_sample(), dir / "m.nc");
  write_text(dir / "victim.txt", "victim\n");
  fs::create_symlink("victim.txt", dir / ".oskcoads.ctl.lock");
  const auto r = run_kelvora({"-m", "1,1", "m.nc"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kelvora: cannot lock ./.oskcoads.ctl.lock: Too many levels of symbolic links\n");
  EXPECT_EQ(read_file(dir / "victim.txt"), "victim\n");
}

// An undo that fails keeps the list in the lock, and so does a mend that can neither finish nor
// undo: a later run, whose renames succeed, puts both earlier files back.
TEST(Outputs, FailedUndoOrMendKeepsItsList) {
  TempDir dir;
  testing::make_sample(testing::place_sample(), dir / "m.nc");
  const EarlierRun earlier(dir);
  RunOptions undo_fails;
  undo_fails.environment =
      preloaded({"KELVORA_FAIL_RENAME=oskcoads.dat", "KELVORA_FAIL_LATER_RENAMES=oskcoads.ctl"});
  const auto r = run_kelvora({"-m", "1,1", "m.nc"}, dir.path(), undo_fails);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kelvora: cannot replace oskcoads.dat: Permission denied\n");
  const std::string list = read_file(dir / ".oskcoads.ctl.lock");
  EXPECT_NE(list.find(fs::canonical(dir.path()).string() + "/oskcoads.ctl"), std::string::npos);
  EXPECT_NE(list.find(fs::canonical(dir.path()).string() + "/oskcoads.dat"), std::string::npos);

  RunOptions mend_fails;
  mend_fails.environment = preloaded({"KELVORA_FAIL_RENAME=oskcoads.ctl"});
  const auto stuck = run_kelvora({"-m", "1,1", "missing.nc"}, dir.path(), mend_fails);
  EXPECT_EQ(stuck.status, 1);
  EXPECT_EQ(stuck.err,
            "kelvora: an interrupted run's outputs are neither new nor old: cannot replace "
            "oskcoads.dat: No such file or directory\n");
  EXPECT_EQ(read_file(dir / ".oskcoads.ctl.lock"), list);

  const auto mended = run_kelvora({"-m", "1,1", "missing.nc"}, dir.path());
  EXPECT_EQ(mended.status, 3);
  EXPECT_EQ(mended.err,
            "kelvora: mended an interrupted run: the earlier oskcoads.ctl put back\n"
            "nc_open: missing.nc: No such file or directory\n");
  earlier.expect_intact("mended");
}

// A folder renamed while the outputs are put in place, between their two renames: both new files
// are in place in it, under its new name, with no lock and no earlier copy left.
TEST(Outputs, FolderRenamedBetweenTheRenamesLeavesNothingBehind) {
  struct Case {
    const char* name;
    std::vector<std::string> outputs;  // -o and -c
    std::string folder, renamed;       // the descriptor's folder and its new name
    std::map<std::string, std::vector<std::string>> after;  // folder: names
  };
  const Case cases[] = {
      {"one folder", {"out/x.dat", "out/x.ctl"}, "out", "out2", {{"out2", {"x.ctl", "x.dat"}}}},
      {"two folders", {"d/x.dat", "c/x.ctl"}, "c", "c2", {{"c2", {"x.ctl"}}, {"d", {"x.dat"}}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testing::make_sample(testing::place_sample(), dir / "m.nc");
    for (const std::string& output : c.outputs) {
      fs::create_directories(dir / output.substr(0, output.find('/')));
      write_text(dir / output, "an earlier output\n");
    }
    RunOptions options;
    options.environment = preloaded({"KELVORA_MOVE_AT_RENAME=x.ctl:" + c.folder + ":" + c.renamed});
    const auto r = run_kelvora({"-m", "1,1", "-o", c.outputs[0], "-c", c.outputs[1], "m.nc"},
                               dir.path(), options);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_FALSE(fs::exists(dir / c.folder)) << c.name;
    for (const auto& [folder, names] : c.after)
      EXPECT_EQ(folder_names(dir / folder), names) << c.name;
    EXPECT_EQ(read_file(dir / c.renamed + "/x.ctl").rfind("DSET    ^", 0), 0u) << c.name;
  }
}

// The temporaries and the lock are named after their outputs, cut so that a name of the most
// bytes a folder takes still gives names it takes.
TEST(Outputs, OutputsOfTheLongestNamesArePutInPlace) {
  TempDir dir;
  testing::make_sample(testing::place_sample(), dir / "m.nc");
  const std::string stem(NAME_MAX - 4, 's');
  const auto r = run_kelvora({"-m", "1,1", "-o", stem + ".dat", "m.nc"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(folder_names(dir.path()),
            (std::vector<std::string>{"m.nc", stem + ".ctl", stem + ".dat"}));
}

// The PDEF file of a native grid is put in place with the other two: a failed rename of it puts
// all three earlier files back, and a run killed at it is finished by the next.
TEST(Outputs, PdefFileIsPutInPlaceWithTheOthers) {
  const std::string cdl =
      "netcdf c {\ndimensions:\n  y = 2 ; x = 3 ;\nvariables:\n"
      "  float lat(y, x) ;\n    lat:units = \"degrees_north\" ;\n"
      "  float lon(y, x) ;\n    lon:units = \"degrees_east\" ;\n"
      "  float var(y, x) ;\n    var:coordinates = \"lon lat\" ;\n"
      "data:\n  lat = 10, 10.1, 10.2, 11, 11.1, 11.2 ;\n  lon = 20, 21, 22, 20, 21, 22 ;\n"
      "  var = 1, 2, 3, 4, 5, 6 ;\n}\n";
  TempDir dir;
  testing::make_from_cdl(cdl, dir / "c.nc");
  write_text(dir / "oskcoads.dat", std::string(5000, '\x7f'));
  write_text(dir / "oskcoads.ctl", "descriptor of an earlier run\n");
  write_text(dir / "oskcoads.pdef", "points of an earlier run\n");
  const auto before = folder_contents(dir.path());
  RunOptions failing;
  failing.environment = preloaded({"KELVORA_FAIL_RENAME=oskcoads.pdef"});
  const auto r = run_kelvora({"c.nc"}, dir.path(), failing);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kelvora: cannot replace oskcoads.pdef: Permission denied\n");
  EXPECT_TRUE(folder_contents(dir.path()) == before);

  RunOptions killed;
  killed.environment = preloaded({"KELVORA_KILL_AT_RENAME=oskcoads.pdef"});
  const auto k = run_kelvora({"c.nc"}, dir.path(), killed);
  ASSERT_EQ(k.status, 128 + SIGKILL) << k.err;
  EXPECT_EQ(read_file(dir / "oskcoads.pdef"), "points of an earlier run\n");
  const auto next = run_kelvora({"missing.nc"}, dir.path());
  EXPECT_EQ(next.status, 3) << next.err;
  EXPECT_EQ(folder_names(dir.path()),
            (std::vector<std::string>{"c.nc", "oskcoads.ctl", "oskcoads.dat", "oskcoads.pdef"}));
  EXPECT_EQ(testing::read_floats(dir / "oskcoads.dat"), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  EXPECT_NE(read_file(dir / "oskcoads.ctl").find("PDEF    3 2 BILIN"), std::string::npos);
  EXPECT_NE(read_file(dir / "oskcoads.pdef"), "points of an earlier run\n");
}

// A signal that comes while the outputs are put in place is held back, and once both are new the
// run has succeeded, whatever the signal.
TEST(Outputs, SignalDuringTheRenamesEndsNoCompleteRun) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGALRM}) {
    TempDir dir;
    testing::make_sample(testing::place_sample(), dir / "m.nc");
    const EarlierRun earlier(dir);
    RunOptions options;
    options.environment =
        preloaded({"KELVORA_SIGNAL_AT_RENAME=" + std::to_string(signal) + ":oskcoads.ctl"});
    const auto r = run_kelvora({"-m", "1,1", "m.nc"}, dir.path(), options);
    EXPECT_EQ(r.status, 0) << signal << r.err;
    EXPECT_EQ(fs::file_size(dir / "oskcoads.dat"), 360u * 720 * sizeof(float)) << signal;
    EXPECT_EQ(read_file(dir / "oskcoads.ctl").rfind("DSET    ^oskcoads.dat\n", 0), 0u) << signal;
    EXPECT_EQ(folder_names(dir.path()),
              (std::vector<std::string>{"m.nc", "oskcoads.ctl", "oskcoads.dat"}))
        << signal;
  }
}

// An input that is truncated, grown, rewritten or replaced while it is read ends the run with
// status 3, the earlier outputs kept.
TEST(Outputs, InputChangedWhileReadEndsTheRun) {
  TempDir dir;
  const EarlierRun earlier(dir);
  TempDir errors, spare;
  testing::make_sample(testing::place_sample(), spare / "m.nc");
  // Read input by input into a file, or time by time into the pipe, every input open at once.
  // Into a file by one process, whose reading waits for the progress lines to go out, so that the
  // change comes while it reads (workers would have read every input by then).
  std::vector<std::string> in_place = {"-v", "--jobs", "1", "-i", "1,1,1", "-j", "1,1,1"};
  std::vector<std::string> in_order = {"-j", "1,1,1", "-o", "/dev/stdout", "-c", "piped.ctl"};
  in_place.insert(in_place.end(), 50, "m.nc");
  in_order.insert(in_order.end(), 50, "m.nc");
  const std::string input = dir / "m.nc";
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"truncated", [&] { fs::resize_file(input, 4000); }},
      {"grown", [&] { std::ofstream(input, std::ios::app) << "more"; }},
      {"written",
       [&] { fs::last_write_time(input, fs::last_write_time(input) + std::chrono::seconds(1)); }},
      // Within the same second: the nanoseconds tell.
      {"written within its second",
       [&] {
         const auto now = fs::last_write_time(input);
         const auto second = std::chrono::floor<std::chrono::seconds>(now);
         const auto one = std::chrono::nanoseconds(1);
         fs::last_write_time(input, now == second + one ? second + 2 * one : second + one);
       }},
      // The size tells what the time does not.
      {"grown, its time put back",
       [&] {
         const auto then = fs::last_write_time(input);
         std::ofstream(input, std::ios::app) << "more";
         fs::last_write_time(input, then);
       }},
      {"replaced",
       [&] {
         fs::copy_file(input, dir / "copy.nc");
         fs::rename(dir / "copy.nc", input);
       }},
  };
  for (const auto* args : {&in_place, &in_order}) {
    for (const Case& c : cases) {
      fs::copy_file(spare / "m.nc", input, fs::copy_options::overwrite_existing);
      BlockedRun run(*args, dir.path(), {}, errors / "err");
      run.wait_for_full_pipe();
      c.change();
      run.drain();
      EXPECT_EQ(run.wait(), 3) << c.name << " " << args->front();
      const std::string banner = args == &in_place ? logo_text() : "";
      EXPECT_EQ(read_file(errors / "err"), banner + "kelvora: m.nc: changed while it was read\n")
          << c.name << " " << args->front();
      fs::remove(input);
      earlier.expect_intact(c.name);
    }
  }
}

// An output that is a folder, or lies in a folder that does not exist, is found before any input
// is read (the missing input would end the run with status 3), and says which file and why.
TEST(Outputs, UnopenableOutputsAreFoundBeforeAnyInputIsRead) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  write_text(dir / "plain", "a file\n");
  const auto names = folder_names(dir.path());
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"-o", "folder", "missing.nc"}, "kelvora: cannot open folder: Is a directory\n"},
      {{"-c", "folder", "missing.nc"}, "kelvora: cannot open folder: Is a directory\n"},
      {{"-o", "folder/", "-c", "x.ctl", "missing.nc"},
       "kelvora: cannot open folder/: Is a directory\n"},
      {{"-o", "nodir/x.dat", "missing.nc"},
       "kelvora: cannot open nodir/x.ctl: No such file or directory\n"},
      {{"-o", "x.dat", "-c", "nodir/x.ctl", "missing.nc"},
       "kelvora: cannot open nodir/x.ctl: No such file or directory\n"},
      {{"-o", "plain/x.dat", "-c", "x.ctl", "missing.nc"},
       "kelvora: cannot open plain/x.dat: Not a directory\n"},
      // A trailing slash names a folder, also one that is not there.
      {{"-o", "newdir/", "-c", "x.ctl", "missing.nc"},
       "kelvora: cannot open newdir/: Is a directory\n"},
      {{"-o", "", "-c", "x.ctl", "missing.nc"},
       "kelvora: cannot open : No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const auto r = run_kelvora(c.args, dir.path());
    EXPECT_TRUE(testing::refused(r, 1, c.err)) << testing::join(c.args);
    EXPECT_EQ(r.out, "kelvora: error opening output GrADS files\n") << testing::join(c.args);
    EXPECT_EQ(folder_names(dir.path()), names) << testing::join(c.args);
  }
}

TEST(Outputs, UnwritableFolderIsFoundBeforeAnyInputIsRead) {
  TempDir dir;
  fs::create_directory(dir / "locked");
  fs::permissions(dir / "locked", fs::perms(0555));
  const std::vector<std::string> args = {"-o", "locked/x.dat", "-c", "x.ctl", "missing.nc"};
  testing::RunResult r;
  if (geteuid() == 0) {
    // Root writes into any folder: the run is made as nobody, in a folder open to it.
    if (!testing::require_tool("setpriv")) GTEST_SKIP() << "setpriv is not installed";
    fs::permissions(dir.path(), fs::perms(0777));
    std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                          KELVORA_BINARY};
    as_nobody.insert(as_nobody.end(), args.begin(), args.end());
    r = testing::run("setpriv", as_nobody, dir.path());
  } else {
    r = run_kelvora(args, dir.path());
  }
  fs::permissions(dir / "locked", fs::perms::owner_all);
  EXPECT_TRUE(testing::refused(r, 1, "kelvora: cannot open locked/x.dat: Permission denied\n"));
  EXPECT_EQ(r.out, "kelvora: error opening output GrADS files\n");
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"locked"}));
}

mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// A link is followed to the file it names, which is replaced and keeps its mode; the link stays.
TEST(Outputs, LinksAreReplacedAtTheirTarget) {
  TempDir dir;
  testing::make_sample(testing::place_sample(), dir / "m.nc");
  fs::create_directory(dir / "real");
  write_text(dir / "real/x.dat", "old data");
  write_text(dir / "real/x.ctl", "old descriptor");
  fs::permissions(dir / "real/x.dat", fs::perms(0640));
  fs::permissions(dir / "real/x.ctl", fs::perms(0604));
  fs::create_symlink("real/x.dat", dir / "x.dat");        // relative
  fs::create_symlink(dir / "real/x.ctl", dir / "x.ctl");  // absolute
  fs::create_symlink("real/new.dat", dir / "new.dat");    // to a file not yet there
  const auto r = run_kelvora({"-m", "1,1", "-o", "x.dat", "m.nc"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<float> expected = testing::expected_values(
      {testing::place_sample()}, testing::expected_selection([](auto& s) { s.last = 1; }));
  EXPECT_TRUE(fs::is_symlink(dir / "x.dat"));
  EXPECT_TRUE(fs::is_symlink(dir / "x.ctl"));
  EXPECT_EQ(testing::read_floats(dir / "real/x.dat"), expected);
  EXPECT_EQ(read_file(dir / "real/x.ctl").rfind("DSET    ^x.dat\n", 0), 0u);
  EXPECT_EQ(fs::status(dir / "real/x.dat").permissions(), fs::perms(0640));
  EXPECT_EQ(fs::status(dir / "real/x.ctl").permissions(), fs::perms(0604));
  EXPECT_EQ(folder_names(dir / "real"), (std::vector<std::string>{"x.ctl", "x.dat"}));

  ASSERT_EQ(run_kelvora({"-m", "1,1", "-o", "new.dat", "m.nc"}, dir.path()).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir / "new.dat"));
  EXPECT_EQ(testing::read_floats(dir / "real/new.dat"), expected);
  // A relative link leads from the folder it lies in, not from the current one.
  fs::create_directory(dir / "links");
  fs::create_symlink("far.dat", dir / "links/near.dat");
  const auto far =
      run_kelvora({"-m", "1,1", "-o", "links/near.dat", "-c", "near.ctl", "m.nc"}, dir.path());
  ASSERT_EQ(far.status, 0) << far.err;
  EXPECT_TRUE(fs::is_symlink(dir / "links/near.dat"));
  EXPECT_EQ(testing::read_floats(dir / "links/far.dat"), expected);
  EXPECT_FALSE(testing::file_exists(dir / "far.dat"));
  // A new file has the mode any new file gets.
  EXPECT_EQ(fs::status(dir / "real/new.dat").permissions(), fs::perms(0666 & ~current_umask()));
  EXPECT_EQ(fs::status(dir / "new.ctl").permissions(), fs::perms(0666 & ~current_umask()));
}

// Devices and pipes are written as they are, and two names of one device are no conflict.
TEST(Outputs, DevicesAndPipesAreWrittenDirectly) {
  TempDir dir;
  testing::make_sample(testing::place_sample(), dir / "m.nc");
  const auto null =
      run_kelvora({"-m", "1,1", "-o", "/dev/null", "-c", "/dev/null", "m.nc"}, dir.path());
  EXPECT_EQ(null.status, 0) << null.err;
  EXPECT_EQ(null.err, "");

  // The descriptor on standard output names the data file as it would in the current folder.
  const auto out =
      run_kelvora({"-m", "1,1", "-c", "/dev/stdout", "-o", "z.dat", "m.nc"}, dir.path());
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out.rfind("DSET    ^z.dat\nTITLE", 0), 0u) << out.out;
  EXPECT_NE(out.out.find("ENDVARS\n"), std::string::npos);

  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = read_file(dir / "pipe"); });
  const auto piped = run_kelvora({"-m", "1,1", "-o", "pipe", "-c", "p.ctl", "m.nc"}, dir.path());
  reader.join();
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
  const std::vector<float> expected = testing::expected_values(
      {testing::place_sample()}, testing::expected_selection([](auto& s) { s.last = 1; }));
  ASSERT_EQ(received.size(), expected.size() * sizeof(float));
  EXPECT_EQ(std::memcmp(received.data(), expected.data(), received.size()), 0);
  EXPECT_EQ(read_file(dir / "p.ctl").rfind("DSET    ^pipe\n", 0), 0u);

  // Both outputs to one pipe, or to standard output: the descriptor, then the data, one stream.
  const std::vector<std::string> two_values = {"-m", "1,1", "-i", "1,2,1", "-j", "1,1,1"};
  auto both_to = [&](const std::string& name) {
    std::vector<std::string> args = two_values;
    args.insert(args.end(), {"-o", name, "-c", name, "m.nc"});
    return args;
  };
  const float first_values[] = {0, 1};
  const std::string data(reinterpret_cast<const char*>(first_values), sizeof first_values);
  const auto out_both = run_kelvora(both_to("/dev/stdout"), dir.path());
  EXPECT_EQ(out_both.status, 0) << out_both.err;
  EXPECT_EQ(out_both.out.rfind("DSET    /dev/stdout\n", 0), 0u) << out_both.out;
  EXPECT_EQ(out_both.out.substr(out_both.out.size() - 8 - 8), "ENDVARS\n" + data);
  std::thread both_reader([&] { received = read_file(dir / "pipe"); });
  const auto pipe_both = run_kelvora(both_to("pipe"), dir.path());
  both_reader.join();
  EXPECT_EQ(pipe_both.status, 0) << pipe_both.err;
  EXPECT_EQ(received.rfind("DSET    ^pipe\n", 0), 0u) << received;
  EXPECT_EQ(received.substr(received.size() - 8 - 8), "ENDVARS\n" + data);
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"m.nc", "p.ctl", "pipe", "z.dat"}));
}

// What standard output carries must reach it, or the run has failed.
TEST(Outputs, LostStandardOutputIsAFailure) {
  TempDir dir;
  RunOptions full;
  full.standard_output = "/dev/full";
  for (const std::string option : {"--help", "--version"}) {
    const auto r = run_kelvora({option}, dir.path(), full);
    EXPECT_TRUE(
        testing::refused(r, 1, "kelvora: error writing standard output: No space left on device\n"))
        << option;
  }
}

}  // namespace
}  // namespace kelvora
