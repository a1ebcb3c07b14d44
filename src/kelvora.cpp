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

#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "cli/data_set_builder.h"
#include "cli/fault_text.h"
#include "cli/grid_report.h"
#include "cli/input_checks.h"
#include "cli/period_files.h"
#include "cli/resolve.h"
#include "cli/run_check.h"
#include "cli/settings.h"
#include "cli/shared_folder.h"
#include "cli/standard_output.h"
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
#include "output/workers.h"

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

// Every output of a run, in the order they are put in place: the descriptor, the outputs of the
// writer of the data files (with the stamps of a data file a period), and the PDEF file of a
// native grid.
struct Outputs {
  OutputFile& descriptor;
  std::unique_ptr<DataSetWriter> writer;
  std::optional<OutputFile> points;

  std::vector<OutputFile*> all() {
    std::vector<OutputFile*> outputs = {&descriptor};
    for (OutputFile* file : writer->outputs()) outputs.push_back(file);
    if (points) outputs.push_back(&*points);
    return outputs;
  }
};

// Writes every output under its temporary name: the descriptor and the PDEF file, then the fields
// of every input through the writer of the data files.
void write_outputs(Outputs& outputs, const DataSet& data_set, const RunSettings& settings,
                   const RunPlan& plan, InputReader& reader) {
  for (OutputFile* output : outputs.all()) {
    output->open();
    // A data set of a file a period has thousands: each is made and closed until it is written.
    if (!data_set.layout.period_template.empty()) output->pause();
  }
  write_descriptor(outputs.descriptor, data_set, outputs.writer->descriptor_lines());
  if (outputs.points) write_points_file(*outputs.points, data_set);
  const RequestOpener inputs(reader, conversion_request(settings, plan));
  const int jobs = settings.jobs > 0 ? settings.jobs : available_cores();
  convert(data_set, inputs, *outputs.writer, {settings.verbose, jobs}, std::cout);
  outputs.writer->finish();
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
    const RunSettings& settings = line.settings;
    const std::vector<std::string> paths = line.inputs.paths();
    refuse_names_the_descriptor_cannot_hold(settings.data_file, settings.descriptor_file, paths,
                                            settings.variables);
    refuse_clobbering(settings.data_file, settings.descriptor_file, paths);

    remove_temporaries_on_signals();
    OutputFile descriptor(settings.descriptor_file);  // each checked; no file is made yet
    OutputFile data(settings.data_file);
    // A run ended between its renames left them to this one: its outputs, and those it names
    // after them.
    const DerivedOutput derived = [&settings](const std::string& path) {
      return derived_output(path, settings);
    };
    std::cerr << mend_interrupted_commit({&descriptor, &data}, derived) << std::flush;
    const SharedFolder folder(settings, descriptor);  // as found, for the check under the lock
    const RunPlan plan = check_run(line, reader);
    const DataSet data_set = build_data_set(settings, plan);
    if (!report.empty()) {
      std::cout << run_report(line, plan) << native_grid_report(data_set) << std::flush;
      report.clear();
    }
    out.check();  // the report

    Outputs outputs{descriptor, make_data_set_writer(data_set, data, paths), {}};
    make_points_output(outputs.points, data_set, paths);
    outputs.writer->begin(data_set);
    write_outputs(outputs, data_set, settings, plan, reader);
    out.check();  // the progress lines
    commit_outputs(outputs.all(), commit_lock_path(descriptor, data, settings.template_files),
                   [&] { folder.refuse_mixing(data_set, outputs.writer->descriptor_lines()); });
    return STATUS_OK;
  } catch (const Failure& fault) {
    return failed(fault, report, passes);
  } catch (const std::exception& error) {
    std::cout << report;
    std::cout.flush();
    std::cerr << "kelvora: " << error.what() << "\n";
    return STATUS_ERROR;
  }
}
