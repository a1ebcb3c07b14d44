// kelvora: netCDF fields to a GrADS data set, on the grid, levels and dates the files have.
//
//   command line -> RunSettings, as given and never written again, and the input table
//   each input, opened once by the reader -> its description: fields, roles of their dimensions,
//     how their values are stored; and the field a run asks of it, checked: grid, levels, dates
//   settings + what the first input implies -> RunPlan: table, time reading, grid, Selection
//     (window, strides, turn, time steps, levels), what every input holds (series over files)
//   RunPlan -> DataSet: variables (each a list of input segments in time order, each with where
//     its rows and columns lie), grid, levels, time line, layout of the data files
//   DataSet -> descriptor;  DataSet + inputs -> fields -> the writer of its data files (one data
//     file, or one a period with its stamp);  a native grid GrADS's projections cannot show -> its
//     i and j -> PDEF file
//
// Every output is written under a temporary name, made only once every input has been checked,
// and all are put in place together at the end, so that a run that fails, or is ended by a
// signal, leaves the files of an earlier run as they were.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "cli/data_set_builder.h"
#include "cli/data_set_lines.h"
#include "cli/fault_text.h"
#include "cli/grid_report.h"
#include "cli/input_checks.h"
#include "cli/joined_periods.h"
#include "cli/period_files.h"
#include "cli/resolve.h"
#include "cli/run_check.h"
#include "cli/settings.h"
#include "cli/shared_folder.h"
#include "cli/standard_output.h"
#include "cli/worker_report.h"
#include "input/netcdf_reader.h"
#include "model/failure.h"
#include "output/commit.h"
#include "output/convert.h"
#include "output/data_set_writer.h"
#include "output/descriptor.h"
#include "output/descriptor_names.h"
#include "output/output_conflicts.h"
#include "output/output_file.h"
#include "output/pdef_file.h"
#include "output/signals.h"
#include "output/worker_count.h"
#include "output/writer_choice.h"

using namespace kelvora;

namespace {

// What --help and --version print.
int answer(StandardOutput& out, const std::string& text) {
  std::cout << text;
  out.check();
  return STATUS_OK;
}

// The supplementary file of a PDEF BILIN, checked as the other outputs were; none where the grid
// needs none.
void make_points_output(std::optional<OutputFile>& points, const DataSet& set,
                        const std::vector<std::string>& inputs) {
  if (!set.display || set.display->points_file.empty()) return;
  refuse_clobbering_points(set.display->points_file, set.data_file, set.descriptor_file, inputs);
  refuse_points_path_the_descriptor_cannot_hold(set.display->points_file, set.descriptor_file);
  refuse_unless_file(points.emplace(set.display->points_file));
}

// A suggestion of a refusal is printed only once the run it makes, the options of `line` with the
// suggested ones after them, passes every check a run makes.
SuggestionCheck suggestion_check(const CommandLine& line, InputReader& reader) {
  return [&line, &reader](const std::vector<std::string>& options) {
    std::vector<std::string> words = line.options;
    words.insert(words.end(), options.begin(), options.end());
    words.insert(words.end(), line.operands.begin(), line.operands.end());
    return run_passes(words, reader);
  };
}

// One data set of the run: the command line that makes it alone, its plan, and the outputs it is
// written to, in the order they are put in place: the descriptor, the outputs of the writer of
// the data files (with the stamps of a data file a period), and the PDEF file of a native grid.
struct DataSetOutputs {
  explicit DataSetOutputs(CommandLine command_line)
      : line(std::move(command_line)),
        descriptor(line.settings.descriptor_file),
        data(line.settings.data_file) {}

  const CommandLine line;
  OutputFile descriptor;  // each checked; no file is made yet
  OutputFile data;
  std::optional<SharedFolder> folder;  // as found, for the check under the lock
  std::optional<RunPlan> plan;
  std::optional<DataSet> data_set;
  std::optional<RequestOpener> inputs;
  std::optional<WorkerBound> workers;
  std::unique_ptr<DataSetWriter> writer;
  std::optional<OutputFile> points;

