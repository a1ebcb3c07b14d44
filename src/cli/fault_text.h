// The words of an input's faults: what is wrong, and the options or commands that mend it.
#pragma once

#include <string>
#include <vector>

#include "model/failure.h"
#include "model/fault.h"

namespace kelvora {

// "; choose one with --var sst, or rename it with: ncrename -v sst,var f.nc", as it follows the
// reason of a fault of the input at `path`; empty for no advice.
std::string advice_text(const Advice& advice, const std::string& path);

// The faults of the input at `path`: a single one as the line "<call>: <path>: <reason><advice>",
// several as "kelvora: <path>: N faults:" and a line for each, followed by the recipe that mends
// them all where every one has a mend (or each with its own advice where not).
std::string faults_text(const std::string& path, const std::vector<Fault>& faults);

// `failure` with its faults worded into its text, where it holds some.
Failure worded(Failure failure);

}  // namespace kelvora
