#include "output_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "failure.h"

namespace kelvora {
namespace {

// Large enough that writes go out in few system calls; one buffer, whatever the selection.
constexpr std::size_t OUTPUT_BUFFER = 1 << 20;

// Two names are one file when they reach the same inode, or, for files that do not exist yet,
// when they resolve to the same path.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  const bool has_a = ::stat(a.c_str(), &sa) == 0, has_b = ::stat(b.c_str(), &sb) == 0;
  if (has_a && has_b) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (has_a != has_b) return false;
  std::error_code error;
  const auto ca = std::filesystem::weakly_canonical(a, error);
  if (error) return false;
  const auto cb = std::filesystem::weakly_canonical(b, error);
  return !error && ca == cb;
}

}  // namespace

OutputFile::OutputFile(std::string name, const char* mode)
    : name_(std::move(name)), file_(std::fopen(name_.c_str(), mode)) {
  if (file_) {
    buffer_ = std::make_unique<char[]>(OUTPUT_BUFFER);
    std::setvbuf(file_, buffer_.get(), _IOFBF, OUTPUT_BUFFER);
  }
}

OutputFile::~OutputFile() {
  if (file_) std::fclose(file_);
}

void OutputFile::fail(int error) {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  throw Failure::error("kelvora: error writing " + name_ + ": " + std::strerror(error) + "\n");
}

void OutputFile::write(const void* bytes, std::size_t size) {
  if (std::fwrite(bytes, 1, size, file_) != size) fail(errno);
}

void OutputFile::close() {
  if (!file_) return;
  if (std::fflush(file_) != 0) fail(errno);
  std::FILE* file = std::exchange(file_, nullptr);
  if (std::fclose(file) != 0) fail(errno);
}

void refuse_clobbering(const RunSettings& settings, const InputFileTable& inputs) {
  for (const std::string* output : {&settings.control_file, &settings.data_file}) {
    for (const InputFile& input : inputs.entries) {
      if (same_file(*output, input.path)) {
        throw Failure::error("kelvora: output file " + *output + " is the input file " +
                             input.path + "\n");
      }
    }
  }
  if (same_file(settings.data_file, settings.control_file)) {
    throw Failure::error("kelvora: GrADS data file and control file are the same file: " +
                         settings.data_file + "\n");
  }
}

}  // namespace kelvora
