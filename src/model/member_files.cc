// Names the data file of each member, and of each member's periods, as GrADS's templates do.
#include "model/member_files.h"

#include "model/periods.h"

namespace kelvora {

std::string file_template(const DataLayout& layout) {
  if (!layout.file_a_member) return layout.period_template;
  return layout.period_template.empty() ? "%e" : "%e_" + layout.period_template;
}

std::string with_member(const std::string& pattern, const std::string& name) {
  std::string text = pattern;
  for (std::size_t at = text.find("%e"); at != std::string::npos; at = text.find("%e", at))
    text.replace(at, 2, name), at += name.size();
  return text;
}

std::vector<DataFile> member_files(const DataSet& data_set) {
  const std::string pattern = templated_name(data_set.data_file, file_template(data_set.layout));
  const std::string& period = data_set.layout.period_template;
  std::vector<DataFile> files;
  for (int m = 0; m < data_set.member_count(); ++m) {
    const std::string own = with_member(pattern, data_set.members[m].name);
    const TimeSpan span = data_set.span_of(m);
    std::string name_before;  // of the period of the time before
    for (int n = span.first; n < span.first + span.count; ++n) {
      const std::string name =
          period.empty() ? own : filled(own, date_at(*data_set.times.dates, n));
      if (n == span.first || name != name_before) files.push_back({name, n, 0, false, m});
      ++files.back().times;
      name_before = name;
    }
  }
  return files;
}

}  // namespace kelvora
