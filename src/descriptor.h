// The GrADS descriptor ("control file") that tells GrADS how to read the data file.
#pragma once

#include <string>

#include "output_file.h"
#include "run_settings.h"

namespace kelvora {

// The whole descriptor of a run, every line ended by a line feed. It depends on the settings and
// the table alone, so an ASCII run describes its data exactly as a binary one would.
std::string descriptor_text(const RunSettings& settings, const InputFileTable& inputs);

// Writes descriptor_text into `file` and closes it.
void write_descriptor(OutputFile& file, const RunSettings& settings, const InputFileTable& inputs);

}  // namespace kelvora
