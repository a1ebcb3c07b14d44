// printf-style formatting into a std::string, and lists of words.
#include "model/text.h"

#include <cstdarg>
#include <cstdio>

namespace kelvora {

std::string format(const char* pattern, ...) {
  std::va_list args;
  va_start(args, pattern);
  std::va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, pattern, args);
  va_end(args);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  std::vsnprintf(text.data(), text.size() + 1, pattern, again);
  va_end(again);
  return text;
}

std::string alternatives(const std::vector<std::string>& words, const std::string& prefix) {
  std::string text;
  for (std::size_t k = 0; k < words.size(); ++k) {
    const char* between = k == 0 ? "" : k + 1 == words.size() ? " or " : ", ";
    text += between + prefix + words[k];
  }
  return text;
}

}  // namespace kelvora
