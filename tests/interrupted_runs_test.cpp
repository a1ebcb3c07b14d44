// Runs whose processes end part-way, through the built program: a worker that exits or crashes at
// each stage of its work, a run killed at each of its renames, and the list in the lock that the
// next run finds, with each of its fields as written or changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_util.h"

namespace kelvora {
namespace {

using testing::folder_names;
using testing::join;
using testing::read_file;
using testing::run_kelvora;
using testing::RunOptions;
using testing::TempDir;

namespace fs = std::filesystem;

// The environment that preloads the test library into kelvora (see io_shim.cpp).
std::vector<std::string> preloaded(const std::vector<std::string>& settings) {
  std::vector<std::string> environment = {std::string("LD_PRELOAD=") + KELVORA_IO_SHIM,
                                          "ASAN_OPTIONS=verify_asan_link_order=0"};
  environment.insert(environment.end(), settings.begin(), settings.end());
  return environment;
}

// The names in the folder and the bytes of each file.
std::map<std::string, std::string> contents(const std::string& dir) {
  std::map<std::string, std::string> all;
  for (const std::string& name : folder_names(dir)) all[name] = read_file(dir + "/" + name);
  return all;
}

// Four inputs of four months whose values name their place, deflated, so that each is an item of
// a worker of its own.
void write_weekly_inputs(const TempDir& dir) {
  for (int k = 0; k < 4; ++k) {
    SampleOptions sample = testing::place_sample();
    sample.times = 4;
    sample.place_offset = 1e5 * k;
    sample.cmode = NC_NETCDF4, sample.deflate_level = 1;
    testing::make_sample(sample, dir / ("in" + std::to_string(k) + ".nc"));
  }
}

// A worker that ends, by exiting with a status or by a crash, as it opens an input (the first,
// one between, the last) or as it is done with one: the run ends as a run in one process would
// end on that input, whatever the others do meanwhile, with the status and the one line of that
// ending (a crash names the input being read), the progress lines of what came before it, and
// the earlier outputs as they were.
TEST(InterruptedRuns, WorkerEndingAtEachStageEndsTheRun) {
  TempDir dir;
  write_weekly_inputs(dir);
  const std::vector<std::string> args = {"-v",     "--jobs", "4",      "-m",    "1,4",
                                         "in0.nc", "in1.nc", "in2.nc", "in3.nc"};
  const auto whole = run_kelvora(args, dir.path());
  ASSERT_EQ(whole.status, 0) << whole.err;
  struct Case {
    const char* name;
    std::string ending;  // KELVORA_END_WORKER
    int status;
    std::string line;
  };
  const std::string crashed = "the netCDF library crashed (Segmentation fault) while reading it";
  const Case cases[] = {
      {"exits as it opens the first input", "3:open:in0.nc", 1,
       "kelvora: a worker ended with status 3"},
      {"exits as it opens one between", "7:open:in2.nc", 1,
       "kelvora: a worker ended with status 7"},
      {"exits with status 1 as it opens the last", "1:open:in3.nc", 1,
       "kelvora: a worker ended with status 1"},
      {"exits once done with an input", "3:close:in1.nc", 1,
       "kelvora: a worker ended with status 3"},
      {"crashes as it opens the first input", "segv:open:in0.nc", 128 + SIGSEGV,
       "kelvora: in0.nc: " + crashed},
      {"crashes as it opens one between", "segv:open:in2.nc", 128 + SIGSEGV,
       "kelvora: in2.nc: " + crashed},
      {"crashes once done with the last", "segv:close:in3.nc", 128 + SIGSEGV,
       "kelvora: in3.nc: " + crashed},
  };
  for (const Case& c : cases) {
    testing::write_text(dir / "oskcoads.ctl", "descriptor of an earlier run\n");
    testing::write_text(dir / "oskcoads.dat", "data of an earlier run");
    const auto before = contents(dir.path());
    RunOptions ending;
    ending.environment = preloaded({"KELVORA_END_WORKER=" + c.ending});
    const auto r = run_kelvora(args, dir.path(), ending);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    EXPECT_EQ(r.err, whole.err + c.line + "\n") << c.name;  // after the banner of -v
    EXPECT_EQ(whole.out.rfind(r.out, 0), 0u)
        << c.name << ": the lines of what came before, as one process prints them:\n"
        << r.out;
    EXPECT_TRUE(contents(dir.path()) == before) << c.name << ": " << join(folder_names(dir.path()));
  }
}

// A curvilinear field, whose run puts three outputs in place: the descriptor, the data file and
// the PDEF file, in that order.
const char* const CURVILINEAR =
    "netcdf c {\ndimensions:\n  y = 2 ; x = 3 ;\nvariables:\n"
    "  float lat(y, x) ;\n    lat:units = \"degrees_north\" ;\n"
    "  float lon(y, x) ;\n    lon:units = \"degrees_east\" ;\n"
    "  float var(y, x) ;\n    var:coordinates = \"lon lat\" ;\n"
    "data:\n  lat = 10, 10.1, 10.2, 11, 11.1, 11.2 ;\n  lon = 20, 21, 22, 20, 21, 22 ;\n"
    "  var = 1, 2, 3, 4, 5, 6 ;\n}\n";

const std::vector<std::string> OUTPUTS = {"oskcoads.ctl", "oskcoads.dat", "oskcoads.pdef"};

// The folder of a run killed by `kill` (KELVORA_KILL_AT_RENAME, just before a rename onto that
// file, or KELVORA_SIGNAL_AT_RENAME, just after one) over the outputs of an earlier run.
void kill_at(const TempDir& dir, const std::string& kill) {
  testing::make_from_cdl(CURVILINEAR, dir / "c.nc");
  for (const std::string& output : OUTPUTS) testing::write_text(dir / output, "earlier " + output);
  RunOptions killed;
  killed.environment = preloaded({kill});
  const auto k = run_kelvora({"c.nc"}, dir.path(), killed);
  ASSERT_EQ(k.status, 128 + SIGKILL) << kill << "\n" << k.err;
  ASSERT_TRUE(testing::file_exists(dir / ".oskcoads.ctl.lock")) << kill;
}

// A run killed at each of its three renames, or after the last, is finished by the next run on
// those outputs, whatever that run is asked (here a file that is not there): the outputs are all
// the new ones, nothing else is left, and the line says which it put in place (the PDEF file,
// which the user did not name, by its path).
TEST(InterruptedRuns, RunKilledAtEachRenameIsFinishedByTheNext) {
  struct Case {
    std::string kill;
    std::string placed;  // the outputs put in place; "" where none was left to rename
  };
  const Case cases[] = {
      {"KELVORA_KILL_AT_RENAME=oskcoads.ctl", "oskcoads.ctl, oskcoads.dat and $pdef"},
      {"KELVORA_SIGNAL_AT_RENAME=9:oskcoads.ctl", "oskcoads.dat and $pdef"},
      {"KELVORA_KILL_AT_RENAME=oskcoads.pdef", "$pdef"},
      {"KELVORA_SIGNAL_AT_RENAME=9:oskcoads.pdef", ""},
  };
  TempDir reference;
  testing::make_from_cdl(CURVILINEAR, reference / "c.nc");
  ASSERT_EQ(run_kelvora({"c.nc"}, reference.path()).status, 0);
  for (const Case& c : cases) {
    TempDir dir;
    kill_at(dir, c.kill);
    const auto next = run_kelvora({"missing.nc"}, dir.path());
    EXPECT_EQ(next.status, 3) << c.kill;
    const std::string placed = testing::fill_in(
        c.placed, {{"pdef", fs::canonical(dir.path()).string() + "/oskcoads.pdef"}});
    EXPECT_EQ(next.err, (placed.empty() ? ""
                                        : "kelvora: mended an interrupted run: its new " + placed +
                                              " put in place\n") +
                            "nc_open: missing.nc: No such file or directory\n")
        << c.kill;
    EXPECT_EQ(folder_names(dir.path()),
              (std::vector<std::string>{"c.nc", "oskcoads.ctl", "oskcoads.dat", "oskcoads.pdef"}))
        << c.kill;
    for (const std::string& output : OUTPUTS) {
      EXPECT_TRUE(read_file(dir / output) == read_file(reference / output))
          << c.kill << ": " << output;
    }
  }
}

// A file of two groups of fields (with time and without), which a run converts as a data set
// each, all put in place together.
const char* const GROUPS =
    "netcdf g {\ndimensions:\n  time = 2 ; lat = 2 ; lon = 3 ;\nvariables:\n"
    "  double time(time) ;\n    time:units = \"days since 2000-01-01\" ;\n"
    "  double lat(lat) ;\n    lat:units = \"degrees_north\" ;\n"
    "  double lon(lon) ;\n    lon:units = \"degrees_east\" ;\n"
    "  float sst(time, lat, lon) ;\n  float lsm(lat, lon) ;\n"
    "data:\n  time = 0, 1 ;\n  lat = 10, 11 ;\n  lon = 20, 21, 22 ;\n"
    "  sst = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ;\n  lsm = 1, 0, 1, 0, 1, 0 ;\n}\n";

// A run of a data set a group killed at its first rename is finished by the next run of the same
// command line, which names the groups' outputs only once it has read the input: it mends them
// before it converts again, and leaves the outputs of an uninterrupted run and nothing else.
TEST(InterruptedRuns, RunOfDataSetsOfGroupsKilledAtARenameIsFinishedByTheNext) {
  const std::vector<std::string> made = {"oskcoads_notime.ctl", "oskcoads_notime.dat",
                                         "oskcoads_time.ctl", "oskcoads_time.dat"};
  TempDir reference, dir;
  testing::make_from_cdl(GROUPS, reference / "g.nc");
  ASSERT_EQ(run_kelvora({"g.nc"}, reference.path()).status, 0);
  testing::make_from_cdl(GROUPS, dir / "g.nc");
  for (const std::string& output : made) testing::write_text(dir / output, "earlier " + output);
  RunOptions killed;
  killed.environment = preloaded({"KELVORA_KILL_AT_RENAME=oskcoads_time.ctl"});
  ASSERT_EQ(run_kelvora({"g.nc"}, dir.path(), killed).status, 128 + SIGKILL);
  ASSERT_TRUE(testing::file_exists(dir / ".oskcoads_time.ctl.lock"));
  const auto next = run_kelvora({"g.nc"}, dir.path());
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.err,
            "kelvora: mended an interrupted run: its new oskcoads_time.ctl, oskcoads_time.dat, "
            "oskcoads_notime.ctl and oskcoads_notime.dat put in place\n");
  std::vector<std::string> expected = made;
  expected.insert(expected.begin(), "g.nc");
  EXPECT_EQ(folder_names(dir.path()), expected);
  for (const std::string& output : made) {
    EXPECT_TRUE(read_file(dir / output) == read_file(reference / output)) << output;
  }
}

// The list in the lock: the number of new files, then the target, the temporary, the device and
// the inode of each, every field ended by a zero byte.
std::vector<std::string> fields_of(const std::string& list) {
  std::vector<std::string> fields;
  for (std::size_t from = 0, end; (end = list.find('\0', from)) != std::string::npos;
       from = end + 1)
    fields.push_back(list.substr(from, end - from));
  return fields;
}

std::string list_of(const std::vector<std::string>& fields) {
  std::string list;
  for (const std::string& field : fields) list += field + '\0';
  return list;
}

// A field on a grid of latitudes and longitudes, whose run puts two outputs in place.
const char* const RECTILINEAR =
    "netcdf r {\ndimensions:\n  lat = 2 ; lon = 3 ;\nvariables:\n"
    "  double lat(lat) ;\n    lat:units = \"degrees_north\" ;\n"
    "  double lon(lon) ;\n    lon:units = \"degrees_east\" ;\n  float var(lat, lon) ;\n"
    "data:\n  lat = 10, 11 ;\n  lon = 20, 21, 22 ;\n  var = 1, 2, 3, 4, 5, 6 ;\n}\n";

using Fields = std::vector<std::string>;
Fields with(Fields fields, std::size_t k, const std::string& value) {
  fields[k] = value;
  return fields;
}

// A run killed between the renames of its descriptor and its data file leaves a list in the
// lock. The next run follows it as written, whatever the order of its entries, and mends the
// pair; one that names a temporary no longer there cannot finish it, and puts the earlier
// descriptor back. A list that says other than what the folder holds (another target, a device
// or inode of another file) renames and removes nothing and stays; one cut short, of another
// count or with a field more, is no list: it goes, and nothing else is touched.
TEST(InterruptedRuns, EachFieldOfTheListInTheLock) {
  enum class Outcome { mended, put_back, left };
  struct Case {
    const char* name;
    Fields (*change)(const Fields&);
    Outcome outcome;
    bool lock_stays = true;  // of a list that is left
  };
  const Case cases[] = {
      {"as written", [](const Fields& f) { return f; }, Outcome::mended},
      {"its entries in the other order",
       [](const Fields& f) { return Fields{f[0], f[5], f[6], f[7], f[8], f[1], f[2], f[3], f[4]}; },
       Outcome::mended},
      {"a temporary no longer there",
       [](const Fields& f) { return with(f, 6, f[6].substr(0, f[6].size() - 6) + "gone00"); },
       Outcome::put_back},
      {"a count of one more", [](const Fields& f) { return with(f, 0, "3"); }, Outcome::left,
       false},
      {"a count of one fewer", [](const Fields& f) { return with(f, 0, "1"); }, Outcome::left,
       false},
      {"a count that is no number", [](const Fields& f) { return with(f, 0, "two"); },
       Outcome::left, false},
      {"a stray field at the end",
       [](const Fields& f) {
         Fields more = f;
         more.push_back("stray");
         return more;
       },
       Outcome::left, false},
      {"a stray field between the entries",
       [](const Fields& f) {
         Fields more = f;
         more.insert(more.begin() + 5, "stray");
         return more;
       },
       Outcome::left, false},
      {"an empty list", [](const Fields&) { return Fields{}; }, Outcome::left, false},
      {"another target", [](const Fields& f) { return with(f, 1, f[1] + "x"); }, Outcome::left},
      {"the placed file's device", [](const Fields& f) { return with(f, 3, "1"); }, Outcome::left},
      {"the placed file's inode", [](const Fields& f) { return with(f, 4, "12345"); },
       Outcome::left},
      {"the waiting file's device", [](const Fields& f) { return with(f, 7, "1"); }, Outcome::left},
      {"the waiting file's inode", [](const Fields& f) { return with(f, 8, "12345"); },
       Outcome::left},
      {"an inode that is no number", [](const Fields& f) { return with(f, 8, "inode"); },
       Outcome::left},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testing::make_from_cdl(RECTILINEAR, dir / "r.nc");
    testing::write_text(dir / "oskcoads.ctl", "earlier descriptor\n");
    testing::write_text(dir / "oskcoads.dat", "earlier data");
    RunOptions killed;
    killed.environment = preloaded({"KELVORA_KILL_AT_RENAME=oskcoads.dat"});
    ASSERT_EQ(run_kelvora({"r.nc"}, dir.path(), killed).status, 128 + SIGKILL) << c.name;
    const Fields written = fields_of(read_file(dir / ".oskcoads.ctl.lock"));
    ASSERT_EQ(written.size(), 9u) << c.name;
    testing::write_text(dir / ".oskcoads.ctl.lock", list_of(c.change(written)));
    const std::string new_descriptor = read_file(dir / "oskcoads.ctl");
    auto before = contents(dir.path());
    const auto r = run_kelvora({"missing.nc"}, dir.path());
    EXPECT_EQ(r.status, 3) << c.name;
    const std::string missing = "nc_open: missing.nc: No such file or directory\n";
    switch (c.outcome) {
      case Outcome::mended:
        EXPECT_EQ(r.err, "kelvora: mended an interrupted run: its new oskcoads.dat put in place\n" +
                             missing)
            << c.name;
        EXPECT_EQ(folder_names(dir.path()),
                  (std::vector<std::string>{"oskcoads.ctl", "oskcoads.dat", "r.nc"}))
            << c.name;
        EXPECT_EQ(read_file(dir / "oskcoads.ctl"), new_descriptor) << c.name;
        EXPECT_EQ(testing::read_floats(dir / "oskcoads.dat"),
                  (std::vector<float>{1, 2, 3, 4, 5, 6}))
            << c.name;
        break;
      case Outcome::put_back:
        EXPECT_EQ(r.err, "kelvora: mended an interrupted run: the earlier oskcoads.ctl put back\n" +
                             missing)
            << c.name;
        EXPECT_EQ(read_file(dir / "oskcoads.ctl"), "earlier descriptor\n") << c.name;
        EXPECT_EQ(read_file(dir / "oskcoads.dat"), "earlier data") << c.name;
        EXPECT_FALSE(testing::file_exists(dir / ".oskcoads.ctl.lock")) << c.name;
        break;
      case Outcome::left:
        EXPECT_EQ(r.err, missing) << c.name;
        if (!c.lock_stays) before.erase(".oskcoads.ctl.lock");
        EXPECT_TRUE(contents(dir.path()) == before)
            << c.name << ": " << join(folder_names(dir.path()));
        break;
    }
  }
}

}  // namespace
}  // namespace kelvora
