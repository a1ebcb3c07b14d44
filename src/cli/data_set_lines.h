// The data sets a command line makes: one, or one for each group of fields of a file that no one
// data set holds, each as the command line that makes it alone.
#pragma once

#include <string>
#include <vector>

#include "cli/settings.h"
#include "model/input_description.h"
#include "model/input_reader.h"

namespace kelvora {

// What sets each group of `description` apart from the others, as the names of its outputs hold
// it: the name of its vertical axis ("plev", "nolev" for fields without levels), then of its grid
// ("1440x721", or the names of its dimensions where two grids are of one size), then of its time
// axis ("time", "notime"), each where it tells apart groups that the names before leave alike
// ("plev", "nolev_time", "nolev_notime"); letters, digits, "-" and "_" alone, and no two alike in
// any case (a number after any that would be).
std::vector<std::string> group_parts(const InputDescription& description);

// The command line of each data set: `line` itself, or, where it names no variable and its first
// input's fields fall into several groups, one for each group, naming its variables with --var and
// its outputs after the line's with what sets the group apart ("x_plev.dat", "x_plev.ctl"). A
// line that cannot be split so (--names, which names one data set's variables; an output that is
// a pipe or a device, but /dev/null; a variable whose name holds a comma) is itself, and refused
// by the inputs' defaults with the groups listed.
std::vector<CommandLine> data_set_lines(const CommandLine& line, InputReader& reader);

// The list a verbose run of several data sets shows before their reports: "DATA SETS: 2", then
// each descriptor and the variables it holds, and an empty line. Empty for one data set.
std::string data_set_list_text(const std::vector<CommandLine>& lines);

// Why `line` cannot convert the groups of its first input each as a data set of its own, where it
// names no variable: "" where it can.
std::string why_groups_stay_together(const RunSettings& settings);

}  // namespace kelvora
