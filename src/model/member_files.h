// The data files of a data set of a file a member: the template GrADS makes their names from, and
// each member's files over its own times, a period at a time where the data set has periods.
#pragma once

#include <string>
#include <vector>

#include "model/data_set.h"

namespace kelvora {

// GrADS's template of the data files' names, which goes before the extension of the data file's
// name (templated_name, model/periods.h): "%e" for a file a member, "%e_%y4" for a file a member
// and year, the period's alone for a file a period; empty for one data file.
std::string file_template(const DataLayout& layout);

// `pattern` with GrADS's "%e" filled with a member's name.
std::string with_member(const std::string& pattern, const std::string& name);

// The data files of a data set of a file a member, member by member: one holding each member's
// times, or, where the data set has a period template, one for each period its times lie in, in
// time order.
std::vector<DataFile> member_files(const DataSet& data_set);

}  // namespace kelvora
