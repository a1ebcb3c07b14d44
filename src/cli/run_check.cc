// The checks of a run, made once for the run itself and again for each suggestion it prints.
#include "cli/run_check.h"

#include <exception>

#include "cli/data_set_lines.h"
#include "cli/defaults.h"
#include "cli/in_place.h"
#include "cli/input_checks.h"
#include "cli/period_files.h"
#include "cli/resolve.h"
#include "model/failure.h"
#include "model/text.h"
#include "output/descriptor_names.h"
#include "output/output_conflicts.h"

namespace kelvora {

namespace {

// GrADS reads a descriptor's line of at most 511 characters: a title is cut well within it.
constexpr std::size_t LONGEST_TITLE = 256;

// A title as one line of the descriptor: control characters as spaces, none at either end, cut
// to LONGEST_TITLE bytes before a character of UTF-8 that would not fit whole.
std::string one_line(const std::string& text) {
  std::string line;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    line += byte < 0x20 || byte == 0x7f ? ' ' : c;
  }
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  line = line.substr(first, line.find_last_not_of(' ') - first + 1);
  if (line.size() <= LONGEST_TITLE) return line;
  std::size_t end = LONGEST_TITLE;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  line.resize(end);
  return line.substr(0, line.find_last_not_of(' ') + 1);
}

std::string title_of(InputReader& reader, const InputFileTable& inputs) {
  if (inputs.entries.empty() || inputs.entries.front().variable == "var") return "";
  const InputDescription* description = reader.describe(inputs.entries.front().path);
  return description ? one_line(description->title) : "";
}

}  // namespace

RunPlan check_run(const CommandLine& line, InputReader& reader) {
  const RunSettings& settings = line.settings;
  InputDefaults defaults = defaults_of_inputs(line, reader);
  RunPlan plan{std::move(defaults.inputs), defaults.times, {}, {}, {}, {}, {}};
  const FirstInput first = read_first_input(reader, settings, plan);
  plan.grid = first.grid;
  FirstChecks checks;
  const std::vector<Series> series = series_of_run(reader, settings, plan, first.times, checks);
  std::vector<MemberSeries> variables = variables_of_series(plan.inputs, series, reader);
  refuse_no_members_beside_lags(plan.inputs, series, variables, reader);
  check_variable_count(line.operands.size(), plan.inputs.entries.size(), variables.size());
  check_name_count(settings, variables.size());
  plan.selection = select_on_first_input(settings, plan.times, first.grid, series.front().axis);
  plan.axes = check_inputs(reader, settings, plan, series, checks);
  std::vector<std::vector<std::string>> labels;
  for (const EntryStorage& storage : plan.axes.storage) labels.push_back(storage.members);
  plan.ensemble = ensemble_of(plan.inputs, series, std::move(variables), labels);
  plan.selection = select_levels(plan.selection, settings, plan.axes.levels.count());
  plan.axes.title = title_of(reader, plan.inputs);
  if (settings.in_place) plan.in_place = check_in_place(line, reader, plan);
  return plan;
}

void check_outputs(const CommandLine& line) {
  const std::vector<std::string> paths = line.inputs.paths();
  refuse_names_the_descriptor_cannot_hold(line.settings.data_file, line.settings.descriptor_file,
                                          paths, line.settings.variables);
  refuse_template_codes(line.settings);
  refuse_clobbering(line.settings.data_file, line.settings.descriptor_file, paths);
}

bool run_passes(const std::vector<std::string>& words, InputReader& reader) {
  try {
    const CommandLine line = parse_command_line(words);
    if (line.action != CommandLine::Action::convert) return false;
    check_outputs(line);
    for (const CommandLine& data_set : data_set_lines(line, reader)) {
      check_outputs(data_set);
      check_run(data_set, reader);
    }
    return true;
  } catch (const Failure&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

// "    Series of sst: a.nc, b.nc, c.nc": the order in which the files of each series are read.
std::string series_text(const RunPlan& plan) {
  std::string text;
  for (const Series& series : plan.axes.series) {
    // The files of a lagged ensemble are its members, which the report lists as such.
    if (series.entries.size() < 2 || series.lagged) continue;
    std::string files;
    for (const int k : series.entries)
      files += (files.empty() ? "" : ", ") + plan.inputs.entries[k].path;
    text += "         Series of " + plan.inputs.entries[series.entries.front()].variable + ": " +
            files + "\n";
  }
  return text;
}

// The ranges the run reads on its inputs' grid, the months and weeks of the command line where
// it reads none.
ReportedRanges ranges_read(const RunSettings& settings, const RunPlan& plan) {
  const Selection& selection = plan.selection;
  ReportedRanges ranges = ranges_given(settings);
  ranges.columns = selection.columns, ranges.rows = selection.rows;
  ranges.swap = selection.turned;
  if (selection.time_kind == TimeKind::months) ranges.months = selection.times;
  if (selection.time_kind == TimeKind::weeks) ranges.weeks = selection.times;
  ranges.weekly = plan.times.kind == TimeKind::weeks;
  ranges.monthly = plan.times.kind == TimeKind::months;
  return ranges;
}

}  // namespace

std::string run_report(const CommandLine& line, const RunPlan& plan, const std::string& workers) {
  const RunSettings& s = line.settings;
  const Selection& selection = plan.selection;
  std::string text = report_text(s, ranges_read(s, plan));
  if (selection.time_kind == TimeKind::steps) {
    const Window& t = selection.times;
    text += format("  Range of time steps: %d %d %d\n", t.first, t.last, t.stride);
  }
  if (selection.levels) {
    const Window& z = *selection.levels;
    text += format("      Range of levels: %d %d %d\n", z.first, z.last, z.stride);
  }
  if (plan.axes.dates && plan.axes.dates->file_day != 0) {
    text += format(
        "          Dates shown: on the 28th of each month, where the files have day %d, which "
        "GrADS's months do not keep\n",
        plan.axes.dates->file_day);
  }
  std::vector<std::string> paths;
  for (const std::string& operand : line.operands) paths.push_back(s.directory + operand);
  return text + workers + series_text(plan) + members_text(plan.ensemble.members) +
         input_list_text(paths);
}

}  // namespace kelvora
