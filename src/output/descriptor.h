// The GrADS descriptor, which tells GrADS how to read the data file.
#pragma once

#include <string>
#include <vector>

#include "model/grid.h"
#include "output/grads_names.h"
#include "output/output_file.h"
#include "cli/run_settings.h"
#include "output/convert.h"
#include "cli/time_selection.h"

namespace kelvora {

// The whole descriptor of a run on `grid`, every line ended by a line feed. It depends on the
// settings, the table and where the two outputs lie, so an ASCII run describes its data exactly as
// a binary one would.
// With the inputs' dates (-t), the time axis is theirs; without, months or weeks of 1900. With
// levels, the vertical axis is the selected ones.
std::string descriptor_text(const RunSettings& settings, const InputFileTable& inputs,
                            const Grid& grid, const InputAxes& axes = {});

// What the DSET line names: the data file's path from the descriptor's folder behind GrADS's
// caret, just the file's name when both are in one folder, or an absolute data path as it stands.
std::string data_set_path(const std::string& data_file, const std::string& descriptor_file);

// Writes descriptor_text into `file` and closes it.
void write_descriptor(OutputFile& file, const RunSettings& settings, const InputFileTable& inputs,
                      const Grid& grid, const InputAxes& axes = {});

}  // namespace kelvora
