// Outputs that must not be written: one that is an input, or two outputs that are one file.
#pragma once

#include "cli/run_settings.h"

namespace kelvora {

// Throws a Failure with status 1 when the data file or the descriptor is one of the input files,
// however its path is written, or when the two outputs name one file (two names of one device or
// pipe are no conflict). Nothing is opened.
void refuse_clobbering(const RunSettings& settings, const InputFileTable& inputs);

}  // namespace kelvora
