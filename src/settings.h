// The command line: run settings, the input file table, and the texts shown before a conversion.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "grid.h"

namespace kelvora {

struct RunSettings {
  bool verbose = false;
  bool debug = false;  // shown in the report only
  bool swap = false;   // rotate every row to -180..180 before picking columns
  bool ascii = false;
  bool weekly = false;
  bool monthly = true;  // exactly one of weekly and monthly is set
  std::int32_t m1 = 1, m2 = MONTHS;
  std::int32_t w1 = 0, w2 = 0;
  // Inclusive index ranges of the sub-window, counted from 1, and their strides.
  std::int32_t i1 = 1, i2 = ZONAL_POINTS, idel = 1;
  std::int32_t j1 = 1, j2 = MERIDIONAL_POINTS, jdel = 1;
  std::string directory;
  std::string data_file = "oskcoads.dat";
  std::string control_file = "oskcoads.ctl";

  int first_time() const { return weekly ? w1 : m1; }
  int last_time() const { return weekly ? w2 : m2; }
};

struct InputFile {
  std::string path;      // directory followed by the operand
  std::string var_name;  // the operand's stem
};

struct InputFileTable {
  std::vector<InputFile> entries;
  int file_count() const { return static_cast<int>(entries.size()); }
};

struct CommandLine {
  RunSettings settings;
  InputFileTable inputs;
};

// Reads the whole command line. In verbose mode the banner goes to `err` and the report and the
// input list to `out`. Any invalid value throws a Failure before anything else is printed.
CommandLine parse_command_line(int argc, char* argv[], std::ostream& out, std::ostream& err);

std::string logo_text();
std::string usage_text();
std::string report_text(const RunSettings& settings);

// Splits at commas as strtok does (empty fields never count) and returns the first `count`
// fields; missing ones are returned empty.
std::vector<std::string> split_fields(const std::string& argument, int count);

// atoi's reading, with values beyond 32 bits clamped instead of undefined.
std::int32_t read_int(const std::string& field);

// The descriptor name that -o derives from a data file name.
std::string derived_control_file(const std::string& data_file);

// The operand's stem: leading dots skipped, cut before the next dot.
std::string stem_of(const std::string& operand);

}  // namespace kelvora
