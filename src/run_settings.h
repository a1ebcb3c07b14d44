// What the command line hands to every later stage: the run's settings and its input files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grid.h"

namespace kelvora {

struct RunSettings {
  bool verbose = false;
  bool debug = false;  // shown in the report only
  bool swap = false;   // rotate every row to -180..180 before picking columns
  bool ascii = false;
  bool weekly = false;  // weeks (-w), else months
  bool raw = false;     // values exactly as stored: no missing-value or packing rules
  std::int32_t m1 = 1, m2 = MONTHS;
  std::int32_t w1 = 0, w2 = 0;
  // Inclusive index ranges of the sub-window, counted from 1, and their strides.
  std::int32_t i1 = 1, i2 = ZONAL_POINTS, idel = 1;
  std::int32_t j1 = 1, j2 = MERIDIONAL_POINTS, jdel = 1;
  std::string directory;
  std::string data_file = "oskcoads.dat";
  std::string descriptor_file = "oskcoads.ctl";
  // The data variables of every input file, each a GrADS variable of its own.
  std::vector<std::string> variables = {"var"};
  // The GrADS variables' names in table order, as --names gives them; empty: made from the stems.
  std::vector<std::string> grads_names;
  std::string time_name;  // the time dimension; empty: "month" or "week" by the mode

  bool monthly() const { return !weekly; }
  int first_time() const { return weekly ? w1 : m1; }
  int last_time() const { return weekly ? w2 : m2; }
  std::string time_dimension() const {
    return !time_name.empty() ? time_name : weekly ? "week" : "month";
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
};

// An entry per input and variable, input by input, each input's variables in the order of --var.
struct InputFileTable {
  std::vector<InputFile> entries;
  int file_count() const { return static_cast<int>(entries.size()); }  // entries, not operands
};

}  // namespace kelvora
