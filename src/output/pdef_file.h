// The supplementary file of PDEF BILIN: for every point that GrADS shows, the native i and j that
// it interpolates the field at.
#pragma once

#include <string>
#include <vector>

#include "model/data_set.h"
#include "model/grid.h"
#include "output/native_indices.h"
#include "output/output_file.h"

namespace kelvora {

// The file's name: the descriptor's with the extension ".pdef" (x.ctl gives x.pdef), or for a
// descriptor written to a device or a pipe the data file's; "oskcoads.pdef" when both are.
std::string points_file_name(const std::string& descriptor_file, const std::string& data_file);

// The native column i and row j of every point of `shown`: by the grid's mapping for a projected
// grid, among its cells for a curvilinear one (native_indices.h).
NativeIndices native_indices(const Grid& written, const RectilinearGrid& shown);

// Writes the three grids that GrADS reads, 4-byte floats in the machine's order over the points
// shown: i, j, and the angle by which GrADS turns the vector pairs of the data set from the grid's
// axes to the earth's (wind_rotation.h), NO_NATIVE_POINT throughout where it has none; then closes
// the file.
void write_points_file(OutputFile& file, const DataSet& data_set);

}  // namespace kelvora
