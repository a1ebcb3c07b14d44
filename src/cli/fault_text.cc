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

// The CDO command of a regrid advice: onto its target, or onto kelvora's grid.
std::string regrid_recipe(const Advice& a, const std::string& path) {
  return a.target.empty() ? regrid_command(a.remap, a.variable, path, RECIPE_OUTPUT)
                          : regrid_command(a.remap, a.target, a.variable, path, RECIPE_OUTPUT);
}

// What mends every fault at once: the options of all, after the command that regrids where one
// does. Empty when a fault cannot join the others.
std::string all_mended(const std::string& path, const std::vector<Fault>& faults) {
  std::string variable, time;
  const Advice* regrid = nullptr;
  for (const Fault& fault : faults) {
    if (!fault.joins) return "";
    const Advice& a = fault.advice;
    if (a.kind == Advice::Kind::choose_variable) variable = a.names.front();
    if (a.kind == Advice::Kind::name_time) time = a.name;
    // A field of classes keeps its nearest neighbours whatever else regrids it.
    if (a.kind == Advice::Kind::regrid && !(regrid && regrid->remap == "remapnn")) regrid = &a;
  }
  std::string options;
  if (!variable.empty()) options += " --var " + variable;
  if (!time.empty()) options += " --time " + time;
  if (!regrid) return "mend them all: convert " + shell_word(path) + " with" + options;
  Advice all = *regrid;
  if (!variable.empty()) all.variable = variable;
  std::string recipe = "mend them all with: " + regrid_recipe(all, path);
  if (!options.empty()) recipe += std::string(", and convert ") + RECIPE_OUTPUT + " with" + options;
  return recipe;
}

}  // namespace

std::string advice_text(const Advice& a, const std::string& path) {
  switch (a.kind) {
    case Advice::Kind::none:
      return "";
    case Advice::Kind::choose_variable:
      return "; choose one with " + alternatives(a.names, "--var ") + ", or rename " +
             (a.names.size() == 1 ? "it" : "the first") + " with: ncrename -v " +
             a.names.front() + "," + a.name + " " + shell_word(path);
    case Advice::Kind::name_time:
      return "; name the time dimension with --time " + a.name +
             ", or rename it with: ncrename -d " + a.name + "," + a.wanted + " " +
             shell_word(path);
    case Advice::Kind::add_time:
      return "; " + a.lead + " has no time dimension; add one with: " +
             add_time_command(a.name, a.variable, path, RECIPE_OUTPUT) + ", and convert " +
             RECIPE_OUTPUT + " with " + first_step_option(a.time_kind);
    case Advice::Kind::other_mode:
      return a.time_kind == TimeKind::weeks ? "; read a weekly file with -w"
                                            : "; read a monthly file without -w";
    case Advice::Kind::read_dates:
      return format("; read its dates with -t 1,%d,1, or a part of them, such as -t 1,%d,1",
                    a.steps, a.steps < 12 ? a.steps : 12);
    case Advice::Kind::raw:
      return "; --raw reads the values as stored";
    case Advice::Kind::regrid:
      return "; " + a.lead + " with: " + regrid_recipe(a, path);
    case Advice::Kind::reorder:
      return "; reorder them with: " + reorder_command(joined(a.names, ","), path, RECIPE_OUTPUT);
  }
  return "";
}

std::string faults_text(const std::string& path, const std::vector<Fault>& faults) {
  if (faults.size() == 1) {
    const Fault& f = faults.front();
    if (f.call.empty()) return f.reason + "\n";
    return f.call + ": " + path + ": " + f.reason + advice_text(f.advice, path) + "\n";
  }
  const std::string recipe = all_mended(path, faults);
  std::string text = "kelvora: " + path + ": " + std::to_string(faults.size()) + " faults:\n";
  for (const Fault& f : faults) {
    text += "  " + (f.call.empty() ? "" : f.call + ": ") + f.reason +
            (recipe.empty() ? advice_text(f.advice, path) : "") + "\n";
  }
  if (!recipe.empty()) text += "  " + recipe + "\n";
  return text;
}

Failure worded(Failure failure) {
  if (!failure.faults.empty()) failure.text = faults_text(failure.faulty_input, failure.faults);
  failure.faults.clear();
  return failure;
}

}  // namespace kelvora
