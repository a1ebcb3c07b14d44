// The CF grid mapping of a data variable: its name and numbers, read as a value, and put into the
// words of PROJ, which places the native points on the earth.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/grid.h"

namespace kelvora {

struct MappingReading {
  std::string name;     // grid_mapping_name as the file gives it
  GridMapping mapping;  // its numbers and its PROJ pipeline, where kelvora can use it
  std::string fault;    // why it cannot: "it lacks standard_parallel", ... (empty where it can)
};

// The mapping that the `grid_mapping` attribute of `varid` names, or none where it names none,
// names a variable the file lacks, or names plain latitude and longitude. Every CF mapping is
// known, with its parameters; where the earth's figure is not given it is WGS 84, as CDO takes
// it.
std::optional<MappingReading> read_grid_mapping(int ncid, int varid);

// The native coordinates of `units` in the units the mapping's projection takes: metres for a
// map projection (from m or km), degrees for a rotated pole and radians for a geostationary view
// (as they are). Unset for units of no length.
std::optional<double> native_unit(const GridMapping& mapping, const std::string& units);

// Why native coordinates `values` of the mapping's axis `noun` ("x" or "y", in the units
// native_unit gives) place no point: a value beyond any rotated longitude (-720 to 720) or
// latitude (-90 to 90) of a rotated pole, or beyond a billion metres of a map projection's
// origin. Empty where every value may be one.
std::string native_range_fault(const GridMapping& mapping, const char* noun,
                               const std::vector<double>& values);

}  // namespace kelvora
