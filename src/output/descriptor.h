// The GrADS descriptor, which tells GrADS how to read the data file.
#pragma once

#include <string>
#include <vector>

#include "model/data_set.h"
#include "output/data_set_writer.h"
#include "output/output_file.h"

namespace kelvora {

// The whole descriptor of a data set, every line ended by a line feed, with the lines of the
// writer of its data files. A text data file is described exactly as a binary one would be. A
// time line of dates is written as it is; without one, months or weeks of 1900. With levels, the
// vertical axis is theirs. An ensemble is declared by its members' names (EDEF), a lagged one by
// each member's name, times and first date. A native grid is declared by its PDEF, before the
// latitude-longitude grid that GrADS shows it on.
std::string descriptor_text(const DataSet& data_set, const DescriptorLines& lines);

// The lines of the descriptor that say how the values lie: XDEF, YDEF, ZDEF and OPTIONS, with the
// writer's `options`.
std::string layout_lines(const DataSet& data_set, const std::vector<std::string>& options);

// What the DSET line names: the data file's path from the descriptor's folder behind GrADS's
// caret, just the file's name when both are in one folder, or an absolute data path as it stands.
std::string data_set_path(const std::string& data_file, const std::string& descriptor_file);

// Writes descriptor_text into `file` and closes it.
void write_descriptor(OutputFile& file, const DataSet& data_set, const DescriptorLines& lines);

}  // namespace kelvora
