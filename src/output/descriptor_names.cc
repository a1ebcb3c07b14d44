// The refusal of data file paths, input names and variable names that the descriptor cannot hold.
#include "output/descriptor_names.h"

#include <string>

#include "output/descriptor.h"
#include "model/failure.h"
#include "model/text.h"

namespace kelvora {
namespace {

[[noreturn]] void refuse(const std::string& what, const std::string& name,
                         const std::string& reason) {
  throw Failure::error("kelvora: the descriptor cannot hold the " + what + " " + shown(name) +
                       ": " + reason + "\n");
}

// A path of the descriptor, from its folder, which GrADS reads up to the first blank.
void refuse_path(const char* what, const std::string& file, const std::string& descriptor_file) {
  const std::string path = data_set_path(file, descriptor_file);
  if (holds_control(path)) refuse(what, path, "it holds a control character");
  if (path.find(' ') != std::string::npos)
    refuse(what, path, "GrADS cannot open a path with a space");
}

}  // namespace

void refuse_points_path_the_descriptor_cannot_hold(const std::string& points_file,
                                                   const std::string& descriptor_file) {
  refuse_path("PDEF file path", points_file, descriptor_file);
}

void refuse_names_the_descriptor_cannot_hold(const std::string& data_file,
                                             const std::string& descriptor_file,
                                             const std::vector<std::string>& inputs,
                                             const std::vector<std::string>& variables) {
  refuse_path("data file path", data_file, descriptor_file);
  for (const std::string& input : inputs) {
    if (holds_control(input)) {
      refuse("input file name", input, "it holds a control character");
    }
  }
  // A variable of --var is named in the description of its VARS line.
  for (const std::string& variable : variables) {
    if (holds_control(variable)) {
      refuse("variable name", variable, "it holds a control character");
    }
  }
}

}  // namespace kelvora
