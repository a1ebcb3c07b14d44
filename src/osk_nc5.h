// The row reader: one latitude row of one time step at a time, out of a netCDF climatology.
#pragma once

#include <string>

#include "grid.h"

namespace kelvora {

enum RowAction { ROW_OPEN = 1, ROW_READ = 2, ROW_CLOSE = 3 };

// What one open input file is to the reader. Every entry of the input table has its own, so a file
// named twice is read as two variables. Closes the file when it goes out of scope.
struct ReaderState {
  ReaderState() = default;
  ReaderState(const ReaderState&) = delete;
  ReaderState& operator=(const ReaderState&) = delete;
  ReaderState(ReaderState&& other) noexcept;
  ~ReaderState();

  int ncid = -1;
  int time_dim = -1;
  int var_id = -1;
  // The extent the caller will ask for, checked when the file is opened: the last time number
  // (from 1) and the number of rows from the south.
  int last_time = 1;
  int last_row = 1;
};

// Each call reads row `row` (from 0) of time step `time` (from 1) of "var" into `values`. ROW_OPEN
// opens `path` first and checks its layout, ROW_CLOSE closes the file after reading. Returns 0;
// every failure throws a Failure with status 3 and the line "<call>: <path>: <reason>".
int get_coads_month(ReaderState& state, int action, int time, int row, const std::string& path,
                    GridRow& values);
int get_coads_week(ReaderState& state, int action, int time, int row, const std::string& path,
                   GridRow& values);

}  // namespace kelvora
