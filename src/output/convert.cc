// The conversion: every selected field of every input read, placed and written to the data file.
#include "output/convert.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "output/ascii_format.h"
#include "model/failure.h"
#include "cli/folder_hint.h"
#include "input/input_identity.h"
#include "input/netcdf_reader.h"
#include "model/placement.h"
#include "output/progress_lines.h"
#include "cli/recipes.h"
#include "output/signals.h"
#include "model/text.h"

namespace kelvora {
namespace {

// The most bytes of inflated chunks that the inputs together keep between reads.
constexpr std::size_t CACHE_BUDGET = 40u << 20;

enum class Form { binary, ascii };

// Makes the bytes of one field of the data file out of a block of stored rows, as an input's
// placement says: the rows in the output's order, each cut to the selected columns of the turned
// row. They are handed on in pieces of whole rows, or, for a field stored as it is written,
// straight from the block.
class FieldWriter {
 public:
  // Takes the bytes at `offset` from the start of the field.
  using Sink = std::function<void(std::uint64_t offset, const char* bytes, std::size_t size)>;

  FieldWriter(int rows, const Window& columns, Form form)
      : rows_(rows),
        form_(form),
        row_bytes_(static_cast<std::size_t>(columns.count()) *
                   (form == Form::ascii ? ASCII_LINE : sizeof(float))),
        piece_rows_(static_cast<int>(std::max<std::size_t>(1, PIECE_BYTES / row_bytes_))),
        piece_(std::make_unique_for_overwrite<char[]>(row_bytes_ * piece_rows_)) {}

  // Bytes of one field in the data file.
  std::uint64_t size() const { return static_cast<std::uint64_t>(row_bytes_) * rows_; }

  // Writes time step `time` of `block`, whose rows and columns lie as `placement` says.
  void write(FieldBlock& block, int time, const Placement& placement, const Sink& sink) {
    if (form_ == Form::binary && stored_as_written(placement)) {
      sink(0, reinterpret_cast<const char*>(block.row(time, 0).data()), size());
      return;
    }
    std::uint64_t offset = 0;
    char* out = piece_.get();
    for (int n = 0; n < rows_; ++n) {
      const int stored = placement.rows_reversed ? rows_ - 1 - n : n;
      out = pick_columns(block.row(time, stored), placement, out);
      if (out == piece_.get() + row_bytes_ * piece_rows_ || n + 1 == rows_) {
        sink(offset, piece_.get(), out - piece_.get());
        offset += out - piece_.get();
        out = piece_.get();
      }
    }
  }

 private:
  // Each piece is one system call, whose cost outweighs that of a buffer beyond the processor's
  // caches (measured: 1 MiB pieces convert the text form a fifth faster than 128 KiB ones).
  static constexpr std::size_t PIECE_BYTES = 1 << 20;

  // Whole rows, in the order and turn they are stored.
  static bool stored_as_written(const Placement& p) {
    return !p.rows_reversed && p.column_shift == 0 && p.columns.first == 1 &&
           p.columns.last == p.row_length && p.columns.stride == 1;
  }

  char* pick_columns(std::span<const float> row, const Placement& p, char* out) const {
    const Window& w = p.columns;
    if (form_ == Form::binary && w.stride == 1) return copy_run(row, p, out);
    for (int index = w.first; index <= w.last; index += w.stride) {
      const float value = row[p.stored_column(index)];
      if (form_ == Form::ascii) {
        format_ascii_line(value, out);
        out += ASCII_LINE;
      } else {
        std::memcpy(out, &value, sizeof(float));
        out += sizeof(float);
      }
    }
    return out;
  }

  // Adjacent columns as at most two runs of the stored row: up to its end, then from its start.
  static char* copy_run(std::span<const float> row, const Placement& p, char* out) {
    const int first = p.stored_column(p.columns.first);
    const int count = p.columns.count();
    const int before_end = std::min(count, p.row_length - first);
    out = copy_floats(row.data() + first, before_end, out);
    return copy_floats(row.data(), count - before_end, out);
  }

  static char* copy_floats(const float* values, int count, char* out) {
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(float);
    std::memcpy(out, values, bytes);
    return out + bytes;
  }

