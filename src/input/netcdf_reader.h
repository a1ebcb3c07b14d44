// The netCDF reader: opens an input, checks that it holds what the run asks of it, and reads whole
// fields of several time steps, decoded, in the file's own order.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "input/coordinates.h"
#include "input/decode.h"
#include "model/grid.h"
#include "model/placement.h"
#include "input/levels.h"
#include "input/time_axis.h"

namespace kelvora {

// What the run will ask of an input file. The reader is told it when it opens the file and checks
// there that the file can deliver all of it, so that no fault shows half-way through a data file.
struct ReadRequest {
  // The run's grid, which the file's coordinates must show, and the input it was learnt from;
  // unset while the first input's grid is learnt.
  std::optional<Grid> grid;
  std::string grid_source;
  std::string variable = "var";
  std::string time_dimension = "month";
  // Whether the run named the time dimension, or took its mode's own: only then is a file of the
  // other mode told to read with the other mode.
  bool time_dimension_named = false;
  bool weekly = false;  // the run's mode, which the advice for a field without time follows
  int last_time = 1;  // the last time number asked for, from 1
  // The first of them and the step between them, whose dates the time axis holds.
  int first_time = 1, time_stride = 1;
  int last_row = 1;   // the northernmost row read, from 1 (south)
  bool raw = false;   // values exactly as stored
  // Bytes of inflated chunks the reader may keep between reads; unset, the library's own cache. A
  // read that comes back to chunks an earlier one inflated (one time step of chunks that span
  // several, or rows apart) finds them again only when the chunks of a whole band of time steps
  // stay; when that band does not fit, nothing is kept.
  std::optional<std::size_t> cache_budget;
};

// What one open input file is to the reader. Every entry of the input table has its own, so a file
// named twice is read as two variables. Closes the file when it goes out of scope.
struct ReaderState {
  ReaderState() = default;
  explicit ReaderState(ReadRequest request) : request(std::move(request)) {}
  ReaderState(const ReaderState&) = delete;
  ReaderState& operator=(const ReaderState&) = delete;
  ReaderState(ReaderState&& other) noexcept;
  ~ReaderState();

  ReadRequest request;
  int ncid = -1;
  int time_dim = -1;
  int var_id = -1;
  Grid grid;                    // the file's grid
  TimeAxis time_axis;           // its time steps and their dates
  int level_dim = -1;           // the level dimension of a 4-D field, else -1
  Levels levels;                // its levels, bottom up; none for a field without levels
  FileLayout layout;            // how the file holds it
  Decoder decoder;              // how its stored values become the row's floats
  int chunk_times = 1;          // time steps in one chunk of the variable; 1 when it has no chunks
  bool reads_strides = false;   // rows apart come in one read (netCDF-4), not row by row
  std::size_t stored_size = 0;  // bytes of a stored value held apart from the floats, if any
};

// Keeps the netCDF library from reading the user's rc files (~/.ncrc, ~/.daprc, ~/.dodsrc and
// those of the current folder) and cloud credentials (~/.aws/config, ~/.aws/credentials), which a
// converter of local files has no use for. Call it before any other function of the reader.
void ignore_library_configuration();

// Whole fields of consecutive time steps of one input, as one read delivers them: for each time
// step the selected rows in the file's order, each as the file stores it.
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

// Opens `path` and checks that it holds what the request asks for; learns its grid and how it
// holds it (state.grid, state.layout) and how its values are stored. The file stays open until `state` goes. Every
// failure, here and in the reads, throws a Failure with status 3 and the line
// "<call>: <path>: <reason>".
void open_fields(ReaderState& state, const std::string& path);

// How many time steps from `time` up to `last` (both from 1) one read of `rows` should cover so
// that each chunk of the file is inflated once: up to the end of the chunk that holds `time`, or
// fewer when they would not fit in FIELD_BLOCK_BUDGET. 1 for a file whose variable has no chunks.
int fields_in_read(const ReaderState& state, const RowSelection& rows, int time, int last);

// Reads rows `rows` of `count` time steps from `time` (from 1) into `block`, their values decoded
// (missing ones as MISSING_VALUE, packed ones unpacked) unless the request is raw. Rows between
// the selected ones are never read, so none of their values can fail.
// `level` is the stored level (from 0) of a 4-D field, and is ignored for others.
void read_fields(ReaderState& state, const RowSelection& rows, int time, int count,
                 const std::string& path, FieldBlock& block, int level = 0);

}  // namespace kelvora
