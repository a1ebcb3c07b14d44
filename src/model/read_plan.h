// The reads of one input: boxes of its selected time steps, levels and rows, each made of whole
// chunks, so that every chunk the selection meets is inflated by exactly one read.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "model/grid.h"
#include "model/placement.h"

namespace kelvora {

// How many time steps, levels and rows one chunk of a stored field spans. Its columns do not count:
// every read takes whole rows.
struct Chunking {
  int times = 1, levels = 1, rows = 1;
  bool operator==(const Chunking&) const = default;
};

// What the reads of a stored field depend on, as the check of its input found it: its chunks,
// what a read holds for each value, and whether the chunks pass through a filter, which makes
// reading them the processor's work rather than the system's copying.
struct ReadStorage {
  std::optional<Chunking> chunks;  // unset for a field that is not stored in chunks
  std::size_t value_bytes = sizeof(float);
  bool compressed = false;
  bool operator==(const ReadStorage&) const = default;
};

// One read: every selected time step, level and row of a box of the stored field, whole rows.
struct ReadBox {
  int first_time = 1, time_stride = 1, times = 1;     // stored time steps, from 1
  int first_level = 0, level_stride = 1, levels = 1;  // stored levels from 0, in the file's order
  RowSelection rows;                                  // stored rows, in the file's order
};

// The reads of the time steps `steps` of an input placed as `placement` says. The steps fall into
// bands, each the steps of one run of chunks in time, which no chunk of another band holds; the
// boxes of a band take its chunks level by level and rows by rows, in the order the file holds
// them. Steps are counted by their index (from 0) among the selected ones.
class ReadPlan {
 public:
  // `chunks` unset: a field that is not chunked, read a field (a time step at one level) at a time.
  // `value_bytes`: what a read holds for each value. A box holds as many chunks as fit in
  // FIELD_BLOCK_BUDGET, and never less than a run of chunks across the rows. With `whole_fields`
  // every box of a chunked field holds whole fields at every selected level, as a reader of the
  // values in the data file's order needs.
  ReadPlan(const Placement& placement, const Window& steps, const std::optional<Chunking>& chunks,
           std::size_t value_bytes, bool whole_fields);

  int steps() const { return steps_.count(); }
  // One past the last step of the band that holds step `index`.
  int band_end(int index) const;
  // Where each band begins.
  std::vector<int> band_starts() const;
  // The reads of the band that begins at step `index`.
  std::vector<ReadBox> boxes(int index) const;

 private:
  // The stored levels, lowest first, as a progression.
  struct Levels {
    int first = 0, stride = 1, count = 1;
  };

  Window steps_;
  RowSelection rows_;
  Levels levels_;
  int time_span_ = 1;   // steps of a band: one chunk's, or 1
  int level_span_ = 1;  // levels of a box, counted in stored levels; 0: every one
  int row_span_ = 0;    // rows of a box, counted in stored rows; 0: every one
};

}  // namespace kelvora
