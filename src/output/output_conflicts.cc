// The refusal of outputs that would overwrite an input or each other.
#include "output/output_conflicts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "model/failure.h"
#include "model/text.h"
#include "output/output_file.h"

namespace kelvora {
namespace {

// Links followed before giving up, as the kernel does.
constexpr int MOST_LINKS = 40;

// Folders as paths from the root, each resolved once: hundreds of inputs share a few.
using ResolvedFolders = std::map<std::filesystem::path, std::filesystem::path>;

// `path` with its folders resolved, through `folders` where given. A last component that is a
// plain name, of no link (`plain`: a file that is none, or no file), resolves with its folder: the
// folder's resolution and the name.
std::filesystem::path weakly_canonical(const std::filesystem::path& path, bool plain,
                                       ResolvedFolders* folders, std::error_code& error) {
  namespace fs = std::filesystem;
  const fs::path name = path.filename();
  if (!folders || !plain || name.empty() || name == "." || name == ".." || !path.has_parent_path())
    return fs::weakly_canonical(path, error);
  const auto [at, added] = folders->try_emplace(path.parent_path());
  if (added) at->second = fs::weakly_canonical(path.parent_path(), error);
  if (error) folders->erase(at);
  return at->second / name;
}

// The file that writing to `name` would make or replace, as a path from the root: symbolic links
// followed, also a last one that leads to no file yet, and the folders resolved. Nothing when the
// system cannot say.
std::optional<std::filesystem::path> resolved(const std::string& name,
                                              ResolvedFolders* folders = nullptr) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path path = fs::absolute(name, error);
  struct stat status;
  int found = -1;
  for (int hops = 0;
       !error && (found = ::lstat(path.c_str(), &status)) == 0 && S_ISLNK(status.st_mode); ++hops) {
    if (hops == MOST_LINKS) return std::nullopt;
    const fs::path to = fs::read_symlink(path, error);
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  const bool plain = found == 0 || errno == ENOENT;
  if (!error) path = weakly_canonical(path, plain, folders, error);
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

[[noreturn]] void refuse_input(const std::string& output, const std::string& input) {
  throw Failure::error("kelvora: output file " + echoed(output) + " is the input file " + input +
                       "\n");
}

}  // namespace

InputFiles::InputFiles(const std::vector<std::string>& inputs)
    : names_(inputs), missing_(inputs.size(), false) {
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    struct stat status;
    if (::stat(inputs[k].c_str(), &status) == 0) {
      files_.emplace(std::pair{status.st_dev, status.st_ino}, k);  // the first of its names
    } else {
      missing_[k] = true;
    }
  }
}

// The first input whose path from the root is that of `output` (of the missing inputs alone, where
// `missing_only`), as same_file compares names of which one is no file yet.
const std::string* InputFiles::first_resolved_to(const std::string& output,
                                                 bool missing_only) const {
  if (!paths_) {
    paths_.emplace();
    ResolvedFolders folders;
    for (std::size_t k = 0; k < names_.size(); ++k) {
      if (const auto path = resolved(names_[k], &folders)) paths_->emplace(path->string(), k);
    }
  }
  const auto path = resolved(output);
  if (!path) return nullptr;
  const auto found = paths_->find(path->string());
  if (found == paths_->end() || (missing_only && !missing_[found->second])) return nullptr;
  return &names_[found->second];
}

const std::string* InputFiles::overwritten_by(const std::string& output) const {
  struct stat status;
  if (::stat(output.c_str(), &status) != 0) return first_resolved_to(output, false);
  const auto found = files_.find({status.st_dev, status.st_ino});
  if (found != files_.end()) return &names_[found->second];
  const bool any_missing = std::find(missing_.begin(), missing_.end(), true) != missing_.end();
  return any_missing ? first_resolved_to(output, true) : nullptr;
}

void refuse_clobbering_points(const std::string& points_file, const std::string& data_file,
                              const std::string& descriptor_file,
                              const std::vector<std::string>& inputs) {
  if (const std::string* input = InputFiles(inputs).overwritten_by(points_file))
    refuse_input(points_file, *input);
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
  refuse_clobbering(data_file, descriptor_file, InputFiles(inputs));
}

void refuse_clobbering(const std::string& data_file, const std::string& descriptor_file,
                       const InputFiles& inputs) {
  for (const std::string* output : {&descriptor_file, &data_file}) {
    if (const std::string* input = inputs.overwritten_by(*output)) refuse_input(*output, *input);
  }
  // Two names of one device or pipe write one stream, descriptor first: no file is overwritten.
  if (same_file(data_file, descriptor_file) &&
      !(writes_directly(data_file) && writes_directly(descriptor_file))) {
    throw Failure::error(
        "kelvora: GrADS data file and control file are the same file: " + echoed(data_file) + "\n");
  }
}

}  // namespace kelvora
