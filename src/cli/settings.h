// The command line: the option loop that fills the run settings and the input table, and the
// texts shown before a conversion.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/run_settings.h"

namespace kelvora {

struct CommandLine {
  // --help and --version answer and end the run; everything else converts.
  enum class Action { convert, help, version };
  Action action = Action::convert;
  RunSettings settings;
  InputFileTable inputs;
  std::vector<std::string> options;   // the words before the first operand
  // The same without --in-place: the options of the run that converts instead.
  std::vector<std::string> converting_options;
  std::vector<std::string> operands;  // the input files as given
  // In verbose mode, the report and the input list as the options give them, which the run
  // prints once it knows the ranges it reads (or, failing before, as they stand).
  std::string report;
};

// Reads the whole command line. In verbose mode the banner goes to `err`; the report and the input
// list go to `out` only where the command line itself fails after them (no file, too many, names
// that do not fit), and are otherwise left in `report`. Any invalid value throws a Failure before
// anything else is printed.
CommandLine parse_command_line(int argc, char* argv[], std::ostream& out, std::ostream& err);
// The same of the words after the program's name, printing nothing.
CommandLine parse_command_line(const std::vector<std::string>& words);

// The entries of `operand` for its `variables`, named after its stem, and the variable joined to
// it by "_" where it gives several (named after the variable alone, where `by_variable`).
void add_inputs(const std::string& operand, const std::vector<std::string>& variables,
                bool by_variable, const RunSettings& settings, InputFileTable& inputs);

// Refuses with status 1 --names that can give no valid and distinct name to every GrADS variable
// the table can make.
void check_table(const RunSettings& settings, const InputFileTable& inputs);
// Refuses with status 1 a run whose `files` (giving `entries` variables) make more than
// MAX_INPUT_FILES GrADS variables, once the files of each series are one.
void check_variable_count(std::size_t files, std::size_t entries, std::size_t variables);
// Refuses with status 1 --names that do not give a name to each of `variables` GrADS variables.
void check_name_count(const RunSettings& settings, std::size_t variables);
// Refuses with status 1 --names that GrADS cannot take, or that name two variables alike.
void check_names(const RunSettings& settings);

std::string logo_text();
std::string usage_text();
// The long options, one block that --help prints after the usage text.
std::string long_options_text();
std::string version_text();
// The ranges the report shows: as the command line gives them, or, once the inputs are read, as
// the run reads them on their grid.
struct ReportedRanges {
  Window months, weeks;  // first and last only
  Window columns, rows;
  bool swap = false;
  bool weekly = false, monthly = true;
};
ReportedRanges ranges_given(const RunSettings& settings);
std::string report_text(const RunSettings& settings, const ReportedRanges& ranges);
// The input list of the report: "        NetCDF File 1: sst.nc" and so on, and an empty line.
std::string input_list_text(const std::vector<std::string>& paths);

// The descriptor name that -o derives from a data file name: in the data file's folder, its name
// up to the first dot after any leading ones, followed by ".ctl".
std::string derived_descriptor_file(const std::string& data_file);

// The stem of the operand's file name, the part after its last "/": leading dots skipped, cut
// before the next dot.
std::string stem_of(const std::string& operand);

}  // namespace kelvora
