// The checks of a run that GrADS reads in place, and the descriptor's reading of its inputs.
#include "cli/in_place.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "cli/data_set_builder.h"
#include "cli/run_check.h"
#include "model/failure.h"
#include "model/grads_undef.h"
#include "model/missing_value.h"
#include "model/name_template.h"
#include "model/periods.h"
#include "model/text.h"
#include "output/in_place_writer.h"

namespace kelvora {
namespace {

// GrADS turns a file's longitudes to show them from another only where XDEF's points make a
// circle within this many degrees.
constexpr double GRADS_CIRCLE_TOLERANCE = 0.01;

// What a refusal needs to offer the run that converts instead.
struct Context {
  const CommandLine& line;
  InputReader& reader;
};

// "; convert instead with: kelvora -i 1,720,2 sst.nc": the command line without --in-place, where
// it passes the checks of a run on the same inputs; else nothing.
std::string converting_command(const Context& c) {
  std::vector<std::string> words = c.line.converting_options;
  words.insert(words.end(), c.line.operands.begin(), c.line.operands.end());
  if (!run_passes(words, c.reader)) return "";
  std::string command = "kelvora";
  for (const std::string& word : words) command += " " + shell_word(word);
  return "; convert instead with: " + command;
}

[[noreturn]] void refuse(const Context& c, const std::string& reason) {
  throw Failure::error("kelvora: --in-place: " + reason + converting_command(c) + "\n");
}

// "2nd", "3rd", "11th".
std::string ordinal(int n) {
  const int last = n % 10, tens = n % 100;
  const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                       : last == 1                ? "st"
                       : last == 2                ? "nd"
                       : last == 3                ? "rd"
                                                  : "th";
  return std::to_string(n) + suffix;
}

// "columns 11 to 20, every 2nd, of the 720 that sst.nc stores": a part of an axis as the file
// counts it, from 1; `first` from 0.
std::string stored_part(const char* what, int first, int stride, int count, int stored,
                        const std::string& path) {
  std::string text = format("%s %d to %d", what, first + 1, first + 1 + (count - 1) * stride);
  if (stride > 1) text += ", every " + ordinal(stride) + ",";
  return text + format(" of the %d that ", stored) + shell_word(path) + " stores";
}

[[noreturn]] void refuse_part(const Context& c, const char* axis, const std::string& part) {
  refuse(c, std::string("GrADS reads a netCDF file's ") + axis +
                " from the first it stores, every one, but the run takes " + part);
}

// ---- What GrADS reads of each input ----

// The data file's form: GrADS reads the values as the inputs store them.
void check_form(const Context& c) {
  const RunSettings& s = c.line.settings;
  std::string form;
  if (s.ascii) form = "-a writes a data file of text";
  if (s.byte_order == ByteOrder::big)
    form = "--big-endian writes a data file of floats most significant byte first";
  if (s.byte_order == ByteOrder::little)
    form = "--little-endian writes a data file of floats least significant byte first";
  if (s.sequential) form = "--sequential writes a data file of Fortran records";
  if (!form.empty())
    refuse(c, form + ", but GrADS reads the values in place, as the inputs store them");
}

std::vector<std::string> paths_of(const Variable& variable) {
  std::vector<std::string> paths;
  for (const Segment& segment : variable.segments) paths.push_back(segment.path);
  return paths;
}

// The segments of member `member` (from 0) of `variable`, in time order.
std::vector<const Segment*> member_segments(const Variable& variable, int member) {
  std::vector<const Segment*> segments;
  for (const Segment& segment : variable.segments) {
    if (segment.member == member) segments.push_back(&segment);
  }
  return segments;
}

// "u.nc", or "u_2000.nc to u_2009.nc".
std::string named_files(const std::vector<std::string>& paths) {
  const std::string first = shell_word(paths.front());
  return paths.size() == 1 ? first : first + " to " + shell_word(paths.back());
}

// One DSET names the files of every variable.
void check_one_source(const Context& c, const DataSet& set) {
  const Variable& first = set.variables.front();
  for (const Variable& v : set.variables) {
    if (paths_of(v) == paths_of(first)) continue;
    refuse(c,
           "GrADS reads every variable of a descriptor from one file, or one series of files, "
           "but " +
               first.name + " lies in " + named_files(paths_of(first)) + " and " + v.name + " in " +
               named_files(paths_of(v)));
  }
}

// Longitudes that GrADS shows from any of them: evenly spaced round a whole circle.
bool grads_turns(const Axis& longitude) {
  return longitude.even() &&
         std::fabs(longitude.points * longitude.step - 360.0) < GRADS_CIRCLE_TOLERANCE;
}

// Every column of a row from the first stored, or every one of a whole circle, which GrADS turns.
void check_columns(const Context& c, const DataSet& set, const Placement& p,
                   const std::string& path) {
  const Window& w = p.columns;
  const bool whole = w.stride == 1 && w.count() == p.row_length;
  if (w.stride == 1 && p.stored_column(w.first) == 0) return;
  const RectilinearGrid* grid = set.grid.rectilinear();
  if (whole && grid && grads_turns(grid->longitude)) return;
  if (whole) {
    refuse(c, format("GrADS reads a netCDF file's columns from the first it stores, and shows "
                     "them from another only round a circle of even steps, but the run shows the "
                     "%d that ",
                     p.row_length) +
                  shell_word(path) + " stores from the " + ordinal(p.stored_column(w.first) + 1));
  }
  refuse_part(
      c, "columns",
      stored_part("columns", p.stored_column(w.first), w.stride, w.count(), p.row_length, path));
}

void check_rows(const Context& c, const Placement& p, int stored, const std::string& path) {
  if (p.rows.first == 0 && p.rows.stride == 1) return;
  refuse_part(c, "rows",
              stored_part("rows", p.rows.first, p.rows.stride, p.rows.count, stored, path));
}

// The stored levels from the first, bottom up or from the top; true for the top first.
bool levels_from_top(const Context& c, const Placement& p, int stored, const std::string& path) {
  const int n = static_cast<int>(p.levels.size());
  bool up = true, down = true;
  for (int k = 0; k < n; ++k) {
    up = up && p.levels[k] == k;
    down = down && p.levels[k] == n - 1 - k;
  }
  if (up || down) return !up;
  const auto [low, high] = std::minmax_element(p.levels.begin(), p.levels.end());
  const int stride = n > 1 ? std::abs(p.levels[1] - p.levels[0]) : 1;
  refuse_part(c, "levels",
              stored_part("levels", *low, stride, (*high - *low) / stride + 1, stored, path));
}

// The time dimension's length of `field` in `input`, where it has one.
int stored_steps(const InputDescription* input, const std::string& variable, int fallback) {
  if (!input) return fallback;
  for (const FieldDescription& field : input->fields) {
    if (field.name != variable) continue;
    for (std::size_t k = 0; k < field.roles.size(); ++k) {
      if (field.roles[k] == Role::t)
        return static_cast<int>(input->dimensions[field.dimensions[k]].length);
    }
  }
  return fallback;
}

// The steps of a series from the first stored step of its first file: each later file is then
// read whole but the last, from its first.
void check_steps(const Context& c, const Segment& first) {
  const Window& steps = first.steps;
  if (steps.first == 1 && steps.stride == 1) return;
  const int stored = stored_steps(c.reader.describe(first.path), first.variable, steps.last);
  refuse_part(
      c, "time steps",
      stored_part("time steps", steps.first - 1, steps.stride, steps.count(), stored, first.path));
}

// Where the values lie in the inputs, which every segment must share: GrADS reads each file of a
// descriptor alike. Sets the reading's yrev and zrev.
void check_placement(const Context& c, const DataSet& set, const RunPlan& plan,
                     InPlaceReading& reading) {
  const Segment& first = set.variables.front().segments.front();
  check_steps(c, first);
  const Segment* levelled = nullptr;
  for (const Variable& v : set.variables) {
    for (const Segment& s : v.segments) {
      check_columns(c, set, s.placement, s.path);
      check_rows(c, s.placement, plan.grid.rows(), s.path);
      if (v.levelled && !levelled) levelled = &s;
      const bool alike = s.placement.rows == first.placement.rows &&
                         s.placement.column_shift == first.placement.column_shift &&
                         (!v.levelled || s.placement.levels == levelled->placement.levels);
      if (!alike) {
        refuse(c, "GrADS reads every file of a descriptor alike, but " + shell_word(s.path) +
                      " stores its grid or its levels otherwise than " + shell_word(first.path));
      }
    }
  }
  reading.rows_reversed = first.placement.rows_reversed;
  if (levelled) {
    reading.levels_reversed =
        levels_from_top(c, levelled->placement, plan.axes.levels.count(), levelled->path);
  }
}

// ---- A series of files, the members of an ensemble ----

// GrADS's template that finds each file of a series by its dates.
std::string series_path(const Context& c, const DataSet& set) {
  const std::vector<const Segment*> segments = member_segments(set.variables.front(), 0);
  if (segments.size() == 1) return segments.front()->path;
  PeriodFault fault;
  const std::optional<std::string> period = period_template(set, &fault);
  std::vector<std::string> paths;
  std::vector<Date> firsts;
  int time = 0;
  for (const Segment* s : segments) {
    paths.push_back(s->path);
    firsts.push_back(date_at(*set.times.dates, time));
    time += s->steps.count();
  }
  if (!period) {
    const Segment& wide = set.variables[fault.variable].segments[fault.segment];
    refuse(c,
           "GrADS finds each file of a series by the year, month, day, hour or minute its "
           "steps lie in, but those of " +
               shell_word(wide.path) + " are none of their own");
  }
  const std::optional<std::string> name = names_template(paths, firsts, *period);
  if (!name) {
    refuse(c, "GrADS finds each file of a series by its dates, through a template such as " +
                  *period + ", but the names " + named_files(paths) +
                  " do not hold their dates as " + *period + " writes them (" +
                  filled(*period, firsts.front()) + " for " + shell_word(paths.front()) + ")");
  }
  return *name;
}

// The members of an ensemble along a dimension of the input are read in its order; those of
// files of their own through GrADS's template of their names in EDEF (%e).
std::string members_path(const Context& c, const DataSet& set, const std::string& path) {
  const Variable& v = set.variables.front();
  std::vector<std::string> paths, names;
  for (int m = 0; m < set.member_count(); ++m) {
    const std::vector<const Segment*> member = member_segments(v, m);
    paths.push_back(member.front()->path);
    names.push_back(set.members[m].name);
    for (const Segment* s : member) {
      if (s->path == path && s->stored_member != m) {
        refuse(c, "GrADS reads the members of an ensemble in the order " + shell_word(path) +
                      " stores them, but the run reads them in another");
      }
    }
  }
  if (paths == std::vector<std::string>(paths.size(), path)) return path;
  const std::optional<std::string> name = members_template(paths, names);
  if (!name) {
    refuse(c, "GrADS finds the file of each member by its name in EDEF (" + names.front() +
                  "), but the names " + named_files(paths) +
                  " do not hold the members' names as they stand");
  }
  return *name;
}

// ---- How the values are decoded ----

const FieldDescription* field_of(InputReader& reader, const Segment& segment) {
  const InputDescription* input = reader.describe(segment.path);
  if (!input) return nullptr;
  for (const FieldDescription& field : input->fields) {
    if (field.name == segment.variable) return &field;
  }
  return nullptr;
}

// The segment's variable as kelvora decodes it, refused where GrADS lacks a rule of it.
CodedVariable coded(const Context& c, const Segment& segment) {
  const FieldDescription* field = field_of(c.reader, segment);
  const std::string name = "\"" + segment.variable + "\" of " + shell_word(segment.path);
  // A field read by the place of its dimensions alone has no coding described (packing, fill
  // values), which a descriptor over it would then leave out: GrADS would show the values stored.
  if (!field) {
    refuse(c, name +
                  " is no field of its file's groups (its rows and columns have no "
                  "coordinates), and kelvora cannot tell GrADS how to decode its values");
  }
  CodedVariable v{name, field->coding};
  if (const std::string reason = rule_grads_lacks(v); !reason.empty()) refuse(c, reason);
  return v;
}

// Where the segment's values are packed, GrADS unpacks them.
void note_packing(InputReader& reader, const Segment& segment, InPlaceReading& reading) {
  const FieldDescription* field = field_of(reader, segment);
  if (field && (field->coding.scale_factor || field->coding.add_offset)) reading.unpacked = true;
}

// GrADS's letters for the dimensions of a field as kelvora reads them, in its order: its time,
// levels, members, rows and columns, and the one value of any other dimension.
std::string dimensions_of(const Context& c, const Variable& v, const Segment& segment) {
  const FieldDescription* field = field_of(c.reader, segment);
  if (!field) return v.levelled ? "t,z,y,x" : "t,y,x";
  std::string letters;
  for (const Role role : field->roles) {
    // A single leading dimension that the run reads as its time, whatever its name suggests.
    const Role read = role == Role::z && !v.levelled ? Role::t : role;
    static const char* const LETTERS[] = {"x", "y", "z", "t", "e", "0"};
    if (!letters.empty()) letters += ',';
    letters += LETTERS[static_cast<int>(read)];
  }
  return letters;
}

// A name GrADS reads up to its first blank.
void check_name(const Context& c, const char* what, const std::string& name) {
  const char* reason = holds_control(name)                   ? "it holds a control character"
                       : name.find(' ') != std::string::npos ? "GrADS reads it up to a space"
                                                             : nullptr;
  if (reason)
    refuse(c, "the descriptor cannot hold the " + std::string(what) + " " + shown(name) + ": " +
                  reason);
}

// Each variable's record, its missing value and packing, over every file it lies in.
void read_variables(const Context& c, const DataSet& set, InPlaceReading& reading) {
  std::vector<CodedVariable> all;
  for (const Variable& v : set.variables) {
    const Segment& first = v.segments.front();
    check_name(c, "netCDF variable name", first.variable);
    reading.variables.push_back({first.variable, dimensions_of(c, v, first)});
    for (const Segment& s : v.segments) {
      if (dimensions_of(c, v, s) != reading.variables.back().dimensions) {
        refuse(c, "GrADS reads every file of a descriptor alike, but \"" + s.variable + "\" of " +
                      shell_word(s.path) + " has other dimensions than in " +
                      shell_word(first.path));
      }
      if (set.raw) continue;
      all.push_back(coded(c, s));
      note_packing(c.reader, s, reading);
    }
  }
  if (set.raw) {
    reading.undef = MISSING_VALUE;  // the values as stored, with no rule of their own
    return;
  }
  const std::variant<Undef, std::string> undef = grads_undef(all);
  if (const std::string* reason = std::get_if<std::string>(&undef)) refuse(c, *reason);
  reading.undef_attribute = std::get<Undef>(undef).attribute;
  reading.undef = std::get<Undef>(undef).value;
}

}  // namespace

InPlaceReading check_in_place(const CommandLine& line, InputReader& reader, const RunPlan& plan) {
  const Context c{line, reader};
  check_form(c);
  RunSettings converting = line.settings;
  converting.template_files = false;
  const DataSet set = build_data_set(converting, plan);
  check_one_source(c, set);
  InPlaceReading reading;
  check_placement(c, set, plan, reading);
  reading.path = series_path(c, set);
  const bool series = member_segments(set.variables.front(), 0).size() > 1;
  if (set.member_count() > 1) {
    const std::string first = reading.path;
    reading.path = members_path(c, set, first);
    reading.templated = reading.path != first;
  }
  reading.templated = reading.templated || series;
  check_name(c, "input path", input_path(reading.path, reading.templated, set.descriptor_file));
  read_variables(c, set, reading);
  return reading;
}

namespace {

// The longitudes of `axis`, a whole circle, from the one stored first (output column `first`,
// from 1); a circle further west where that would be 180 or east of it, as the files stored
// from -180 have them.
Axis from_column(const Axis& axis, int first) {
  Axis stored{axis.points, axis.at(first), axis.step, {}};
  if (!axis.even()) {
    for (int k = 0; k < axis.points; ++k) {
      const int index = (first - 1 + k) % axis.points;
      stored.values.push_back(axis.values[index] + (index < first - 1 ? 360.0 : 0.0));
    }
  }
  if (stored.first >= 180.0) {
    stored.first -= 360.0;
    for (double& value : stored.values) value -= 360.0;
  }
  return stored;
}

}  // namespace

void take_inputs_in_place(DataSet& data_set, const InPlaceReading& reading) {
  data_set.in_place = reading;
  data_set.files.clear();
  int time = 0;
  for (const Segment* segment : member_segments(data_set.variables.front(), 0)) {
    data_set.files.push_back({segment->path, time, segment->steps.count(), true});
    time += segment->steps.count();
  }
  // GrADS reads a row from the column stored first: a whole circle is shown from there.
  const Placement& p = data_set.variables.front().segments.front().placement;
  RectilinearGrid* grid = std::get_if<RectilinearGrid>(&data_set.grid.shape);
  if (!grid || p.stored_column(p.columns.first) == 0) return;
  const int first = (p.row_length - p.column_shift) % p.row_length + 1;
  grid->longitude = from_column(grid->longitude, first);
}

}  // namespace kelvora
