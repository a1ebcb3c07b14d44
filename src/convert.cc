#include "convert.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ascii_format.h"
#include "osk_nc5.h"
#include "text.h"

namespace kelvora {
namespace {

using Reader = int (*)(ReaderState&, int, int, int, const std::string&, GridRow&);

// Columns i1, i1 + idel, ... <= i2 of a row, counted from 1.
struct ZonalRange {
  int first, last, stride;
};

enum class Form { binary, ascii };

// Picks the columns of a row and writes them in one call.
class RowWriter {
 public:
  RowWriter(ZonalRange columns, Form form, OutputFile& data)
      : columns_(columns),
        form_(form),
        data_(data),
        bytes_(static_cast<std::size_t>(point_count(columns.first, columns.last, columns.stride)) *
               (form == Form::ascii ? ASCII_LINE : sizeof(float))) {}

  void write(const GridRow& row) {
    if (form_ == Form::binary && columns_.stride == 1) {  // a run of columns goes out as it is
      data_.write(&row[columns_.first - 1], bytes_.size());
      return;
    }
    char* out = bytes_.data();
    for (int o = columns_.first - 1; o < columns_.last; o += columns_.stride) {
      if (form_ == Form::ascii) {
        format_ascii_line(row[o], out);
        out += ASCII_LINE;
      } else {
        std::memcpy(out, &row[o], sizeof(float));
        out += sizeof(float);
      }
    }
    data_.write(bytes_.data(), bytes_.size());
  }

 private:
  ZonalRange columns_;
  Form form_;
  OutputFile& data_;
  std::vector<char> bytes_;
};

Reader reader_of(const RunSettings& s) { return s.weekly ? get_coads_week : get_coads_month; }

ReadRequest request_of(const RunSettings& s) {
  ReadRequest request;
  request.variable = s.variable;
  request.time_dimension = s.time_name;
  request.last_time = s.last_time();
  request.last_row = last_point(s.j1, s.j2, s.jdel);
  request.raw = s.raw;
  return request;
}

}  // namespace

void xswap(GridRow& row) {
  constexpr int half = ZONAL_POINTS / 2;
  const GridRow scratch = row;
  std::copy(scratch.begin() + half, scratch.end(), row.begin());
  std::copy(scratch.begin(), scratch.begin() + half, row.begin() + half);
}

void check_inputs(const RunSettings& s, const InputFileTable& inputs) {
  const Reader reader = reader_of(s);
  GridRow row{};
  for (const InputFile& input : inputs.entries) {
    ReaderState state(request_of(s));
    // The rows these calls deliver are not used; they are ones the run reads anyway.
    reader(state, ROW_OPEN, s.first_time(), s.j1 - 1, input.path, row);
    reader(state, ROW_CLOSE, s.first_time(), s.j1 - 1, input.path, row);
  }
}

void convert(const RunSettings& s, const InputFileTable& inputs, OutputFile& data,
             std::ostream& progress) {
  const Reader reader = reader_of(s);
  const char* progress_line =
      s.weekly ? " [] reading %s for week %d\n" : " [] reading %s for month %d\n";
  GridRow row{};
  RowWriter writer({s.i1, s.i2, s.idel}, s.ascii ? Form::ascii : Form::binary, data);

  // Each input file is opened for its own rows of a time step and closed after them, so that
  // memory and the number of open files stay the same however many inputs there are.
  std::vector<ReaderState> states;
  for (std::size_t k = 0; k < inputs.entries.size(); ++k) states.emplace_back(request_of(s));
  for (int t = s.first_time(); t <= s.last_time(); ++t) {
    for (std::size_t k = 0; k < states.size(); ++k) {
      const std::string& path = inputs.entries[k].path;
      if (s.verbose) progress << format(progress_line, path.c_str(), t) << std::flush;
      // The opening call delivers the first row; the closing call reads the last one again, which
      // the library still holds in its buffer.
      int action = ROW_OPEN, last_row = s.j1 - 1;
      for (int m = s.j1 - 1; m < s.j2; m += s.jdel, action = ROW_READ) {
        reader(states[k], action, t, m, path, row);
        if (s.swap) xswap(row);
        writer.write(row);
        last_row = m;
      }
      reader(states[k], ROW_CLOSE, t, last_row, path, row);
    }
  }
}

}  // namespace kelvora
