// The refusal of data file paths and input names that the descriptor cannot hold.
#include "output/descriptor_names.h"

#include <string>

#include "output/descriptor.h"
#include "model/failure.h"
#include "model/text.h"

namespace kelvora {
namespace {

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// The name as C would write it in quotes, so that the refusal stays one line.
std::string shown(const std::string& name) {
  std::string text = "\"";
  for (const char c : name) {
    if (c == '\n') {
      text += "\\n";
    } else if (c == '\t') {
      text += "\\t";
    } else if (c == '\r') {
      text += "\\r";
    } else if (is_control(c)) {
      text += format("\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    } else {
      text += c;
    }
  }
  return text + "\"";
}

bool holds_control(const std::string& name) {
  for (const char c : name) {
    if (is_control(c)) return true;
  }
  return false;
}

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
                                             const std::vector<std::string>& inputs) {
  refuse_path("data file path", data_file, descriptor_file);
  for (const std::string& input : inputs) {
    if (holds_control(input)) {
      refuse("input file name", input, "it holds a control character");
    }
  }
}

}  // namespace kelvora
