// The data files of a period each, and their stamps.
#include "output/template_writer.h"

#include <sys/stat.h>

#include <filesystem>

#include "model/failure.h"
#include "model/paths.h"
#include "model/periods.h"
#include "model/text.h"
#include "output/descriptor.h"
#include "output/output_conflicts.h"
#include "output/progress_lines.h"
#include "output/stamp.h"

namespace kelvora {
namespace {

// GrADS's keywords of a data file a period in the data set's encoding.
std::vector<std::string> template_options(const DataSet& data_set) {
  std::vector<std::string> options = {"template"};
  const auto encoding =
      make_field_writer(data_set.layout, data_set.grid.rows(), data_set.grid.columns());
  for (const std::string& keyword : encoding->options()) options.push_back(keyword);
  return options;
}

// "u /data/u_2000.nc 2049 1837 36864 1735160400.123456789 1735160400.123456789 5f0e... 1,12,1": a
// variable, its input as it is, still as it was opened, and the steps read of it.
std::string input_line(const Variable& variable, const Segment& segment) {
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::weakly_canonical(segment.path, error);
  std::string line = segment.variable + " " + (error ? segment.path : whole.string());
  line += input_identity(segment.path, segment.identity);
  return line + format(" %d,%d,%d%s\n", segment.steps.first, segment.steps.last,
                       segment.steps.stride, variable.levelled ? " levels" : "");
}

}  // namespace

std::string stamp_path(const std::string& data_file) {
  const std::string folder = folder_of(data_file);
  return (data_file.find('/') == std::string::npos ? "" : folder + "/") + "." + base_of(data_file) +
         ".kelvora";
}

std::string stamp_text(const DataSet& data_set, const DataFile& file) {
  std::string text =
      "kelvora data file of a period\n" + layout_lines(data_set, template_options(data_set));
  text += format("form %s%s\n", data_set.layout.form == Form::text ? "text" : "binary",
                 data_set.raw ? ", raw" : "");
  const TimeLine& line = *data_set.times.dates;
  text += format("times %d from %s by %d%s\n", file.times,
                 describe_date(date_at(line, file.first_time)).c_str(), line.step.count,
                 line.step.unit);
  for (const Variable& variable : data_set.variables) {
    for (int n = file.first_time; n < file.first_time + file.times; ++n) {
      const SegmentStep at = segment_step(variable, n);
      // One line for each input, where its steps begin in this file.
      if (at.step == at.segment->steps.first || n == file.first_time)
        text += input_line(variable, *at.segment);
    }
  }
  return text;
}

bool already_written(const DataSet& data_set, const DataFile& file) {
  struct stat status;
  if (::stat(file.path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const auto encoding =
      make_field_writer(data_set.layout, data_set.grid.rows(), data_set.grid.columns());
  const std::uint64_t bytes =
      encoding->size() * static_cast<std::uint64_t>(data_set.fields_a_time()) * file.times;
  return static_cast<std::uint64_t>(status.st_size) == bytes &&
         stamp_says(stamp_path(file.path), stamp_text(data_set, file));
}

TemplateWriter::TemplateWriter(OutputFile& data, std::vector<std::string> inputs)
    : data_(data), inputs_(std::move(inputs)) {}

void TemplateWriter::begin(const DataSet& data_set) {
  DataFilesWriter::begin(data_set);
  if (data_.is_direct()) {
    throw Failure::error("kelvora: --template writes a data file for each period, named after " +
                         shell_word(data_set.data_file) + ", which is no file\n");
  }
  const InputFiles inputs(inputs_);
  for (const DataFile& file : data_set.files) {
    if (file.kept) {
      data_files_.push_back(nullptr);
      continue;
    }
    const std::string stamp = stamp_path(file.path);
    refuse_clobbering(file.path, stamp, inputs);
    data_files_.push_back(&made_.emplace_back(file.path));
    refuse_unless_file(made_.back());
    refuse_unless_file(made_.emplace_back(stamp));
    stamps_.emplace_back(&made_.back(), stamp_text(data_set, file) + maker_line());
  }
}

std::vector<OutputFile*> TemplateWriter::outputs() {
  std::vector<OutputFile*> all;
  for (OutputFile* file : data_files_) {
    if (file) all.push_back(file);
  }
  for (const auto& stamp : stamps_) all.push_back(stamp.first);
  return all;
}

DescriptorLines TemplateWriter::descriptor_lines() const {
  const DataSet& set = data_set();
  return {
      data_set_path(templated_name(set.data_file, set.layout.period_template), set.descriptor_file),
      template_options(set)};
}

// Each stamp closed once written, so that thousands are never open at once.
void TemplateWriter::finish_beside() {
  for (const auto& [file, text] : stamps_) {
    file->write(text.data(), text.size());
    file->close();
  }
}

}  // namespace kelvora
