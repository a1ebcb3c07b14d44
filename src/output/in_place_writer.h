// The writer of a data set that GrADS reads from its netCDF inputs themselves: no data file, and
// the descriptor's lines that tell GrADS how to read the inputs as kelvora decodes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/data_set_writer.h"

namespace kelvora {

class InPlaceWriter final : public DataSetWriter {
 public:
  void begin(const DataSet& data_set) override { data_set_ = &data_set; }
  std::vector<OutputFile*> outputs() override { return {}; }
  // DSET names the input (or the template over the inputs) as it names a data file; DTYPE netcdf;
  // UNDEF with the attribute that holds each variable's missing value; UNPACK where the values are
  // packed; OPTIONS template, yrev and zrev where the inputs are a series, or store their rows
  // from the north or their levels from the top.
  DescriptorLines descriptor_lines() const override;
  std::uint64_t field_bytes() const override { return 0; }
  bool in_order() const override { return false; }
  // Every input is kept as it is: there is no field to write.
  void write_field(const FieldRows& rows) override;
  void finish() override {}

 private:
  const DataSet* data_set_ = nullptr;
};

// What DSET names of an input that GrADS reads: its path from the descriptor's folder as
// data_set_path names a data file, the folders before a template's first code likewise, or an
// address (such as https://) as it stands.
std::string input_path(const std::string& path, bool templated, const std::string& descriptor_file);

}  // namespace kelvora
