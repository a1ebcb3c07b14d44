// Splits a command line into one for each data set it makes: the groups of fields of its first
// input, each converted as a data set of its own.
#include "cli/data_set_lines.h"

#include <algorithm>
#include <set>

#include "model/periods.h"
#include "model/text.h"
#include "output/output_file.h"
#include "output/signals.h"

namespace kelvora {
namespace {

// What a group's fields lie on: the dimensions of their levels, rows and columns and time (-1 for
// none), of the input's.
struct GroupAxes {
  int level = -1, time = -1;
  std::vector<int> horizontal;  // in the fields' order
};

const FieldDescription* field_named(const InputDescription& d, const std::string& name) {
  for (const FieldDescription& field : d.fields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

GroupAxes axes_of(const InputDescription& d, const FieldGroup& group) {
  GroupAxes axes;
  for (const std::string& name : group.variables) {
    const FieldDescription* field = field_named(d, name);
    if (!field) continue;
    for (std::size_t k = 0; k < field->dimensions.size(); ++k) {
      const int dim = field->dimensions[k];
      if (field->roles[k] == Role::z) axes.level = dim;
      if (field->roles[k] == Role::t) axes.time = dim;
      if (field->roles[k] == Role::x || field->roles[k] == Role::y) {
        if (axes.horizontal.size() < 2) axes.horizontal.push_back(dim);
      }
    }
  }
  return axes;
}

std::string dimension_name(const InputDescription& d, int dim, const char* none) {
  if (dim < 0 || static_cast<std::size_t>(dim) >= d.dimensions.size()) return none;
  return d.dimensions[dim].name;
}

// "1440x721": the columns and rows of a grid; or, where `by_name`, its dimensions' names.
std::string grid_name(const InputDescription& d, const GroupAxes& axes, bool by_name) {
  std::vector<std::string> names, lengths;
  for (auto k = axes.horizontal.rbegin(); k != axes.horizontal.rend(); ++k) {
    names.push_back(dimension_name(d, *k, "?"));
    const bool known = *k >= 0 && static_cast<std::size_t>(*k) < d.dimensions.size();
    lengths.push_back(known ? std::to_string(d.dimensions[*k].length) : "?");
  }
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k > 0) text += by_name ? "_" : "x";
    text += by_name ? names[k] : lengths[k];
  }
  return text;
}

// Grids of one size are told apart by their dimensions' names.
std::vector<std::string> grid_names(const InputDescription& d, const std::vector<GroupAxes>& axes) {
  std::vector<std::string> sizes, names;
  for (const GroupAxes& a : axes) {
    sizes.push_back(grid_name(d, a, false));
    names.push_back(grid_name(d, a, true));
  }
  for (std::size_t a = 0; a < axes.size(); ++a) {
    for (std::size_t b = 0; b < axes.size(); ++b) {
      if (sizes[a] == sizes[b] && names[a] != names[b]) return names;
    }
  }
  return sizes;
}

std::string lower_case(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A file name's part: what the shell and every file system keep as it is.
std::string file_name_part(const std::string& text) {
  std::string part;
  for (const char c : text) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    part += kept ? c : '_';
  }
  return part;
}

// Parts that no two groups share, whatever the case of their letters.
void make_distinct(std::vector<std::string>& parts) {
  std::set<std::string> taken;
  for (std::string& part : parts) {
    std::string name = part;
    for (int n = 2; taken.count(lower_case(name)); ++n) name = part + "_" + std::to_string(n);
    taken.insert(lower_case(name));
    part = name;
  }
}

std::string joined(const std::vector<std::string>& words, const char* between) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text += between;
    text += word;
  }
  return text;
}

// The output name of a group's data set: the line's, or /dev/null as it is.
std::string output_of(const std::string& name, const std::string& part) {
  return name == "/dev/null" ? name : templated_name(name, part);
}

bool holds_comma(const FieldGroup& group) {
  return std::any_of(group.variables.begin(), group.variables.end(),
                     [](const std::string& v) { return v.find(',') != std::string::npos; });
}

}  // namespace

std::vector<std::string> group_parts(const InputDescription& d) {
  std::vector<GroupAxes> axes;
  for (const FieldGroup& group : d.groups) axes.push_back(axes_of(d, group));
  std::vector<std::string> levels, times;  // of each group
  for (const GroupAxes& a : axes) {
    levels.push_back(dimension_name(d, a.level, "nolev"));
    times.push_back(dimension_name(d, a.time, "notime"));
  }
  std::vector<std::string> grids = grid_names(d, axes);
  // Each of the vertical axis, the grid and the time axis names the groups that the names so far
  // leave alike, where it tells them apart.
  std::vector<std::string> parts(axes.size());
  for (const std::vector<std::string>* differing : {&levels, &grids, &times}) {
    const std::vector<std::string> before = parts;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      bool tells_apart = false;
      for (std::size_t other = 0; other < parts.size(); ++other)
        tells_apart =
            tells_apart || (before[other] == before[k] && (*differing)[other] != (*differing)[k]);
      if (!tells_apart) continue;
      if (!parts[k].empty()) parts[k] += "_";
      parts[k] += file_name_part((*differing)[k]);
    }
  }
  for (std::string& part : parts) {
    if (part.empty()) part = "group";  // groups that differ in nothing the names show
  }
  make_distinct(parts);
  return parts;
}

std::string data_set_list_text(const std::vector<CommandLine>& lines) {
  if (lines.size() < 2) return "";
  std::string text = format("DATA SETS: %zu\n", lines.size());
  for (const CommandLine& line : lines) {
    text += "  " + echoed(line.settings.descriptor_file) + ": " +
            joined(line.settings.variables, ", ") + "\n";
  }
  return text + "\n";
}

std::string why_groups_stay_together(const RunSettings& s) {
  if (!s.grads_names.empty()) return "--names names the variables of one data set";
  for (const std::string* output : {&s.data_file, &s.descriptor_file}) {
    if (writes_directly(*output) && *output != "/dev/null")
      return shown(*output) + " takes one data set";
  }
  return "";
}

std::vector<CommandLine> data_set_lines(const CommandLine& line, InputReader& reader) {
  const RunSettings& s = line.settings;
  if (s.variables_given || line.operands.empty() || !why_groups_stay_together(s).empty())
    return {line};
  const std::string path = s.directory + line.operands.front();
  const InputDescription* description = [&] {
    const ReadingInput reading(path);
    return reader.describe(path);
  }();
  if (!description || description->holds_var || description->groups.size() < 2) return {line};
  const std::vector<FieldGroup>& groups = description->groups;
  if (std::any_of(groups.begin(), groups.end(), holds_comma)) return {line};
  const std::vector<std::string> parts = group_parts(*description);
  std::vector<CommandLine> lines;
  for (std::size_t k = 0; k < groups.size(); ++k) {
    std::vector<std::string> words = line.options;
    words.insert(words.end(),
                 {"--var", joined(groups[k].variables, ","), "-o", output_of(s.data_file, parts[k]),
                  "-c", output_of(s.descriptor_file, parts[k])});
    words.insert(words.end(), line.operands.begin(), line.operands.end());
    lines.push_back(parse_command_line(words));
    // What converts instead of --in-place is the whole command line, every group with the others.
    lines.back().converting_options = line.converting_options;
  }
  return lines;
}

}  // namespace kelvora
