// The GrADS descriptor of a run: its axes, its dates and a variable for each input.
#include "output/descriptor.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "model/dates.h"
#include "model/grid.h"
#include "model/missing_value.h"
#include "model/paths.h"
#include "model/periods.h"
#include "model/text.h"

namespace kelvora {
namespace {

// How far the points that GrADS makes of a LINEAR line may lie from the axis's own: a millionth
// of a step, at the last point too.
constexpr double LINEAR_TOLERANCE = 1e-6;

// The title of the climatologies the program was first made for, and of any data set whose input
// gives none.
const std::string HALF_DEGREE_TITLE = "OSK/COADS Half Degree Analyzed fields";

double as_written(double value, int decimals) {
  return std::strtod(format("%.*f", decimals, value).c_str(), nullptr);
}

// The decimals that put every point of an evenly spaced axis, as GrADS counts it from the first
// and the spacing written, within LINEAR_TOLERANCE of a step of its place: six ("%f") where they
// do, as they do for every real of the half-degree grid (multiples of 0.25, exact), more for fine
// grids (1/120 degree written with six would run 1.7 steps off by the last of 43200 points).
int linear_decimals(const Axis& axis) {
  const double last = static_cast<double>(axis.points - 1);
  const double tolerance = LINEAR_TOLERANCE * std::fabs(axis.step);
  int decimals = 6;
  for (; decimals < 17; ++decimals) {
    const double first = as_written(axis.first, decimals), step = as_written(axis.step, decimals);
    const double drift = std::fabs(first + last * step - (axis.first + last * axis.step));
    if (std::fabs(first - axis.first) <= tolerance && drift <= tolerance) break;
  }
  return decimals;
}

// An axis as the descriptor declares it: evenly spaced points as their first and their spacing,
// others as the list of their values, a few to a line.
std::string axis_lines(const char* name, const Axis& axis) {
  if (axis.even()) {
    const int d = linear_decimals(axis);
    return format("%s    %d LINEAR  %.*f %.*f\n", name, axis.points, d, axis.first, d, axis.step);
  }
  std::string text = format("%s    %d LEVELS", name, axis.points);
  constexpr int VALUES_A_LINE = 8;
  for (int n = 0; n < axis.points; ++n) {
    if (n > 0 && n % VALUES_A_LINE == 0) text += "\n       ";
    text += format(" %.8g", axis.values[n]);
  }
  return text + "\n";
}

}  // namespace

std::string data_set_path(const std::string& data_file, const std::string& descriptor_file) {
  if (!data_file.empty() && data_file.front() == '/') return data_file;
  const std::string base = data_file.substr(data_file.rfind('/') + 1);
  const std::string data_folder = folder_of(data_file);
  // A descriptor sent to a device or a pipe ends up wherever its reader puts it; the current
  // folder is the likeliest place.
  const std::string control_folder =
      writes_directly(descriptor_file) ? std::string(".") : folder_of(descriptor_file);
  const std::string caret = "^";
  if (data_folder == control_folder) return caret + base;
  // GrADS puts the descriptor's folder, as it was given, in front of the name, and the system then
  // resolves any ".." from where that folder really is: the path runs between the folders as they
  // are on disk, symbolic links resolved.
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path from = fs::weakly_canonical(fs::absolute(control_folder, error), error);
  const fs::path to = fs::weakly_canonical(fs::absolute(data_folder, error), error);
  const fs::path relative = to.lexically_relative(from);
  if (error || relative.empty()) return (fs::absolute(data_folder, error) / base).string();
  return caret + (relative == "." ? base : (relative / base).string());
}

namespace {

std::string time_lines(const Times& times) {
  if (times.dates) {
    const TimeLine& dates = *times.dates;
    return format("TDEF    %d LINEAR %s %d%s\n", dates.count, grads_date(dates.first).c_str(),
                  dates.step.count, dates.step.unit);
  }
  if (times.kind == TimeKind::months) {
    const char* m = month_letters(times.first);
    return format("TDEF    %d LINEAR 15%c%c%c%d  1mo\n", times.count, m[0], m[1], m[2], 1900);
  }
  const Date week = climatological_week(times.first);
  const char* m = month_letters(week.month);
  return format("TDEF    %d LINEAR %dZ%d%c%c%c%d 7dy\n", times.count, week.hour, week.day, m[0],
                m[1], m[2], week.year);
}

// GrADS's keywords for how the data files lie (the writer's) and how the dates count, on one
// line; none where the data file is plain floats of the machine's order and the calendar the
// standard one.
std::string options_line(const DataSet& data_set, const std::vector<std::string>& options) {
  std::string keywords;
  for (const std::string& keyword : options) keywords += " " + keyword;
  if (data_set.times.dates && data_set.times.dates->noleap) keywords += " 365_day_calendar";
  return keywords.empty() ? "" : "OPTIONS" + keywords + "\n";
}

// The variables whose components GrADS turns from the grid's axes to the earth's, "u,v" a pair;
// none where there are none.
std::string vector_pairs_line(const std::vector<std::pair<std::string, std::string>>& pairs) {
  if (pairs.empty()) return "";
  std::string line = "VECTORPAIRS";
  for (const auto& [x, y] : pairs) line += " " + x + "," + y;
  return line + "\n";
}

// GrADS's own projection by its numbers, or the supplementary file of BILIN, named from the
// descriptor's folder as DSET names the data file; then the vector pairs it turns.
std::string pdef_line(const DataSet& data_set) {
  const Pdef& pdef = data_set.display->pdef;
  std::string line =
      format("PDEF    %d %d %s", data_set.grid.columns(), data_set.grid.rows(), pdef.name());
  for (const double value : pdef.parameters) line += format(" %.10g", value);
  if (pdef.kind == Pdef::Kind::bilin) {
    line +=
        " STREAM BINARY " + data_set_path(data_set.display->points_file, data_set.descriptor_file);
  }
  return line + "\n" + vector_pairs_line(data_set.display->vector_pairs);
}

// The members of the data set's ensemble by their names, a few to a line (GrADS reads a line of
// at most 511 characters, and the names that a line lacks from the lines after it); none without
// an ensemble. A lagged ensemble's members each by their name, their number of times and their
// first date, a line each between EDEF and ENDEDEF, as GrADS finds them in their own files.
std::string member_lines(const DataSet& data_set) {
  const std::vector<Member>& members = data_set.members;
  if (members.empty()) return "";
  if (data_set.lagged()) {
    std::string text = format("EDEF    %zu\n", members.size());
    for (std::size_t m = 0; m < members.size(); ++m) {
      const TimeSpan span = data_set.span_of(static_cast<int>(m));
      text += format("%s %d %s\n", members[m].name.c_str(), span.count,
                     grads_date(date_at(*data_set.times.dates, span.first)).c_str());
    }
    return text + "ENDEDEF\n";
  }
  std::string text = format("EDEF    %zu NAMES", members.size());
  constexpr std::size_t NAMES_A_LINE = 10;
  for (std::size_t m = 0; m < members.size(); ++m) {
    if (m > 0 && m % NAMES_A_LINE == 0) text += "\n       ";
    text += " " + members[m].name;
  }
  return text + "\n";
}

std::string vertical_lines(const std::vector<double>& levels) {
  if (levels.empty()) return "ZDEF    1 LEVELS  0\n";
  return axis_lines("ZDEF", {static_cast<int>(levels.size()), levels.front(), 0, levels});
}

}  // namespace

std::string layout_lines(const DataSet& data_set, const std::vector<std::string>& options) {
  const RectilinearGrid& grid =
      data_set.display ? data_set.display->grid : *data_set.grid.rectilinear();
  return axis_lines("XDEF", grid.longitude) + axis_lines("YDEF", grid.latitude) +
         vertical_lines(data_set.levels) + options_line(data_set, options);
}

std::string descriptor_text(const DataSet& data_set, const DescriptorLines& lines) {
  std::string text = "DSET    " + lines.data_path + "\n";
  const InputLines& inputs = lines.inputs;
  for (const std::string& line : inputs.lines) text += line + "\n";
  text += "TITLE   " + (data_set.title.empty() ? HALF_DEGREE_TITLE : data_set.title) + "\n";
  text +=
      "UNDEF  " + (inputs.undef.empty() ? std::string(MISSING_VALUE_TEXT) : inputs.undef) + "\n";
  if (data_set.display) text += pdef_line(data_set);
  text += layout_lines(data_set, lines.options);
  // A data set of a file a period that joins its folder's declares the time line through all.
  Times times = data_set.times;
  if (data_set.joined) times.dates = data_set.joined->line;
  text += time_lines(times);
  text += member_lines(data_set);
  text += format("VARS    %zu\n", data_set.variables.size());
  const std::string levels = std::to_string(data_set.levels.size());
  for (std::size_t n = 0; n < data_set.variables.size(); ++n) {
    const Variable& v = data_set.variables[n];
    // Read from an input, a record names its netCDF variable and gives its dimensions as units.
    const InPlaceVariable* source = n < inputs.sources.size() ? &inputs.sources[n] : nullptr;
    text += (source ? source->name + "=>" : "") + v.name + " " + (v.levelled ? levels : "0") + " " +
            (source ? source->dimensions : "0") + " " + v.description + "\n";
  }
  text += "ENDVARS\n";
  return text;
}

void write_descriptor(OutputFile& file, const DataSet& data_set, const DescriptorLines& lines) {
  const std::string text = descriptor_text(data_set, lines);
  file.write(text.data(), text.size());
  file.close();
}

}  // namespace kelvora
