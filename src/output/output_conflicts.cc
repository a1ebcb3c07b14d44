// The refusal of outputs that would overwrite an input or each other.
#include "output/output_conflicts.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "model/failure.h"
#include "model/text.h"
#include "output/output_file.h"

namespace kelvora {
namespace {

// Links followed before giving up, as the kernel does.
constexpr int MOST_LINKS = 40;

// The file that writing to `name` would make or replace, as a path from the root: symbolic links
// followed, also a last one that leads to no file yet, and the folders resolved. Nothing when the
// system cannot say.
std::optional<std::filesystem::path> resolved(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path path = fs::absolute(name, error);
  struct stat status;
  for (int hops = 0; !error && ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
       ++hops) {
    if (hops == MOST_LINKS) return std::nullopt;
    const fs::path to = fs::read_symlink(path, error);
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  if (!error) path = fs::weakly_canonical(path, error);
  if (error) return std::nullopt;
  return path;
}

// Two names are one file when they reach the same inode, or, where either file does not exist
// yet, when they resolve to the same path: "x.dat", "./x.dat", "$PWD/x.dat" and a link to it.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  const bool has_a = ::stat(a.c_str(), &sa) == 0, has_b = ::stat(b.c_str(), &sb) == 0;
  if (has_a && has_b) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  const auto ra = resolved(a), rb = resolved(b);
  return ra && rb && *ra == *rb;
}

}  // namespace

namespace {

void refuse_input(const std::string& output, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    if (same_file(output, input))
      throw Failure::error("kelvora: output file " + output + " is the input file " + input + "\n");
  }
}

}  // namespace

void refuse_clobbering_points(const std::string& points_file, const std::string& data_file,
                              const std::string& descriptor_file,
                              const std::vector<std::string>& inputs) {
  refuse_input(points_file, inputs);
  const struct {
    const std::string& name;
    const char* what;
  } outputs[] = {{data_file, "GrADS data file"}, {descriptor_file, "control file"}};
  for (const auto& other : outputs) {
    if (same_file(points_file, other.name)) {
      throw Failure::error("kelvora: the PDEF file and the " + std::string(other.what) +
                           " are the same file: " + points_file + "\n");
    }
  }
}

void refuse_clobbering(const std::string& data_file, const std::string& descriptor_file,
                       const std::vector<std::string>& inputs) {
  for (const std::string* output : {&descriptor_file, &data_file}) {
    for (const std::string& input : inputs) {
      if (same_file(*output, input)) {
        throw Failure::error("kelvora: output file " + echoed(*output) + " is the input file " +
                             input + "\n");
      }
    }
  }
  // Two names of one device or pipe write one stream, descriptor first: no file is overwritten.
  if (same_file(data_file, descriptor_file) &&
      !(writes_directly(data_file) && writes_directly(descriptor_file))) {
    throw Failure::error(
        "kelvora: GrADS data file and control file are the same file: " + echoed(data_file) + "\n");
  }
}

}  // namespace kelvora
