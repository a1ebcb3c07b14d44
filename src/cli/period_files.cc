// The data files of a period each: which of them a run keeps, and the names it makes of them.
#include "cli/period_files.h"

#include <sys/stat.h>

#include "model/failure.h"
#include "model/paths.h"
#include "model/periods.h"
#include "model/text.h"
#include "output/pdef_file.h"
#include "output/template_writer.h"

namespace kelvora {
namespace {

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

void take_periods(DataSet& data_set) {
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
  for (DataFile& file : data_set.files) file.kept = already_written(data_set, file);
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

}  // namespace kelvora
