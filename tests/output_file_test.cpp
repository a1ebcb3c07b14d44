// The outputs on disk: a run that fails, or that a signal ends, leaves the files of an earlier run
// exactly as they were and no file of its own; links, devices and pipes; outputs that cannot be
// opened, found before any input is read.
#include "output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "descriptor.h"
#include "failure.h"
#include "settings.h"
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
  RunOptions data_close, control_close, full_output;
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
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, c.err) << c.name;
    earlier.expect_intact(c.name);
  }
  // The close failure is the test library's doing: without it the same run succeeds.
  RunOptions no_fault;
  no_fault.environment = preloaded({"KELVORA_FAIL_CLOSE=nothing-of-this-name"});
  EXPECT_EQ(run_kelvora({"-m", "1,1", "m.nc"}, dir.path(), no_fault).status, 0);
}

// Runs kelvora with standard output into a pipe that holds little and is never read, so that the
// run cannot end by itself; `ignored` signals are ignored from the start, as under nohup.
struct BlockedRun {
  BlockedRun(const std::vector<std::string>& args, const std::string& dir,
             const std::vector<int>& ignored) {
    int ends[2];
    if (pipe(ends) != 0) ADD_FAILURE() << "pipe";
    fcntl(ends[1], F_SETPIPE_SZ, 4096);
    pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(ends[1], 1);
      dup2(null, 2);
      close(ends[0]);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (const int s : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) signal(s, SIG_DFL);
      for (const int s : ignored) signal(s, SIG_IGN);
      if (chdir(dir.c_str()) != 0) _exit(126);
      std::vector<char*> argv{const_cast<char*>(KELVORA_BINARY)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(KELVORA_BINARY, argv.data());
      _exit(127);
    }
    close(ends[1]);
    output = ends[0];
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

// Ctrl-C, a batch system's SIGTERM, a closed terminal, a closed pipe: each ends the run as it
// would have, after the temporaries are gone. A signal ignored at the start (nohup) stays so.
TEST(Outputs, SignalsLeaveEarlierOutputsAlone) {
  TempDir dir;
  testing::make_sample(testing::place_sample(), dir / "m.nc");
  const EarlierRun earlier(dir);
  // Fifty inputs, one value each: 600 progress lines, far more than the pipe holds.
  std::vector<std::string> args = {"-v", "-i", "1,1,1", "-j", "1,1,1"};
  args.insert(args.end(), 50, "m.nc");
  struct Case {
    const char* name;
    int signal;
    bool ignored;
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, false},
      {"SIGINT", SIGINT, false},
      {"SIGHUP", SIGHUP, false},
      {"SIGPIPE (standard output closed)", SIGPIPE, false},
  };
  for (const Case& c : cases) {
    BlockedRun run(args, dir.path(), {});
    // Both temporaries exist once the run has begun.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (folder_names(dir.path()).size() < earlier.name_count() + 2 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(folder_names(dir.path()).size(), earlier.name_count() + 2) << c.name;
    if (c.signal == SIGPIPE) {
      close(run.output);
      run.output = -1;
    } else {
      kill(run.pid, c.signal);
    }
    EXPECT_EQ(run.wait(), 128 + c.signal) << c.name;
    earlier.expect_intact(c.name);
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
      {{"-o", "", "-c", "x.ctl", "missing.nc"},
       "kelvora: cannot open : No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const auto r = run_kelvora(c.args, dir.path());
    EXPECT_EQ(r.status, 1) << testing::join(c.args);
    EXPECT_EQ(r.out, "kelvora: error opening output GrADS files\n") << testing::join(c.args);
    EXPECT_EQ(r.err, c.err) << testing::join(c.args);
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
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "kelvora: error opening output GrADS files\n");
  EXPECT_EQ(r.err, "kelvora: cannot open locked/x.dat: Permission denied\n");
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
      {testing::place_sample()}, testing::selection([](auto& s) { s.last = 1; }));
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
      {testing::place_sample()}, testing::selection([](auto& s) { s.last = 1; }));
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
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_EQ(r.err, "kelvora: error writing standard output: No space left on device\n") << option;
  }
}

// In-process: a temporary that is never committed is removed, and the old file stays.
TEST(Outputs, UncommittedOutputLeavesTheOldFile) {
  TempDir dir;
  write_text(dir / "x.dat", "old");
  {
    OutputFile file(dir / "x.dat");
    EXPECT_FALSE(file.is_direct());
    const std::string text = "new";
    file.write(text.data(), text.size());
    file.close();
    EXPECT_EQ(folder_names(dir.path()).size(), 2u);
  }
  EXPECT_EQ(read_file(dir / "x.dat"), "old");
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"x.dat"}));
  OutputFile device("/dev/null");
  EXPECT_TRUE(device.is_direct());
}

}  // namespace
}  // namespace kelvora
