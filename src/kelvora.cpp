// kelvora: netCDF fields to a GrADS data set, on the grid, levels and dates the files have.
//
//   command line -> options as written, input table
//   first input -> grid and time axis -> Selection (window, strides, turn, time steps, levels)
//   every input -> checked against the selection -> DataSet (variables, grid, levels, time line)
//   DataSet -> descriptor file;  DataSet + inputs -> placement -> fields -> data file
//
// Every output is written under a temporary name, made only once every input has been checked,
// and all are put in place together at the end, so that a run that fails, or is ended by a
// signal, leaves the files of an earlier run as they were.

#include <exception>
#include <iostream>

#include "cli/data_set_builder.h"
#include "cli/fault_text.h"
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

    descriptor.open();
    data.open();
    write_descriptor(descriptor, data_set);
    const NetcdfOpener inputs(conversion_request(options, selection, line.inputs, first.grid));
    const int jobs = options.jobs > 0 ? options.jobs : available_cores();
    convert(data_set, selection, inputs, data, {options.verbose, jobs}, std::cout);
    data.close();
    out.check();  // the progress lines
    commit_outputs({&descriptor, &data});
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
