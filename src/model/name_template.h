// GrADS's template over the names of a series of files: one name with the codes of their dates in
// it, which GrADS fills in with the date of each time to find the file that holds it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/dates.h"

namespace kelvora {

// The name that `period` (GrADS's codes of a year, a month, ..., as "%y4%m2") makes each of
// `paths` of: the first path with the digits of its date written as those codes, "data/u_2000.nc"
// for "data/u_%y4.nc", so that filled with the date of the first time of each file (`firsts`, in
// the order of `paths`) it gives that file's path. The codes may stand together or apart
// ("%y4-%m2",
// "%y4/%m2"), and a folder named by a code's digits alone takes it too ("%y4/u_%y4%m2.nc").
// Nothing where no such name gives every path.
std::optional<std::string> names_template(const std::vector<std::string>& paths,
                                          const std::vector<Date>& firsts,
                                          const std::string& period);

// The name that GrADS's %e makes each of `paths` of, filled with the name in `names` of its member
// (in the order of `paths`): the first path with its member's name as %e, "tas_m1.nc" for
// "tas_%e.nc". Nothing where no such name gives every path.
std::optional<std::string> members_template(const std::vector<std::string>& paths,
                                            const std::vector<std::string>& names);

}  // namespace kelvora
