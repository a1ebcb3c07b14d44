// The one interface through which the conversion reads an input: its stored layout, and boxes of
// whole rows of its time steps and levels. What lies behind it (the netCDF library, its ids) stays
// there.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "model/data_set.h"
#include "model/field_block.h"
#include "model/levels.h"
#include "model/placement.h"
#include "model/read_plan.h"

namespace kelvora {

// How an input holds its field: the grid of its rows and columns, their order, its levels and its
// chunks.
struct StoredField {
  Grid grid;
  bool coordinates = true;  // false: no latitude or longitude coordinate, the half-degree grid
  FileLayout layout;
  Levels levels;                   // none for a field without levels
  std::optional<Chunking> chunks;  // unset for a field that is not stored in chunks
  // Chunks that pass through a filter (deflate, ...): reading them is the processor's work, rather
  // than the system's copying of stored values.
  bool compressed = false;
  std::size_t value_bytes = sizeof(float);  // what a read holds for each value
  // The variable's CF standard_name, which tells the components of a vector on the grid's own axes
  // (x_wind, ...) from those on the earth's; empty where it has none.
  std::string standard_name;
};

// One open input. Closes it when it goes.
class FieldSource {
 public:
  virtual ~FieldSource() = default;

  virtual const StoredField& stored() const = 0;
  // Reads the box into `block`, decoded (its levels are ignored for a field without levels).
  virtual void read(const ReadBox& box, FieldBlock& block) = 0;
  // Throws when the input has changed since it was opened: what was read may be of two files.
  virtual void finish() = 0;
};

// Opens the input of a segment, checked as the run's inputs were, for reads that each take whole
// chunks.
class InputOpener {
 public:
  virtual ~InputOpener() = default;
  virtual std::unique_ptr<FieldSource> open(const Segment& segment) const = 0;
  // Closes every input it holds open, before the conversion forks its workers.
  virtual void close_all() const = 0;
};

}  // namespace kelvora
