#include "convert.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ascii_format.h"
#include "input_identity.h"
#include "netcdf_reader.h"
#include "progress_lines.h"
#include "signals.h"
#include "text.h"

namespace kelvora {
namespace {

// The most bytes of inflated chunks that the inputs together keep between reads.
constexpr std::size_t CACHE_BUDGET = 40u << 20;

// Columns i1, i1 + idel, ... <= i2 of a row, counted from 1.
struct ZonalRange {
  int first, last, stride;
};

enum class Form { binary, ascii };

// Makes the bytes of one field of the data file out of a block of the selected rows: each row
// rotated when asked and cut to the selected columns. They are handed on in pieces of whole rows,
// or, for a field of whole rows, straight from the block.
class FieldWriter {
 public:
  // Takes the bytes at `offset` from the start of the field.
  using Sink = std::function<void(std::uint64_t offset, const char* bytes, std::size_t size)>;

  FieldWriter(int rows, ZonalRange columns, bool swap, Form form)
      : rows_(rows),
        columns_(columns),
        swap_(swap),
        form_(form),
        row_bytes_(
            static_cast<std::size_t>(point_count(columns.first, columns.last, columns.stride)) *
            (form == Form::ascii ? ASCII_LINE : sizeof(float))),
        piece_rows_(static_cast<int>(std::max<std::size_t>(1, PIECE_BYTES / row_bytes_))),
        piece_(std::make_unique_for_overwrite<char[]>(row_bytes_ * piece_rows_)) {}

  // Bytes of one field in the data file.
  std::uint64_t size() const { return static_cast<std::uint64_t>(row_bytes_) * rows_; }

  // Writes time step `time` of `block`; rows are rotated in the block itself.
  void write(FieldBlock& block, int time, const Sink& sink) {
    const bool whole_rows = form_ == Form::binary && columns_.first == 1 &&
                            columns_.last == ZONAL_POINTS && columns_.stride == 1;
    std::uint64_t offset = 0;
    char* out = piece_.get();
    for (int n = 0; n < rows_; ++n) {
      const std::span<float, ZONAL_POINTS> row = block.row(time, n);
      if (swap_) xswap(row);
      if (whole_rows) continue;
      out = pick_columns(row, out);
      if (out == piece_.get() + row_bytes_ * piece_rows_ || n + 1 == rows_) {
        sink(offset, piece_.get(), out - piece_.get());
        offset += out - piece_.get();
        out = piece_.get();
      }
    }
    if (whole_rows) sink(0, reinterpret_cast<const char*>(block.row(time, 0).data()), size());
  }

 private:
  // Each piece is one system call, whose cost outweighs that of a buffer beyond the processor's
  // caches (measured: 1 MiB pieces convert the text form a fifth faster than 128 KiB ones).
  static constexpr std::size_t PIECE_BYTES = 1 << 20;

  char* pick_columns(std::span<const float, ZONAL_POINTS> row, char* out) const {
    for (int o = columns_.first - 1; o < columns_.last; o += columns_.stride) {
      if (form_ == Form::ascii) {
        format_ascii_line(row[o], out);
        out += ASCII_LINE;
      } else {
        std::memcpy(out, &row[o], sizeof(float));
        out += sizeof(float);
      }
    }
    return out;
  }

