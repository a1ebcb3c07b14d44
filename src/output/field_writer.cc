// The two forms of the data file: 4-byte floats, and "%10.3e" lines of text.
#include "output/field_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "model/failure.h"
#include "model/text.h"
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

// True when `order` is not the machine's own.
bool swaps(ByteOrder order) {
  if (order == ByteOrder::native) return false;
  const bool big = order == ByteOrder::big;
  return big != (std::endian::native == std::endian::big);
}

// Reverses the bytes of each 4-byte word from `begin` to `end`.
void swap_words(char* begin, char* end) {
  for (char* word = begin; word < end; word += 4) {
    std::swap(word[0], word[3]);
    std::swap(word[1], word[2]);
  }
}

// Each value as the 4 bytes of a float, in the machine's order or the other, and each field, where
// asked, a Fortran record: its length in bytes before and after it, in the same order.
class BinaryWriter final : public FieldWriter {
 public:
  BinaryWriter(int rows, int columns, const DataLayout& layout)
      : FieldWriter(rows, columns, sizeof(float), layout.records ? sizeof(std::uint32_t) : 0),
        swap_(swaps(layout.byte_order)),
        records_(layout.records),
        order_(layout.byte_order) {}

  std::vector<std::string> options() const override {
    std::vector<std::string> keywords;
    if (records_) keywords.push_back("sequential");
    if (order_ == ByteOrder::big) keywords.push_back("big_endian");
    if (order_ == ByteOrder::little) keywords.push_back("little_endian");
    return keywords;
  }

 private:
  bool writes_rows_as_stored(const Placement& p) const override {
    return !swap_ && stored_as_written(p);
  }

  char* pick_columns(std::span<const float> row, const Placement& p, char* out) const override {
    char* const begin = out;
    const Window& w = p.columns;
    if (w.stride == 1) {
      out = copy_run(row, p, out);
    } else {
      for_each_stored_column(p, [&](int column) {
        std::memcpy(out, &row[column], sizeof(float));
        out += sizeof(float);
      });
    }
    if (swap_) swap_words(begin, out);
    return out;
  }

  void write_marker(const Sink& sink, std::uint64_t offset) const override {
    if (!records_) return;
    const std::uint32_t length = static_cast<std::uint32_t>(payload());
    char marker[sizeof length];
    std::memcpy(marker, &length, sizeof length);
    if (swap_) swap_words(marker, marker + sizeof marker);
    sink(offset, marker, sizeof marker);
  }

  // Adjacent columns as at most two runs of the stored row: up to its end, then from its start.
  static char* copy_run(std::span<const float> row, const Placement& p, char* out) {
    const int first = p.stored_column(p.columns.first);
    const int count = p.columns.count();
    const int before_end = std::min(count, p.row_length - first);
    out = copy_floats(row.data() + first, before_end, out);
    return copy_floats(row.data(), count - before_end, out);
  }

  bool swap_;
  bool records_;
  ByteOrder order_;  // as the descriptor declares it
};

// Each value as a line of text, which GrADS cannot read.
class TextWriter final : public FieldWriter {
 public:
  TextWriter(int rows, int columns) : FieldWriter(rows, columns, ASCII_LINE) {}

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

FieldWriter::FieldWriter(int rows, int columns, std::size_t value_bytes, std::size_t marker_bytes)
    : rows_(rows),
      row_bytes_(static_cast<std::size_t>(columns) * value_bytes),
      marker_bytes_(marker_bytes),
      piece_rows_(static_cast<int>(std::max<std::size_t>(1, PIECE_BYTES / row_bytes_))),
      piece_(std::make_unique_for_overwrite<char[]>(row_bytes_ * piece_rows_)) {}

void FieldWriter::write(const FieldBlock& block, int time, int level, int first_row,
                        const Placement& placement, const Sink& sink) {
  const int count = block.rows;
  // The output rows that the block holds, counted from the south, and the field's record
  // markers where it holds its first or last row, in the order a stream takes them.
  const int first = placement.rows_reversed ? rows_ - first_row - count : first_row;
  std::uint64_t offset = marker_bytes_ + static_cast<std::uint64_t>(first) * row_bytes_;
  if (first == 0) write_marker(sink, 0);
  if (writes_rows_as_stored(placement)) {
    sink(offset, reinterpret_cast<const char*>(block.row(time, level, 0).data()),
         static_cast<std::size_t>(count) * row_bytes_);
    if (first + count == rows_) write_marker(sink, marker_bytes_ + payload());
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
  if (first + count == rows_) write_marker(sink, offset);
}

std::unique_ptr<FieldWriter> make_field_writer(const DataLayout& layout, int rows, int columns) {
  if (layout.form == Form::text) return std::make_unique<TextWriter>(rows, columns);
  const std::uint64_t bytes = static_cast<std::uint64_t>(rows) * columns * sizeof(float);
  // gfortran reads a marker as a signed length, a negative one as the start of a record written in
  // parts, which GrADS does not read.
  if (layout.records &&
      bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    throw Failure::error(format(
        "kelvora: a field of %llu bytes does not fit a Fortran record, whose markers count at "
        "most %d bytes: convert it without --sequential\n",
        static_cast<unsigned long long>(bytes), std::numeric_limits<std::int32_t>::max()));
  }
  return std::make_unique<BinaryWriter>(rows, columns, layout);
}

}  // namespace kelvora
