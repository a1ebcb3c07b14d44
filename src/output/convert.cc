// The conversion: every selected field of every input read, placed and written to the data file.
#include "output/convert.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/placement.h"
#include "model/read_plan.h"
#include "output/field_writer.h"
#include "output/progress_lines.h"
#include "output/signals.h"

namespace kelvora {
namespace {

// An input opened for reading, with where its rows and columns lie and its reads.
struct OpenInput {
  std::unique_ptr<FieldSource> source;
  Placement placement;
  ReadPlan plan;
};

OpenInput open_input(const InputOpener& opener, const Segment& segment, const Selection& selection,
                     bool whole_fields) {
  std::unique_ptr<FieldSource> source = opener.open(segment);
  const StoredField& stored = source->stored();
  const Placement placement = place_fields(stored.grid, stored.layout, selection, stored.levels);
  ReadPlan plan(placement, segment.steps, stored.chunks, stored.value_bytes, whole_fields);
  return {std::move(source), placement, std::move(plan)};
}

// What every segment's conversion shares.
struct Conversion {
  const DataSet& data_set;
  const Selection& selection;
  const InputOpener& opener;
  FieldWriter& writer;
  OutputFile& data;
  std::vector<std::uint64_t> first;  // each variable's first field within a time step
  std::uint64_t per_time = 0;        // fields of one time step: a level of each variable
  FieldBlock block;  // one for every read into a temporary, so its pages are faulted in once
};

std::vector<std::uint64_t> first_fields(const DataSet& data_set) {
  std::vector<std::uint64_t> first;
  std::uint64_t fields = 0;
  for (const Variable& v : data_set.variables) {
    first.push_back(fields);
    fields += v.levelled ? data_set.levels.size() : 1;
  }
  return first;
}

// A segment of the conversion into a temporary.
struct Item {
  int variable = 0, segment = 0;
  int offset = 0;  // the data set's time of the segment's first step
};

const Segment& segment_of(const Conversion& c, const Item& item) {
  return c.data_set.variables[item.variable].segments[item.segment];
}

// Writes the fields of `box`, read into `block`, each at its place.
void write_box(Conversion& c, const Item& item, const OpenInput& input, const ReadBox& box,
               const FieldBlock& block) {
  const Placement& p = input.placement;
  const Window& steps = segment_of(c, item).steps;
  const int first_row = (box.rows.first - p.rows.first) / p.rows.stride;
  for (int k = 0; k < box.times; ++k) {
    const int step = box.first_time + k * box.time_stride;
    const auto time = static_cast<std::uint64_t>(item.offset + (step - steps.first) / steps.stride);
    for (int l = 0; l < box.levels; ++l) {
      const int z = p.output_level(box.first_level + l * box.level_stride);
      const std::uint64_t field = time * c.per_time + c.first[item.variable] + z;
      c.writer.write(block, step, l, first_row, p,
                     [&](std::uint64_t at, const char* bytes, std::size_t size) {
                       c.data.write_at(field * c.writer.size() + at, bytes, size);
                     });
    }
  }
}

// Variable `variable` has been read up to time `index` of the data set (both from 0).
using Progress = std::function<void(int variable, int index)>;

// The reads of the item's segment, in the order the file holds them, each field written at its
// place; tells the progress of each band of steps as its last read is done.
void convert_item(Conversion& c, const Item& item, const Progress& progress) {
  const Segment& segment = segment_of(c, item);
  const ReadingInput reading(segment.path);
  OpenInput input = open_input(c.opener, segment, c.selection, false);
  for (const int band : input.plan.band_starts()) {
    for (const ReadBox& box : input.plan.boxes(band)) {
      input.source->read(box, c.block);
      write_box(c, item, input, box, c.block);
    }
    progress(item.variable, item.offset + input.plan.band_end(band) - 1);
  }
  input.source->finish();
}

// Every field has its place in the data file before anything is read, so each input is read once,
// in the order its chunks lie, and its fields are written where they belong.
void convert_in_place(Conversion& c, ProgressLines& lines) {
  const Progress progress = [&](int variable, int index) { lines.read_through(variable, index); };
  const std::vector<Variable>& variables = c.data_set.variables;
  for (std::size_t v = 0; v < variables.size(); ++v) {
    int offset = 0;
    for (std::size_t s = 0; s < variables[v].segments.size(); ++s) {
      convert_item(c, {static_cast<int>(v), static_cast<int>(s), offset}, progress);
      offset += variables[v].segments[s].steps.count();
    }
  }
}

// An input of a conversion in the data file's order, and the band of its steps it holds.
struct OrderedInput {
  OpenInput input;
  int band_end = 0;  // one past the band's last step, by index
  std::vector<ReadBox> boxes;
  FieldBlock own;  // the band's values where they span several steps
};

// Writes step `index` (from 0, of the segment's steps) of `in`, level by level, in order.
void write_in_order(Conversion& c, OrderedInput& in, const Segment& segment, int index) {
  const Placement& p = in.input.placement;
  if (index >= in.band_end) {
    in.band_end = in.input.plan.band_end(index);
    in.boxes = in.input.plan.boxes(index);
    if (in.boxes.size() == 1 && in.boxes[0].times > 1) in.input.source->read(in.boxes[0], in.own);
  }
  const int step = segment.steps.first + index * segment.steps.stride;
  const auto sink = [&](std::uint64_t, const char* bytes, std::size_t size) {
    c.data.write(bytes, size);
  };
  if (in.boxes.size() == 1) {  // every level of the band's steps
    const ReadBox& box = in.boxes.front();
    FieldBlock& block = box.times > 1 ? in.own : c.block;
    if (box.times == 1) in.input.source->read(box, block);
    for (const int level : p.levels)
      c.writer.write(block, step, (level - box.first_level) / box.level_stride, 0, p, sink);
    return;
  }
  // A field not stored in chunks: a read for each level.
  for (const int level : p.levels) {
    const auto box = std::find_if(in.boxes.begin(), in.boxes.end(),
                                  [&](const ReadBox& b) { return b.first_level == level; });
    in.input.source->read(*box, c.block);
    c.writer.write(c.block, step, 0, 0, p, sink);
  }
}

// A direct output (a pipe, a device, standard output) takes the values in their order. Every input
// stays open, holding the band of its steps that its chunks span.
void convert_in_order(Conversion& c, const ProgressLines& lines, bool verbose,
                      std::ostream& progress) {
  const std::vector<Variable>& variables = c.data_set.variables;
  std::vector<std::vector<OrderedInput>> open(variables.size());
  for (std::size_t v = 0; v < variables.size(); ++v) {
    for (const Segment& segment : variables[v].segments) {
      const ReadingInput reading(segment.path);
      open[v].push_back({open_input(c.opener, segment, c.selection, true), 0, {}, {}});
    }
  }
  for (int n = 0; n < c.data_set.times.count; ++n) {
    for (std::size_t v = 0; v < variables.size(); ++v) {
      const SegmentStep at = segment_step(variables[v], n);
      const ReadingInput reading(at.segment->path);
      if (verbose) progress << lines.line(static_cast<int>(v), n) << std::flush;
      OrderedInput& in = open[v][at.segment - variables[v].segments.data()];
      write_in_order(c, in, *at.segment,
                     (at.step - at.segment->steps.first) / at.segment->steps.stride);
    }
  }
  for (auto& inputs : open) {
    for (OrderedInput& in : inputs) in.input.source->finish();
  }
}

}  // namespace

void convert(const DataSet& data_set, const Selection& selection, const InputOpener& opener,
             OutputFile& data, bool verbose, std::ostream& progress) {
  const std::unique_ptr<FieldWriter> writer =
      make_field_writer(data_set.layout, selection.rows.count(), selection.columns);
  const auto per_time = static_cast<std::uint64_t>(data_set.fields_a_time());
  Conversion c{data_set, selection, opener, *writer, data, first_fields(data_set), per_time, {}};
  ProgressLines lines(data_set, verbose, progress);
  if (!data.is_direct()) {
    convert_in_place(c, lines);
  } else {
    convert_in_order(c, lines, verbose, progress);
  }
}

}  // namespace kelvora
