// printf-style formatting into a std::string, for the program's fixed texts.
#pragma once

#include <string>
#include <vector>

namespace kelvora {

// The compiler checks every call's arguments against its pattern.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// "a", "a or b", "a, b or c", each word behind `prefix`.
std::string alternatives(const std::vector<std::string>& words, const std::string& prefix = "");

}  // namespace kelvora
