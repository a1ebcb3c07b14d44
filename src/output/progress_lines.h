// The progress lines of a verbose run, in the order of the data file whatever the order of reads.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "model/data_set.h"

namespace kelvora {

// " [] reading <input> for month <t>" (week, or time step), with its line feed.
std::string progress_line(TimeKind kind, const std::string& input, int time);

// Where time `index` (from 0) of a variable comes from: its segment and that input's time step.
struct SegmentStep {
  const Segment* segment = nullptr;
  int step = 0;  // from 1
};
SegmentStep segment_step(const Variable& variable, int index);

// One line per field, time by time and, within a time, variable by variable, as the data file holds
// the fields. Each is printed once its field has been read, and no sooner than every line before
// it: a run that reads each input whole in turn prints the lines of a time when its last input
// reaches it. Prints nothing unless `verbose`.
class ProgressLines {
 public:
  ProgressLines(const DataSet& data_set, bool verbose, std::ostream& out);
  ProgressLines(const ProgressLines&) = delete;
  ProgressLines& operator=(const ProgressLines&) = delete;

  // The line of variable `variable` at time `index` (both from 0).
  std::string line(int variable, int index) const;
  // Variable `variable` has been read up to time `index` (both from 0) of the data set. The times
  // of a data file kept as it is are read through with no line.
  void read_through(int variable, int index);

 private:
  // True where time `index` lies in a data file that is kept as it is.
  bool kept(int index) const;

  const DataSet& data_set_;
  bool verbose_;
  std::ostream& out_;
  std::vector<int> read_;    // the last time read of each variable
  int time_ = 0, next_ = 0;  // the next line's time and variable
};

}  // namespace kelvora
