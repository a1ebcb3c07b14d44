// What a run of a data file a period checks under the data set's lock.
#include "cli/shared_folder.h"

#include <sys/stat.h>

#include <sstream>

#include "cli/joined_periods.h"
#include "cli/settings.h"
#include "model/failure.h"
#include "model/member_files.h"
#include "model/periods.h"
#include "model/text.h"
#include "output/descriptor.h"
#include "output/stamp.h"
#include "output/template_writer.h"

namespace kelvora {
namespace {

// Far more than any descriptor kelvora writes (50 variables, levels and latitudes listed).
constexpr std::size_t MOST_DESCRIPTOR_BYTES = 4 << 20;

// What of a descriptor says how the values of its data files lie: every line before the time axis
// but the title (the data files' names, the grid, levels, byte order and records), and the number
// of variables with the levels of each.
std::string layout_of(const std::string& descriptor) {
  std::istringstream lines(descriptor);
  std::string line, layout;
  bool timed = false, variables = false;
  while (std::getline(lines, line) && !line.starts_with("ENDVARS")) {
    timed = timed || line.starts_with("TDEF");
    if (line.starts_with("VARS")) {
      variables = true;
      layout += line + "\n";
    } else if (variables) {
      std::istringstream words(line);
      std::string name, levels;
      words >> name >> levels;
      layout += levels + "\n";
    } else if (!timed && !line.starts_with("TITLE")) {
      layout += line + "\n";
    }
  }
  return layout;
}

// The DSET line of a descriptor, which names its data files.
std::string data_line(const std::string& descriptor) {
  return descriptor.substr(0, descriptor.find('\n'));
}

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

std::optional<SharedFolder::Found> SharedFolder::found_at(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return Found{status.st_dev, status.st_ino, status.st_size, status.st_ctim};
}

SharedFolder::SharedFolder(const RunSettings& given, const OutputFile& descriptor) {
  if (!given.template_files || !descriptor.is_direct()) return;
  descriptor_ = derived_descriptor_file(given.data_file);
  found_ = found_at(descriptor_);
}

void SharedFolder::refuse_mixing(const DataSet& data_set, const DescriptorLines& lines) const {
  if (data_set.layout.period_template.empty()) return;
  for (const DataFile& file : data_set.files) {
    if (!file.kept || already_written(data_set, file)) continue;
    const std::string maker = stamp_maker(stamp_path(file.path));
    throw Failure::error("kelvora: " + echoed(file.path) +
                         ", which this run found converted and keeps, has changed since" +
                         (maker.empty() ? "" : " (its stamp says " + maker + " made it)") +
                         ": run again\n");
  }
  refuse_other_layout(data_set, lines);
  // A run that writes no descriptor of its own declares none of the periods it joins.
  refuse_changed_periods(data_set, descriptor_.empty());
}

// A descriptor at the data set's own name, written since this run started by another run, that
// names this run's period files but lays them out otherwise.
void SharedFolder::refuse_other_layout(const DataSet& data_set,
                                       const DescriptorLines& lines) const {
  if (descriptor_.empty()) return;
  const std::optional<Found> now = found_at(descriptor_);
  if (!now || (found_ && now->device == found_->device && now->inode == found_->inode &&
               now->size == found_->size && same_time(now->changed, found_->changed)))
    return;
  DataSet named = data_set;
  named.descriptor_file = descriptor_;
  DescriptorLines at_its_name = lines;
  at_its_name.data_path = data_set_path(
      templated_name(data_set.data_file, file_template(data_set.layout)), descriptor_);
  const std::string ours = descriptor_text(named, at_its_name);
  const std::optional<std::string> theirs = small_file_text(descriptor_, MOST_DESCRIPTOR_BYTES);
  // One that names other data files (another template) names none of this run's.
  if (theirs && (layout_of(*theirs) == layout_of(ours) || data_line(*theirs) != data_line(ours)))
    return;
  throw Failure::error("kelvora: " + echoed(descriptor_) +
                       " has been written since this run started, by a run whose data files are "
                       "laid out otherwise, and this run's would not agree with it: run again\n");
}

}  // namespace kelvora
