// The bytes of one field of the data file, made of a block of stored rows as an input's placement
// says: one encoding for each form of the values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/data_set.h"
#include "model/field_block.h"
#include "model/placement.h"

namespace kelvora {

// The rows in the output's order, each cut to the selected columns of the turned row. They are
// handed on in pieces of whole rows, or, where a form allows it, straight from the block.
class FieldWriter {
 public:
  // Takes the bytes at `offset` from the start of the field.
  using Sink = std::function<void(std::uint64_t offset, const char* bytes, std::size_t size)>;

  virtual ~FieldWriter() = default;
  FieldWriter(const FieldWriter&) = delete;
  FieldWriter& operator=(const FieldWriter&) = delete;

  // Bytes of one field in the data file, its record markers included.
  std::uint64_t size() const { return payload() + 2 * marker_bytes_; }
  // GrADS's keywords for how the values lie, for the descriptor's OPTIONS line: none for floats of
  // the machine's order without records (and for text, which GrADS cannot read).
  virtual std::vector<std::string> options() const { return {}; }

  // Writes the rows of `block` of time step `time` at its `level`-th level (from 0), whose rows and
  // columns lie as `placement` says; the block's first row is the `first_row`-th (from 0) of the
  // rows the placement selects.
  void write(const FieldBlock& block, int time, int level, int first_row,
             const Placement& placement, const Sink& sink);

 protected:
  // `marker_bytes`: the bytes of the record marker at each end of a field, 0 for none.
  FieldWriter(int rows, int columns, std::size_t value_bytes, std::size_t marker_bytes = 0);

  // Bytes of the field's values alone.
  std::uint64_t payload() const { return static_cast<std::uint64_t>(row_bytes_) * rows_; }

 private:
  // Writes a record marker at `offset`, where the form has them: called at both ends of the
  // field, in the order of the bytes, as a stream takes them.
  virtual void write_marker(const Sink&, std::uint64_t) const {}
  // True where the stored rows are the bytes of the field as they stand.
  virtual bool writes_rows_as_stored(const Placement& placement) const = 0;
  // Appends the selected columns of `row` at `out`, and returns the end of what it wrote.
  virtual char* pick_columns(std::span<const float> row, const Placement& placement,
                             char* out) const = 0;

  // Each piece is one system call, whose cost outweighs that of a buffer beyond the processor's
  // caches (measured: 1 MiB pieces convert the text form a fifth faster than 128 KiB ones).
  static constexpr std::size_t PIECE_BYTES = 1 << 20;

  int rows_;
  std::size_t row_bytes_;
  std::size_t marker_bytes_;
  int piece_rows_;
  std::unique_ptr<char[]> piece_;
};

// The writer of the data file's form, for fields of `rows` rows of `columns` columns each.
std::unique_ptr<FieldWriter> make_field_writer(const DataLayout& layout, int rows, int columns);

}  // namespace kelvora