  std::vector<OutputFile*> all() {
    std::vector<OutputFile*> outputs = {&descriptor};
    for (OutputFile* file : writer->outputs()) outputs.push_back(file);
    if (points) outputs.push_back(&*points);
    return outputs;
  }
};
using DataSets = std::vector<std::unique_ptr<DataSetOutputs>>;

// A run ended between its renames left them to this one: its outputs, and those it names after
// them.
void mend_outputs(const DataSets& sets) {
  std::vector<const OutputFile*> outputs;
  for (const auto& set : sets) outputs.insert(outputs.end(), {&set->descriptor, &set->data});
  const DerivedOutput derived = [&sets](const std::string& path) {
    for (const auto& set : sets) {
      if (derived_output(path, set->line.settings)) return true;
    }
    return false;
  };
  std::cerr << mend_interrupted_commit(outputs, derived) << std::flush;
}

// The data sets of a run: the command line's own, or one for each group of fields of its first
// input, each as the command line that makes it alone. The outputs of each are checked, and what
// a run ended between its renames left of them mended, before any input is read for them.
DataSets data_sets_of(const CommandLine& line, InputReader& reader) {
  DataSets sets;
  sets.push_back(std::make_unique<DataSetOutputs>(line));
  mend_outputs(sets);
  const std::vector<CommandLine> lines = data_set_lines(line, reader);
  if (lines.size() == 1) return sets;
  sets.clear();
  for (const CommandLine& one : lines) {
    check_outputs(one);
    sets.push_back(std::make_unique<DataSetOutputs>(one));
  }
  mend_outputs(sets);
  return sets;
}

// Checks every input of a data set with what its command line asks, and makes its plan, the data
// set and the workers' bound.
void plan_data_set(DataSetOutputs& set, InputReader& reader) {
  const RunSettings& settings = set.line.settings;
  set.folder.emplace(settings, set.descriptor);
  set.plan = check_run(set.line, reader);
  set.data_set = build_data_set(settings, *set.plan);
  set.inputs.emplace(reader, conversion_request(settings, *set.plan));
  set.workers = worker_bound(*set.data_set, *set.inputs, settings.jobs);
}

// The report of a verbose run, once the ranges each data set reads are known: the list of the
// data sets where there are several, and the report of each.
std::string run_reports(const DataSets& sets) {
  std::vector<CommandLine> lines;
  for (const auto& set : sets) lines.push_back(set->line);
  std::string text = data_set_list_text(lines);
  for (const auto& set : sets) {
    text += run_report(set->line, *set->plan, worker_report(*set->workers)) +
            native_grid_report(*set->data_set) + period_report(*set->data_set);
  }
  return text;
}

// The writer of each data set's data files, and its PDEF file, each output checked against
// `inputs`.
void make_writers(DataSets& sets, const std::vector<std::string>& inputs) {
  for (auto& set : sets) {
    set->writer = make_data_set_writer(*set->data_set, set->data, inputs);
    make_points_output(set->points, *set->data_set, inputs);
    set->writer->begin(*set->data_set);
  }
}

// Writes every output of a data set under its temporary name: the descriptor and the PDEF file,
// then the fields of every input through the writer of the data files, by up to its bound of
// workers.
void write_outputs(DataSetOutputs& set) {
  const DataSet& data_set = *set.data_set;
  for (OutputFile* output : set.all()) {
    output->open();
    // A data set of a file a period or member has thousands: each is made and closed until it is
    // written.
    if (data_set.layout.templated()) output->pause();
  }
  write_descriptor(set.descriptor, data_set, set.writer->descriptor_lines());
  // The points of a native grid, placed through PROJ, need no input: beside the workers.
  std::function<void()> points;
  if (set.points) {
    points = [&set, &data_set] {
      set.points->forget_replaced_pages();
      write_points_file(*set.points, data_set);
    };
  }
  convert(data_set, *set.inputs, *set.writer,
          {set.line.settings.verbose, set.workers->workers, points}, std::cout);
  set.writer->finish();
}

// Puts every output of every data set in place together, under the lock of the first; a run of a
// data file a period first checks, under it, that no other run has changed the folder since.
void commit_data_sets(DataSets& sets) {
  std::vector<OutputFile*> outputs;
  for (auto& set : sets) {
    for (OutputFile* output : set->all()) outputs.push_back(output);
  }
  DataSetOutputs& first = *sets.front();
  commit_outputs(outputs,
                 commit_lock_path(first.descriptor, first.data, first.line.settings.template_files),
                 [&sets] {
                   for (const auto& set : sets)
                     set->folder->refuse_mixing(*set->data_set, set->writer->descriptor_lines());
                 });
}

// Prints the line of a failure on its stream, after the report of a verbose run as the options
// give it, and returns its status.
int failed(const Failure& fault, const std::string& report, const SuggestionCheck& passes) {
  std::cout << report;
  const Failure failure = worded(fault, passes);
  std::cout.flush();
  auto& stream = failure.stream == Failure::Stream::standard_output ? std::cout : std::cerr;
  stream << failure.text << std::flush;
  std::cerr << failure.detail << std::flush;
  return failure.status;
}

// The status of a run whose outputs are all in place. Nothing is left then but what the system
// does as a process ends: the libraries' exit handlers (HDF5 closing itself, OpenSSL freeing its
// tables) and the destructors only free memory and close the inputs, and took 0.5 ms of the 10 ms
// of a run on a small file. A build with the address sanitizer ends as usual, for its leak check.
int finished() {
#ifndef __SANITIZE_ADDRESS__
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(STATUS_OK);
#endif
  return STATUS_OK;
}

}  // namespace

int main(int argc, char* argv[]) {
  ignore_library_configuration();
  StandardOutput out;
  NetcdfReader reader;
  CommandLine line;
  std::string report;      // a verbose run's, until the ranges it reads are known
  SuggestionCheck passes;  // a suggestion is offered once it passes the run's checks
  try {
    line = parse_command_line(argc, argv, std::cout, std::cerr);
    if (line.action == CommandLine::Action::help)
      return answer(out, usage_text() + long_options_text());
    if (line.action == CommandLine::Action::version) return answer(out, version_text());
    out.check();  // the banner
    report = line.report;
    passes = suggestion_check(line, reader);
    check_outputs(line);

    remove_temporaries_on_signals();
    DataSets sets = data_sets_of(line, reader);
    for (auto& set : sets) plan_data_set(*set, reader);
    if (!report.empty()) {
      std::cout << run_reports(sets) << std::flush;
      report.clear();
    }
    out.check();  // the report

    make_writers(sets, line.inputs.paths());
    for (auto& set : sets) write_outputs(*set);
    out.check();  // the progress lines
    commit_data_sets(sets);
    return finished();
  } catch (const Failure& fault) {
    return failed(fault, report, passes);
  } catch (const std::exception& error) {
    std::cout << report;
    std::cout.flush();
    std::cerr << "kelvora: " << error.what() << "\n";
    return STATUS_ERROR;
  }
}
