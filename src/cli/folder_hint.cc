// The hint for an input that is missing only because the folder of -d lacks its final "/".
#include "cli/folder_hint.h"

#include <filesystem>

namespace kelvora {

std::string folder_hint(const std::string& directory, const std::string& operand) {
  if (directory.empty() || directory.back() == '/') return "";
  std::error_code error;
  const std::string joined = directory + "/" + operand;
  if (std::filesystem::exists(directory + operand, error) ||
      !std::filesystem::exists(joined, error))
    return "";
  return "; " + joined + " exists: end the folder of -d with a slash, as in -d " + directory + "/";
}

std::string with_folder_hint(const std::string& text, const std::string& directory,
                             const std::string& operand) {
  const std::string hint = folder_hint(directory, operand);
  if (hint.empty() || text.empty() || text.back() != '\n') return text;
  return text.substr(0, text.size() - 1) + hint + "\n";
}

}  // namespace kelvora
