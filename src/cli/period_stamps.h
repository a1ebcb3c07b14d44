// The stamp beside each data file of a data set of a file a period: what made its bytes, so that a
// later run over more inputs converts only the periods that are new or changed.
#pragma once

#include <string>

#include "cli/run_settings.h"
#include "model/data_set.h"

namespace kelvora {

// The hidden file beside a period's data file that holds its stamp: ".x_2000.dat.kelvora".
std::string stamp_path(const std::string& data_file);

// Everything that decides the bytes of `file`: the descriptor's grid, levels and layout, the
// form and the reading of the values, and for each variable the input it is read from with that
// input's identity (its inode, size and modification time) and the steps it gives.
std::string stamp_text(const DataSet& data_set, const DataFile& file, const RunSettings& settings);

// True when `file` is there as this run would write it: a regular file of its size, whose stamp
// says `stamp`.
bool already_written(const DataSet& data_set, const DataFile& file, const std::string& stamp);

}  // namespace kelvora
