// The data files of a period each: which of them a run keeps, and the names it makes of them.
#include "cli/period_files.h"

#include <sys/stat.h>

#include "cli/joined_periods.h"
#include "model/failure.h"
#include "model/member_files.h"
#include "model/paths.h"
#include "model/periods.h"
#include "model/text.h"
#include "output/descriptor.h"
#include "output/pdef_file.h"
#include "output/template_writer.h"

namespace kelvora {
namespace {

[[noreturn]] void refuse_periods(const DataSet& data_set, const PeriodFault& fault) {
  const Variable& variable = data_set.variables[fault.variable];
  const Segment& segment = variable.segments[fault.segment];
  const TimeLine& line = *data_set.times.dates;
  // Each member's segments run on from its first time.
  int first = data_set.span_of(segment.member).first;
  for (int s = 0; s < fault.segment; ++s) {
    if (variable.segments[s].member == segment.member) first += variable.segments[s].steps.count();
  }
  throw Failure::error(
      "kelvora: --template names each input's data file after the year, month, "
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
  const std::optional<std::string> own = period_template(data_set, &fault);
  if (!own) refuse_periods(data_set, fault);
  // GrADS reads the periods of an ensemble only from a data file a member and period, which the
  // periods of a data set without members in the folder do not join.
  if (!data_set.members.empty()) {
    data_set.layout.period_template = *own;
    data_set.layout.file_a_member = true;
    data_set.files = member_files(data_set);
    for (DataFile& file : data_set.files) file.kept = already_written(data_set, file);
    return;
  }
  // The data set the folder holds gives the span of its periods, which may be coarser than a
  // file's own (a year's first month), and the step of a run of one step, which no date tells.
  const FolderPeriods folder = folder_periods(data_set);
  const std::optional<std::string> period = period_template(data_set, &fault, folder.unit);
  if (!period) refuse_coarser_periods(data_set, folder, fault);
  data_set.layout.period_template = *period;
  data_set.files = period_files(data_set, *period);
  join_periods(data_set, folder);
  for (DataFile& file : data_set.files) file.kept = already_written(data_set, file);
}

void refuse_template_codes(const RunSettings& settings) {
  if (!settings.template_files) return;
  // The name as given, or the DSET path, whose folders from the descriptor's may hold one too.
  std::string named = settings.data_file;
  if (named.find('%') == std::string::npos)
    named = data_set_path(settings.data_file, settings.descriptor_file);
  if (named.find('%') == std::string::npos) return;
  throw Failure::error("kelvora: --template cannot name its data files after " + shown(named) +
                       ": GrADS reads each % in a template's path as a code of its own, and would "
                       "look for other files; name them without %\n");
}

namespace {

bool same_folder(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// A name GrADS may give a member (grads_member_names, output/member_names.h).
bool member_name(const std::string& name) {
  constexpr std::size_t MOST = 15;
  return !name.empty() && name.size() <= MOST &&
         name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-.+") == std::string::npos;
}

// True for the name of a period's or a member's data file: the data file's name with a period
// (named_period, model/periods.h), a member's name, or both ("m1_2000") put before its extension.
bool period_name(const std::string& name, const std::string& data_file) {
  if (named_period(name, data_file)) return true;
  const std::string pattern = templated_name(base_of(data_file), "#");
  const std::size_t at = pattern.find('#');
  const std::string before = pattern.substr(0, at), after = pattern.substr(at + 1);
  if (name.size() < before.size() + after.size() || !name.starts_with(before) ||
      !name.ends_with(after))
    return false;
  const std::string part = name.substr(before.size(), name.size() - before.size() - after.size());
  const std::size_t last = part.rfind('_');
  return member_name(part) || (last != std::string::npos && member_name(part.substr(0, last)) &&
                               named_period(before + part.substr(last + 1) + after, data_file));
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
