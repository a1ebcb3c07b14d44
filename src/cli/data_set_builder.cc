// Assembles the data set of a run.
#include "cli/data_set_builder.h"

#include <string>
#include <utility>
#include <vector>

#include "cli/period_files.h"
#include "cli/vectors.h"
#include "output/grads_names.h"
#include "output/grads_projection.h"
#include "output/pdef_file.h"

namespace kelvora {
namespace {

// The points the selection takes, longitudes turned where it turns the rows.
RectilinearGrid written_grid(const RectilinearGrid& grid, const Selection& s) {
  const Axis longitude = s.turned ? grid.turned_longitude() : grid.longitude;
  const bool whole = s.columns == Window{1, grid.longitude.points, 1};
  return {window_of(longitude, s.columns), window_of(grid.latitude, s.rows), grid.global && whole};
}

// A native grid as GrADS shows it, with the vector pairs it turns to the earth's axes.
Display display_of(const RunSettings& settings, const Grid& written, const Selection& s,
                   std::vector<std::pair<std::string, std::string>> pairs) {
  Display display{*s.shown, grads_projection(written, !pairs.empty()), "", std::move(pairs)};
  if (display.pdef.kind == Pdef::Kind::bilin)
    display.points_file = points_file_name(settings.descriptor_file, settings.data_file);
  return display;
}

std::vector<double> written_levels(const Levels& levels, const Selection& s) {
  std::vector<double> values;
  if (levels.count() == 0 || !s.levels) return values;
  for (int z = s.levels->first; z <= s.levels->last; z += s.levels->stride)
    values.push_back(levels.values[z - 1]);
  return values;
}

// A GrADS variable of one entry is named after its file, as it always was; one of a series of
// files after the variable they share, since their names differ by their periods.
std::string stem_of(const Series& series, const InputFileTable& inputs) {
  const InputFile& first = inputs.entries[series.entries.front()];
  return series.entries.size() == 1 ? first.stem : first.variable;
}

// "sst_2000.nc to sst_2009.nc", and the variable where the inputs give several.
std::string description_of(const Series& series, const InputFileTable& inputs) {
  const InputFile& first = inputs.entries[series.entries.front()];
  if (series.entries.size() == 1) return first.description;
  const InputFile& last = inputs.entries[series.entries.back()];
  const std::string variable = first.description.substr(first.path.size());
  return first.path + " to " + last.path + variable;
}

// Where the selection's rows, columns and levels lie in an entry: its levels are read in the
// order of the run's, as the reader reads them.
Placement placement_of(const RunPlan& plan, const EntryStorage& storage) {
  const Levels levels = storage.levels.count() == 0
                            ? storage.levels
                            : in_order_of(storage.levels, plan.axes.levels).value_or(storage.levels);
  return place_fields(plan.grid, storage.layout, plan.selection, levels);
}

// The segments of a series: each entry's steps that the selection takes, in date order.
std::vector<Segment> segments_of(const Series& series, const RunPlan& plan) {
  const InputAxes& axes = plan.axes;
  std::vector<Segment> segments;
  for (std::size_t m = 0; m < series.entries.size(); ++m) {
    const int k = series.entries[m];
    if (!axes.steps[k]) continue;
    const InputFile& input = plan.inputs.entries[k];
    segments.push_back({input.path, input.variable, *axes.steps[k], input.description,
                        series.offsets[m], placement_of(plan, axes.storage[k]),
                        axes.storage[k].identity});
  }
  return segments;
}

std::vector<Variable> variables_of(const RunSettings& s, const RunPlan& plan) {
  const InputFileTable& inputs = plan.inputs;
  const InputAxes& axes = plan.axes;
  std::vector<std::string> stems;
  for (const Series& series : axes.series) stems.push_back(stem_of(series, inputs));
  const std::vector<std::string> names =
      s.grads_names.empty() ? grads_variable_names(stems) : s.grads_names;
  std::vector<Variable> variables;
  for (std::size_t n = 0; n < axes.series.size(); ++n) {
    const Series& series = axes.series[n];
    const bool levelled = axes.levelled[series.entries.front()];
    variables.push_back({names[n], description_of(series, inputs), levelled,
                         segments_of(series, plan), axes.standard_names[series.entries.front()]});
  }
  return variables;
}

}  // namespace

DataSet build_data_set(const RunSettings& settings, const RunPlan& plan) {
  const Selection& selection = plan.selection;
  const Grid& grid = plan.grid;
  const InputAxes& axes = plan.axes;
  DataSet set;
  set.data_file = settings.data_file;
  set.descriptor_file = settings.descriptor_file;
  set.variables = variables_of(settings, plan);
  // Vectors along a latitude-longitude grid's axes are along the earth's already.
  auto pairs = grads_vector_pairs(settings.vectors, set.variables);
  if (const RectilinearGrid* lat_lon = grid.rectilinear()) {
    set.grid = written_grid(*lat_lon, selection);
  } else {
    set.grid = window_of(grid, selection.columns, selection.rows);
    set.display = display_of(settings, set.grid, selection, std::move(pairs));
  }
  set.levels = written_levels(axes.levels, selection);
  set.times = {selection.time_kind, selection.times.first, selection.times.count(), axes.dates};
  set.raw = settings.raw;
  set.layout.form = settings.ascii ? Form::text : Form::binary;
  set.layout.byte_order = settings.byte_order;
  set.layout.records = settings.sequential;
  set.files = {{settings.data_file, 0, set.times.count}};
  if (settings.template_files) take_periods(set);
  return set;
}

}  // namespace kelvora