  int rows_;
  ZonalRange columns_;
  bool swap_;
  Form form_;
  std::size_t row_bytes_;
  int piece_rows_;
  std::unique_ptr<char[]> piece_;
};

const char* time_name_of(const RunSettings& s) { return s.weekly ? "week" : "month"; }

ReadRequest request_of(const RunSettings& s) {
  ReadRequest request;
  request.variable = s.variable;
  request.time_dimension = s.time_name;
  request.last_time = s.last_time();
  request.last_row = last_point(s.j1, s.j2, s.jdel);
  request.first_row = s.j1;
  request.row_stride = s.jdel;
  request.raw = s.raw;
  return request;
}

// Every field has its place in the data file before anything is read, so each input is read once,
// in the order its chunks lie, and its fields are written where they belong.
void convert_in_place(const RunSettings& s, const InputFileTable& inputs, FieldWriter& writer,
                      OutputFile& data, ProgressLines& progress) {
  const int first = s.first_time(), last = s.last_time(), n = inputs.file_count();
  ReadRequest request = request_of(s);
  request.cache_budget = 0;  // each read takes whole bands of chunks, which no later read meets
  FieldBlock block;
  for (int k = 0; k < n; ++k) {
    const std::string& path = inputs.entries[k].path;
    const ReadingInput reading(path);
    const std::optional<FileIdentity> opened = identity_of(path);
    ReaderState state(request);
    open_fields(state, time_name_of(s), path);
    for (int t = first; t <= last; t += block.count) {
      read_fields(state, t, fields_in_read(state, t, last), path, block);
      for (int u = t; u < t + block.count; ++u) {
        const std::uint64_t field = static_cast<std::uint64_t>(u - first) * n + k;
        writer.write(block, u, [&](std::uint64_t offset, const char* bytes, std::size_t size) {
          data.write_at(field * writer.size() + offset, bytes, size);
        });
      }
      progress.read_through(k, t + block.count - 1);
    }
    refuse_changed(path, opened);
  }
}

// A direct output (a pipe, a device, standard output) takes the values in their order. Every input
// stays open, keeping what its next time steps need of its chunks.
void convert_in_order(const RunSettings& s, const InputFileTable& inputs, FieldWriter& writer,
                      OutputFile& data, std::ostream& progress) {
  const char* progress_line =
      s.weekly ? " [] reading %s for week %d\n" : " [] reading %s for month %d\n";
  const int n = inputs.file_count();
  ReadRequest request = request_of(s);
  request.cache_budget = CACHE_BUDGET / n;
  std::vector<ReaderState> states;
  states.reserve(n);
  std::vector<std::optional<FileIdentity>> opened;
  for (int k = 0; k < n; ++k) {
    const ReadingInput reading(inputs.entries[k].path);
    opened.push_back(identity_of(inputs.entries[k].path));
    states.emplace_back(request);
    open_fields(states.back(), time_name_of(s), inputs.entries[k].path);
  }
  FieldBlock block;
  for (int t = s.first_time(); t <= s.last_time(); ++t) {
    for (int k = 0; k < n; ++k) {
      const std::string& path = inputs.entries[k].path;
      const ReadingInput reading(path);
      if (s.verbose) progress << format(progress_line, path.c_str(), t) << std::flush;
      read_fields(states[k], t, 1, path, block);
      writer.write(block, t, [&](std::uint64_t, const char* bytes, std::size_t size) {
        data.write(bytes, size);
      });
    }
  }
  for (int k = 0; k < n; ++k) refuse_changed(inputs.entries[k].path, opened[k]);
}

}  // namespace

void xswap(std::span<float, ZONAL_POINTS> row) {
  constexpr int half = ZONAL_POINTS / 2;
  std::array<float, half> scratch;
  std::copy(row.begin(), row.begin() + half, scratch.begin());
  std::copy(row.begin() + half, row.end(), row.begin());
  std::copy(scratch.begin(), scratch.end(), row.begin() + half);
}

void check_inputs(const RunSettings& s, const InputFileTable& inputs) {
  for (const InputFile& input : inputs.entries) {
    const ReadingInput reading(input.path);
    ReaderState state(request_of(s));
    open_fields(state, time_name_of(s), input.path);
  }
}

void convert(const RunSettings& s, const InputFileTable& inputs, OutputFile& data,
             std::ostream& progress) {
  FieldWriter writer(point_count(s.j1, s.j2, s.jdel), {s.i1, s.i2, s.idel}, s.swap,
                     s.ascii ? Form::ascii : Form::binary);
  if (!data.is_direct()) {
    ProgressLines lines(s, inputs, progress);
    convert_in_place(s, inputs, writer, data, lines);
  } else {
    convert_in_order(s, inputs, writer, data, progress);
  }
}

}  // namespace kelvora
