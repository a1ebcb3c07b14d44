// The words of an input's faults: what is wrong, and the options or commands that mend it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/failure.h"
#include "model/fault.h"

namespace kelvora {

// Whether the run with `options` put after the command line's own passes every check a run makes
// on the same inputs. A kelvora command line that a message offers is printed only when it does;
// without a check, every one is.
using SuggestionCheck = std::function<bool(const std::vector<std::string>& options)>;

// "; choose one with --var sst, or rename it with: ncrename -v sst,var f.nc", as it follows the
// reason of a fault of the input at `path`; empty for no advice, or none that passes.
std::string advice_text(const Advice& advice, const std::string& path,
                        const SuggestionCheck& passes = {});

// The faults of the input at `path`: a single one as the line "<call>: <path>: <reason><advice>",
// several as "kelvora: <path>: N faults:" and a line for each, followed by the recipe that mends
// them all where every one has a mend and it passes (or each with its own advice where not).
std::string faults_text(const std::string& path, const std::vector<Fault>& faults,
                        const SuggestionCheck& passes = {});

// `failure` with its faults worded into its text, where it holds some.
Failure worded(Failure failure, const SuggestionCheck& passes = {});

}  // namespace kelvora
