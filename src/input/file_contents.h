// What a netCDF file holds, as the lines that refuse it list it.
#pragma once

#include <string>
#include <vector>

namespace kelvora {

// The file's variables with their dimensions, in the file's order: "sst(time, lat, lon), gw(lat)".
// Coordinate variables (1-D, named like their dimension) are left out; a scalar is its name alone.
std::string variables_with_dimensions(int ncid);

// The names of the file's dimensions, as a list: "month, lat, lon".
std::string dimension_names(int ncid);

// "remapnn" for a field of classes, whose values bilinear weights would blend into classes that
// do not exist: integers stored unpacked (no scale_factor or add_offset), or values named by
// flag_values or flag_meanings. "remapbil" for any other field.
std::string remap_operator(int ncid, int varid);


}  // namespace kelvora
