// A run whose descriptor lets GrADS read the netCDF inputs themselves (--in-place): whether GrADS
// can show them so as the run that converts them would, and what the descriptor must say for it.
#pragma once

#include "cli/run_plan.h"
#include "cli/settings.h"
#include "model/data_set.h"
#include "model/in_place.h"
#include "model/input_reader.h"

namespace kelvora {

// What GrADS needs to read the inputs of `plan` in place and show what the converting run would.
// GrADS reads a netCDF file's columns, rows, levels and time steps from the first it stores, one
// after the other, every variable of a descriptor from one file or one series of files (found by
// a template of their dates), and one missing value for each variable (an attribute's, else one
// for all). Anything else throws a Failure with status 1: one line that says why, and the command
// line that converts instead (the same without --in-place) where that passes a run's checks:
// a form of the data file (-a, a byte order, --sequential), a window, stride or time steps that
// do not start at the first stored or skip some, variables of different files, a series whose
// names no template of their dates makes, a variable whose values kelvora decodes by a rule
// GrADS has not (a valid range, _Unsigned, several missing values), a name the descriptor
// cannot hold.
InPlaceReading check_in_place(const CommandLine& line, InputReader& reader, const RunPlan& plan);

// Makes `data_set` one that GrADS reads from its inputs with `reading`: every input a data file
// that is already there, and the longitudes of a whole circle in the order the inputs store them.
void take_inputs_in_place(DataSet& data_set, const InPlaceReading& reading);

}  // namespace kelvora
