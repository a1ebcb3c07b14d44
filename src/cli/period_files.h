// The data files of a data set of a file a period: the stamp beside each, which says what made its
// bytes, so that a later run over more inputs converts only the periods that are new or changed,
// and the outputs a run writes of them.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "cli/run_settings.h"
#include "model/data_set.h"
#include "output/output_file.h"

namespace kelvora {

// The hidden file beside a period's data file that holds its stamp: ".x_2000.dat.kelvora".
std::string stamp_path(const std::string& data_file);

// Everything that decides the bytes of `file`: the descriptor's grid, levels and layout, the
// form and the reading of the values, and for each variable the input it is read from with that
// input's identity (input_identity, output/stamp.h) and the steps it gives.
std::string stamp_text(const DataSet& data_set, const DataFile& file, const RunSettings& settings);

// True when `file` is there as this run would write it: a regular file of its size, whose stamp
// says `stamp`.
bool already_written(const DataSet& data_set, const DataFile& file, const std::string& stamp);

// Makes `data_set` one of a data file a period (--template): the coarsest GrADS template that
// names each input's data file after its own year, month, day or hour, a data file for each, and
// each kept that is already there as this run would write it. Throws a Failure with status 1 for
// a data set without dates, or an input that holds no period of its own.
void take_periods(DataSet& data_set, const RunSettings& settings);

// What a run writes of the data files of `data_set`: the one data file (`data`), or, for a data
// set of a file a period, each period's data file and stamp, none for a period that is kept.
// Each is checked as the other outputs are: none may be an input.
struct DataOutputs {
  std::vector<OutputFile*> data;  // of each of data_set.files, in order; null where it is kept
  std::vector<std::pair<OutputFile*, std::string>> stamps;  // and the text each holds
  std::deque<OutputFile> periods;                           // the outputs of the periods
};
void make_data_outputs(DataOutputs& outputs, const DataSet& data_set, const RunSettings& settings,
                       OutputFile& data, const std::vector<std::string>& inputs);

// True for a path that names an output a run of `settings` makes of its descriptor's and data
// file's names, whatever its inputs: the PDEF file beside the descriptor, and the data file of a
// period and its stamp beside the data file.
bool derived_output(const std::string& path, const RunSettings& settings);

}  // namespace kelvora
