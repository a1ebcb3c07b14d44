// Whole fields of consecutive time steps of one input, as one read delivers them.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <span>

namespace kelvora {

// For each time step the selected rows in the file's order, each as the file stores it.
struct FieldBlock {
  int first_time = 0;  // from 1
  int count = 0;       // time steps
  int rows = 0;        // per time step
  int row_length = 0;  // values of a row
  struct Free {
    void operator()(float* values) const { std::free(values); }
  };
  std::unique_ptr<float[], Free> values;  // left unset where nothing has been read
  std::size_t capacity = 0;

  // The n-th selected row (from 0) of time step `time`.
  std::span<float> row(int time, int n) {
    const std::size_t index = static_cast<std::size_t>(time - first_time) * rows + n;
    const std::size_t length = static_cast<std::size_t>(row_length);
    return std::span<float>(values.get() + index * length, length);
  }
};

// The most bytes one read of whole fields fills, its stored values included.
inline constexpr std::size_t FIELD_BLOCK_BUDGET = 32u << 20;

}  // namespace kelvora
