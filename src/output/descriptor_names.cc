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

}  // namespace

void refuse_names_the_descriptor_cannot_hold(const std::string& data_file,
                                             const std::string& descriptor_file,
                                             const std::vector<std::string>& inputs,
                                             const std::vector<std::string>& variables) {
  const std::string dset = data_set_path(data_file, descriptor_file);
  if (holds_control(dset)) refuse("data file path", dset, "it holds a control character");
  if (dset.find(' ') != std::string::npos) {
    refuse("data file path", dset, "GrADS cannot open a path with a space");
  }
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
