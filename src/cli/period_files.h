// The periods of a data set of a data file a period: which data file each input's steps go to,
// which of them are already there as the run would write them, and the names a run makes of the
// data file's.
#pragma once

#include <string>

#include "cli/run_settings.h"
#include "model/data_set.h"

namespace kelvora {

// Makes `data_set` one of a data file a period (--template): the coarsest GrADS template that
// names each input's data file after its own year, month, day or hour, a data file for each, and
// each kept that is already there as this run would write it. Throws a Failure with status 1 for
// a data set without dates, or an input that holds no period of its own.
void take_periods(DataSet& data_set);

// True for a path that names an output a run of `settings` makes of its descriptor's and data
// file's names, whatever its inputs: the PDEF file beside the descriptor, and the data file of a
// period and its stamp beside the data file.
bool derived_output(const std::string& path, const RunSettings& settings);

}  // namespace kelvora
