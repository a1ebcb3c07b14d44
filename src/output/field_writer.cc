// The two forms of the data file: 4-byte floats, and "%10.3e" lines of text.
#include "output/field_writer.h"

#include <algorithm>
#include <cstring>

#include "output/ascii_format.h"

namespace kelvora {
namespace {

// Whole rows, in the order and turn they are stored.
bool stored_as_written(const Placement& p) {
  return !p.rows_reversed && p.column_shift == 0 && p.columns.first == 1 &&
         p.columns.last == p.row_length && p.columns.stride == 1;
}

// Calls `take` with the stored column of each selected column in turn. The stored column moves on by
// the stride and wraps at the row's end: a division for every value would cost about as much as
// the text form's formatting.
template <typename Take>
void for_each_stored_column(const Placement& p, Take take) {
  const int step = p.columns.stride % p.row_length;
  int column = p.stored_column(p.columns.first);
  for (int k = p.columns.count(); k > 0; --k) {
    take(column);
    column += step;
    if (column >= p.row_length) column -= p.row_length;
  }
}

char* copy_floats(const float* values, int count, char* out) {
  const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(float);
  std::memcpy(out, values, bytes);
  return out + bytes;
}

// Each value as the 4 bytes of a float in the machine's order.
class BinaryWriter final : public FieldWriter {
 public:
  BinaryWriter(int rows, const Window& columns) : FieldWriter(rows, columns, sizeof(float)) {}

 private:
  bool writes_rows_as_stored(const Placement& p) const override { return stored_as_written(p); }

  char* pick_columns(std::span<const float> row, const Placement& p, char* out) const override {
    const Window& w = p.columns;
    if (w.stride == 1) return copy_run(row, p, out);
    for_each_stored_column(p, [&](int column) {
      std::memcpy(out, &row[column], sizeof(float));
      out += sizeof(float);
    });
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
};

// Each value as a line of text, which GrADS cannot read.
class TextWriter final : public FieldWriter {
 public:
  TextWriter(int rows, const Window& columns) : FieldWriter(rows, columns, ASCII_LINE) {}

 private:
  bool writes_rows_as_stored(const Placement&) const override { return false; }

  char* pick_columns(std::span<const float> row, const Placement& p, char* out) const override {
    for_each_stored_column(p, [&](int column) {
      format_ascii_line(row[column], out);
      out += ASCII_LINE;
    });
    return out;
  }
};

}  // namespace

FieldWriter::FieldWriter(int rows, const Window& columns, std::size_t value_bytes)
    : rows_(rows),
      row_bytes_(static_cast<std::size_t>(columns.count()) * value_bytes),
      piece_rows_(static_cast<int>(std::max<std::size_t>(1, PIECE_BYTES / row_bytes_))),
      piece_(std::make_unique_for_overwrite<char[]>(row_bytes_ * piece_rows_)) {}

void FieldWriter::write(const FieldBlock& block, int time, int level, int first_row,
                        const Placement& placement, const Sink& sink) {
  const int count = block.rows;
  // The output rows that the block holds, counted from the south.
  const int first = placement.rows_reversed ? rows_ - first_row - count : first_row;
  std::uint64_t offset = static_cast<std::uint64_t>(first) * row_bytes_;
  if (writes_rows_as_stored(placement)) {
    sink(offset, reinterpret_cast<const char*>(block.row(time, level, 0).data()),
         static_cast<std::size_t>(count) * row_bytes_);
    return;
  }
  char* out = piece_.get();
  for (int n = 0; n < count; ++n) {
    const int stored = placement.rows_reversed ? count - 1 - n : n;
    out = pick_columns(block.row(time, level, stored), placement, out);
    if (out == piece_.get() + row_bytes_ * piece_rows_ || n + 1 == count) {
      sink(offset, piece_.get(), out - piece_.get());
      offset += out - piece_.get();
      out = piece_.get();
    }
  }
}

std::unique_ptr<FieldWriter> make_field_writer(const DataLayout& layout, int rows,
                                               const Window& columns) {
  if (layout.form == Form::text) return std::make_unique<TextWriter>(rows, columns);
  return std::make_unique<BinaryWriter>(rows, columns);
}

}  // namespace kelvora
