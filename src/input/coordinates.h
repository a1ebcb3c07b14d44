// Where the data variable's rows and columns lie, as its coordinate variables say, and how they are
// read so that they land on the grid.
#pragma once

#include <string>

#include "model/grid.h"
#include "model/placement.h"
#include "input/input_faults.h"

namespace kelvora {

struct StoredGrid {
  Grid grid;
  FileLayout layout;
  bool coordinates = true;  // false: no latitude or longitude coordinate, the half-degree grid
};

// Looks at the coordinate variables (the 1-D variables named like their dimension) of the
// dimensions `dims` of `variable`, its time, latitude and longitude axes in that order, and says
// which grid they hold and how. `time_dim` is the id of the time dimension the run reads.
// Latitude and longitude are told by their CF units, standard_name or axis attribute; a dimension
// without a coordinate variable of its name takes the 1-D variable over it that these call a
// latitude or longitude, one named in the variable's `coordinates` attribute first. An axis
// without a coordinate is the half-degree grid's, and so is one that holds just the first points
// of it (left for the reader to count against what the run reads). A field on a native grid is
// read as it is: a CF grid_mapping with the native x and y as the coordinate variables of its
// dimensions gives a projected grid (rows from the south, that is with y ascending), 2-D latitudes
// and longitudes that its `coordinates` attribute names (after a leading dimension of time, as
// WRF's XLAT and XLONG have it) a curvilinear one, its rows as stored. Throws a Failure with status
// 3 and one line saying what the file has, what is needed and how to get there when a mapping
// cannot place the points, the dimensions come in another order or the coordinates are not those
// of a rectilinear grid. With `faults`, coordinates of no rectilinear grid are added to
// them instead (with the CDO operator that mends them), and the axis is read as the half-degree
// grid's.
StoredGrid stored_grid(int ncid, const std::string& path, const std::string& variable,
                       const int dims[3], int time_dim, InputFaults* faults = nullptr);

// True when dimension `dim` of variable `data_var` is a latitude or a longitude, as stored_grid
// tells them.
bool is_latitude_or_longitude(int ncid, int dim, int data_var, const std::string& path);

// Refuses a field on an unstructured mesh (its last dimension a list of points, each with its own
// latitude and longitude), with the CDO command that puts it on kelvora's grid.
void refuse_unstructured(int ncid, const std::string& path, const std::string& variable);

// The first variable of the file on an unstructured mesh, as refuse_unstructured tells one; ""
// where there is none.
std::string first_mesh_field(int ncid, const std::string& path);

}  // namespace kelvora
