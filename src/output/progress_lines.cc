// Progress lines printed in the data file's order as the fields they name are read.
#include "output/progress_lines.h"

#include <algorithm>

#include "model/text.h"

namespace kelvora {

std::string progress_line(TimeKind kind, const std::string& input, int time) {
  const char* line = kind == TimeKind::steps   ? " [] reading %s for time step %d\n"
                     : kind == TimeKind::weeks ? " [] reading %s for week %d\n"
                                               : " [] reading %s for month %d\n";
  return format(line, input.c_str(), time);
}

SegmentStep segment_step(const DataSet& data_set, const Variable& variable, int index, int member) {
  index -= data_set.span_of(member).first;
  if (index < 0) return {};
  for (const Segment& segment : variable.segments) {
    if (segment.member != member) continue;
    const int count = segment.steps.count();
    if (index < count) return {&segment, segment.steps.first + index * segment.steps.stride};
    index -= count;
  }
  return {};
}

int stream_of(const DataSet& data_set, int variable, int member) {
  return member * static_cast<int>(data_set.variables.size()) + variable;
}

Stream stream_at(const DataSet& data_set, int stream) {
  const int variables = static_cast<int>(data_set.variables.size());
  return {stream % variables, stream / variables};
}

ProgressLines::ProgressLines(const DataSet& data_set, bool verbose, std::ostream& out)
    : data_set_(data_set),
      verbose_(verbose),
      out_(out),
      read_(data_set.variables.size() * data_set.member_count(), -1) {}

bool ProgressLines::kept(int member, int index) const {
  return data_set_.files[data_set_.file_of(member, index)].kept;
}

std::string ProgressLines::line(int stream, int index) const {
  const Stream of = stream_at(data_set_, stream);
  const SegmentStep at =
      segment_step(data_set_, data_set_.variables[of.variable], index, of.member);
  return progress_line(data_set_.times.kind, at.segment->description, at.segment->offset + at.step);
}

void ProgressLines::read_through(int stream, int index) {
  if (!verbose_) return;
  read_[stream] = index;
  // Each line goes out at once, as a reader of the progress expects.
  const int variables = static_cast<int>(data_set_.variables.size());
  const int members = data_set_.member_count();
  while (member_ < members) {
    const TimeSpan span = data_set_.span_of(member_);
    time_ = std::max(time_, span.first);
    if (time_ == span.first + span.count) {
      time_ = 0, ++member_;
      continue;
    }
    const int next = stream_of(data_set_, next_, member_);
    if (read_[next] < time_) break;
    if (!kept(member_, time_)) out_ << line(next, time_) << std::flush;
    if (++next_ == variables) next_ = 0, ++time_;
  }
}

}  // namespace kelvora
