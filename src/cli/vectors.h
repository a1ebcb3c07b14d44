// The vector pairs of a run, as the descriptor's VECTORPAIRS names them: those --vectors names
// and those the standard names show, checked against the variables the run converts.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/data_set.h"

namespace kelvora {

// The GrADS names of the pairs of `variables` (model/vector_pairs.h), the x component first, in
// lower case as GrADS matches them. Throws a Failure with status 1 where `named` (--vectors) names
// a variable that the run does not convert as often as its partner.
std::vector<std::pair<std::string, std::string>> grads_vector_pairs(
    const std::vector<std::string>& named, const std::vector<Variable>& variables);

}  // namespace kelvora
