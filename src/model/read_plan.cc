// Reads of whole chunks: bands of time steps, and boxes of levels and rows within each band.
#include "model/read_plan.h"

#include <algorithm>
#include <cstdlib>

#include "model/field_block.h"

namespace kelvora {
namespace {

// The indices first, first + stride, ... (`count` of them) fall into runs that share index / span,
// every one into one run when `span` is 0. One past the last of the run that holds the k-th (from
// 0).
int run_end(int first, int stride, int count, int span, int k) {
  if (span <= 0) return count;
  const long long value = first + static_cast<long long>(k) * stride;
  const long long next = (value / span + 1) * span;  // the first index of the next run
  return static_cast<int>(std::min<long long>((next - first + stride - 1) / stride, count));
}

// The runs of such a progression: the first of each (from 0) and how many it holds.
struct Run {
  int first, count;
};
std::vector<Run> runs(int first, int stride, int count, int span) {
  std::vector<Run> all;
  for (int k = 0; k < count;) {
    const int end = run_end(first, stride, count, span, k);
    all.push_back({k, end - k});
    k = end;
  }
  return all;
}

// The most indices of such a progression that one run holds.
std::size_t most_in_run(int stride, int count, int span) {
  if (span <= 0) return static_cast<std::size_t>(count);
  return static_cast<std::size_t>(std::min(count, (span + stride - 1) / stride));
}

}  // namespace

ReadPlan::ReadPlan(const Placement& placement, const Window& steps,
                   const std::optional<Chunking>& chunks, std::size_t value_bytes,
                   bool whole_fields)
    : steps_(steps), rows_(placement.rows) {
  const std::vector<int>& levels = placement.levels;
  levels_ = {*std::min_element(levels.begin(), levels.end()),
             levels.size() > 1 ? std::abs(levels[1] - levels[0]) : 1,
             static_cast<int>(levels.size())};
  if (!chunks) return;  // a field a read: one step, one level, every row
  time_span_ = chunks->times;
  level_span_ = whole_fields ? 0 : chunks->levels;
  const std::size_t fields = most_in_run(steps_.stride, steps_.count(), time_span_) *
                             most_in_run(levels_.stride, levels_.count, level_span_);
  const std::size_t row = static_cast<std::size_t>(placement.row_length) * value_bytes;
  if (whole_fields || fields * rows_.count * row <= FIELD_BLOCK_BUDGET) return;
  // Runs of chunks across the rows, as many together as fit.
  const std::size_t run = fields * most_in_run(rows_.stride, rows_.count, chunks->rows) * row;
  const std::size_t together = std::max<std::size_t>(1, FIELD_BLOCK_BUDGET / run);
  const std::size_t span = together * static_cast<std::size_t>(chunks->rows);
  const std::size_t reach = static_cast<std::size_t>(rows_.first + rows_.count * rows_.stride);
  row_span_ = span >= reach ? 0 : static_cast<int>(span);
}

int ReadPlan::band_end(int index) const {
  return run_end(steps_.first - 1, steps_.stride, steps_.count(), time_span_, index);
}

std::vector<int> ReadPlan::band_starts() const {
  std::vector<int> starts;
  for (int index = 0; index < steps(); index = band_end(index)) starts.push_back(index);
  return starts;
}

std::vector<ReadBox> ReadPlan::boxes(int index) const {
  const int times = band_end(index) - index;
  const int first_time = steps_.first + index * steps_.stride;
  std::vector<ReadBox> boxes;
  for (const Run& l : runs(levels_.first, levels_.stride, levels_.count, level_span_)) {
    for (const Run& r : runs(rows_.first, rows_.stride, rows_.count, row_span_)) {
      boxes.push_back({first_time,
                       steps_.stride,
                       times,
                       levels_.first + l.first * levels_.stride,
                       levels_.stride,
                       l.count,
                       {rows_.first + r.first * rows_.stride, rows_.stride, r.count}});
    }
  }
  return boxes;
}

}  // namespace kelvora
