// The faults of an input in words: each advice as the options and commands that mend it, and one
// recipe for all the faults of a file where there is one.
#include "cli/fault_text.h"

#include "cli/recipes.h"
#include "model/text.h"

namespace kelvora {
namespace {

// "-w 1,1" or "-m 1,1": the first step of a climatology of the run's kind.
const char* first_step_option(TimeKind kind) { return kind == TimeKind::weeks ? "-w 1,1" : "-m 1,1"; }

std::string joined(const std::vector<std::string>& words, const char* between) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
  return text;
}

bool passing(const SuggestionCheck& passes, const std::vector<std::string>& options) {
  return !passes || passes(options);
}

// The values of `option` among `values` with which the run passes.
std::vector<std::string> passing_values(const SuggestionCheck& passes, const char* option,
                                        const std::vector<std::string>& values) {
  std::vector<std::string> kept;
  for (const std::string& value : values) {
    if (passing(passes, {option, value})) kept.push_back(value);
  }
  return kept;
}

// Each of `words` as the shell takes it as one word.
std::vector<std::string> shell_words(const std::vector<std::string>& words) {
  std::vector<std::string> quoted;
  for (const std::string& word : words) quoted.push_back(shell_word(word));
  return quoted;
}

std::string steps_option(const Window& w) { return format("%d,%d,%d", w.first, w.last, w.stride); }

// The CDO command of a regrid advice: onto its target, or onto kelvora's grid.
std::string regrid_recipe(const Advice& a, const std::string& path) {
  const std::string out = recipe_output(path);
  return a.target.empty() ? regrid_command(a.remap, a.variable, path, out)
                          : regrid_command(a.remap, a.target, a.variable, path, out);
}

// The command that gives a field without coordinates its own, and what then converts.
std::string attach_recipe(const Advice& a, const std::string& path) {
  if (!a.names.empty())
    return "; give its coordinates units with: " +
           units_command(a.names.front(), a.names.back(), path);
  const std::string out = recipe_output(path);
  return "; if it is a global grid from 0 E and from the south, give it its coordinates with: " +
         setgrid_command(a.wanted, path, out) + ", and convert " + out;
}

// What mends every fault at once: the options of all, after the command that regrids where one
// does. Empty when a fault cannot join the others, or the options do not pass.
std::string all_mended(const std::string& path, const std::vector<Fault>& faults,
                       const SuggestionCheck& passes) {
  std::string variable, time;
  const Advice* regrid = nullptr;
  bool months = false;
  for (const Fault& fault : faults) {
    if (!fault.joins) return "";
    const Advice& a = fault.advice;
    months = months || a.kind == Advice::Kind::climatology_months;
    if (a.kind == Advice::Kind::choose_variable) variable = a.names.front();
    if (a.kind == Advice::Kind::name_time) time = a.name;
    // A field of classes keeps its nearest neighbours whatever else regrids it.
    if (a.kind == Advice::Kind::regrid && !(regrid && regrid->remap == "remapnn")) regrid = &a;
  }
  std::vector<std::string> words;
  if (!variable.empty()) words.insert(words.end(), {"--var", variable});
  if (!time.empty()) words.insert(words.end(), {"--time", time});
  std::string options;
  for (const std::string& word : words) options.append(" ").append(shell_word(word));
  if (!regrid) {
    if (!passing(passes, words)) return "";
    return "mend them all: convert " + shell_word(path) + " with" + options;
  }
  Advice all = *regrid;
  if (!variable.empty()) all.variable = variable;
  // A series beside a climatology takes its months on the run's grid, in one command.
  const std::string target = all.target.empty() ? grid_description_file() : all.target;
  std::string recipe =
      "mend them all with: " +
      (months ? climatology_command(all.variable, path, recipe_output(path), all.remap, target)
              : regrid_recipe(all, path));
  if (!options.empty())
    recipe += ", and convert " + recipe_output(path) + " with" + options;
  return recipe;
}

}  // namespace

