// The refusal of inputs that are no files, and of inputs that change while they are read.
#include "input/input_identity.h"

#include <sys/stat.h>

#include "model/failure.h"

namespace kelvora {
namespace {

// What the library reads by name rather than as a local file: a URL of any scheme.
bool read_by_name(const std::string& path) { return path.find("://") != std::string::npos; }

const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return nullptr;
}

}  // namespace

void refuse_other_than_files(const std::string& path) {
  struct stat status;
  if (read_by_name(path) || ::stat(path.c_str(), &status) != 0) return;
  if (const char* kind = kind_of(status.st_mode)) {
    throw Failure::input("nc_open", path, std::string("not a regular file (") + kind + ")");
  }
}

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat status;
  if (read_by_name(path) || ::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

void refuse_changed(const std::string& path, const std::optional<FileIdentity>& before) {
  if (!before) return;
  const std::optional<FileIdentity> now = identity_of(path);
  if (!now || !(*now == *before)) {
    throw Failure::input("kelvora", path, "changed while it was read");
  }
}

}  // namespace kelvora
