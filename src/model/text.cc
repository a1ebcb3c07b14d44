// Formatting the program's texts: printf-style, lists of words, names shown within one line, words
// for the shell.
#include "model/text.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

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

namespace {

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

}  // namespace

bool holds_control(const std::string& name) {
  for (const char c : name) {
    if (is_control(c)) return true;
  }
  return false;
}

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

std::string echoed(const std::string& name) { return holds_control(name) ? shown(name) : name; }

std::string with_article(const std::string& noun) {
  const bool vowel = !noun.empty() && std::string("aeiouAEIOU").find(noun[0]) != std::string::npos;
  return (vowel ? "an " : "a ") + noun;
}

std::string shell_word(const std::string& word) {
  constexpr std::string_view SAFE =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:=@%";
  if (!word.empty() && word.find_first_not_of(SAFE) == std::string::npos) return word;
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace kelvora
