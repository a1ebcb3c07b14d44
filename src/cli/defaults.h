// What the command line leaves out, taken from the inputs as they store it: the variables to read
// and the time steps.
#pragma once

#include "cli/settings.h"
#include "cli/time_reading.h"
#include "model/input_reader.h"

namespace kelvora {

// What the inputs imply where the command line says nothing.
struct InputDefaults {
  InputFileTable inputs;
  TimeReading times;
};

// The command line's table, or where --var names none, one made of each input's own fields
// (every field over latitude and longitude, when they share one grid and time axis; "var" where a
// file holds one); the command line's time reading, or where none of -m, -w and -t is given, the
// time steps the first input stores: a climatology as months or weeks of 1900 as always, any
// other time axis every step by its own dates, and a field without time dated by its scalar time
// coordinate. A file whose fields make several groups throws a Failure with status 3 that lists
// them, each with the --var that reads it.
InputDefaults defaults_of_inputs(const CommandLine& line, InputReader& reader);

}  // namespace kelvora
