// The progress lines of a verbose run, in the order of the data file whatever the order of reads.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "model/data_set.h"

namespace kelvora {

// " [] reading <input> for month <t>" (week, or time step), with its line feed.
std::string progress_line(TimeKind kind, const std::string& input, int time);

// Where time `index` (from 0, of the data set) of a member (from 0) of a variable comes from: its
// segment and that input's time step; no segment where the member has no such time.
struct SegmentStep {
  const Segment* segment = nullptr;
  int step = 0;  // from 1
};
SegmentStep segment_step(const DataSet& data_set, const Variable& variable, int index,
                         int member = 0);

// The fields of a data set come member by member, and within a member variable by variable: the
// place of a member's variable in that order, and back.
int stream_of(const DataSet& data_set, int variable, int member);
struct Stream {
  int variable = 0, member = 0;
};
Stream stream_at(const DataSet& data_set, int stream);

// One line per field, member by member, within a member time by time (the member's own times)
// and, within a time, variable by variable, as the data files hold the fields. Each is printed once
// its field has been read, and no sooner than every line before it: a run that reads each input
// whole in turn prints the lines of a time when its last input reaches it. Prints nothing unless
// `verbose`.
class ProgressLines {
 public:
  ProgressLines(const DataSet& data_set, bool verbose, std::ostream& out);
  ProgressLines(const ProgressLines&) = delete;
  ProgressLines& operator=(const ProgressLines&) = delete;

  // The line of a member's variable, its `stream` (stream_of), at time `index` (from 0).
  std::string line(int stream, int index) const;
  // A member's variable, its `stream`, has been read up to time `index` (from 0) of the data set.
  // The times of a data file kept as it is are read through with no line.
  void read_through(int stream, int index);

 private:
  // True where time `index` of member `member` lies in a data file that is kept as it is.
  bool kept(int member, int index) const;

  const DataSet& data_set_;
  bool verbose_;
  std::ostream& out_;
  std::vector<int> read_;                 // the last time read of each stream
  int member_ = 0, time_ = 0, next_ = 0;  // the next line's member, time and variable
};

}  // namespace kelvora
