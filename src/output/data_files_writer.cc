// Where each field of a data set goes in its data files, and the plain data file.
#include "output/data_files_writer.h"

#include "output/descriptor.h"

namespace kelvora {

void DataFilesWriter::begin(const DataSet& data_set) {
  data_set_ = &data_set;
  encoding_ = make_field_writer(data_set.layout, data_set.grid.rows(), data_set.grid.columns());
  first_.clear();
  per_time_ = 0;
  written_ = -1;
  for (const Variable& v : data_set.variables) {
    first_.push_back(per_time_);
    per_time_ += v.levelled ? data_set.levels.size() : 1;
  }
}

void DataFilesWriter::write_field(const FieldRows& rows) {
  const int f = data_set_->file_of(rows.member, rows.time);
  OutputFile& data = *output_of(f);
  if (f != written_ && written_ >= 0) output_of(written_)->pause();
  written_ = f;
  // The time within its data file, whose members (where it holds every one) come one after the
  // other.
  const DataFile& file = data_set_->files[f];
  const auto local = static_cast<std::uint64_t>(file.member < 0 ? rows.member : 0) * file.times +
                     static_cast<std::uint64_t>(rows.time - file.first_time);
  const std::uint64_t field = local * per_time_ + first_[rows.variable] + rows.level;
  const bool in_place = !in_order();
  encoding_->write(*rows.block, rows.block_time, rows.block_level, rows.first_row, *rows.placement,
                   [&](std::uint64_t at, const char* bytes, std::size_t size) {
                     if (in_place) {
                       data.write_at(field * encoding_->size() + at, bytes, size);
                     } else {
                       data.write(bytes, size);
                     }
                   });
}

void DataFilesWriter::finish() {
  finish_beside();
  for (OutputFile* output : outputs()) output->close();
}

DescriptorLines PlainWriter::descriptor_lines() const {
  return {
      data_set_path(data_set().data_file, data_set().descriptor_file), encoding().options(), {}};
}

}  // namespace kelvora
