// Putting the outputs of a run in place together, so that a reader finds either both new or both
// as they were, also when a rename fails, two runs meet, or a run is ended half-way.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "output/output_file.h"

namespace kelvora {

// Where the runs on one data set take turns: ".<name>.lock" beside its descriptor, or beside its
// data file where the descriptor is a device or a pipe. Every run of a data set of a file a period
// (`periods`) takes the lock beside the data file's name, the jobs of a cluster that write no
// descriptor as the run that writes it, so that one lock covers the descriptor and every period
// file it names. Empty where both outputs are devices or pipes.
std::string commit_lock_path(const OutputFile& descriptor, const OutputFile& data, bool periods);

// Closes every output, then renames each temporary over the file it replaces, in the order given.
// When one rename fails, those done are undone and each replaced file is back, byte for byte; the
// Failure (status 1) names the file and the system's reason. Runs on the same outputs take turns:
// the renames happen under an flock of the file at `lock` (commit_lock_path; by default beside the
// first output that is a file), which holds the list of what is being renamed while they happen
// and is removed afterwards. `under_lock`, where given, runs once the lock is held and before any
// rename: a Failure it throws puts nothing in place. Every rename goes through the outputs' folders
// as they were opened, so that a folder renamed meanwhile leaves nothing behind.
// Once the outputs are in place, the ending signals are ignored: the run has succeeded.
void commit_outputs(const std::vector<OutputFile*>& outputs, const std::string& lock = "",
                    const std::function<void()>& under_lock = {});

// Finishes what a run ended between its renames (SIGKILL, a power cut) left: the list in a lock
// beside either output (beside its name or the file its link leads to) names each new file, which
// is put in place where it is not yet, so that the pair is whole again; where that cannot be done
// the earlier files are put back. Returns the line that says which files it renamed ("" when it
// renamed none). Does nothing when there is no such list, as after any run that ended otherwise.
// The list is followed only where it names these outputs and, beside each, a temporary of
// OutputFile's naming that, if it is there, is a regular file of this user's; a list that names
// anything else is left alone, with its lock. A pair that can be neither finished nor put back
// keeps its list and throws a Failure with status 1. `derived`, where given, says of a path whether
// it names an output the run makes of these (the PDEF file beside the descriptor, the data file of
// a period): the list may name those too.
using DerivedOutput = std::function<bool(const std::string& path)>;
std::string mend_interrupted_commit(const std::vector<const OutputFile*>& outputs,
                                    const DerivedOutput& derived = {});

}  // namespace kelvora
