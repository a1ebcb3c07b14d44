// Counting the fields of a data set.
#include "model/data_set.h"

namespace kelvora {

int DataSet::fields_a_time() const {
  int fields = 0;
  for (const Variable& v : variables) fields += v.levelled ? static_cast<int>(levels.size()) : 1;
  return fields;
}

}  // namespace kelvora
