// The program's texts: printf-style formatting, lists of words, names shown within one line, and
// words for the shell.
#pragma once

#include <string>
#include <vector>

namespace kelvora {

// The compiler checks every call's arguments against its pattern.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// "a", "a or b", "a, b or c", each word behind `prefix`.
std::string alternatives(const std::vector<std::string>& words, const std::string& prefix = "");

// True when `name` holds a byte below 0x20 or 0x7f, which would end or garble a line.
bool holds_control(const std::string& name);

// `name` in double quotes as C would write it ("a\nb"), so that a message naming it stays one
// line.
std::string shown(const std::string& name);

// `name` as it stands, or shown() when it holds a control character: for messages whose form is
// relied upon, which then change only for a name that would break their line.
std::string echoed(const std::string& name);

// `noun` behind its indefinite article: "a lambert_conformal_conic", "an orthographic".
std::string with_article(const std::string& noun);

// `word` as the shell reads it back: as it is when it holds only letters, digits and the likes of
// "/._-", else in single quotes.
std::string shell_word(const std::string& word);

}  // namespace kelvora
