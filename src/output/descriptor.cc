// The GrADS descriptor of a run: its axes, its dates and a variable for each input.
#include "output/descriptor.h"

#include <filesystem>

#include "model/dates.h"
#include "model/grid.h"
#include "model/missing_value.h"
#include "model/paths.h"
#include "model/text.h"

namespace kelvora {
namespace {

constexpr char cmon[] = "janfebmaraprmayjunjulaugsepoctnovdec";

// Climatological week w is dated 3 January 1900 plus 7 (w - 1) days: day dd[w-1] of month mm[w-1].
constexpr unsigned char dd[WEEKS] = {3, 10, 17, 24, 31, 7, 14, 21, 28, 7, 14, 21, 28,
                                     4, 11, 18, 25, 2,  9, 16, 23, 30, 6, 13, 20, 27,
                                     4, 11, 18, 25, 1,  8, 15, 22, 29, 5, 12, 19, 26,
                                     3, 10, 17, 24, 31, 7, 14, 21, 28, 5, 12, 19, 26};
constexpr unsigned char mm[WEEKS] = {
    1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4,  4,  4,  4,  5,  5,  5,  5,  5,  6,  6,  6,  6,
    7, 7, 7, 7, 8, 8, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10, 10, 11, 11, 11, 11, 12, 12, 12, 12};

// An axis as the descriptor declares it: evenly spaced points as their first and their spacing
// (every real of the half-degree grid is a multiple of 0.25, exact in any precision), others as
// the list of their values, a few to a line.
std::string axis_lines(const char* name, const Axis& axis) {
  if (axis.even())
    return format("%s    %d LINEAR  %f %f\n", name, axis.points, axis.first, axis.step);
  std::string text = format("%s    %d LEVELS", name, axis.points);
  constexpr int VALUES_A_LINE = 8;
  for (int n = 0; n < axis.points; ++n) {
    if (n > 0 && n % VALUES_A_LINE == 0) text += "\n       ";
    text += format(" %.8g", axis.values[n]);
  }
  return text + "\n";
}

const char* month_letters(int month) { return cmon + 3 * (month - 1); }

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
    return std::string(dates.noleap ? "OPTIONS 365_day_calendar\n" : "") +
           format("TDEF    %d LINEAR %s %d%s\n", dates.count, grads_date(dates.first).c_str(),
                  dates.step.count, dates.step.unit);
  }
  if (times.kind == TimeKind::months) {
    const char* m = month_letters(times.first);
    return format("TDEF    %d LINEAR 15%c%c%c%d  1mo\n", times.count, m[0], m[1], m[2], 1900);
  }
  const char* m = month_letters(mm[times.first - 1]);
  return format("TDEF    %d LINEAR 12Z%d%c%c%c1900 7dy\n", times.count, dd[times.first - 1], m[0],
                m[1], m[2]);
}

// GrADS's own projection by its numbers, or the supplementary file of BILIN, named from the
// descriptor's folder as DSET names the data file.
std::string pdef_line(const DataSet& data_set) {
  const Pdef& pdef = data_set.display->pdef;
  std::string line =
      format("PDEF    %d %d %s", data_set.grid.columns(), data_set.grid.rows(), pdef.name());
  for (const double value : pdef.parameters) line += format(" %.10g", value);
  if (pdef.kind == Pdef::Kind::bilin) {
    line +=
        " STREAM BINARY " + data_set_path(data_set.display->points_file, data_set.descriptor_file);
  }
  return line + "\n";
}

std::string vertical_lines(const std::vector<double>& levels) {
  if (levels.empty()) return "ZDEF    1 LEVELS  0\n";
  return axis_lines("ZDEF", {static_cast<int>(levels.size()), levels.front(), 0, levels});
}

}  // namespace

std::string descriptor_text(const DataSet& data_set) {
  const RectilinearGrid& grid =
      data_set.display ? data_set.display->grid : *data_set.grid.rectilinear();
  std::string text =
      "DSET    " + data_set_path(data_set.data_file, data_set.descriptor_file) + "\n";
  text += "TITLE   OSK/COADS Half Degree Analyzed fields\n";
  text += std::string("UNDEF  ") + MISSING_VALUE_TEXT + "\n";
  if (data_set.display) text += pdef_line(data_set);
  text += axis_lines("XDEF", grid.longitude);
  text += axis_lines("YDEF", grid.latitude);
  text += vertical_lines(data_set.levels);
  text += time_lines(data_set.times);
  text += format("VARS    %zu\n", data_set.variables.size());
  const std::string levels = std::to_string(data_set.levels.size());
  for (const Variable& v : data_set.variables)
    text += v.name + " " + (v.levelled ? levels : "0") + " 0 " + v.description + "\n";
  text += "ENDVARS\n";
  return text;
}

void write_descriptor(OutputFile& file, const DataSet& data_set) {
  const std::string text = descriptor_text(data_set);
  file.write(text.data(), text.size());
  file.close();
}

}  // namespace kelvora
