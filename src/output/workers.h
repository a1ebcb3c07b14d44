// Work spread over processes: the items of a conversion run by worker processes, each reading its
// own inputs and writing its fields where they go, while this process passes their progress on in
// order and reports a failure exactly as a run of the items one after the other would.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kelvora {

// A member's variable, its `stream` (from 0, as progress lines count them), has been read up to
// time `index` of the data set (from 0).
using Progress = std::function<void(int stream, int index)>;

// Runs item `item` (from 0), telling its progress as it goes. Throws a Failure where it fails.
using Work = std::function<void(int item, const Progress& progress)>;

// One item of the work: the input it reads, and whether reading it is mostly the system's copying
// of values rather than the processor's decoding of them (an input not compressed), which makes it
// contend for the data file with every other such item.
struct WorkItem {
  std::string input;
  bool copies = false;
};

// Runs the items on `workers` processes forked for them (the netCDF and HDF5 libraries hold no open
// file at the fork, and are not safe for threads), handing each idle worker the next item, but no
// more than `copying_workers` items that copy at once. `progress` gets the progress of an item
// once every item before it is done, so it sees what a run of the items in turn would show. When
// items fail, the failure of the earliest is thrown (or, where a crash ended its worker, the run
// ends as the crash would have ended it, with the line that names its input), once every item
// before it is done; later items are stopped. A worker ended by any other signal ends the run by
// that signal. `meanwhile`, where given, is done by this process once the first items are handed
// out, while the workers run them.
void run_in_workers(const std::vector<WorkItem>& items, int workers, int copying_workers,
                    const Work& work, const Progress& progress,
                    const std::function<void()>& meanwhile = {});

// The processors this process may run on.
int available_cores();

}  // namespace kelvora
