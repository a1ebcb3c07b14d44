// What the command line hands to every later stage: the run's settings and its input files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/data_set.h"
#include "model/grid.h"

namespace kelvora {

// A range of degrees as -X and -Y give it, held in single precision as it was read.
struct DegreeRange {
  float first = 0, last = 0, step = 0;
  bool operator==(const DegreeRange&) const = default;
};

struct RunSettings {
  bool verbose = false;
  bool debug = false;  // shown in the report only
  bool swap = false;   // turn every row, its second half first, before picking columns
  bool ascii = false;
  bool weekly = false;  // weeks (-w), else months
  // Time steps by index with the file's own dates (-t), rather than months or weeks of a
  // climatological year: the last of -m, -w and -t decides.
  bool dated = false;
  bool times_given = false;  // whether -m, -w or -t was given at all
  bool raw = false;     // values exactly as stored: no missing-value or packing rules
  // How the binary data file lays out its floats: their byte order, and Fortran records.
  ByteOrder byte_order = ByteOrder::native;
  bool sequential = false;
  // A data file a period, named after each input's year, month, day or hour (GrADS's template).
  bool template_files = false;
  // No data file: a descriptor with which GrADS reads the netCDF inputs themselves.
  bool in_place = false;
  std::int32_t m1 = 1, m2 = MONTHS;
  std::int32_t w1 = 0, w2 = 0;
  std::int32_t t1 = 1, t2 = 1, tdel = 1;  // from 1; the upper bound is the file's
  // Levels of 4-D inputs, from 1 bottom up; all of them unless -z was given.
  std::int32_t z1 = 1, z2 = 1, zdel = 1;
  bool levels_given = false;
  // Inclusive index ranges of the sub-window, counted from 1, and their strides, as the command
  // line gives them, with the half-degree grid's whole axes where it gives none; the run's
  // Selection (cli/resolve.h) reads them on its inputs' grid.
  std::int32_t i1 = 1, i2 = half_degree_grid().longitude.points, idel = 1;
  std::int32_t j1 = 1, j2 = half_degree_grid().latitude.points, jdel = 1;
  // How the command line gave the window: by index (-i, -j), in degrees (-X, -Y, kept to be read
  // on the grid), or not at all (the whole axis); and whether -X set the turn, rather than -s.
  bool zonal_given = false, meridional_given = false;
  std::optional<DegreeRange> longitudes, latitudes;
  bool swap_by_degrees = false;
  std::string directory;
  std::string data_file = "oskcoads.dat";
  std::string descriptor_file = "oskcoads.ctl";
  // The data variables of every input file, each a GrADS variable of its own; without --var, those
  // of each file as it stores them (cli/defaults.h), or "var" where it holds one.
  std::vector<std::string> variables = {"var"};
  bool variables_given = false;
  // The GrADS variables' names in table order, as --names gives them; empty: made from the stems.
  std::vector<std::string> grads_names;
  std::string time_name;  // the time dimension; empty: "month" or "week" by the mode
  // Data variables that hold the components of vectors along a native grid's axes, two by two
  // (x, then y), as --vectors names them, besides those whose standard names say so.
  std::vector<std::string> vectors;
  int jobs = 0;           // the most worker processes of the conversion; 0: one for each core

  bool operator==(const RunSettings&) const = default;

  bool monthly() const { return !weekly && !dated; }
  // The time dimension the reader looks for; empty with -t: the file's CF time axis.
  std::string time_dimension() const {
    return !time_name.empty() ? time_name : dated ? "" : weekly ? "week" : "month";
  }
};

// One variable of one input: a GrADS variable.
struct InputFile {
  std::string path;  // directory followed by the operand
  // The stem of the operand's file name, and "_" and the variable where an input gives several
  // (grads_names.h makes the GrADS name of it).
  std::string stem;
  std::string variable = "var";  // the netCDF variable read
  // What the descriptor says of it: the path, and the variable where an input gives several.
  std::string description;
  bool operator==(const InputFile&) const = default;
};

// An entry per input and variable, input by input, each input's variables in the order of --var.
struct InputFileTable {
  std::vector<InputFile> entries;
  // The path of each entry, in order.
  std::vector<std::string> paths() const {
    std::vector<std::string> all;
    for (const InputFile& entry : entries) all.push_back(entry.path);
    return all;
  }
  bool operator==(const InputFileTable&) const = default;
};

}  // namespace kelvora
