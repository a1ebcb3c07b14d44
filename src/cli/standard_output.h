// Standard output, which carries the report, the progress lines, --help and --version, written so
// that a failed write is reported with the system's reason.
#pragma once

#include <memory>
#include <streambuf>

namespace kelvora {

// Standard output through a buffer of its own that keeps the system's reason when a write fails (a
// stream keeps only that it failed). It serves std::cout for its lifetime.
class StandardOutput {
 public:
  StandardOutput();
  ~StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // Flushes, and throws a Failure with status 1 when anything written has not reached it.
  void check();

 private:
  class Buffer;
  std::unique_ptr<Buffer> buffer_;
  std::streambuf* previous_;
};

}  // namespace kelvora
