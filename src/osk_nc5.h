// The row reader: one latitude row of one time step at a time, out of a netCDF climatology.
#pragma once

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
  GridPlacement placement;  // how the file's rows and columns land on the grid
  Decoder decoder;          // how its stored values become the row's floats
};

// Keeps the netCDF library from reading the user's rc files (~/.ncrc, ~/.daprc, ~/.dodsrc and
// those of the current folder) and cloud credentials (~/.aws/config, ~/.aws/credentials), which a
// converter of local files has no use for. Call it before any other function of the reader.
void ignore_library_configuration();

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

}  // namespace kelvora
