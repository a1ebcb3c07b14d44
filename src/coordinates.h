// Where the data variable's rows and columns lie, as its coordinate variables say, and how they are
// read so that they land on the grid.
#pragma once

#include <string>

#include "input_faults.h"

namespace kelvora {

// How the rows and columns of a file map onto the grid. A file without coordinate variables is
// taken to lie on the grid as it is.
struct GridPlacement {
  // The file runs from north to south: grid row m (from 0, south first) is file row 359 - m.
  bool rows_reversed = false;
  // The file's longitudes run from -179.75: grid column k (from 0, at 0.25 + 0.5 k degrees east)
  // is file column (k + 360) mod 720.
  bool columns_rotated = false;
};

// Looks at the coordinate variables (the 1-D variables named like their dimension) of the
// dimensions `dims` of `variable`, its time, latitude and longitude axes in that order, and says
// how to read them. `time_dim` is the id of the time dimension the run reads. Latitude and
// longitude are told by their CF units, standard_name or axis attribute; a dimension without a
// coordinate variable of its name takes the 1-D variable over it that these call a latitude or
// longitude, one named in the variable's `coordinates` attribute first. An axis that holds fewer
// points than the grid, all of them the grid's own from the south or the east, is left for the
// caller to count against what the run reads. Throws a Failure with status 3 and one line saying
// what the file has, what is needed and how to get there when the dimensions come in another order
// or the coordinates are not those of the grid.
// With `faults`, coordinates of another grid are added to them instead (with the CDO operator
// that mends them), and the axis is read as it stands.
GridPlacement place_on_grid(int ncid, const std::string& path, const std::string& variable,
                            const int dims[3], int time_dim, InputFaults* faults = nullptr);

// True when dimension `dim` of variable `data_var` is a latitude or a longitude, as place_on_grid
// tells them.
bool is_latitude_or_longitude(int ncid, int dim, int data_var, const std::string& path);

// Where the grid description that `cdo remapbil` needs is to be found: the installed copy, else
// one beside `program` (a build tree, where the build puts it) or in the share folder of a program
// installed elsewhere, else the installed name. Without an argument, for the running program.
std::string grid_description_file(const std::string& program);
std::string grid_description_file();

}  // namespace kelvora
