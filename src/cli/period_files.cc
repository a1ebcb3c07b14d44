// The data files of a period each: their stamps, which of them a run keeps, and their outputs.
#include "cli/period_files.h"

#include <sys/stat.h>

#include <filesystem>

#include "cli/recipes.h"
#include "model/failure.h"
#include "model/paths.h"
#include "model/periods.h"
#include "model/text.h"
#include "output/descriptor.h"
#include "output/field_writer.h"
#include "output/output_conflicts.h"
#include "output/pdef_file.h"
#include "output/progress_lines.h"
#include "output/stamp.h"

namespace kelvora {
namespace {

// The lines of the descriptor that say how the values lie: the grid, the levels, the layout.
std::string layout_lines(const DataSet& data_set) {
  const std::string text = descriptor_text(data_set);
  const std::size_t from = text.find("\nXDEF"), to = text.find("\nTDEF");
  return text.substr(from + 1, to - from);
}

// "u /data/u_2000.nc 2049 1837 36864 1735160400.123456789 1735160400.123456789 5f0e... 1,12,1": a
// variable, its input as it is now, and the steps read of it.
std::string input_line(const Variable& variable, const Segment& segment) {
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::weakly_canonical(segment.path, error);
  std::string line = segment.variable + " " + (error ? segment.path : whole.string());
  line += input_identity(segment.path);
  return line + format(" %d,%d,%d%s\n", segment.steps.first, segment.steps.last,
                       segment.steps.stride, variable.levelled ? " levels" : "");
}

[[noreturn]] void refuse_periods(const DataSet& data_set, const PeriodFault& fault) {
  const Variable& variable = data_set.variables[fault.variable];
  const Segment& segment = variable.segments[fault.segment];
  const TimeLine& line = *data_set.times.dates;
  int first = 0;
  for (int s = 0; s < fault.segment; ++s) first += variable.segments[s].steps.count();
  throw Failure::error("kelvora: --template names each input's data file after the year, month, "
                       "day or hour its steps lie in, but those of " +
                       shell_word(segment.path) + " (" + describe_date(date_at(line, first)) + " to " +
                       describe_date(date_at(line, first + segment.steps.count() - 1)) +
                       ") are none of their own: convert it without --template\n");
}

}  // namespace

void take_periods(DataSet& data_set, const RunSettings& settings) {
  if (!data_set.times.dates) {
    throw Failure::error(
        "kelvora: --template names each input's data file after the dates of its steps, but "
        "the inputs are read as a climatology: convert them without --template\n");
  }
  PeriodFault fault;
  const std::optional<std::string> period = period_template(data_set, &fault);
  if (!period) refuse_periods(data_set, fault);
  data_set.layout.period_template = *period;
  data_set.files = period_files(data_set, *period);
  for (DataFile& file : data_set.files)
    file.kept = already_written(data_set, file, stamp_text(data_set, file, settings));
}

void make_data_outputs(DataOutputs& outputs, const DataSet& data_set, const RunSettings& settings,
                       OutputFile& data, const std::vector<std::string>& inputs) {
  if (data_set.layout.period_template.empty()) {
    outputs.data = {&data};
    return;
  }
  if (data.is_direct()) {
    throw Failure::error("kelvora: --template writes a data file for each period, named after " +
                         shell_word(settings.data_file) + ", which is no file\n");
  }
  const InputFiles input_files(inputs);
  for (const DataFile& file : data_set.files) {
    if (file.kept) {
      outputs.data.push_back(nullptr);
      continue;
    }
    const std::string stamp = stamp_path(file.path);
    refuse_clobbering(file.path, stamp, input_files);
    OutputFile& written = outputs.periods.emplace_back(file.path);
    refuse_unless_file(written);
    refuse_unless_file(outputs.periods.emplace_back(stamp));
    outputs.data.push_back(&written);
    outputs.stamps.emplace_back(&outputs.periods.back(),
                                stamp_text(data_set, file, settings) + maker_line());
  }
}

namespace {

bool same_folder(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// True for the name of a period's data file: the data file's name with the digits of a year, a
// month, a day, an hour or a minute put before its extension.
bool period_name(const std::string& name, const std::string& data_file) {
  const std::string pattern = templated_name(base_of(data_file), "#");
  const std::size_t at = pattern.find('#');
  const std::string before = pattern.substr(0, at), after = pattern.substr(at + 1);
  if (name.size() < before.size() + after.size() || !name.starts_with(before) ||
      !name.ends_with(after))
    return false;
  const std::string digits = name.substr(before.size(), name.size() - before.size() - after.size());
  return digits.size() >= 4 && digits.size() <= 12 && digits.size() % 2 == 0 &&
         digits.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

bool derived_output(const std::string& path, const RunSettings& s) {
  const std::string name = base_of(path), folder = folder_of(path);
  if (same_folder(folder, folder_of(s.descriptor_file)) &&
      name == base_of(points_file_name(s.descriptor_file, s.data_file)))
    return true;
  if (!same_folder(folder, folder_of(s.data_file))) return false;
  const std::string stamp_suffix = ".kelvora";
  if (name.starts_with(".") && name.ends_with(stamp_suffix))
    return period_name(name.substr(1, name.size() - 1 - stamp_suffix.size()), s.data_file);
  return period_name(name, s.data_file);
}

std::string stamp_path(const std::string& data_file) {
  const std::string folder = folder_of(data_file);
  return (data_file.find('/') == std::string::npos ? "" : folder + "/") + "." +
         base_of(data_file) + ".kelvora";
}

std::string stamp_text(const DataSet& data_set, const DataFile& file, const RunSettings& s) {
  std::string text = "kelvora data file of a period\n" + layout_lines(data_set);
  text += format("form %s%s\n", data_set.layout.form == Form::text ? "text" : "binary",
                 s.raw ? ", raw" : "");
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

bool already_written(const DataSet& data_set, const DataFile& file, const std::string& stamp) {
  struct stat status;
  if (::stat(file.path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const auto writer = make_field_writer(data_set.layout, data_set.grid.rows(),
                                        Window{1, data_set.grid.columns(), 1});
  const std::uint64_t bytes =
      writer->size() * static_cast<std::uint64_t>(data_set.fields_a_time()) * file.times;
  return static_cast<std::uint64_t>(status.st_size) == bytes &&
         stamp_says(stamp_path(file.path), stamp);
}

}  // namespace kelvora
