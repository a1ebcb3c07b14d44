// A data set that GrADS reads from its netCDF inputs themselves (DTYPE netcdf): which files, and
// what GrADS needs to show each variable as kelvora decodes it.
#pragma once

#include <string>
#include <vector>

namespace kelvora {

// How GrADS finds one variable in its input: the netCDF variable, and GrADS's letters for each of
// its dimensions in the file's order ("t,z,y,x").
struct InPlaceVariable {
  std::string name;
  std::string dimensions;
  bool operator==(const InPlaceVariable&) const = default;
};

struct InPlaceReading {
  // The input as named, or, over a series of files, GrADS's template that names each of them
  // from its dates ("data/u_%y4.nc").
  std::string path;
  bool templated = false;
  // Each variable's missing value: the value of this attribute where the variable has it (empty:
  // none is read), else `undef`, as stored; GrADS compares the values as stored.
  std::string undef_attribute;
  double undef = 0;
  bool unpacked = false;  // scale_factor and add_offset applied, where a variable has them
  // Rows stored north to south, levels stored from the top: GrADS's yrev and zrev.
  bool rows_reversed = false;
  bool levels_reversed = false;
  std::vector<InPlaceVariable> variables;  // for each variable of the data set
  bool operator==(const InPlaceReading&) const = default;
};

}  // namespace kelvora
