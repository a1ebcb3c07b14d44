// The command line: the option loop that fills the run settings and the input table, and the
// texts shown before a conversion.
#pragma once

#include <ostream>
#include <string>

#include "cli/run_settings.h"

namespace kelvora {

struct CommandLine {
  // --help and --version answer and end the run; everything else converts.
  enum class Action { convert, help, version };
  Action action = Action::convert;
  RunSettings settings;
  InputFileTable inputs;
};

// Reads the whole command line. In verbose mode the banner goes to `err` and the report and the
// input list to `out`. Any invalid value throws a Failure before anything else is printed.
CommandLine parse_command_line(int argc, char* argv[], std::ostream& out, std::ostream& err);

std::string logo_text();
std::string usage_text();
// The long options, one block that --help prints after the usage text.
std::string long_options_text();
std::string version_text();
std::string report_text(const RunSettings& settings);

// The descriptor name that -o derives from a data file name: in the data file's folder, its name
// up to the first dot after any leading ones, followed by ".ctl".
std::string derived_descriptor_file(const std::string& data_file);

// The stem of the operand's file name, the part after its last "/": leading dots skipped, cut
// before the next dot.
std::string stem_of(const std::string& operand);

}  // namespace kelvora
