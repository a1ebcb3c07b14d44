// The checks of a run, made once for the run itself and again for each suggestion it prints.
#include "cli/run_check.h"

#include <exception>

#include "cli/defaults.h"
#include "cli/input_checks.h"
#include "cli/resolve.h"
#include "model/failure.h"
#include "model/text.h"
#include "output/descriptor_names.h"
#include "output/output_conflicts.h"

namespace kelvora {

RunPlan check_run(const CommandLine& line, InputReader& reader) {
  const RunSettings& settings = line.settings;
  InputDefaults defaults = defaults_of_inputs(line, reader);
  RunPlan plan{std::move(defaults.inputs), defaults.times, {}, {}, {}};
  const FirstInput first = read_first_input(reader, settings, plan);
  plan.grid = first.grid;
  const std::vector<Series> series = series_of_run(reader, settings, plan, first.times);
  check_variable_count(line.operands.size(), plan.inputs.entries.size(), series.size());
  check_name_count(settings, series.size());
  plan.selection = select_on_first_input(settings, plan.times, first.grid, series.front().axis);
  plan.axes = check_inputs(reader, settings, plan, series);
  plan.selection = select_levels(plan.selection, settings, plan.axes.levels.count());
  return plan;
}

bool run_passes(const std::vector<std::string>& words, InputReader& reader) {
  try {
    const CommandLine line = parse_command_line(words);
    if (line.action != CommandLine::Action::convert) return false;
    const std::vector<std::string> paths = line.inputs.paths();
    refuse_names_the_descriptor_cannot_hold(line.settings.data_file, line.settings.descriptor_file,
                                            paths, line.settings.variables);
    refuse_clobbering(line.settings.data_file, line.settings.descriptor_file, paths);
    check_run(line, reader);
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
    if (series.entries.size() < 2) continue;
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

std::string run_report(const CommandLine& line, const RunPlan& plan) {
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
  return text + series_text(plan) + input_list_text(paths);
}

}  // namespace kelvora
