// A data file a period (GrADS's template): each period's data file, named after it, with the stamp
// beside it that says what made its bytes, so that a later run over more inputs writes only the
// periods that are new or changed.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "output/data_files_writer.h"

namespace kelvora {

// The hidden file beside a period's data file that holds its stamp: ".x_2000.dat.kelvora".
std::string stamp_path(const std::string& data_file);

// Everything that decides the bytes of `file`: the descriptor's grid, levels and layout, the
// form and the reading of the values, and for each variable the input it is read from with that
// input's identity (input_identity, output/stamp.h) and the steps it gives.
std::string stamp_text(const DataSet& data_set, const DataFile& file);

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
