// The commands that the line refusing an input offers. Each runs as printed, in the folder of the
// run, and writes a file that kelvora converts.
#pragma once

#include <string>

#include "model/text.h"

namespace kelvora {

// Puts `variable` of `in` on kelvora's grid, the variable selected first so that the file's other
// variables (such as the weights of a Gaussian grid) cannot stop CDO:
// "cdo remapbil,GRID -selname,sst in.nc out.nc".
std::string regrid_command(const std::string& remap, const std::string& variable,
                           const std::string& in, const std::string& out);
// The same onto the grid of `target`, a grid description or a netCDF file on the wanted grid.
std::string regrid_command(const std::string& remap, const std::string& target,
                           const std::string& variable, const std::string& in,
                           const std::string& out);

// The months of the year of `variable`'s monthly series in `in` (its mean of each month, from
// January), dated as a climatology's, from year 1: "cdo -settaxis,0001-01-15,00:00,1mon -ymonmean
// -selname,sst in.nc out.nc"; put on the grid of `target` by `remap` first, where one is given.
std::string climatology_command(const std::string& variable, const std::string& in,
                                const std::string& out, const std::string& remap = "",
                                const std::string& target = "");

// Gives `variable` of `in` a first dimension `time` of one step, the variable's coordinates kept:
// "ncecat -u month -v sst in.nc out.nc".
std::string add_time_command(const std::string& time, const std::string& variable,
                             const std::string& in, const std::string& out);

// Puts the dimensions of `in` in `order`: "ncpdq -a month,lat,lon in.nc out.nc".
std::string reorder_command(const std::string& order, const std::string& in,
                            const std::string& out);

// Keeps the first value of dimension `dimension` of `in`: "ncks -d freq,0 in.nc out.nc".
std::string pick_value_command(const std::string& dimension, const std::string& in,
                               const std::string& out);

// Gives the coordinate variables `latitude` and `longitude` of `in` their CF units, in place:
// "ncatted -a units,lat,o,c,degrees_north -a units,lon,o,c,degrees_east in.nc".
std::string units_command(const std::string& latitude, const std::string& longitude,
                          const std::string& in);

// Gives the field of `in` the coordinates of CDO's grid `grid` ("r180x90": a global grid of 180
// longitudes from 0 E and 90 latitudes from the south): "cdo setgrid,r180x90 in.nc out.nc".
std::string setgrid_command(const std::string& grid, const std::string& in,
                            const std::string& out);


// Where the grid description that `cdo remapbil` needs is to be found: the installed copy, else
// one beside `program` (a build tree, where the build puts it) or in the share folder of a program
// installed elsewhere, else the installed name. Without an argument, for the running program.
std::string grid_description_file(const std::string& program);
std::string grid_description_file();

// The file a command that writes a new file writes, in the folder of the run: "out.nc", or
// "out2.nc" where the input is itself an out.nc.
std::string recipe_output(const std::string& in);

}  // namespace kelvora
