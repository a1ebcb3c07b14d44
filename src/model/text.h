// printf-style formatting into a std::string, for the program's fixed texts.
#pragma once

#include <string>

namespace kelvora {

// The compiler checks every call's arguments against its pattern.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kelvora
