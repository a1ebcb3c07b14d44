// Outputs that must not be written: one that is an input, or two outputs that are one file.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvora {

// The input files, each looked up once, that outputs are checked against: a run of thousands of
// inputs and as many outputs (a data file a period) checks each output at the cost of one lookup,
// not one for every input. The names are those of `inputs`, which must outlive it.
class InputFiles {
 public:
  explicit InputFiles(const std::vector<std::string>& inputs);
  // The first input that writing `output` would overwrite, however either is spelled, or null.
  const std::string* overwritten_by(const std::string& output) const;

 private:
  const std::string* first_resolved_to(const std::string& output, bool missing_only) const;

  const std::vector<std::string>& names_;
  std::map<std::pair<dev_t, ino_t>, std::size_t> files_;  // of the inputs that exist
  std::vector<bool> missing_;                             // of each input, by index
  // Every input's path from the root, made once where an output is compared by its path.
  mutable std::optional<std::map<std::string, std::size_t>> paths_;
};

// Throws a Failure with status 1 when the data file or the descriptor is one of the input files,
// however its path is written, or when the two outputs name one file (two names of one device or
// pipe are no conflict). Nothing is opened.
void refuse_clobbering(const std::string& data_file, const std::string& descriptor_file,
                       const std::vector<std::string>& inputs);
void refuse_clobbering(const std::string& data_file, const std::string& descriptor_file,
                       const InputFiles& inputs);

// The same for the supplementary file of a PDEF, once a native grid asks for one: refused where
// it is an input, the data file or the descriptor.
void refuse_clobbering_points(const std::string& points_file, const std::string& data_file,
                              const std::string& descriptor_file,
                              const std::vector<std::string>& inputs);

}  // namespace kelvora
