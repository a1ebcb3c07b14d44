// The conversion: the fields of every segment of every variable read, placed on the output's rows
// and columns, and written to the data file.
#pragma once

#include <functional>
#include <ostream>
#include <vector>

#include "model/data_set.h"
#include "model/field_source.h"
#include "output/data_set_writer.h"

namespace kelvora {

// How a conversion runs: whether it prints its progress, how many workers it may start, and the
// run's work that reads no input (a points file), where there is any.
struct ConversionOptions {
  bool verbose = false;
  int jobs = 1;
  std::function<void()> beside = {};
};

// Reads, for each time of the data set, each variable in order, each of its levels and each
// selected row, as each segment's placement says, and hands the fields to `writer`, which puts
// them where its form says; none of a data file that is kept. Where the writer takes fields at
// their places, each input is read in its own order, each field handed on as it is read, by up to
// `jobs` worker processes at once, each taking inputs or parts of one; where it takes them in the
// data file's order (a pipe or a device), in that order, by this process alone. Every chunk is
// inflated once. Progress lines go to `progress` when `verbose`, in the same order either way. The
// inputs come from `opener`, which checked them as the run's checks did; any input fault still
// throws a Failure with status 3, the same, whatever the workers, as that of a run of one.
// `beside` is done first, or, in a quiet run with workers, on a thread of this process while they
// convert; either way its failure is the one thrown, before any of the conversion's.
void convert(const DataSet& data_set, const InputOpener& opener, DataSetWriter& writer,
             const ConversionOptions& options, std::ostream& progress);

}  // namespace kelvora
