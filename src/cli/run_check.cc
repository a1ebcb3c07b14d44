// The checks of a run, made once for the run itself and again for each suggestion it prints.
#include "cli/run_check.h"

#include <exception>

#include "cli/defaults.h"
#include "cli/resolve.h"
#include "model/failure.h"
#include "model/text.h"
#include "output/descriptor_names.h"
#include "output/output_conflicts.h"

namespace kelvora {

CheckedRun check_run(const CommandLine& given, InputReader& reader) {
  CheckedRun run{with_defaults(given, reader), {}, {}, {}};
  RunSettings& options = run.line.settings;
  const FirstInput first = read_first_input(reader, options, run.line.inputs);
  run.grid = first.grid;
  const std::vector<Series> series = series_of_run(reader, options, run.line.inputs, first.times);
  // Without -t, a run by dates reads every step of its series.
  if (!given.settings.times_given && options.dated) options.t2 = series.front().axis.steps;
  check_variable_count(run.line.operands.size(), run.line.inputs.entries.size(), series.size());
  check_name_count(options, series.size());
  const Selection on_first = select_on_first_input(options, first.grid, series.front().axis);
  run.axes = check_inputs(reader, options, on_first, run.line.inputs, first.grid, series);
  run.selection = select_levels(on_first, options, run.axes.levels.count());
  return run;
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
std::string series_text(const CheckedRun& run) {
  std::string text;
  for (const Series& series : run.axes.series) {
    if (series.entries.size() < 2) continue;
    std::string files;
    for (const int k : series.entries)
      files += (files.empty() ? "" : ", ") + run.line.inputs.entries[k].path;
    text += "         Series of " + run.line.inputs.entries[series.entries.front()].variable +
            ": " + files + "\n";
  }
  return text;
}

}  // namespace

std::string run_report(const CheckedRun& run, const std::string& workers) {
  RunSettings s = run.line.settings;
  const Selection& selection = run.selection;
  s.i1 = selection.columns.first, s.i2 = selection.columns.last, s.idel = selection.columns.stride;
  s.j1 = selection.rows.first, s.j2 = selection.rows.last, s.jdel = selection.rows.stride;
  s.swap = selection.turned;
  if (selection.time_kind == TimeKind::months)
    s.m1 = selection.times.first, s.m2 = selection.times.last;
  if (selection.time_kind == TimeKind::weeks)
    s.w1 = selection.times.first, s.w2 = selection.times.last;
  std::string text = report_text(s);
  if (selection.time_kind == TimeKind::steps) {
    const Window& t = selection.times;
    text += format("  Range of time steps: %d %d %d\n", t.first, t.last, t.stride);
  }
  if (selection.levels) {
    const Window& z = *selection.levels;
    text += format("      Range of levels: %d %d %d\n", z.first, z.last, z.stride);
  }
  if (run.axes.dates && run.axes.dates->file_day != 0) {
    text += format(
        "          Dates shown: on the 28th of each month, where the files have day %d, which "
        "GrADS's months do not keep\n",
        run.axes.dates->file_day);
  }
  std::vector<std::string> paths;
  for (const std::string& operand : run.line.operands) paths.push_back(s.directory + operand);
  return text + workers + series_text(run) + input_list_text(paths);
}

}  // namespace kelvora
