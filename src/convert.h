// The conversion loop: rows in, rotated and subset, appended to the data file.
#pragma once

#include <ostream>

#include "grid.h"
#include "output_file.h"
#include "settings.h"

namespace kelvora {

// Exchanges the two halves of a row, so that element k lies at -179.75 + 0.5 k degrees.
void xswap(GridRow& row);

// Appends, for each selected time, each input file in table order and each selected row, the
// selected columns to `data`, as 4-byte native floats or as "%10.3e" lines. Progress lines go to
// `progress` in verbose mode. Input faults throw a Failure with status 3.
void convert(const RunSettings& settings, const InputFileTable& inputs, OutputFile& data,
             std::ostream& progress);

}  // namespace kelvora
