// Every fault found on opening one input, reported together.
#include "input/input_faults.h"

#include <utility>

#include "cli/recipes.h"

namespace kelvora {

InputFaults::InputFaults(std::string path, std::string variable)
    : path_(std::move(path)), variable_(std::move(variable)) {}

void InputFaults::add(Fault fault) { faults_.push_back(std::move(fault)); }

void InputFaults::add(const Failure& failure) {
  std::string line = failure.text;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  const std::string named = ": " + path_ + ": ";
  const std::size_t at = line.find(named);
  if (at == std::string::npos) {
    add(Fault{"", line, "", std::nullopt});
  } else {
    add(Fault{line.substr(0, at), line.substr(at + named.size()), "", std::nullopt});
  }
}

bool InputFaults::regrids() const {
  for (const Fault& fault : faults_) {
    if (fault.mend && !fault.mend->remap.empty()) return true;
  }
  return false;
}

// "mend them all with: cdo remapbil,GRID -selname,sst f.nc out.nc, and convert out.nc with
// --var sst --time t", or "mend them all: convert f.nc with --var sst": every mend at once. Empty
// when a fault has none.
std::string InputFaults::all_mended() const {
  Mend all;
  for (const Fault& fault : faults_) {
    if (!fault.mend) return "";
    const Mend& m = *fault.mend;
    if (!m.variable.empty()) all.variable = m.variable;
    if (!m.time.empty()) all.time = m.time;
    if (!m.remap.empty() && all.remap != "remapnn") all.remap = m.remap;
  }
  std::string options;
  if (!all.variable.empty()) options += " --var " + all.variable;
  if (!all.time.empty()) options += " --time " + all.time;
  if (all.remap.empty()) return "mend them all: convert " + shell_word(path_) + " with" + options;
  const std::string& selected = all.variable.empty() ? variable_ : all.variable;
  std::string recipe =
      "mend them all with: " + regrid_command(all.remap, selected, path_, RECIPE_OUTPUT);
  if (!options.empty()) recipe += std::string(", and convert ") + RECIPE_OUTPUT + " with" + options;
  return recipe;
}

void InputFaults::raise_if_any() const {
  if (faults_.empty()) return;
  if (faults_.size() == 1) {
    const Fault& f = faults_.front();
    if (f.call.empty()) throw Failure::input_text(f.reason + "\n");
    throw Failure::input(f.call, path_, f.reason + f.advice);
  }
  const std::string recipe = all_mended();
  std::string text = "kelvora: " + path_ + ": " + std::to_string(faults_.size()) + " faults:\n";
  for (const Fault& f : faults_) {
    text += "  " + (f.call.empty() ? "" : f.call + ": ") + f.reason +
            (recipe.empty() ? f.advice : "") + "\n";
  }
  if (!recipe.empty()) text += "  " + recipe + "\n";
  throw Failure::input_text(text);
}

}  // namespace kelvora
