// The conversion: the fields of every segment of every variable read, placed on the output's rows
// and columns, and written to the data file.
#pragma once

#include <ostream>
#include <vector>

#include "model/data_set.h"
#include "model/field_source.h"
#include "model/selection.h"
#include "output/output_file.h"

namespace kelvora {

// How a conversion runs: whether it prints its progress, and how many workers it may start.
struct ConversionOptions {
  bool verbose = false;
  int jobs = 1;
};

// Writes, for each time of the data set, each variable in order, each of its levels and each
// selected row, the selected columns to the data set's data files, in its form: `files` holds the
// output of each of data_set.files, in order, none for one that is kept. A temporary is written
// input by input, each field at its own place, by up to `jobs` worker processes at once, each
// taking inputs or parts of one; a direct output (a pipe or a device) in the order of the values,
// by this process alone. Every chunk is inflated once. Progress lines go to `progress` when
// `verbose`, in the same order either way. The inputs come from `opener`, which checked them as
// the run's checks did; any input fault still throws a Failure with status 3, the same, whatever
// the workers, as that of a run of one.
void convert(const DataSet& data_set, const Selection& selection, const InputOpener& opener,
             const std::vector<OutputFile*>& files, const ConversionOptions& options,
             std::ostream& progress);

}  // namespace kelvora