std::string advice_text(const Advice& a, const std::string& path, const SuggestionCheck& passes) {
  switch (a.kind) {
    case Advice::Kind::none:
      return "";
    case Advice::Kind::choose_variable: {
      const std::vector<std::string> names = passing_values(passes, "--var", a.names);
      if (names.empty()) return "";
      return "; choose one with " + alternatives(shell_words(names), "--var ") + ", or rename " +
             (names.size() == 1 ? "it" : "the first") + " with: ncrename -v " +
             shell_word(names.front() + "," + a.name) + " " + shell_word(path);
    }
    case Advice::Kind::choose_group: {
      const std::vector<std::string> groups = passing_values(passes, "--var", a.names);
      if (groups.empty()) return "";
      // Each list of variables holds commas: the groups are told apart by "or" alone, so that each
      // suggestion copies as it stands.
      std::string text;
      for (const std::string& group : shell_words(groups))
        text += (text.empty() ? "" : " or ") + ("--var " + group);
      return "; convert one group at a time, with " + text;
    }
    case Advice::Kind::name_time:
      if (!passing(passes, {"--time", a.name})) return "";
      return "; name the time dimension with --time " + a.name +
             ", or rename it with: ncrename -d " + shell_word(a.name + "," + a.wanted) + " " +
             shell_word(path);
    case Advice::Kind::add_time: {
      const std::string out = recipe_output(path);
      return "; " + a.lead + " has no time dimension; add one with: " +
             add_time_command(a.name, a.variable, path, out) + ", and convert " + out + " with " +
             first_step_option(a.time_kind);
    }
    case Advice::Kind::other_mode:
      return a.time_kind == TimeKind::weeks ? "; read a weekly file with -w"
                                            : "; read a monthly file without -w";
    case Advice::Kind::read_dates: {
      std::vector<std::string> parts;
      for (const Window& w : a.parts) parts.push_back(steps_option(w));
      parts = passing_values(passes, "-t", parts);
      if (parts.empty()) return "";
      return "; read " + a.lead + " with " + alternatives(parts, "-t ");
    }
    case Advice::Kind::raw:
      if (!passing(passes, {"--raw"})) return "";
      return "; --raw reads the values as stored";
    case Advice::Kind::regrid:
      return "; " + a.lead + " with: " + regrid_recipe(a, path);
    case Advice::Kind::reorder:
      return "; reorder them with: " +
             reorder_command(joined(a.names, ","), path, recipe_output(path));
    case Advice::Kind::attach_coordinates:
      return attach_recipe(a, path);
    case Advice::Kind::climatology_months: {
      const std::string out = recipe_output(path);
      return "; make its months those of a climatology with: " +
             climatology_command(a.variable, path, out) + ", and convert " + out;
    }
    case Advice::Kind::pick_value: {
      const std::string out = recipe_output(path);
      std::string text = "; keep one of its values with: " + pick_value_command(a.name, path, out) +
                         ", and convert " + out;
      if (!a.names.empty() && passing(passes, {"--var", joined(a.names, ",")}))
        text += ", or convert the other fields with --var " + joined(a.names, ",");
      return text;
    }
  }
  return "";
}

std::string faults_text(const std::string& path, const std::vector<Fault>& faults,
                        const SuggestionCheck& passes) {
  if (faults.size() == 1) {
    const Fault& f = faults.front();
    if (f.call.empty()) return f.reason + "\n";
    return f.call + ": " + path + ": " + f.reason + advice_text(f.advice, path, passes) + "\n";
  }
  const std::string recipe = all_mended(path, faults, passes);
  std::string text = "kelvora: " + path + ": " + std::to_string(faults.size()) + " faults:\n";
  for (const Fault& f : faults) {
    text += "  " + (f.call.empty() ? "" : f.call + ": ") + f.reason +
            (recipe.empty() ? advice_text(f.advice, path, passes) : "") + "\n";
  }
  if (!recipe.empty()) text += "  " + recipe + "\n";
  return text;
}

Failure worded(Failure failure, const SuggestionCheck& passes) {
  if (!failure.faults.empty())
    failure.text = faults_text(failure.faulty_input, failure.faults, passes);
  failure.faults.clear();
  return failure;
}

}  // namespace kelvora
