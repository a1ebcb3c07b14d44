// Runs that share a data set's folder: what a run of a data file a period checks once it holds the
// data set's lock, before it puts anything in place, so that a descriptor and the period files it
// names never come from runs of different layouts (another byte order, records, form or grid).
#pragma once

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>

#include "cli/run_settings.h"
#include "model/data_set.h"
#include "output/data_set_writer.h"
#include "output/output_file.h"

namespace kelvora {

// The folder as a run finds it at its start: the descriptor of the data set, where the run writes
// none itself (a job of a cluster, -c /dev/null), that the run's period files join.
class SharedFolder {
 public:
  SharedFolder(const RunSettings& given, const OutputFile& descriptor);

  // Throws a Failure with status 1 where another run has changed the folder since in a way that
  // this run's outputs would not agree with: a period this run keeps is no longer as it found it,
  // or, for a run without a descriptor, one written since declares another layout than the run's
  // `lines` would, or the periods of other inputs it joins are not as it found them
  // (refuse_changed_periods). The line names the other run or its descriptor, and says to run
  // again.
  void refuse_mixing(const DataSet& data_set, const DescriptorLines& lines) const;

 private:
  // A file's identity, as far as telling one written since apart.
  struct Found {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed = {};
  };
  static std::optional<Found> found_at(const std::string& path);
  void refuse_other_layout(const DataSet& data_set, const DescriptorLines& lines) const;

  std::string descriptor_;  // the data set's own descriptor, for a run that writes none
  std::optional<Found> found_;
};

}  // namespace kelvora
