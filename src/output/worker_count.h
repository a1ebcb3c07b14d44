// How many workers a conversion runs at most: one for each core the run may use, and no more than
// the memory available holds, each needing about what a run of one needs.
#pragma once

#include <cstdint>

#include "model/data_set.h"
#include "model/field_source.h"
#include "model/placement.h"

namespace kelvora {

struct WorkerBound {
  int workers = 1;              // the most at once
  bool asked = false;           // given by the command line, as it stands
  int cores = 1;                // the run may use
  std::uint64_t available = 0;  // bytes of memory available to the run; 0 where unknown
  std::uint64_t each = 0;       // bytes a worker needs
};

// `asked` workers where it is above 0; else as many as the cores, bounded by the memory available
// over what a worker needs: its largest read of the first input of each variable (opened through
// `opener`), the room to inflate a chunk of it, and what any run of one holds besides. An input
// that cannot be opened here counts for nothing (the conversion reports it as it always does).
WorkerBound worker_bound(const DataSet& data_set, const InputOpener& opener, int asked);

// The bytes of memory a worker needs to read the `steps` of `stored`, placed as `placement`.
std::uint64_t worker_memory(const StoredField& stored, const Placement& placement,
                            const Window& steps);

// MemAvailable of /proc/meminfo, within the headroom of the run's control group (version 1 or 2)
// where it has a limit; 0 where none of them can be read.
std::uint64_t memory_available();

}  // namespace kelvora
