// Whole rows of some time steps and levels of one input, as one read delivers them.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <span>

namespace kelvora {

// For each time step, each level and each row read, in the file's order, the row as the file
// stores it.
struct FieldBlock {
  int first_time = 0;   // from 1
  int time_stride = 1;  // between the steps read
  int count = 0;        // time steps
  int levels = 1;       // per time step
  int rows = 0;         // per level
  int row_length = 0;   // values of a row
  struct Free {
    void operator()(float* values) const { std::free(values); }
  };
  std::unique_ptr<float[], Free> values;  // left unset where nothing has been read
  std::size_t capacity = 0;

  // The n-th row read (from 0) of time step `time` at the `level`-th level read (from 0).
  std::span<float> row(int time, int level, int n) const {
    const std::size_t step = static_cast<std::size_t>((time - first_time) / time_stride);
    const std::size_t index = (step * levels + level) * rows + n;
    const std::size_t length = static_cast<std::size_t>(row_length);
    return std::span<float>(values.get() + index * length, length);
  }
};

// The most bytes one read of whole fields fills, its stored values included, where its chunks
// allow.
inline constexpr std::size_t FIELD_BLOCK_BUDGET = 32u << 20;

}  // namespace kelvora
