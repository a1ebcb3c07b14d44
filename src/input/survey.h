// What an input holds before the run knows what to read of it: its fields, grouped by the grid
// and the time axis they share, which a run reads when the command line names none.
#pragma once

#include <string>
#include <vector>

#include "model/input_description.h"

namespace kelvora {

// The fields of the open file `ncid`, as the survey finds them, in the file's order.
std::vector<std::string> field_names(int ncid, const std::string& path);

// The fields of the open file `ncid` and their groups. Throws a Failure where the file's
// coordinates cannot be read.
InputDescription describe_fields(int ncid, const std::string& path);

}  // namespace kelvora
