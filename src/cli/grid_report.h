// What the -v report says of a native grid once the inputs are read.
#pragma once

#include <string>

#include "model/data_set.h"

namespace kelvora {

// The grid the data file holds and the latitude-longitude grid that GrADS shows it on, with the
// PDEF that takes it there; empty for a data set on a latitude-longitude grid.
std::string native_grid_report(const DataSet& data_set);

}  // namespace kelvora
