// The hint for an input that is missing only because the folder of -d lacks its final "/".
#pragma once

#include <string>

namespace kelvora {

// "; data/navy.nc exists: end the folder of -d with a slash, as in -d data/" when `directory`
// does not end in "/", `directory` + `operand` does not exist and `directory` + "/" + `operand`
// does; otherwise empty.
std::string folder_hint(const std::string& directory, const std::string& operand);

// Adds folder_hint to the line of `text` ("<call>: <path>: <reason>\n"), before its line end.
std::string with_folder_hint(const std::string& text, const std::string& directory,
                             const std::string& operand);

}  // namespace kelvora
