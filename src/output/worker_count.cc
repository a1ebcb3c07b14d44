// The memory a worker needs, read from the read plan of each input, and the memory available.
#include "output/worker_count.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "model/failure.h"
#include "model/placement.h"
#include "model/read_plan.h"
#include "output/workers.h"

namespace kelvora {
namespace {

// What a run of one holds besides its reads, beyond what it shares with the others: the
// libraries' heaps, the output's buffer, the dates (measured: 19 MiB for a classic half-degree
// input, 13 MiB of them the program and its libraries, which the workers share).
constexpr std::uint64_t WORKER_BASE = 16u << 20;

// The first number of the line of `file` that starts with `key`, in KiB as /proc/meminfo counts.
std::uint64_t meminfo_bytes(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key)) return std::stoull(line.substr(key.size())) * 1024;
  }
  return 0;
}

// The one number a control group's file holds; none for "max" or no file.
std::uint64_t file_number(const std::string& file) {
  std::ifstream in(file);
  std::uint64_t value = 0;
  return in >> value ? value : std::numeric_limits<std::uint64_t>::max();
}

// The memory the run's control group may still take: its limit less its use.
std::uint64_t group_headroom() {
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  std::uint64_t headroom = std::numeric_limits<std::uint64_t>::max();
  while (std::getline(groups, line)) {
    const std::size_t colon = line.find(':'), last = line.rfind(':');
    const std::string controllers = line.substr(colon + 1, last - colon - 1);
    const std::string path = line.substr(last + 1);
    std::string limit, usage;
    if (controllers.empty()) {  // version 2
      limit = "/sys/fs/cgroup" + path + "/memory.max";
      usage = "/sys/fs/cgroup" + path + "/memory.current";
    } else if (controllers == "memory") {
      limit = "/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes";
      usage = "/sys/fs/cgroup/memory" + path + "/memory.usage_in_bytes";
    } else {
      continue;
    }
    const std::uint64_t most = file_number(limit), used = file_number(usage);
    if (most != std::numeric_limits<std::uint64_t>::max() && used <= most)
      headroom = std::min(headroom, most - used);
  }
  return headroom;
}

// Beside a read, a chunk of a chunked input is held as stored (the library's copy, or the bytes
// this reader inflates) and, where the read takes part of it, inflated apart.
std::uint64_t chunk_room(const StoredField& stored) {
  if (!stored.chunks) return 0;
  const std::uint64_t value =
      stored.value_bytes > sizeof(float) ? stored.value_bytes - sizeof(float) : sizeof(float);
  const std::uint64_t chunk = static_cast<std::uint64_t>(stored.chunks->times) *
                              stored.chunks->levels * stored.chunks->rows * stored.grid.columns() *
                              value;
  return stored.compressed ? 2 * chunk : chunk;
}

}  // namespace

std::uint64_t worker_memory(const StoredField& stored, const Placement& placement,
                            const Window& steps) {
  const ReadPlan plan(placement, steps, stored.chunks, stored.value_bytes, false);
  std::uint64_t largest = 0;
  for (const ReadBox& box : plan.boxes(0)) {
    largest = std::max<std::uint64_t>(largest, static_cast<std::uint64_t>(box.times) * box.levels *
                                                   box.rows.count * stored.grid.columns() *
                                                   stored.value_bytes);
  }
  return WORKER_BASE + largest + chunk_room(stored);
}

std::uint64_t memory_available() {
  const std::uint64_t available = meminfo_bytes("/proc/meminfo", "MemAvailable:");
  const std::uint64_t headroom = group_headroom();
  return available == 0 ? (headroom == std::numeric_limits<std::uint64_t>::max() ? 0 : headroom)
                        : std::min(available, headroom);
}

WorkerBound worker_bound(const DataSet& data_set, const InputOpener& opener, int asked) {
  WorkerBound bound;
  bound.cores = available_cores();
  if (asked > 0) {
    bound.workers = asked, bound.asked = true;
    return bound;
  }
  bound.each = WORKER_BASE;
  for (const Variable& variable : data_set.variables) {
    if (variable.segments.empty()) continue;
    const Segment& first = variable.segments.front();
    try {
      const auto source = opener.open(first);
      bound.each =
          std::max(bound.each, worker_memory(source->stored(), first.placement, first.steps));
    } catch (const Failure&) {
      // Read again by the conversion, which says what is wrong in its place.
    }
  }
  bound.available = memory_available();
  const std::uint64_t held = bound.available == 0 ? bound.cores : bound.available / bound.each;
  bound.workers = static_cast<int>(std::clamp<std::uint64_t>(held, 1, bound.cores));
  return bound;
}

}  // namespace kelvora
