// The conversion: every selected field of every input read, placed and written to the data file.
#include "output/convert.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "model/failure.h"
#include "model/placement.h"
#include "model/read_plan.h"
#include "output/output_file.h"
#include "output/progress_lines.h"
#include "output/signals.h"
#include "output/workers.h"

namespace kelvora {
namespace {

// The least a part of an input's reads is given to a worker of its own: below it, starting the
// worker and opening the input again cost more than the part.
constexpr std::uint64_t LEAST_PART_BYTES = 16u << 20;
// The parts of all inputs for each worker, so that they finish close together.
constexpr int PARTS_A_WORKER = 4;
// The most workers that read inputs which are not compressed at once: their reads and writes are
// mostly the system's copies, through the one data file, which more of them would only contend for
// (measured: 50 classic inputs and a classic 0.25-degree month convert fastest with 2 to 4).
constexpr int COPYING_WORKERS = 3;

// An input opened for reading, with where its rows and columns lie and its reads.
struct OpenInput {
  std::unique_ptr<FieldSource> source;
  Placement placement;
  ReadPlan plan;
};

OpenInput open_input(const InputOpener& opener, const Segment& segment, bool whole_fields) {
  std::unique_ptr<FieldSource> source = opener.open(segment);
  const StoredField& stored = source->stored();
  ReadPlan plan(segment.placement, segment.steps, stored.chunks, stored.value_bytes, whole_fields);
  return {std::move(source), segment.placement, std::move(plan)};
}

// What every part of a conversion shares.
struct Conversion {
  const DataSet& data_set;
  const InputOpener& opener;
  DataSetWriter& writer;
  FieldBlock block;  // one for every read into a temporary, so its pages are faulted in once
};

// A share of the conversion into a temporary: a part of the reads of one segment.
struct Item {
  int variable = 0, segment = 0;
  int offset = 0;           // the data set's time of the segment's first step
  int part = 0, parts = 1;  // of the segment's reads
};

const Segment& segment_of(const Conversion& c, const Item& item) {
  return c.data_set.variables[item.variable].segments[item.segment];
}

// Writes the fields of `box`, read into `block`, each at its place.
void write_box(Conversion& c, const Item& item, const OpenInput& input, const ReadBox& box,
               const FieldBlock& block) {
  const Placement& p = input.placement;
  const Segment& segment = segment_of(c, item);
  const Window& steps = segment.steps;
  const int first_row = (box.rows.first - p.rows.first) / p.rows.stride;
  FieldRows rows{item.variable, segment.member, 0, 0, &block, 0, 0, first_row, &p};
  for (int k = 0; k < box.times; ++k) {
    rows.block_time = box.first_time + k * box.time_stride;
    rows.time = item.offset + (rows.block_time - steps.first) / steps.stride;
    for (int l = 0; l < box.levels; ++l) {
      rows.block_level = l;
      rows.level = p.output_level(box.first_level + l * box.level_stride);
      c.writer.write_field(rows);
    }
  }
}

// The item's part of the reads of its segment, in the order the file holds them, each field
// written at its place; tells the progress of each band of steps as its last read is done.
void convert_item(Conversion& c, const Item& item, const Progress& progress) {
  const Segment& segment = segment_of(c, item);
  const ReadingInput reading(segment.path);
  OpenInput input = open_input(c.opener, segment, false);
  const std::vector<int> bands = input.plan.band_starts();
  // Every band has as many reads, of its levels and rows.
  const std::size_t per_band = input.plan.boxes(0).size(), reads = bands.size() * per_band;
  const std::size_t from = reads * item.part / item.parts;
  const std::size_t to = reads * (item.part + 1) / item.parts;
  for (std::size_t band = from / per_band; band * per_band < to; ++band) {
    const std::vector<ReadBox> boxes = input.plan.boxes(bands[band]);
    for (std::size_t b = std::max(from, band * per_band) - band * per_band;
         b < per_band && band * per_band + b < to; ++b) {
      input.source->read(boxes[b], c.block);
      write_box(c, item, input, boxes[b], c.block);
    }
    if ((band + 1) * per_band <= to) {
      progress(stream_of(c.data_set, item.variable, segment.member),
               item.offset + input.plan.band_end(bands[band]) - 1);
    }
  }
  input.source->finish();
}

// How many reads a segment takes, as its input's check found it stored: the most parts its
// reads are cut into (the check has opened it; opening it again here cost as much as a worker's
// reading of a small input).
std::size_t reads_of(const Segment& segment) {
  const ReadPlan plan(segment.placement, segment.steps, segment.storage.chunks,
                      segment.storage.value_bytes, false);
  return plan.band_starts().size() * plan.boxes(0).size();
}

// The share of the conversion that one worker is given at a time, and what it reads.
struct Shares {
  std::vector<Item> items;
  std::vector<WorkItem> work;
  std::vector<std::pair<int, int>> kept;  // stream and last time of each segment not read
};

// Each segment's reads, cut into parts where it is large beside the work of every input, so that
// `jobs` workers share the work evenly.
Shares shares_of(const Conversion& c, int jobs) {
  const std::vector<Variable>& variables = c.data_set.variables;
  const auto bytes_of = [&](const Variable& v, const Segment& s) {
    const std::uint64_t levels = v.levelled ? c.data_set.levels.size() : 1;
    return static_cast<std::uint64_t>(s.steps.count()) * levels * c.writer.field_bytes();
  };
  std::uint64_t all = 0;
  for (const Variable& v : variables) {
    for (const Segment& s : v.segments) all += bytes_of(v, s);
  }
  const std::uint64_t part_bytes =
      std::max(LEAST_PART_BYTES, all / static_cast<std::uint64_t>(PARTS_A_WORKER * jobs));
  Shares shares;
  for (std::size_t v = 0; v < variables.size(); ++v) {
    int offset = 0, member = -1;
    for (std::size_t s = 0; s < variables[v].segments.size(); ++s) {
      const Segment& segment = variables[v].segments[s];
      // Each member's segments start at its first time.
      if (segment.member != member)
        member = segment.member, offset = c.data_set.span_of(member).first;
      // A segment lies in one data file of a data set of a file a period, which may be kept.
      if (c.data_set.files[c.data_set.file_of(member, offset)].kept) {
        shares.kept.push_back({stream_of(c.data_set, static_cast<int>(v), member),
                               offset + segment.steps.count() - 1});
        offset += segment.steps.count();
        continue;
      }
      const std::uint64_t most = std::min<std::uint64_t>(
          jobs > 1 ? reads_of(segment) : 1, static_cast<std::uint64_t>(PARTS_A_WORKER * jobs));
      const auto parts = static_cast<int>(std::clamp<std::uint64_t>(
          (bytes_of(variables[v], segment) + part_bytes / 2) / part_bytes, 1, most));
      for (int k = 0; k < parts; ++k) {
        shares.items.push_back({static_cast<int>(v), static_cast<int>(s), offset, k, parts});
        shares.work.push_back({segment.path, !segment.storage.compressed});
      }
      offset += segment.steps.count();
    }
  }
  return shares;
}

// The run's work that reads no input, on a thread of its own beside the workers: started once they
// are forked (a process with threads forks only the calling one), its failure kept until the
// conversion is over.
class BesideWork {
 public:
  BesideWork() = default;
  BesideWork(const BesideWork&) = delete;
  BesideWork& operator=(const BesideWork&) = delete;
  ~BesideWork() {
    if (thread_.joinable()) thread_.join();
  }

