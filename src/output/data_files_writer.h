// The writers of the data files of a data set: each field at its place in its data file, in the
// encoding of the data set's layout; one data file for every time, or one a period.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "output/data_set_writer.h"
#include "output/field_writer.h"

namespace kelvora {

// Fields lie time by time in their data file, within a time variable by variable in the data
// set's order, within a variable level by level; the members of an ensemble one after the other,
// each with all its times, as GrADS reads one data file of members.
class DataFilesWriter : public DataSetWriter {
 public:
  void begin(const DataSet& data_set) override;
  std::uint64_t field_bytes() const override { return encoding_->size(); }
  void write_field(const FieldRows& rows) override;
  void finish() override;

 protected:
  const DataSet& data_set() const { return *data_set_; }
  const FieldWriter& encoding() const { return *encoding_; }
  // The output of each data file of the data set, in order; null for one that is kept.
  virtual OutputFile* output_of(int file) = 0;
  // Writes what follows the fields beside the data files, before they are closed.
  virtual void finish_beside() {}

 private:
  const DataSet* data_set_ = nullptr;
  std::unique_ptr<FieldWriter> encoding_;
  std::vector<std::uint64_t> first_;  // each variable's first field within a time step
  std::uint64_t per_time_ = 0;        // fields of one time step: a level of each variable
  // The data file written last, the only one of a data file a period that a process holds open:
  // the others are closed until their next write (OutputFile::pause).
  int written_ = -1;
};

// One data file that holds every time: `data`, named in DSET as it is.
class PlainWriter final : public DataFilesWriter {
 public:
  explicit PlainWriter(OutputFile& data) : data_(data) {}
  std::vector<OutputFile*> outputs() override { return {&data_}; }
  DescriptorLines descriptor_lines() const override;
  bool in_order() const override { return data_.is_direct(); }

 private:
  OutputFile* output_of(int) override { return &data_; }

  OutputFile& data_;
};

}  // namespace kelvora
