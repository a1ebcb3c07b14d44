// The periods of a data set of a data file a period: which data file each input's steps go to,
// which of them are already there as the run would write them, and the names a run makes of the
// data file's.
#pragma once

#include <string>

#include "cli/run_settings.h"
#include "model/data_set.h"

namespace kelvora {

// Makes `data_set` one of a data file a period (--template): each input's data file named after
// its own period (model/periods.h), a span alike for all and, where the data file's folder holds
// the periods of other inputs of the data set, the span of theirs; a data file for each (for each
// member and period of an ensemble, which joins no other periods), each kept that is already there
// as this run would write it, and the periods of other inputs joined (cli/joined_periods.h).
// Throws a Failure with status 1 for a data set without dates, an input that holds no period of
// its own, and periods in the folder that this run's would not agree with.
void take_periods(DataSet& data_set);

// Throws a Failure with status 1 where a run of --template names its data files with a % (in -o's
// name or the DSET path): GrADS 2.2.1 has no escape for it, and fills every code it knows in a
// template's path, wherever it stands.
void refuse_template_codes(const RunSettings& settings);

// True for a path that names an output a run of `settings` makes of its descriptor's and data
// file's names, whatever its inputs: the PDEF file beside the descriptor, and the data file of a
// period, a member or both, and its stamp, beside the data file.
bool derived_output(const std::string& path, const RunSettings& settings);

}  // namespace kelvora
