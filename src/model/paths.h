// The folder and the last name of a path, as the system reads them.
#pragma once

#include <string>

namespace kelvora {

// The folder that holds `path`: "." for a bare name, "/" for a name at the root.
std::string folder_of(const std::string& path);

// The part after the last "/", or the whole path when it has none.
std::string base_of(const std::string& path);

}  // namespace kelvora
