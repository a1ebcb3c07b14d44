// Worker processes: progress in the items' order, the earliest failure, crashes, and items that
// copy run few at a time.
#include "output/workers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/failure.h"

namespace kelvora {
namespace {

// Items that finish in the reverse of their order, each telling three steps of its progress.
void slow_then_fast(int item, const Progress& progress, int items) {
  for (int step = 0; step < 3; ++step) {
    ::usleep(static_cast<useconds_t>(2000 * (items - item)));
    progress(item, step);
  }
}

// `count` items, each reading "in<item>.nc".
std::vector<WorkItem> items_of(int count, bool copy = false) {
  std::vector<WorkItem> items;
  for (int k = 0; k < count; ++k) items.push_back({"in" + std::to_string(k) + ".nc", copy});
  return items;
}

using Told = std::vector<std::pair<int, int>>;

// What a run of the items one after the other tells, up to the failure of item `failing` (which
// tells one step first).
Told told_in_turn(int items, int failing = -1) {
  Told told;
  for (int item = 0; item < items; ++item) {
    for (int step = 0; step < (item == failing ? 1 : 3); ++step) told.emplace_back(item, step);
    if (item == failing) break;
  }
  return told;
}

// However the workers finish, the progress comes in the order of the items, as from one process.
TEST(Workers, ProgressComesInTheItemsOrder) {
  for (const int workers : {1, 2, 5, 8}) {
    Told told;
    run_in_workers(
        items_of(6), workers, workers,
        [](int item, const Progress& progress) { slow_then_fast(item, progress, 6); },
        [&](int item, int step) { told.emplace_back(item, step); });
    EXPECT_EQ(told, told_in_turn(6)) << workers << " workers";
  }
}

// Of several failing items, the earliest counts, with its faults as values, even when a later one
// fails first; nothing of the items after it is told.
TEST(Workers, TheEarliestFailureCounts) {
  const Failure second = Failure::input_faults(
      "in2.nc",
      {Fault{"nc_inq_varid", "no variable \"var\"", Advice::choose_variable({"sst", "air"}, "var"),
             true},
       Fault{"kelvora", "another grid",
             Advice::regrid("remapnn", "sst", "first.nc", "put it on that grid"), false}});
  const auto work = [&](int item, const Progress& progress) {
    if (item == 5) throw Failure::input("nc_get_vara_float", "in5.nc", "NetCDF: HDF error");
    slow_then_fast(item, progress, 8);
    if (item == 2) throw second;
    if (item == 4) throw std::runtime_error("std::bad_alloc");
  };
  for (const int workers : {2, 4, 8}) {
    Told told;
    try {
      run_in_workers(items_of(8), workers, workers, work,
                     [&](int item, int step) { told.emplace_back(item, step); });
      ADD_FAILURE() << workers << " workers: no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.status, STATUS_INPUT) << workers;
      EXPECT_EQ(f.faulty_input, second.faulty_input) << workers;
      EXPECT_EQ(f.faults, second.faults) << workers;
      EXPECT_EQ(f.text, "") << workers;
    }
    Told expected = told_in_turn(2);
    for (int step = 0; step < 3; ++step) expected.emplace_back(2, step);
    EXPECT_EQ(told, expected) << workers << " workers";
  }
}

// Any other exception of an item is the line the run prints for it.
TEST(Workers, OtherExceptionsAreFailures) {
  try {
    run_in_workers(
        items_of(3), 3, 3,
        [](int item, const Progress&) {
          if (item == 1) throw std::runtime_error("std::bad_alloc");
        },
        [](int, int) {});
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.status, STATUS_ERROR);
    EXPECT_EQ(f.text, "kelvora: std::bad_alloc\n");
    EXPECT_EQ(f.stream, Failure::Stream::standard_error);
  }
}

// Ends the process by `signal`, as a crash in the library does (the sanitizers' handlers left out).
void crash(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// A crash that ends a worker ends the run as a crash in this process would, naming the item's
// input; an earlier item's failure still comes first.
TEST(Workers, ACrashEndsTheRunUnlessAnEarlierItemFails) {
  const auto crash_at_3 = [](int item, const Progress&) {
    if (item == 3) crash(SIGSEGV);
    ::usleep(20000);
  };
  EXPECT_EXIT(run_in_workers(items_of(6), 3, 3, crash_at_3, [](int, int) {}),
              ::testing::KilledBySignal(SIGSEGV),
              "^kelvora: in3\\.nc: the netCDF library crashed \\(Segmentation fault\\) while "
              "reading it\n$");
  try {
    run_in_workers(
        items_of(6), 3, 3,
        [](int item, const Progress&) {
          if (item == 3) crash(SIGBUS);
          ::usleep(20000);
          if (item == 1) throw Failure::input("kelvora", "in1.nc", "changed while it was read");
        },
        [](int, int) {});
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.text, "kelvora: in1.nc: changed while it was read\n");
  }
}

// Items that copy run no more than their number at once, beside any number of others: each notes
// its start and end in a file shared by the workers.
TEST(Workers, ItemsThatCopyRunFewAtATime) {
  char name[] = "/tmp/kelvora-workers-XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::vector<WorkItem> items = items_of(12, true);
  for (int k = 0; k < 12; k += 3) items[static_cast<std::size_t>(k)].copies = false;
  const auto note = [&](char what, int item) {
    const int log = ::open(name, O_WRONLY | O_APPEND);
    const char line[3] = {what, static_cast<char>('a' + item), '\n'};
    [[maybe_unused]] const ssize_t written = ::write(log, line, sizeof line);
    ::close(log);
  };
  run_in_workers(
      items, 8, 2,
      [&](int item, const Progress&) {
        note('+', item);
        ::usleep(10000);
        note('-', item);
      },
      [](int, int) {});
  std::ifstream log(name);
  int copying = 0, most = 0, all = 0, most_all = 0;
  for (std::string line; std::getline(log, line);) {
    const bool copies = items[static_cast<std::size_t>(line[1] - 'a')].copies;
    const int change = line[0] == '+' ? 1 : -1;
    copying += copies ? change : 0, all += change;
    most = std::max(most, copying), most_all = std::max(most_all, all);
  }
  ::unlink(name);
  EXPECT_EQ(most, 2);
  EXPECT_GT(most_all, 2);
}

}  // namespace
}  // namespace kelvora
