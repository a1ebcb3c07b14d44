// The row reader: latitude rows of the grid, one at a time or as whole fields of several time
// steps, out of a netCDF climatology.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "coordinates.h"
#include "decode.h"
#include "grid.h"

namespace kelvora {

enum RowAction { ROW_OPEN = 1, ROW_READ = 2, ROW_CLOSE = 3 };

// What the run will ask of an input file. The reader is told it when it opens the file and checks
// there that the file can deliver all of it, so that no fault shows half-way through a data file.
struct ReadRequest {
  std::string variable = "var";
  std::string time_dimension;  // empty: the reader's own, "month" or "week"
  int last_time = 1;           // the last time number asked for, from 1
  int last_row = 1;            // the northernmost row read, from 1 (south)
  bool raw = false;            // values exactly as stored
  // The rows that reads of whole fields deliver: first_row, first_row + row_stride, ... up to
  // last_row, from 1. Rows between them are never read.
  int first_row = 1;
  int row_stride = 1;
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
  GridPlacement placement;      // how the file's rows and columns land on the grid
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
// step the rows the request selects, south to north, each of ZONAL_POINTS values in the grid's
// order.
struct FieldBlock {
  int first_time = 0;  // from 1
  int count = 0;       // time steps
  int rows = 0;        // per time step
  struct Free {
    void operator()(float* values) const { std::free(values); }
  };
  std::unique_ptr<float[], Free> values;  // left unset where nothing has been read
  std::size_t capacity = 0;

  // The n-th selected row (from 0) of time step `time`.
  std::span<float, ZONAL_POINTS> row(int time, int n) {
    const std::size_t index = static_cast<std::size_t>(time - first_time) * rows + n;
    return std::span<float, ZONAL_POINTS>(values.get() + index * ZONAL_POINTS, ZONAL_POINTS);
  }
};

// The most bytes one read of whole fields fills, its stored values included.
inline constexpr std::size_t FIELD_BLOCK_BUDGET = 32u << 20;

// Each call reads grid row `row` (from 0, south first) of time step `time` (from 1) of the variable
// into `values`, element k at longitude 0.25 + 0.5 k whatever the file's own order (as its
// coordinate variables say), and its values decoded (missing ones as MISSING_VALUE, packed ones
// unpacked) unless the request is raw. ROW_OPEN opens `path` first and checks that it holds what
// the request asks for, ROW_CLOSE closes the file after reading. Returns 0; every failure throws a
// Failure with status 3 and the line "<call>: <path>: <reason>".
int get_coads_month(ReaderState& state, int action, int time, int row, const std::string& path,
                    GridRow& values);
int get_coads_week(ReaderState& state, int action, int time, int row, const std::string& path,
                   GridRow& values);

// Opens `path` for reads of whole fields and checks it as ROW_OPEN does; `time_name` is the
// reader's own time dimension, "month" or "week". The file stays open until `state` goes.
void open_fields(ReaderState& state, const char* time_name, const std::string& path);

// How many time steps from `time` up to `last` (both from 1) one read of whole fields should cover
// so that each chunk of the file is inflated once: up to the end of the chunk that holds `time`, or
// fewer when they would not fit in FIELD_BLOCK_BUDGET. 1 for a file whose variable has no chunks.
int fields_in_read(const ReaderState& state, int time, int last);

// Reads `count` time steps from `time` (from 1) into `block`, as get_coads_month reads rows.
void read_fields(ReaderState& state, int time, int count, const std::string& path,
                 FieldBlock& block);

}  // namespace kelvora
