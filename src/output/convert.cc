// The conversion: every selected field of every input read, placed and written to the data file.
#include "output/convert.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "model/placement.h"
#include "output/field_writer.h"
#include "output/progress_lines.h"
#include "output/signals.h"

namespace kelvora {
namespace {

// The most bytes of inflated chunks that the inputs together keep between reads.
constexpr std::size_t CACHE_BUDGET = 40u << 20;

// An input opened for reading, with where its rows and columns lie.
struct OpenInput {
  std::unique_ptr<FieldSource> source;
  Placement placement;
};

OpenInput open_input(const InputOpener& opener, const Segment& segment, const Selection& selection,
                     std::optional<std::size_t> cache_budget) {
  OpenInput input{opener.open(segment, cache_budget), {}};
  const StoredField& stored = input.source->stored();
  input.placement = place_fields(stored.grid, stored.layout, selection, stored.levels);
  return input;
}

// Where the fields of each variable begin among those of one time step: a field a level.
std::vector<std::uint64_t> first_fields(const DataSet& data_set) {
  std::vector<std::uint64_t> first;
  std::uint64_t fields = 0;
  for (const Variable& v : data_set.variables) {
    first.push_back(fields);
    fields += v.levelled ? data_set.levels.size() : 1;
  }
  return first;
}

// What the in-place conversion of one segment writes to.
struct Target {
  FieldWriter& writer;
  OutputFile& data;
  ProgressLines& progress;
  std::uint64_t per_time;  // fields of one time step
  std::uint64_t first;     // the variable's first field within a time step
  FieldBlock& block;       // one for every input, so that its pages are faulted in once
};

// The steps of one segment, each field written at its place: steps apart are read one by one,
// consecutive ones a band of chunks at a time. `offset` is the data set's time of its first step.
void convert_segment(OpenInput& input, const Segment& segment, int variable, int offset,
                     const Target& target) {
  const Placement& placement = input.placement;
  const Window& steps = segment.steps;
  const int stride = steps.stride, last = steps.end();
  FieldBlock& block = target.block;
  for (std::size_t z = 0; z < placement.levels.size(); ++z) {
    // Counted in 64 bits: the step after the last may lie past the largest int.
    for (long long next = steps.first; next <= last; next += stride == 1 ? block.count : stride) {
      const int t = static_cast<int>(next);
      const int count = stride == 1 ? input.source->fields_in_read(placement.rows, t, last) : 1;
      input.source->read(placement.rows, t, count, placement.levels[z], block);
      for (int k = 0; k < block.count; ++k) {
        const int u = t + k;
        const std::uint64_t time = static_cast<std::uint64_t>(offset + (u - steps.first) / stride);
        const std::uint64_t field = time * target.per_time + target.first + z;
        target.writer.write(block, u, placement,
                            [&](std::uint64_t at, const char* bytes, std::size_t size) {
                              target.data.write_at(field * target.writer.size() + at, bytes, size);
                            });
      }
      if (z + 1 == placement.levels.size())
        target.progress.read_through(variable, offset + (t + block.count - 1 - steps.first) / stride);
    }
  }
}

// Every field has its place in the data file before anything is read, so each input is read once,
// in the order its chunks lie, and its fields are written where they belong.
void convert_in_place(const DataSet& data_set, const Selection& selection,
                      const InputOpener& opener, FieldWriter& writer, OutputFile& data,
                      ProgressLines& progress) {
  const std::vector<std::uint64_t> first = first_fields(data_set);
  const std::uint64_t per_time = static_cast<std::uint64_t>(data_set.fields_a_time());
  FieldBlock block;
  for (std::size_t v = 0; v < data_set.variables.size(); ++v) {
    int offset = 0;
    for (const Segment& segment : data_set.variables[v].segments) {
      const ReadingInput reading(segment.path);
      // Each read takes whole bands of chunks, which no later read meets.
      OpenInput input = open_input(opener, segment, selection, 0);
      convert_segment(input, segment, static_cast<int>(v), offset,
                      {writer, data, progress, per_time, first[v], block});
      input.source->finish();
      offset += segment.steps.count();
    }
  }
}

// A direct output (a pipe, a device, standard output) takes the values in their order. Every input
// stays open, keeping what its next time steps need of its chunks.
void convert_in_order(const DataSet& data_set, const Selection& selection,
                      const InputOpener& opener, FieldWriter& writer, OutputFile& data,
                      const ProgressLines& lines, bool verbose, std::ostream& progress) {
  std::size_t segments = 0;
  for (const Variable& v : data_set.variables) segments += v.segments.size();
  std::vector<std::vector<OpenInput>> open(data_set.variables.size());
  for (std::size_t v = 0; v < data_set.variables.size(); ++v) {
    for (const Segment& segment : data_set.variables[v].segments) {
      const ReadingInput reading(segment.path);
      open[v].push_back(open_input(opener, segment, selection, CACHE_BUDGET / segments));
    }
  }
  FieldBlock block;
  for (int n = 0; n < data_set.times.count; ++n) {
    for (std::size_t v = 0; v < data_set.variables.size(); ++v) {
      const Variable& variable = data_set.variables[v];
      const SegmentStep at = segment_step(variable, n);
      const ReadingInput reading(at.segment->path);
      if (verbose) progress << lines.line(static_cast<int>(v), n) << std::flush;
      OpenInput& input = open[v][at.segment - variable.segments.data()];
      for (const int level : input.placement.levels) {
        input.source->read(input.placement.rows, at.step, 1, level, block);
        writer.write(
            block, at.step, input.placement,
            [&](std::uint64_t, const char* bytes, std::size_t size) { data.write(bytes, size); });
      }
    }
  }
  for (auto& inputs : open) {
    for (OpenInput& input : inputs) input.source->finish();
  }
}

}  // namespace

void convert(const DataSet& data_set, const Selection& selection, const InputOpener& opener,
             OutputFile& data, bool verbose, std::ostream& progress) {
  const std::unique_ptr<FieldWriter> writer =
      make_field_writer(data_set.layout, selection.rows.count(), selection.columns);
  ProgressLines lines(data_set, verbose, progress);
  if (!data.is_direct()) {
    convert_in_place(data_set, selection, opener, *writer, data, lines);
  } else {
    convert_in_order(data_set, selection, opener, *writer, data, lines, verbose, progress);
  }
}

}  // namespace kelvora
