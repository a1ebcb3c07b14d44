// The one error type of the program: what to print, where, and the exit status.
#pragma once

#include <string>
#include <utility>

namespace kelvora {

inline constexpr int STATUS_OK = 0;
inline constexpr int STATUS_USAGE = 1;   // an error the program detects itself
inline constexpr int STATUS_NETCDF = 3;  // an error in or about an input file

// Thrown where a fault is found and caught once in main. `text` is printed exactly as held, so it
// carries its own line end.
struct Failure {
  enum class Stream { standard_error, standard_output };

  Failure(int status, std::string text, Stream stream = Stream::standard_error)
      : status(status), text(std::move(text)), stream(stream) {}

  int status;
  std::string text;
  Stream stream;
};

}  // namespace kelvora
