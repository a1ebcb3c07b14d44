// Assembles the data set of a run.
#include "cli/data_set_builder.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "cli/in_place.h"
#include "cli/period_files.h"
#include "cli/vectors.h"
#include "model/member_files.h"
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

// The segment of the `entry`-th entry of a series: its steps that the selection takes, as the
// data set's member `member`, which is the entry's own `stored` along its member dimension where
// it has one.
void add_segment(std::vector<Segment>& segments, const Series& series, std::size_t entry,
                 const RunPlan& plan, int member, int stored) {
  const InputAxes& axes = plan.axes;
  const int k = series.entries[entry];
  if (!axes.steps[k]) return;
  const InputFile& input = plan.inputs.entries[k];
  const std::vector<std::string>& labels = axes.storage[k].members;
  const std::string description =
      labels.empty() ? input.description : input.description + ", member " + labels[stored];
  segments.push_back({input.path, input.variable, *axes.steps[k], description,
                      series.offsets[entry], placement_of(plan, axes.storage[k]),
                      axes.storage[k].identity, member, stored, axes.storage[k].reads});
}

// The segments of a series, each entry's in date order.
void add_segments(std::vector<Segment>& segments, const Series& series, const RunPlan& plan,
                  int member, int stored) {
  for (std::size_t m = 0; m < series.entries.size(); ++m)
    add_segment(segments, series, m, plan, member, stored);
}

// Every member's segments, member by member.
std::vector<Segment> segments_of(const MemberSeries& variable, const RunPlan& plan) {
  std::vector<Segment> segments;
  const int members = static_cast<int>(plan.ensemble.members.size());
  for (int m = 0; m < std::max(members, 1); ++m) {
    if (variable.along_dimension) {
      add_segments(segments, plan.axes.series[variable.series.front()], plan, m, m);
    } else if (variable.lagged) {
      add_segment(segments, plan.axes.series[variable.series.front()], m, plan, m, 0);
    } else {
      add_segments(
          segments,
          plan.axes.series[variable.series[std::min<std::size_t>(m, variable.series.size() - 1)]],
          plan, m, 0);
    }
  }
  return segments;
}

// The variables of a data set that joins the periods of other inputs are each of a series of
// files, whose names differ by their periods, and are named as a run over all of them names them.
void name_after_variables(std::vector<Variable>& variables) {
  std::vector<std::string> stems;
  for (const Variable& v : variables) stems.push_back(v.segments.front().variable);
  const std::vector<std::string> names = grads_variable_names(stems);
  for (std::size_t n = 0; n < variables.size(); ++n) variables[n].name = names[n];
}

// A GrADS variable whose members are files of their own is named, like a series, after the
// variable they share, and described by its first and last member's files.
std::string stem_of(const MemberSeries& variable, const RunPlan& plan) {
  const Series& first = plan.axes.series[variable.series.front()];
  if (variable.series.size() == 1) return stem_of(first, plan.inputs);
  return plan.inputs.entries[first.entries.front()].variable;
}

std::string description_of(const MemberSeries& variable, const RunPlan& plan) {
  const InputFileTable& inputs = plan.inputs;
  const Series& first = plan.axes.series[variable.series.front()];
  if (variable.series.size() == 1) return description_of(first, inputs);
  const InputFile& from = inputs.entries[first.entries.front()];
  const InputFile& to = inputs.entries[plan.axes.series[variable.series.back()].entries.front()];
  return from.path + " to " + to.path + from.description.substr(from.path.size());
}

std::vector<Variable> variables_of(const RunSettings& s, const RunPlan& plan) {
  const std::vector<MemberSeries>& all = plan.ensemble.variables;
  std::vector<NameSource> sources;
  for (const MemberSeries& variable : all) {
    const int entry = plan.axes.series[variable.series.front()].entries.front();
    sources.push_back({plan.inputs.entries[entry].variable, stem_of(variable, plan)});
  }
  const std::vector<std::string> names =
      s.grads_names.empty() ? data_set_variable_names(sources) : s.grads_names;
  std::vector<Variable> variables;
  for (std::size_t n = 0; n < all.size(); ++n) {
    const int entry = plan.axes.series[all[n].series.front()].entries.front();
    variables.push_back({names[n], description_of(all[n], plan), plan.axes.levelled[entry],
                         segments_of(all[n], plan), plan.axes.standard_names[entry]});
  }
  return variables;
}

// The times of each member of a lagged ensemble that the selection takes, on the data set's time
// axis: the steps of its own entry, counted from the ensemble's.
std::vector<Member> members_of(const RunPlan& plan) {
  std::vector<Member> members = plan.ensemble.members;
  const auto lagged = std::find_if(plan.ensemble.variables.begin(), plan.ensemble.variables.end(),
                                   [](const MemberSeries& v) { return v.lagged; });
  if (lagged == plan.ensemble.variables.end()) return members;
  const Series& series = plan.axes.series[lagged->series.front()];
  const Window& selected = plan.selection.times;
  for (std::size_t m = 0; m < members.size(); ++m) {
    const Window& own = *plan.axes.steps[series.entries[m]];
    const TimeSpan span{(series.offsets[m] + own.first - selected.first) / selected.stride,
                        own.count()};
    if (span != TimeSpan{0, selected.count()}) members[m].span = span;
  }
  return members;
}

}  // namespace

DataSet build_data_set(const RunSettings& settings, const RunPlan& plan) {
  const Selection& selection = plan.selection;
  const Grid& grid = plan.grid;
  const InputAxes& axes = plan.axes;
  DataSet set;
  set.title = axes.title;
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
  set.members = members_of(plan);
  set.raw = settings.raw;
  set.layout.form = settings.ascii ? Form::text : Form::binary;
  set.layout.byte_order = settings.byte_order;
  set.layout.records = settings.sequential;
  set.files = {{settings.data_file, 0, set.times.count}};
  if (plan.in_place) {
    take_inputs_in_place(set, *plan.in_place);
  } else if (settings.template_files) {
    take_periods(set);
  } else if (set.lagged()) {
    set.layout.file_a_member = true;
    set.files = member_files(set);
  }
  if (set.joined && !set.joined->files.empty() && settings.grads_names.empty()) {
    name_after_variables(set.variables);
    if (set.display)
      set.display->vector_pairs = grads_vector_pairs(settings.vectors, set.variables);
  }
  return set;
}

}  // namespace kelvora
