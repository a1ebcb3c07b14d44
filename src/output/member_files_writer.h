// A data file a member (GrADS's "%e"), as a lagged ensemble's members need: each member's file
// holds its own times, which GrADS finds from the member's first date and number of times.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "output/data_files_writer.h"

namespace kelvora {

// The data file of each member, named after it beside the data file's name, each checked as the
// other outputs are: none may be an input or the descriptor, nor a device, a FIFO or a link to
// one.
class MemberFilesWriter final : public DataFilesWriter {
 public:
  MemberFilesWriter(OutputFile& data, std::vector<std::string> inputs);
  void begin(const DataSet& data_set) override;
  std::vector<OutputFile*> outputs() override;
  DescriptorLines descriptor_lines() const override;
  bool in_order() const override { return false; }

 private:
  OutputFile* output_of(int file) override { return &files_[file]; }

  OutputFile& data_;
  std::vector<std::string> inputs_;
  std::deque<OutputFile> files_;  // of each of the data set's files
};

}  // namespace kelvora
