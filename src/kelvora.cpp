// kelvora: netCDF fields to a GrADS data set, on the grid, levels and dates the files have.
//
//   command line -> options as written, input table
//   inputs as stored -> what the options leave out (the fields, the time steps)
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
#include "cli/run_check.h"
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
    passes = [&line](const std::vector<std::string>& options) {
      std::vector<std::string> words = line.options;
      words.insert(words.end(), options.begin(), options.end());
      words.insert(words.end(), line.operands.begin(), line.operands.end());
      return run_passes(words);
    };
    const RunSettings& given = line.settings;
    const std::vector<std::string> paths = line.inputs.paths();
    refuse_names_the_descriptor_cannot_hold(given.data_file, given.descriptor_file, paths,
                                            given.variables);
    refuse_clobbering(given.data_file, given.descriptor_file, paths);

    remove_temporaries_on_signals();
    OutputFile descriptor(given.descriptor_file);  // each checked; no file is made yet
    OutputFile data(given.data_file);
    std::cerr << mend_interrupted_commit({&descriptor, &data}) << std::flush;
    const CheckedRun run = check_run(line);
    if (!report.empty()) std::cout << run_report(run) << std::flush, report.clear();
    out.check();  // the report
    const RunSettings& options = run.line.settings;
    const DataSet data_set =
        build_data_set(options, run.line.inputs, run.selection, run.grid, run.axes);

    descriptor.open();
    data.open();
    write_descriptor(descriptor, data_set);
    const NetcdfOpener inputs(
        conversion_request(options, run.selection, run.line.inputs, run.grid, run.axes.levels));
    convert(data_set, run.selection, inputs, data, options.verbose, std::cout);
    data.close();
    out.check();  // the progress lines
    commit_outputs({&descriptor, &data});
    return STATUS_OK;
  } catch (const Failure& fault) {
    std::cout << report;  // as the options give it, before the line that ends the run
    const Failure failure = worded(fault, passes);
    std::cout.flush();
    auto& stream = failure.stream == Failure::Stream::standard_output ? std::cout : std::cerr;
    stream << failure.text << std::flush;
    std::cerr << failure.detail << std::flush;
    return failure.status;
  } catch (const std::exception& error) {
    std::cout << report;
    std::cout.flush();
    std::cerr << "kelvora: " << error.what() << "\n";
    return STATUS_ERROR;
  }
}