  int rows_;
  Form form_;
  std::size_t row_bytes_;
  int piece_rows_;
  std::unique_ptr<char[]> piece_;
};

// What the reader is asked of one entry of the table, before the run's grid is known.
ReadRequest request_of(const RunSettings& s, const InputFile& input) {
  ReadRequest request;
  request.variable = input.variable;
  request.time_dimension = s.time_dimension();
  request.time_dimension_named = !s.time_name.empty();
  request.weekly = s.weekly;
  request.last_time = s.last_time();
  request.first_time = s.first_time();
  request.time_stride = s.time_stride();
  request.last_row = last_point(s.j1, s.j2, s.jdel);
  request.raw = s.raw;
  return request;
}

// The same on the grid of the first input.
ReadRequest request_of(const RunSettings& s, const InputFileTable& inputs, const Grid& grid,
                       const InputFile& input) {
  ReadRequest request = request_of(s, input);
  request.grid = grid;
  request.grid_source = inputs.entries.front().path;
  return request;
}

// An input opened for reading, with where its rows and columns lie.
struct OpenInput {
  ReaderState state;
  Placement placement;
};

OpenInput open_input(const ReadRequest& request, const RunSettings& s, const std::string& path) {
  OpenInput input{ReaderState(request), {}};
  open_fields(input.state, path);
  input.placement = place_fields(input.state.grid, input.state.layout, s, input.state.levels);
  return input;
}

// Fields of one time step of the data set, and where the fields of entry k begin among them: a
// field a level.
struct FieldOrder {
  std::vector<std::uint64_t> first;
  std::uint64_t per_time = 0;
};

FieldOrder field_order(const RunSettings& s, const InputFileTable& inputs,
                       const InputAxes& axes) {
  FieldOrder order;
  const int levels = point_count(s.z1, s.z2, s.zdel);
  for (std::size_t k = 0; k < inputs.entries.size(); ++k) {
    const bool levelled = k < axes.levelled.size() && axes.levelled[k];
    order.first.push_back(order.per_time);
    order.per_time += levelled ? levels : 1;
  }
  return order;
}

// Every field has its place in the data file before anything is read, so each input is read once,
// in the order its chunks lie, and its fields are written where they belong.
void convert_in_place(const RunSettings& s, const InputFileTable& inputs, const Grid& grid,
                      const FieldOrder& order, FieldWriter& writer, OutputFile& data,
                      ProgressLines& progress) {
  const int first = s.first_time(), last = s.last_time(), n = inputs.file_count();
  FieldBlock block;
  for (int k = 0; k < n; ++k) {
    const std::string& path = inputs.entries[k].path;
    const ReadingInput reading(path);
    const std::optional<FileIdentity> opened = identity_of(path);
    ReadRequest request = request_of(s, inputs, grid, inputs.entries[k]);
    request.cache_budget = 0;  // each read takes whole bands of chunks, which no later read meets
    OpenInput input = open_input(request, s, path);
    const Placement& placement = input.placement;
    // Steps apart are read one by one; consecutive ones a band of chunks at a time.
    const int stride = s.time_stride();
    for (std::size_t z = 0; z < placement.levels.size(); ++z) {
      // Counted in 64 bits: the step after the last may lie past the largest int.
      for (long long next = first; next <= last; next += stride == 1 ? block.count : stride) {
        const int t = static_cast<int>(next);
        const int count = stride == 1 ? fields_in_read(input.state, placement.rows, t, last) : 1;
        read_fields(input.state, placement.rows, t, count, path, block, placement.levels[z]);
        for (int u = t; u < t + block.count; ++u) {
          const std::uint64_t field =
              static_cast<std::uint64_t>((u - first) / stride) * order.per_time + order.first[k] + z;
          writer.write(block, u, placement,
                       [&](std::uint64_t offset, const char* bytes, std::size_t size) {
                         data.write_at(field * writer.size() + offset, bytes, size);
                       });
        }
        if (z + 1 == placement.levels.size()) progress.read_through(k, t + block.count - 1);
      }
    }
    refuse_changed(path, opened);
  }
}

// A direct output (a pipe, a device, standard output) takes the values in their order. Every input
// stays open, keeping what its next time steps need of its chunks.
void convert_in_order(const RunSettings& s, const InputFileTable& inputs, const Grid& grid,
                      FieldWriter& writer, OutputFile& data, std::ostream& progress) {
  const int n = inputs.file_count();
  std::vector<OpenInput> open;
  open.reserve(n);
  std::vector<std::optional<FileIdentity>> opened;
  for (const InputFile& input : inputs.entries) {
    const ReadingInput reading(input.path);
    opened.push_back(identity_of(input.path));
    ReadRequest request = request_of(s, inputs, grid, input);
    request.cache_budget = CACHE_BUDGET / n;
    open.push_back(open_input(request, s, input.path));
  }
  FieldBlock block;
  for (long long next = s.first_time(); next <= s.last_time(); next += s.time_stride()) {
    const int t = static_cast<int>(next);
    for (int k = 0; k < n; ++k) {
      const std::string& path = inputs.entries[k].path;
      const ReadingInput reading(path);
      if (s.verbose) progress << progress_line(s, inputs.entries[k].description, t) << std::flush;
      const Placement& placement = open[k].placement;
      for (const int level : placement.levels) {
        read_fields(open[k].state, placement.rows, t, 1, path, block, level);
        writer.write(
            block, t, placement,
            [&](std::uint64_t, const char* bytes, std::size_t size) { data.write(bytes, size); });
      }
    }
  }
  for (int k = 0; k < n; ++k) refuse_changed(inputs.entries[k].path, opened[k]);
}

// "1000,850,500", as CDO takes levels.
std::string level_list(const Levels& levels) {
  std::string list;
  for (const double v : levels.values) list += (list.empty() ? "" : ",") + format("%g", v);
  return list;
}

// Opens an input for its checks. A missing one whose name lost the "/" after the folder of -d says
// where it is.
void open_checked(ReaderState& state, const RunSettings& s, const InputFile& input) {
  try {
    open_fields(state, input.path);
  } catch (Failure& failure) {
    if (failure.text.starts_with("nc_open: " + input.path + ": "))
      failure.text =
          with_folder_hint(failure.text, s.directory, input.path.substr(s.directory.size()));
    throw;
  }
}

}  // namespace

FirstInput read_first_input(const RunSettings& s, const InputFileTable& inputs) {
  const InputFile& first = inputs.entries.front();
  ReadRequest request = request_of(s, first);
  request.last_row = 1;  // the rows and steps the run reads are known once the grid and axis are
  request.last_time = request.first_time = 1;
  const ReadingInput reading(first.path);
  ReaderState state(request);
  open_checked(state, s, first);
  return {state.grid, state.time_axis};
}

InputAxes check_inputs(const RunSettings& s, const InputFileTable& inputs, const Grid& grid) {
  InputAxes axes;
  std::optional<DateSeries> dates;
  std::string levels_source;
  for (const InputFile& input : inputs.entries) {
    const ReadingInput reading(input.path);
    ReaderState state(request_of(s, inputs, grid, input));
    open_checked(state, s, input);
    const auto own = time_line(s, state.time_axis, input.path);
    if (&input == &inputs.entries.front()) {
      axes.dates = own, dates = state.time_axis.selected;
    } else if (s.dated && state.time_axis.selected != dates) {
      throw Failure::input("kelvora", input.path,
                           "its dates (" + describe_axis(state.time_axis) + ") are not those of " +
                               inputs.entries.front().path +
                               "; a data set has one time axis: convert them in separate runs");
    }
    axes.levelled.push_back(state.level_dim != -1);
    if (state.level_dim == -1) continue;
    if (levels_source.empty()) {
      axes.levels = state.levels, levels_source = input.path;
    } else if (!same_levels(state.levels, axes.levels)) {
      throw Failure::input("kelvora", input.path,
                           "its " + describe_levels(state.levels) + " are not the " +
                               describe_levels(axes.levels) + " of " + levels_source +
                               "; put it on those with: cdo intlevel," +
                               level_list(axes.levels) + " -selname," + input.variable + " " +
                               shell_word(input.path) + " out.nc");
    }
  }
  return axes;
}

void convert(const RunSettings& s, const InputFileTable& inputs, const Grid& grid,
             const InputAxes& axes, OutputFile& data, std::ostream& progress) {
  FieldWriter writer(point_count(s.j1, s.j2, s.jdel), {s.i1, s.i2, s.idel},
                     s.ascii ? Form::ascii : Form::binary);
  if (!data.is_direct()) {
    ProgressLines lines(s, inputs, progress);
    convert_in_place(s, inputs, grid, field_order(s, inputs, axes), writer, data, lines);
  } else {
    convert_in_order(s, inputs, grid, writer, data, progress);
  }
}

}  // namespace kelvora
