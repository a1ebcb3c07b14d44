// The GrADS descriptor of a run: its axes, its dates and a variable for each input.
#include "output/descriptor.h"

#include <filesystem>

#include "output/grads_names.h"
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

// An axis of the window first, first + stride, ...: evenly spaced points as their first and their
// spacing (every real of the half-degree grid is a multiple of 0.25, exact in any precision),
// others as the list of their values, a few to a line.
std::string axis_lines(const char* name, const Axis& axis, int first, int last, int stride) {
  const int count = point_count(first, last, stride);
  if (axis.even()) {
    return format("%s    %d LINEAR  %f %f\n", name, count, axis.at(first),
                  axis.step * static_cast<double>(stride));
  }
  std::string text = format("%s    %d LEVELS", name, count);
  constexpr int VALUES_A_LINE = 8;
  for (int n = 0; n < count; ++n) {
    if (n > 0 && n % VALUES_A_LINE == 0) text += "\n       ";
    text += format(" %.8g", axis.at(first + n * stride));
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

std::string descriptor_text(const RunSettings& s, const InputFileTable& inputs, const Grid& grid,
                            const InputAxes& axes) {
  const std::optional<TimeLine>& dates = axes.dates;
  std::string text = "DSET    " + data_set_path(s.data_file, s.descriptor_file) + "\n";
  text += "TITLE   OSK/COADS Half Degree Analyzed fields\n";
  text += std::string("UNDEF  ") + MISSING_VALUE_TEXT + "\n";
  const Axis longitude = s.swap ? grid.turned_longitude() : grid.longitude;
  text += axis_lines("XDEF", longitude, s.i1, s.i2, s.idel);
  text += axis_lines("YDEF", grid.latitude, s.j1, s.j2, s.jdel);
  const int levels = axes.levels.count() > 0 ? point_count(s.z1, s.z2, s.zdel) : 0;
  if (levels == 0) {
    text += "ZDEF    1 LEVELS  0\n";
  } else {
    const Axis z{axes.levels.count(), axes.levels.values.front(), 0, axes.levels.values};
    text += axis_lines("ZDEF", z, s.z1, s.z2, s.zdel);
  }
  if (dates) {
    if (dates->noleap) text += "OPTIONS 365_day_calendar\n";
    text += format("TDEF    %d LINEAR %s %d%s\n", dates->count, grads_date(dates->first).c_str(),
                   dates->step.count, dates->step.unit);
  } else if (s.monthly()) {
    const char* m = month_letters(s.m1);
    text += format("TDEF    %d LINEAR 15%c%c%c%d  1mo\n", s.m2 - s.m1 + 1, m[0], m[1], m[2], 1900);
  } else {
    const char* m = month_letters(mm[s.w1 - 1]);
    text += format("TDEF    %d LINEAR 12Z%d%c%c%c1900 7dy\n", s.w2 - s.w1 + 1, dd[s.w1 - 1], m[0],
                   m[1], m[2]);
  }
  text += format("VARS    %d\n", inputs.file_count());
  const std::vector<std::string> names =
      s.grads_names.empty() ? grads_variable_names(inputs) : s.grads_names;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const bool levelled = k < axes.levelled.size() && axes.levelled[k];
    text += names[k] + " " + std::to_string(levelled ? levels : 0) + " 0 " +
            inputs.entries[k].description + "\n";
  }
  text += "ENDVARS\n";
  return text;
}

void write_descriptor(OutputFile& file, const RunSettings& settings, const InputFileTable& inputs,
                      const Grid& grid, const InputAxes& axes) {
  const std::string text = descriptor_text(settings, inputs, grid, axes);
  file.write(text.data(), text.size());
  file.close();
}

}  // namespace kelvora
