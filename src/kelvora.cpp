// kelvora: netCDF fields to a GrADS data set, on the grid, levels and dates the files have.
//
//   command line -> options as written, input table
//   first input -> grid and time axis -> Selection (window, strides, turn, time steps, levels)
//   every input -> checked against the selection -> DataSet (variables, grid, levels, time line)
//   DataSet -> descriptor file;  DataSet + inputs -> placement -> fields -> data file
//   a native grid that GrADS's own projections cannot show -> its i and j -> PDEF file
//
// Every output is written under a temporary name, made only once every input has been checked,
// and all are put in place together at the end, so that a run that fails, or is ended by a
// signal, leaves the files of an earlier run as they were.

#include <exception>
#include <iostream>
#include <optional>
#include <vector>

#include "cli/data_set_builder.h"
#include "cli/fault_text.h"
#include "cli/grid_report.h"
#include "cli/input_checks.h"
#include "cli/resolve.h"
#include "cli/settings.h"
#include "cli/standard_output.h"
#include "input/netcdf_reader.h"
#include "model/failure.h"
#include "output/commit.h"
#include "output/convert.h"
#include "output/descriptor.h"
#include "output/descriptor_names.h"
#include "output/output_conflicts.h"
#include "output/output_file.h"
#include "output/pdef_file.h"
#include "output/signals.h"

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
std::optional<OutputFile> points_output(const DataSet& set,
                                        const std::vector<std::string>& inputs) {
  if (!set.display || set.display->points_file.empty()) return std::nullopt;
  refuse_clobbering_points(set.display->points_file, set.data_file, set.descriptor_file, inputs);
  refuse_points_path_the_descriptor_cannot_hold(set.display->points_file, set.descriptor_file);
  return std::optional<OutputFile>(std::in_place, set.display->points_file);
}

}  // namespace

int main(int argc, char* argv[]) {
  ignore_library_configuration();
  StandardOutput out;
  try {
    const CommandLine line = parse_command_line(argc, argv, std::cout, std::cerr);
    if (line.action == CommandLine::Action::help)
      return answer(out, usage_text() + long_options_text());
    if (line.action == CommandLine::Action::version) return answer(out, version_text());
    out.check();  // the report
    const RunSettings& options = line.settings;
    const std::vector<std::string> paths = line.inputs.paths();
    refuse_clobbering(options.data_file, options.descriptor_file, paths);
    refuse_names_the_descriptor_cannot_hold(options.data_file, options.descriptor_file, paths);

    remove_temporaries_on_signals();
    OutputFile descriptor(options.descriptor_file);  // each checked; no file is made yet
    OutputFile data(options.data_file);
    mend_interrupted_commit({&descriptor, &data});
    const FirstInput first = read_first_input(options, line.inputs);
    const Selection on_first = select_on_first_input(options, first.grid, first.times);
    const InputAxes axes = check_inputs(options, on_first, line.inputs, first.grid);
    const Selection selection = select_levels(on_first, options, axes.levels.count());
    const DataSet data_set = build_data_set(options, line.inputs, selection, first.grid, axes);
    if (options.verbose) std::cout << native_grid_report(data_set) << std::flush;
    std::optional<OutputFile> points = points_output(data_set, paths);
    std::vector<OutputFile*> outputs = {&descriptor, &data};
    if (points) outputs.push_back(&*points);

    for (OutputFile* output : outputs) output->open();
    write_descriptor(descriptor, data_set);
    if (points) write_points_file(*points, data_set);
    const NetcdfOpener inputs(conversion_request(options, selection, line.inputs, first.grid));
    convert(data_set, selection, inputs, data, options.verbose, std::cout);
    data.close();
    out.check();  // the progress lines
    commit_outputs(outputs);
    return STATUS_OK;
  } catch (const Failure& fault) {
    const Failure failure = worded(fault);
    std::cout.flush();
    auto& stream = failure.stream == Failure::Stream::standard_output ? std::cout : std::cerr;
    stream << failure.text << std::flush;
    std::cerr << failure.detail << std::flush;
    return failure.status;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "kelvora: " << error.what() << "\n";
    return STATUS_ERROR;
  }
}
