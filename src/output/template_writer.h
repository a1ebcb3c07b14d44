// A data file a period (GrADS's template): each period's data file, named after it, with the stamp
// beside it that says what made its bytes, so that a later run over more inputs writes only the
// periods that are new or changed.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "output/data_files_writer.h"

namespace kelvora {

// The hidden file beside a period's data file that holds its stamp: ".x_2000.dat.kelvora".
std::string stamp_path(const std::string& data_file);

// Everything that decides the bytes of `file`: the descriptor's grid, levels and layout, the
// form and the reading of the values, the member it holds (where it is a member's), and for each
// variable the input it is read from with that input's identity (input_identity, output/stamp.h)
// and the steps it gives.
std::string stamp_text(const DataSet& data_set, const DataFile& file);

// The lines of a stamp before its period's times: its heading, the descriptor's grid, levels and
// OPTIONS, and the form of the values. Alike for every period of one data set.
std::string stamp_layout(const DataSet& data_set);

// What a stamp says, read back: the lines stamp_layout gives, the times of its period (their
// count, the first date and the step, as "1mo"), and the input each variable is read from, in
// the data set's order.
struct PeriodStamp {
  struct Input {
    std::string variable;  // the netCDF variable
    std::string path;      // the input, from the root
    bool levelled = false;
    bool operator==(const Input&) const = default;
  };
  std::string layout;
  int times = 0;
  Date first;
  std::string step;
  std::vector<Input> inputs;
  bool operator==(const PeriodStamp&) const = default;
};
// Nothing for a text that is no stamp stamp_text writes (with a maker's line or without).
std::optional<PeriodStamp> read_stamp(const std::string& text);

// The bytes of a period's data file of `times` times.
std::uint64_t period_bytes(const DataSet& data_set, int times);

// True when `file` is there as this run would write it: a regular file of its size, whose stamp
// says what stamp_text says, whatever run made it (stamp_says, output/stamp.h).
bool already_written(const DataSet& data_set, const DataFile& file);

// The data files of the periods that are not kept, and their stamps. Each is checked as the other
// outputs are: none may be an input, nor a device, a FIFO or a link to one.
class TemplateWriter final : public DataFilesWriter {
 public:
  TemplateWriter(OutputFile& data, std::vector<std::string> inputs);
  void begin(const DataSet& data_set) override;
  std::vector<OutputFile*> outputs() override;
  DescriptorLines descriptor_lines() const override;
  bool in_order() const override { return false; }

 private:
  OutputFile* output_of(int file) override { return data_files_[file]; }
  void finish_beside() override;

  OutputFile& data_;
  std::vector<std::string> inputs_;
  std::deque<OutputFile> made_;          // the outputs of the periods
  std::vector<OutputFile*> data_files_;  // of each of the data set's files; null where kept
  std::vector<std::pair<OutputFile*, std::string>> stamps_;  // and the text each holds
};

}  // namespace kelvora
