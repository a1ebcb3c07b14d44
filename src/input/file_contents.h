// What a netCDF file holds, as the lines that refuse it list it.
#pragma once

#include <string>
#include <vector>

namespace kelvora {

// The file's variables with their dimensions, in the file's order: "sst(time, lat, lon), gw(lat)".
// Coordinate variables (1-D, named like their dimension) are left out; a scalar is its name alone.
std::string variables_with_dimensions(int ncid);

// The names of the variables of `rank` dimensions, coordinate variables left out.
std::vector<std::string> variables_of_rank(int ncid, int rank);

// The names of the file's dimensions, as a list: "month, lat, lon".
std::string dimension_names(int ncid);

// "a", "a or b", "a, b or c", each word behind `prefix`.
std::string alternatives(const std::vector<std::string>& words, const std::string& prefix = "");

}  // namespace kelvora
