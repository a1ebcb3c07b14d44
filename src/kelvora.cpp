// kelvora: half-degree netCDF climatologies to a GrADS data set.
//
//   command line -> settings + input table -> descriptor file
//                                          -> row reader -> rotate -> pick columns -> data file

#include <exception>
#include <iostream>

#include "convert.h"
#include "descriptor.h"
#include "failure.h"
#include "output_file.h"
#include "settings.h"

using namespace kelvora;

namespace {

// What --help and --version print. A text that could not be written is no success.
int answer(const std::string& text) {
  std::cout << text << std::flush;
  return std::cout ? STATUS_OK : STATUS_ERROR;
}

}  // namespace

int main(int argc, char* argv[]) {
  try {
    const CommandLine line = parse_command_line(argc, argv, std::cout, std::cerr);
    if (line.action == CommandLine::Action::help) return answer(usage_text());
    if (line.action == CommandLine::Action::version) return answer(version_text());
    const RunSettings& settings = line.settings;
    refuse_clobbering(settings, line.inputs);

    OutputFile control(settings.control_file, "w");
    OutputFile data(settings.data_file, settings.ascii ? "w" : "wb");
    if (!control.is_open() || !data.is_open()) {
      throw Failure::error("kelvora: error opening output GrADS files\n",
                           Failure::Stream::standard_output);
    }
    write_descriptor(control, settings, line.inputs);
    convert(settings, line.inputs, data, std::cout);
    data.close();
    return STATUS_OK;
  } catch (const Failure& failure) {
    std::cout.flush();
    auto& stream = failure.stream == Failure::Stream::standard_output ? std::cout : std::cerr;
    stream << failure.text << std::flush;
    return failure.status;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "kelvora: " << error.what() << "\n";
    return STATUS_ERROR;
  }
}