  void start(const std::function<void()>& work) {
    thread_ = std::thread([this, &work] {
      try {
        work();
      } catch (...) {
        failure_ = std::current_exception();
      }
    });
  }
  // Waits for it to end; its failure is thrown, as it would have come first.
  void finish() {
    if (thread_.joinable()) thread_.join();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  std::thread thread_;
  std::exception_ptr failure_;
};

// Every field has its place in the data file before anything is read, so each input is read once,
// in the order its chunks lie, and its fields are written where they belong, by up to `jobs`
// workers at once. The work beside it runs beside the workers where nothing printed meanwhile
// could come before its failure.
void convert_in_place(Conversion& c, ProgressLines& lines, int jobs, bool verbose,
                      const std::function<void()>& beside) {
  const Shares shares = shares_of(c, jobs);
  const int workers = std::min(jobs, static_cast<int>(shares.items.size()));
  const bool alongside = beside && workers > 1 && !verbose;
  if (beside && !alongside) beside();
  const Progress progress = [&](int stream, int index) { lines.read_through(stream, index); };
  for (const auto& [stream, last] : shares.kept) progress(stream, last);
  if (workers <= 1) {
    for (const Item& item : shares.items) convert_item(c, item, progress);
    return;
  }
  c.opener.close_all();  // the libraries must hold no open file at the fork
  BesideWork work_beside;
  try {
    run_in_workers(
        shares.work, workers, COPYING_WORKERS,
        [&](int k, const Progress& told) { convert_item(c, shares.items[k], told); }, progress,
        [&] {
          if (alongside) work_beside.start(beside);
          for (const OutputFile* output : c.writer.outputs()) output->forget_replaced_pages();
        });
  } catch (...) {
    work_beside.finish();
    throw;
  }
  work_beside.finish();
}

// An input of a conversion in the data file's order, and the band of its steps it holds.
struct OrderedInput {
  OpenInput input;
  int band_end = 0;  // one past the band's last step, by index
  std::vector<ReadBox> boxes;
  FieldBlock own;  // the band's values where they span several steps
};

// Writes step `index` (from 0, of the segment's steps) of `in`, the data set's time `time` of its
// variable `variable` and its member, level by level, in order.
void write_in_order(Conversion& c, OrderedInput& in, const Segment& segment, int variable,
                    int time, int index) {
  const Placement& p = in.input.placement;
  if (index >= in.band_end) {
    in.band_end = in.input.plan.band_end(index);
    in.boxes = in.input.plan.boxes(index);
    if (in.boxes.size() == 1 && in.boxes[0].times > 1) in.input.source->read(in.boxes[0], in.own);
  }
  const int step = segment.steps.first + index * segment.steps.stride;
  FieldRows rows{variable, segment.member, time, 0, &c.block, step, 0, 0, &p};
  if (in.boxes.size() == 1) {  // every level of the band's steps
    const ReadBox& box = in.boxes.front();
    if (box.times > 1) rows.block = &in.own;
    if (box.times == 1) in.input.source->read(box, c.block);
    for (std::size_t z = 0; z < p.levels.size(); ++z) {
      rows.level = static_cast<int>(z);
      rows.block_level = (p.levels[z] - box.first_level) / box.level_stride;
      c.writer.write_field(rows);
    }
    return;
  }
  // A field not stored in chunks: a read for each level.
  for (std::size_t z = 0; z < p.levels.size(); ++z) {
    const auto box = std::find_if(in.boxes.begin(), in.boxes.end(),
                                  [&](const ReadBox& b) { return b.first_level == p.levels[z]; });
    in.input.source->read(*box, c.block);
    rows.level = static_cast<int>(z);
    c.writer.write_field(rows);
  }
}

// The input of each variable that a conversion in order reads now: opened when its steps come and
// closed once they are done, so that a series of thousands of files holds one open.
struct OpenSegment {
  const Segment* segment = nullptr;
  int first_time = 0;  // of the data set, the segment's first step's
  std::optional<OrderedInput> input;
};

// Moves on to the segment that holds time `n` of the data set's member `member`, whose times
// begin at `first`, the last one's reading finished; its input is opened by the caller. The
// members' segments follow each other, each member's from its first time.
void move_to(OpenSegment& now, const Variable& variable, int n, int member, int first) {
  const bool same = now.segment && now.segment->member == member;
  if (same && n < now.first_time + now.segment->steps.count()) return;
  if (now.input) now.input->input.source->finish();
  now.input.reset();
  now.first_time = same ? now.first_time + now.segment->steps.count() : first;
  now.segment = now.segment ? now.segment + 1 : variable.segments.data();
}

// A direct output (a pipe, a device, standard output) takes the values in their order. The input
// of each variable stays open while its steps last, holding the band of its steps that its chunks
// span.
void convert_in_order(Conversion& c, const ProgressLines& lines, bool verbose,
                      std::ostream& progress) {
  const std::vector<Variable>& variables = c.data_set.variables;
  std::vector<OpenSegment> open(variables.size());
  for (int m = 0; m < c.data_set.member_count(); ++m) {
    const TimeSpan span = c.data_set.span_of(m);
    for (int n = span.first; n < span.first + span.count; ++n) {
      for (std::size_t v = 0; v < variables.size(); ++v) {
        OpenSegment& now = open[v];
        move_to(now, variables[v], n, m, span.first);
        const ReadingInput reading(now.segment->path);
        const int variable = static_cast<int>(v);
        if (verbose) progress << lines.line(stream_of(c.data_set, variable, m), n) << std::flush;
        if (!now.input)
          now.input.emplace(OrderedInput{open_input(c.opener, *now.segment, true), 0, {}, {}});
        write_in_order(c, *now.input, *now.segment, variable, n, n - now.first_time);
      }
    }
  }
  for (const OpenSegment& now : open) {
    const ReadingInput reading(now.segment->path);
    now.input->input.source->finish();
  }
}

}  // namespace

void convert(const DataSet& data_set, const InputOpener& opener, DataSetWriter& writer,
             const ConversionOptions& options, std::ostream& progress) {
  Conversion c{data_set, opener, writer, {}};
  ProgressLines lines(data_set, options.verbose, progress);
  if (writer.in_order()) {
    if (options.beside) options.beside();
    convert_in_order(c, lines, options.verbose, progress);
  } else {
    convert_in_place(c, lines, std::max(1, options.jobs), options.verbose, options.beside);
  }
}

}  // namespace kelvora
