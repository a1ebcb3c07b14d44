// The template that finds each file of a series by its dates.
#include "model/name_template.h"

#include "model/periods.h"

namespace kelvora {
namespace {

// What may stand between two codes in a file's name: nothing, a dash, an underscore, a dot, or a
// folder's end.
constexpr const char* SEPARATORS[] = {"", "-", "_", ".", "/"};

// "%y4%m2" as its codes, each of three characters.
std::vector<std::string> codes_of(const std::string& period) {
  std::vector<std::string> codes;
  for (std::size_t at = 0; at + 3 <= period.size(); at += 3) codes.push_back(period.substr(at, 3));
  return codes;
}

std::string joined(const std::vector<std::string>& codes, const std::string& separator) {
  std::string text;
  for (const std::string& code : codes) text += (text.empty() ? "" : separator) + code;
  return text;
}

// `text` with `from` written as `to`: every time it stands there, or only the last.
std::string replaced(std::string text, const std::string& from, const std::string& to, bool every) {
  if (!every) {
    const std::size_t at = text.rfind(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  }
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// `path` with each folder named by the digits of one of `codes` on `date` alone named by the code.
std::string coded_folders(const std::string& path, const std::vector<std::string>& codes,
                          const Date& date) {
  std::string text;
  std::size_t start = 0;
  for (std::size_t slash = path.find('/'); slash != std::string::npos;
       start = slash + 1, slash = path.find('/', start)) {
    std::string folder = path.substr(start, slash - start);
    for (const std::string& code : codes) {
      if (!folder.empty() && folder == filled(code, date)) folder = code;
    }
    text += folder + "/";
  }
  return text + path.substr(start);
}

bool names_all(const std::string& name, const std::vector<std::string>& paths,
               const std::vector<Date>& firsts) {
  for (std::size_t k = 0; k < paths.size(); ++k) {
    if (filled(name, firsts[k]) != paths[k]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> names_template(const std::vector<std::string>& paths,
                                          const std::vector<Date>& firsts,
                                          const std::string& period) {
  if (paths.empty() || paths.size() != firsts.size()) return std::nullopt;
  const std::vector<std::string> codes = codes_of(period);
  for (const char* separator : SEPARATORS) {
    const std::string code = joined(codes, separator);
    const std::string digits = filled(code, firsts.front());
    for (const bool every : {true, false}) {
      const std::string name = replaced(paths.front(), digits, code, every);
      // A folder named by a date's digits is taken for that date first.
      for (const std::string& candidate : {coded_folders(name, codes, firsts.front()), name}) {
        if (candidate != paths.front() && names_all(candidate, paths, firsts)) return candidate;
      }
    }
    if (codes.size() < 2) break;  // one code stands alone whatever the separator
  }
  return std::nullopt;
}

std::optional<std::string> members_template(const std::vector<std::string>& paths,
                                            const std::vector<std::string>& names) {
  if (paths.empty() || paths.size() != names.size() || names.front().empty()) return std::nullopt;
  const std::string code = "%e";
  for (const bool every : {false, true}) {
    const std::string name = replaced(paths.front(), names.front(), code, every);
    if (name == paths.front()) continue;
    bool all = true;
    for (std::size_t k = 0; k < paths.size() && all; ++k)
      all = replaced(name, code, names[k], true) == paths[k];
    if (all) return name;
  }
  return std::nullopt;
}

}  // namespace kelvora
