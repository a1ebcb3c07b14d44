// The line of the verbose report that says how many workers the conversion runs at most, and why.
#pragma once

#include <string>

#include "output/worker_count.h"

namespace kelvora {

// "     Worker processes: 6 (15 cores; 420 MiB of memory available, 70 MiB each)\n" for the
// default number; nothing where --jobs gives it, so that the lines printed are those of --jobs 1.
std::string worker_report(const WorkerBound& bound);

}  // namespace kelvora
