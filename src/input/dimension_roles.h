// What each dimension of a field is, decided here alone for every stage that asks: the survey of
// an input's fields and the reader of the field a run asks for.
#pragma once

#include <string>
#include <vector>

#include "model/input_description.h"

namespace kelvora {

// The roles of the dimensions `dims` of a field that are neither its latitude nor its longitude,
// in the file's order. The first that holds the members of an ensemble (is_member_dimension) is
// its members. Of the rest, one alone is the time where the run names it (`named_time`), else the
// levels where it is a vertical axis (is_level_dimension), else the time. Of several, the time is
// the one the run names, else the first; the first other one is the levels where it is a vertical
// axis or is named like one ("lev", "plev_2"). Any further dimension is `other`: never taken for
// levels.
std::vector<Role> leading_roles(int ncid, const std::vector<int>& dims,
                                const std::string& named_time = "");

// The role of every dimension `dims` of variable `varid`, in its order: its latitude and
// longitude by their coordinates where the file has coordinates (`coordinates`), else its last
// two dimensions, the first of them y and the others x; the others by leading_roles.
std::vector<Role> dimension_roles(int ncid, int varid, const std::vector<int>& dims,
                                  bool coordinates, const std::string& path,
                                  const std::string& named_time = "");

}  // namespace kelvora
