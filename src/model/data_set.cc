// Counting the fields of a data set, and finding the data file of a time.
#include "model/data_set.h"

#include <algorithm>

namespace kelvora {

int DataSet::fields_a_time() const {
  int fields = 0;
  for (const Variable& v : variables) fields += v.levelled ? static_cast<int>(levels.size()) : 1;
  return fields;
}

int DataSet::file_of(int index) const {
  const auto after = std::upper_bound(files.begin(), files.end(), index,
                                      [](int n, const DataFile& f) { return n < f.first_time; });
  return static_cast<int>(std::max(after - files.begin() - 1, std::ptrdiff_t{0}));
}

}  // namespace kelvora
