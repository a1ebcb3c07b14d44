// The one error type of the program: what to print, where, and the exit status.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/fault.h"
#include "model/text.h"

namespace kelvora {

inline constexpr int STATUS_OK = 0;     // a complete conversion
inline constexpr int STATUS_ERROR = 1;  // a command-line, output or program error
inline constexpr int STATUS_INPUT = 3;  // a problem with an input file

// Thrown where a fault is found and caught once in main. `text` is printed exactly as held, so it
// carries its own line end (or is empty when someone else, such as getopt, has already spoken).
struct Failure {
  enum class Stream { standard_error, standard_output };

  // A fault of the command line or of an output, found by the program itself.
  static Failure error(std::string text, Stream stream = Stream::standard_error) {
    return Failure(STATUS_ERROR, std::move(text), stream);
  }
  // A fault of an input file: "<call>: <path>: <reason>", the call being the step that found it.
  static Failure input(const std::string& call, const std::string& path,
                       const std::string& reason) {
    return Failure(STATUS_INPUT, call + ": " + path + ": " + reason + "\n", Stream::standard_error);
  }
  // A fault of an input whose text is made already, such as several faults of one file, a line
  // each.
  static Failure input_text(std::string text) {
    return Failure(STATUS_INPUT, std::move(text), Stream::standard_error);
  }
  // The faults of one input, as values for the command line to word: `text` is left empty until it
  // does.
  static Failure input_faults(std::string path, std::vector<Fault> faults) {
    Failure failure(STATUS_INPUT, "", Stream::standard_error);
    failure.faulty_input = std::move(path);
    failure.faults = std::move(faults);
    return failure;
  }
  // An output that cannot be opened: the program's line on standard output, then the file and the
  // system's reason on standard error.
  static Failure unopenable_output(const std::string& name, const std::string& reason) {
    Failure failure(STATUS_ERROR, "kelvora: error opening output GrADS files\n",
                    Stream::standard_output);
    failure.detail = "kelvora: cannot open " + echoed(name) + ": " + reason + "\n";
    return failure;
  }

  int status;
  std::string text;
  Stream stream;
  std::string detail;  // a further line for standard error, printed after `text`; mostly empty
  std::string faulty_input;   // the input whose `faults` these are
  std::vector<Fault> faults;  // of an input, where `text` is still to be made of them

 private:
  Failure(int status, std::string text, Stream stream)
      : status(status), text(std::move(text)), stream(stream) {}
};

}  // namespace kelvora
