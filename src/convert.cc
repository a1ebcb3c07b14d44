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

// Picks columns i1, i1 + idel, ... <= i2 of a row and writes them in one call.
class RowWriter {
 public:
  RowWriter(const RunSettings& s, OutputFile& data)
      : s_(s),
        data_(data),
        bytes_(static_cast<std::size_t>(point_count(s.i1, s.i2, s.idel)) *
               (s.ascii ? ASCII_LINE : sizeof(float))) {}

  void write(const GridRow& row) {
    if (!s_.ascii && s_.idel == 1) {  // a contiguous run of columns goes out as it is
      data_.write(&row[s_.i1 - 1], bytes_.size());
      return;
    }
    char* out = bytes_.data();
    for (int o = s_.i1 - 1; o < s_.i2; o += s_.idel) {
      if (s_.ascii) {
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
  const RunSettings& s_;
  OutputFile& data_;
  std::vector<char> bytes_;
};

}  // namespace

void xswap(GridRow& row) {
  constexpr int half = ZONAL_POINTS / 2;
  const GridRow scratch = row;
  std::copy(scratch.begin() + half, scratch.end(), row.begin());
  std::copy(scratch.begin(), scratch.begin() + half, row.begin() + half);
}

void convert(const RunSettings& s, const InputFileTable& inputs, OutputFile& data,
             std::ostream& progress) {
  const Reader reader = s.weekly ? get_coads_week : get_coads_month;
  const char* progress_line =
      s.weekly ? " [] reading %s for week %d\n" : " [] reading %s for month %d\n";
  const int first = s.first_time(), last = s.last_time();
  GridRow row{};
  RowWriter writer(s, data);

  // Each input file is opened for its own rows of a time step and closed after them, so that
  // memory and the number of open files stay the same however many inputs there are. A first
  // pass opens and closes every file, so that a bad one ends the run before any value is written.
  std::vector<ReaderState> states(inputs.entries.size());
  for (std::size_t k = 0; k < states.size(); ++k) {
    states[k].last_time = last;
    states[k].last_row = s.j2;
    // The rows these calls deliver are not used; they are ones the run reads anyway.
    reader(states[k], ROW_OPEN, first, s.j1 - 1, inputs.entries[k].path, row);
    reader(states[k], ROW_CLOSE, first, s.j1 - 1, inputs.entries[k].path, row);
  }
  for (int t = first; t <= last; ++t) {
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
