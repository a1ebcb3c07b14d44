// Progress lines printed in the data file's order as the fields they name are read.
#include "output/progress_lines.h"

#include "model/text.h"

namespace kelvora {

std::string progress_line(TimeKind kind, const std::string& input, int time) {
  const char* line = kind == TimeKind::steps   ? " [] reading %s for time step %d\n"
                     : kind == TimeKind::weeks ? " [] reading %s for week %d\n"
                                               : " [] reading %s for month %d\n";
  return format(line, input.c_str(), time);
}

SegmentStep segment_step(const Variable& variable, int index) {
  for (const Segment& segment : variable.segments) {
    const int count = segment.steps.count();
    if (index < count) return {&segment, segment.steps.first + index * segment.steps.stride};
    index -= count;
  }
  return {};
}

ProgressLines::ProgressLines(const DataSet& data_set, bool verbose, std::ostream& out)
    : data_set_(data_set),
      verbose_(verbose),
      out_(out),
      read_(data_set.variables.size(), -1) {}

bool ProgressLines::kept(int index) const {
  for (const DataFile& file : data_set_.files) {
    if (index >= file.first_time && index < file.first_time + file.times) return file.kept;
  }
  return false;
}

std::string ProgressLines::line(int variable, int index) const {
  const SegmentStep at = segment_step(data_set_.variables[variable], index);
  return progress_line(data_set_.times.kind, at.segment->description,
                       at.segment->offset + at.step);
}

void ProgressLines::read_through(int variable, int index) {
  if (!verbose_) return;
  read_[variable] = index;
  // Each line goes out at once, as a reader of the progress expects.
  const int variables = static_cast<int>(data_set_.variables.size());
  while (time_ < data_set_.times.count && read_[next_] >= time_) {
    if (!kept(time_)) out_ << line(next_, time_) << std::flush;
    if (++next_ == variables) next_ = 0, ++time_;
  }
}

}  // namespace kelvora
