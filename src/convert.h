// The conversion loop: fields in, rotated and subset, written to the data file.
#pragma once

#include <ostream>
#include <span>

#include "grid.h"
#include "output_file.h"
#include "run_settings.h"

namespace kelvora {

// Exchanges the two halves of a row, so that element k lies at -179.75 + 0.5 k degrees.
void xswap(std::span<float, ZONAL_POINTS> row);

// Opens and closes every input file with what the run will ask of it, so that a file that cannot
// deliver it ends the run before any value is written. Reads no values. Throws a Failure with
// status 3.
void check_inputs(const RunSettings& settings, const InputFileTable& inputs);

// Writes, for each selected time, each input file in table order and each selected row, the
// selected columns to `data`, as 4-byte native floats or as "%10.3e" lines. A temporary is written
// input by input, each field at its own place; a direct output (a pipe or a device) in the order of
// the values. Progress lines go to `progress` in verbose mode, in the same order either way. The
// inputs are those that check_inputs has passed; any input fault still throws a Failure with
// status 3.
void convert(const RunSettings& settings, const InputFileTable& inputs, OutputFile& data,
             std::ostream& progress);

}  // namespace kelvora
