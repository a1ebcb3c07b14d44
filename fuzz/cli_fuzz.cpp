// libFuzzer target over the command-line stage: the option loop, the degree options and the
// building of the input table, in-process. Input: the words of a command line, one per line.
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "model/failure.h"
#include "model/grid.h"
#include "cli/settings.h"
#include "cli/resolve.h"

using namespace kelvora;

namespace {

// What every accepted command line guarantees to the conversion and the descriptor, once its
// window is read on the grid of the inputs (here the half-degree grid).
bool within(const Window& w, int points) {
  return 1 <= w.first && w.first <= w.last && w.last <= points && 1 <= w.stride &&
         w.stride <= points;
}

bool settings_are_sound(const CommandLine& line, const Selection& selection) {
  const bool zonal = within(selection.columns, half_degree_grid().longitude.points);
  const bool meridional = within(selection.rows, half_degree_grid().latitude.points);
  const Window& t = selection.times;
  const bool times = selection.time_kind == TimeKind::steps ? 1 <= t.first && t.first <= t.last && 1 <= t.stride
                     : within(t, selection.time_kind == TimeKind::weeks ? WEEKS : MONTHS);
  // The count of names and of GrADS variables is checked once the inputs are read: their fields
  // and series decide it.
  return zonal && meridional && times && !line.inputs.entries.empty();
}

// The run that converts instead of --in-place: the same words without it, which read back as
// the same run, converting; without --in-place, the words before the operands as they were.
bool converting_line_is_sound(const CommandLine& line) {
  if (!line.settings.in_place) return line.converting_options == line.options;
  std::vector<std::string> words = line.converting_options;
  words.insert(words.end(), line.operands.begin(), line.operands.end());
  const CommandLine converting = parse_command_line(words);
  RunSettings expected = line.settings;
  expected.in_place = false;
  expected.template_files = converting.settings.template_files;
  return converting.settings == expected && converting.operands == line.operands &&
         converting.converting_options == converting.options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words{"kelvora"};
  std::string word;
  for (std::size_t k = 0; k < size; ++k) {
    if (data[k] == '\n') {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[k]);
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::ostringstream out, err;
  try {
    const CommandLine line =
        parse_command_line(static_cast<int>(words.size()), argv.data(), out, err);
    if (line.action == CommandLine::Action::convert &&
        !settings_are_sound(line, select_on_first_input(line.settings,
                                                        time_reading_given(line.settings),
                                                        half_degree_grid(), TimeAxis{})))
      __builtin_trap();
    if (line.action == CommandLine::Action::convert && !converting_line_is_sound(line))
      __builtin_trap();
  } catch (const Failure& failure) {
    // Every refusal is one line with the program's prefix, the usage text, or nothing of its own
    // after getopt's diagnostic.
    const bool one_line = failure.text.rfind("kelvora: ", 0) == 0 &&
                          failure.text.find('\n') == failure.text.size() - 1;
    if (failure.status != STATUS_ERROR ||
        !(one_line || words.size() == 1 || failure.text.empty())) {
      __builtin_trap();
    }
    // Output before a refusal is the verbose report, never part of a conversion.
    if (!out.str().empty() && out.str().rfind("PARAMETERS:\n\n", 0) != 0) __builtin_trap();
  }
  return 0;
}
