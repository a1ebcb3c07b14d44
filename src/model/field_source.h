// The one interface through which the conversion reads an input: its stored layout, and whole
// fields of consecutive time steps. What lies behind it (the netCDF library, its ids) stays there.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "model/data_set.h"
#include "model/field_block.h"
#include "model/levels.h"
#include "model/placement.h"

namespace kelvora {

// How an input holds its field: the grid of its rows and columns, their order, and its levels.
struct StoredField {
  Grid grid;
  FileLayout layout;
  Levels levels;  // none for a field without levels
};

// One open input. Closes it when it goes.
class FieldSource {
 public:
  virtual ~FieldSource() = default;

  virtual const StoredField& stored() const = 0;
  // How many time steps from `time` up to `last` (both from 1) one read of `rows` should cover so
  // that each chunk of the file is inflated once.
  virtual int fields_in_read(const RowSelection& rows, int time, int last) const = 0;
  // Reads rows `rows` of `count` time steps from `time` (from 1) at the stored level `level`
  // (from 0; ignored for a field without levels) into `block`, decoded.
  virtual void read(const RowSelection& rows, int time, int count, int level,
                    FieldBlock& block) = 0;
  // Throws when the input has changed since it was opened: what was read may be of two files.
  virtual void finish() = 0;
};

// Opens the input of a segment, checked as the run's inputs were. `cache_budget` is the bytes of
// inflated chunks it may keep between reads; unset, the library's own cache.
class InputOpener {
 public:
  virtual ~InputOpener() = default;
  virtual std::unique_ptr<FieldSource> open(const Segment& segment,
                                            std::optional<std::size_t> cache_budget) const = 0;
};

}  // namespace kelvora
