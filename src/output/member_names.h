// The names GrADS shows the members of an ensemble by, made of their labels.
#pragma once

#include <string>
#include <vector>

namespace kelvora {

// The name of each member, in order, for the descriptor's EDEF: its label in lower case (GrADS
// finds a member by its name only in lower case), with letters, digits and "_", "-", "." and "+"
// alone kept, at most 15 characters (GrADS keeps no more), and no two alike. A label that keeps
// nothing becomes its member's number (from 1); a name already taken is cut short and numbered
// 2, 3, ...
std::vector<std::string> grads_member_names(const std::vector<std::string>& labels);

}  // namespace kelvora
