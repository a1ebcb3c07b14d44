// kelvora: half-degree netCDF climatologies to a GrADS data set.
//
//   command line -> settings + input table -> descriptor file
//                                          -> row reader -> rotate -> pick columns -> data file
//
// Both outputs are written under temporary names and put in place together at the end, so that a
// run that fails, or is ended by a signal, leaves the files of an earlier run as they were.

#include <exception>
#include <iostream>

#include "convert.h"
#include "descriptor.h"
#include "descriptor_names.h"
#include "failure.h"
#include "netcdf_reader.h"
#include "output_conflicts.h"
#include "output_file.h"
#include "output_pair.h"
#include "settings.h"
#include "signals.h"
#include "standard_output.h"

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
    if (line.action == CommandLine::Action::help) return answer(out, usage_text());
    if (line.action == CommandLine::Action::version) return answer(out, version_text());
    const RunSettings& settings = line.settings;
    out.check();  // the report
    refuse_clobbering(settings, line.inputs);
    refuse_names_the_descriptor_cannot_hold(settings, line.inputs);

    remove_temporaries_on_signals();
    OutputFile control(settings.descriptor_file);  // each checked; no file is made yet
    OutputFile data(settings.data_file);
    mend_interrupted_commit({&control, &data});
    check_inputs(settings, line.inputs);
    control.open();
    data.open();
    write_descriptor(control, settings, line.inputs);
    convert(settings, line.inputs, data, std::cout);
    data.close();
    out.check();  // the progress lines
    commit_outputs({&control, &data});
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
