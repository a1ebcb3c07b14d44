// A data set of a data file a period: the GrADS template that names each input's data file after
// the year, month, day or hour its steps lie in, and the data files it makes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/data_set.h"

namespace kelvora {

// The coarsest of GrADS's templates "%y4", "%y4%m2", "%y4%m2%d2", "%y4%m2%d2%h2" and
// "%y4%m2%d2%h2%n2" that gives every segment of `data_set` one name, and two segments of one
// variable two names; the dates are those GrADS counts from the time line. Nothing where none
// does (an input over more than one minute... of several years at the coarsest) or the data set
// has no dates; `segment` is then the variable and segment that spans too much.
struct PeriodFault {
  int variable = 0, segment = 0;
};
std::optional<std::string> period_template(const DataSet& data_set, PeriodFault* fault = nullptr);

// `name` with the template put before the extension of its last part: "out/x.dat" and "%y4"
// make "out/x_%y4.dat".
std::string templated_name(const std::string& name, const std::string& period);

// The data files of the data set under `period`: one for each name the template gives its
// times, in time order.
std::vector<DataFile> period_files(const DataSet& data_set, const std::string& period);

// The date GrADS shows at time `index` (from 0) of `line`, counted from its first date by its
// step as GrADS counts months and minutes.
Date date_at(const TimeLine& line, int index);

// `pattern` with GrADS's template codes filled from `date`.
std::string filled(const std::string& pattern, const Date& date);

}  // namespace kelvora
