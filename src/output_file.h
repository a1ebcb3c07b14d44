// The two output files: opening, checked writes and closes, and the refusal of outputs that would
// overwrite an input or each other.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "run_settings.h"

namespace kelvora {

// A buffered output stream whose writes and close are checked: a failure throws a Failure with
// status 1 that names the file and the reason, so a full disk is never reported as success.
class OutputFile {
 public:
  OutputFile(std::string name, const char* mode);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  bool is_open() const { return file_ != nullptr; }
  void write(const void* bytes, std::size_t size);
  void close();

 private:
  [[noreturn]] void fail(int error);

  std::string name_;
  std::unique_ptr<char[]> buffer_;  // stdio takes no size hint without a buffer of ours
  std::FILE* file_;
};

// Throws a Failure with status 1 when the data file or the descriptor is one of the input files,
// however its path is written, or when the two outputs name one file. Nothing is opened.
void refuse_clobbering(const RunSettings& settings, const InputFileTable& inputs);

}  // namespace kelvora
