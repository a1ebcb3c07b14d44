// kelvora: netCDF fields to a GrADS data set, on the grid, levels and dates the files have.
//
//   command line -> settings + input table ----------------------------------> descriptor file
//   first input -> grid and time axis -> the run's window and time steps        ^
//   every input -> checks, levels, dates -> reader -> placement -> fields -> data file
//
// Both outputs are written under temporary names, made only once every input has been checked,
// and put in place together at the end, so that a run that fails, or is ended by a signal, leaves
// the files of an earlier run as they were.

#include <exception>
#include <iostream>

#include "output/convert.h"
#include "output/descriptor.h"
#include "output/descriptor_names.h"
#include "model/failure.h"
#include "input/netcdf_reader.h"
#include "output/output_conflicts.h"
#include "output/output_file.h"
#include "output/output_pair.h"
#include "cli/settings.h"
#include "output/signals.h"
#include "cli/standard_output.h"
#include "cli/windows.h"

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
    refuse_names_the_descriptor_cannot_hold(line.settings, line.inputs);
    refuse_clobbering(line.settings, line.inputs);

    remove_temporaries_on_signals();
    OutputFile descriptor(line.settings.descriptor_file);  // each checked; no file is made yet
    OutputFile data(line.settings.data_file);
    std::cerr << mend_interrupted_commit({&descriptor, &data}) << std::flush;
    const FirstInput first = read_first_input(line.settings, line.inputs);
    const Grid& grid = first.grid;
    const RunSettings on_grid = settings_on_time(settings_on_grid(line.settings, grid), first.times);
    const InputAxes axes = check_inputs(on_grid, line.inputs, grid);
    const RunSettings settings = settings_on_levels(on_grid, axes.levels.count());
    descriptor.open();
    data.open();
    write_descriptor(descriptor, settings, line.inputs, grid, axes);
    convert(settings, line.inputs, grid, axes, data, std::cout);
    data.close();
    out.check();  // the progress lines
    commit_outputs({&descriptor, &data});
    return STATUS_OK;
  } catch (const Failure& failure) {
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
