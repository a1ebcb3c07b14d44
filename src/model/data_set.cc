// Counting the fields of a data set, and finding the data file of a time.
#include "model/data_set.h"

#include <algorithm>

namespace kelvora {

int DataSet::fields_a_time() const {
  int fields = 0;
  for (const Variable& v : variables) fields += v.levelled ? static_cast<int>(levels.size()) : 1;
  return fields;
}

TimeSpan DataSet::span_of(int member) const {
  if (member < static_cast<int>(members.size()) && members[member].span)
    return *members[member].span;
  return {0, times.count};
}

bool DataSet::lagged() const {
  return std::any_of(members.begin(), members.end(), [](const Member& m) { return m.span; });
}

// The files lie member by member, each member's in time order; a file of every member holds each.
int DataSet::file_of(int member, int index) const {
  const auto before = [&](const DataFile& f) {
    const int m = f.member < 0 ? member : f.member;
    return m < member || (m == member && f.first_time <= index);
  };
  const auto after = std::partition_point(files.begin(), files.end(), before);
  return static_cast<int>(std::max(after - files.begin() - 1, std::ptrdiff_t{0}));
}

}  // namespace kelvora
