// Finds the members of a run's ensemble and names them.
#include "cli/ensemble.h"

#include <algorithm>

#include "model/failure.h"
#include "model/text.h"
#include "output/member_names.h"

namespace kelvora {
namespace {

bool dated(const TimeAxis& axis) {
  return !axis.dates.empty() && !axis.climatology_attribute && axis.origin.year > 1;
}

// The roles of the dimensions of the field an entry reads, as its input describes it.
std::vector<Role> roles_of(InputReader& reader, const InputFile& entry) {
  if (const InputDescription* input = reader.describe(entry.path)) {
    for (const FieldDescription& field : input->fields) {
      if (field.name == entry.variable) return field.roles;
    }
  }
  return {};
}

// Series that are members of one another: one entry each, of one variable, from other files, on
// the same dates, of one shape.
bool members_alike(const InputFileTable& inputs, const Series& a, const Series& b,
                   InputReader& reader) {
  if (a.entries.size() != 1 || b.entries.size() != 1 || !dated(a.axis)) return false;
  const InputFile& x = inputs.entries[a.entries.front()];
  const InputFile& y = inputs.entries[b.entries.front()];
  return x.variable == y.variable && x.path != y.path && a.axis.dates == b.axis.dates &&
         a.axis.calendar == b.axis.calendar && roles_of(reader, x) == roles_of(reader, y);
}

bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Where each word of `path` begins and ends.
struct Word {
  std::size_t begin, end;
};
std::vector<Word> words_of(const std::string& path) {
  std::vector<Word> words;
  for (std::size_t at = 0; at < path.size();) {
    if (!is_word(path[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < path.size() && is_word(path[end])) ++end;
    words.push_back({at, end});
    at = end;
  }
  return words;
}

std::string word(const std::string& path, const Word& w) {
  return path.substr(w.begin, w.end - w.begin);
}

// The labels of the members of one GrADS variable, and what the report names each after.
struct Labelled {
  std::vector<std::string> labels, from;
};

Labelled labelled(const InputFileTable& inputs, const std::vector<Series>& series,
                  const MemberSeries& variable,
                  const std::vector<std::vector<std::string>>& labels) {
  Labelled found;
  const InputFile& first = inputs.entries[series[variable.series.front()].entries.front()];
  if (variable.along_dimension) {
    found.labels = labels[series[variable.series.front()].entries.front()];
    for (const std::string& label : found.labels)
      found.from.push_back(first.path + ", member " + label);
    return found;
  }
  if (variable.lagged) {
    for (const int k : series[variable.series.front()].entries)
      found.from.push_back(inputs.entries[k].path);
  } else {
    for (const int s : variable.series)
      found.from.push_back(inputs.entries[series[s].entries.front()].path);
  }
  found.labels = differing_parts(found.from);
  return found;
}

std::string names_of(const std::vector<Member>& members) {
  std::string text;
  for (const Member& m : members) text += (text.empty() ? "" : ", ") + m.name;
  return text;
}

// The members of a variable that has them, named as GrADS takes them.
std::vector<Member> members_of(const InputFileTable& inputs, const std::vector<Series>& series,
                               const MemberSeries& variable,
                               const std::vector<std::vector<std::string>>& labels) {
  const Labelled found = labelled(inputs, series, variable, labels);
  const std::vector<std::string> names = grads_member_names(found.labels);
  std::vector<Member> members;
  for (std::size_t m = 0; m < names.size(); ++m) members.push_back({names[m], found.from[m]});
  return members;
}

// A variable with members: along a dimension of its inputs, in files of their own, or lagged.
bool has_members(const MemberSeries& variable) {
  return variable.along_dimension || variable.series.size() > 1 || variable.lagged;
}

// An entry of `series` holds members along a dimension of its own: its first, or any of a lagged
// series.
bool stored_members(const Series& series, const std::vector<std::vector<std::string>>& labels) {
  for (const int k : series.entries) {
    if (!labels[k].empty()) return true;
    if (!series.lagged) break;
  }
  return false;
}

// Members on the same dates: neither lagged, or both over the same steps of one time line.
bool same_spans(const Series* a, const Series* b) {
  if (!a || !b) return a == b;
  return a->offsets == b->offsets && a->lengths == b->lengths;
}

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  throw Failure::input("kelvora", path,
                       why + "; a data set has one ensemble: convert them in separate runs");
}

// `input` has no members, but `source` has `members`.
[[noreturn]] void refuse_no_members(const InputFile& input, const std::string& source,
                                    const std::vector<Member>& members) {
  refuse(input.path, format("\"%s\" has no members, but %s has %zu (%s)", input.variable.c_str(),
                            source.c_str(), members.size(), names_of(members).c_str()));
}

}  // namespace

std::vector<MemberSeries> variables_of_series(const InputFileTable& inputs,
                                              const std::vector<Series>& series,
                                              InputReader& reader) {
  std::vector<MemberSeries> variables;
  std::vector<bool> taken(series.size(), false);
  for (std::size_t s = 0; s < series.size(); ++s) {
    if (taken[s]) continue;
    MemberSeries variable{{static_cast<int>(s)}, false, series[s].lagged};
    for (std::size_t t = s + 1; t < series.size(); ++t) {
      if (!taken[t] && members_alike(inputs, series[s], series[t], reader)) {
        variable.series.push_back(static_cast<int>(t));
        taken[t] = true;
      }
    }
    variables.push_back(variable);
  }
  return variables;
}

std::vector<std::string> differing_parts(const std::vector<std::string>& paths) {
  std::vector<std::vector<Word>> words;
  std::size_t fewest = SIZE_MAX;
  for (const std::string& path : paths) {
    words.push_back(words_of(path));
    fewest = std::min(fewest, words.back().size());
  }
  if (paths.empty()) return {};
  auto alike = [&](auto word_at) {
    for (std::size_t p = 1; p < paths.size(); ++p) {
      if (word_at(p) != word_at(0)) return false;
    }
    return true;
  };
  std::size_t before = 0, after = 0;
  while (before < fewest && alike([&](std::size_t p) { return word(paths[p], words[p][before]); }))
    ++before;
  while (before + after < fewest && alike([&](std::size_t p) {
           return word(paths[p], words[p][words[p].size() - 1 - after]);
         }))
    ++after;
  std::vector<std::string> parts;
  for (std::size_t p = 0; p < paths.size(); ++p) {
    const std::vector<Word>& w = words[p];
    if (before + after >= w.size()) {
      parts.emplace_back();
      continue;
    }
    const std::size_t from = w[before].begin, to = w[w.size() - 1 - after].end;
    parts.push_back(paths[p].substr(from, to - from));
  }
  return parts;
}

Ensemble ensemble_of(const InputFileTable& inputs, const std::vector<Series>& series,
                     std::vector<MemberSeries> variables,
                     const std::vector<std::vector<std::string>>& labels) {
  Ensemble ensemble;
  std::string source;            // the variable whose members the others must have, and its input
  const Series* lags = nullptr;  // the lagged series of the source, where it is one
  for (MemberSeries& variable : variables) {
    const Series& one = series[variable.series.front()];
    const InputFile& first = inputs.entries[one.entries.front()];
    if (stored_members(one, labels) && (variable.series.size() > 1 || variable.lagged)) {
      refuse(first.path, "\"" + first.variable +
                             "\" has members along a dimension of its own, and so do the files "
                             "of its other members");
    }
    variable.along_dimension = !variable.lagged && stored_members(one, labels);
    if (!has_members(variable)) continue;
    const std::vector<Member> members = members_of(inputs, series, variable, labels);
    if (source.empty()) {
      ensemble.members = members;
      source = "\"" + first.variable + "\" of " + first.path;
      if (variable.lagged) lags = &one;
    } else if (names_of(members) != names_of(ensemble.members)) {
      refuse(first.path,
             format("the %zu members of \"%s\" (%s) are not the %zu of %s (%s)", members.size(),
                    first.variable.c_str(), names_of(members).c_str(), ensemble.members.size(),
                    source.c_str(), names_of(ensemble.members).c_str()));
    } else if (!same_spans(variable.lagged ? &one : nullptr, lags)) {
      refuse(first.path, format("the members of \"%s\" (%s) do not start and end on the dates of "
                                "those of %s",
                                first.variable.c_str(), names_of(members).c_str(), source.c_str()));
    }
  }
  for (const MemberSeries& variable : variables) {
    if (!ensemble.members.empty() && !has_members(variable))
      refuse_no_members(inputs.entries[series[variable.series.front()].entries.front()], source,
                        ensemble.members);
  }
  ensemble.variables = std::move(variables);
  return ensemble;
}

void refuse_no_members_beside_lags(const InputFileTable& inputs, const std::vector<Series>& series,
                                   const std::vector<MemberSeries>& variables,
                                   InputReader& reader) {
  const auto lagged = std::find_if(variables.begin(), variables.end(),
                                   [](const MemberSeries& v) { return v.lagged; });
  if (lagged == variables.end()) return;
  for (const MemberSeries& variable : variables) {
    const InputFile& input = inputs.entries[series[variable.series.front()].entries.front()];
    const std::vector<Role> roles = roles_of(reader, input);
    if (has_members(variable) || std::find(roles.begin(), roles.end(), Role::e) != roles.end())
      continue;
    const InputFile& first = inputs.entries[series[lagged->series.front()].entries.front()];
    refuse_no_members(input, "\"" + first.variable + "\" of " + first.path,
                      members_of(inputs, series, *lagged, {}));
  }
}

std::string members_text(const std::vector<Member>& members) {
  if (members.empty()) return "";
  std::string text;
  for (const Member& m : members) text += (text.empty() ? "" : ", ") + m.name + " (" + m.from + ")";
  return "              Members: " + text + "\n";
}

}  // namespace kelvora
