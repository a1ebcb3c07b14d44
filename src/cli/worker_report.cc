// The verbose report's line of the workers.
#include "cli/worker_report.h"

#include "model/text.h"

namespace kelvora {

// The memory available is named only where it holds fewer workers than there are cores: it
// changes from moment to moment, and a report should change only with what the run does.
std::string worker_report(const WorkerBound& bound) {
  constexpr double MIB = 1024.0 * 1024.0;
  if (bound.asked) return "";  // as the command line gives it: its lines are those of --jobs 1
  if (bound.available == 0) {
    return format("     Worker processes: %d (%d cores; the memory available is unknown)\n",
                  bound.workers, bound.cores);
  }
  if (bound.workers >= bound.cores) {
    return format("     Worker processes: %d (%d cores, %.0f MiB each)\n", bound.workers,
                  bound.cores, bound.each / MIB);
  }
  return format(
      "     Worker processes: %d (%d cores; %.0f MiB of memory available, %.0f MiB each)\n",
      bound.workers, bound.cores, bound.available / MIB, bound.each / MIB);
}

}  // namespace kelvora
