// libFuzzer target over the decoding of a time coordinate and the run's time steps on it,
// in-process, in a file held in memory: units, calendar and values as a file may have them, read by
// index or as a climatology. Input: text lines, the units, the calendar, "t1,t2,tdel", then the
// values (as strtod reads them: "nan", "inf", "1e300", "0x1p-1074" ...), and a line "fill=V" for a
// _FillValue.
#include <netcdf.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/fault_text.h"
#include "cli/time_selection.h"
#include "input/time_coordinate.h"
#include "model/failure.h"

using namespace kelvora;

namespace {

struct Coordinate {
  std::string units, calendar;
  long t[3] = {1, 1, 1};
  std::vector<double> values;
  bool has_fill = false;
  double fill = 0;
};

Coordinate coordinate_of(const std::uint8_t* data, std::size_t size) {
  std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
  Coordinate a;
  std::getline(lines, a.units);
  std::getline(lines, a.calendar);
  std::string range;
  std::getline(lines, range);
  const char* at = range.c_str();
  for (long& t : a.t) {
    char* end = nullptr;
    t = std::strtol(at, &end, 10);
    at = *end == ',' ? end + 1 : end;
  }
  for (std::string line; std::getline(lines, line) && a.values.size() < 256;) {
    if (line.rfind("fill=", 0) == 0) {
      a.has_fill = true, a.fill = std::strtod(line.c_str() + 5, nullptr);
    } else {
      a.values.push_back(std::strtod(line.c_str(), nullptr));
    }
  }
  return a;
}

// The coordinate in a file the library keeps in memory, or -1.
int file_of(const Coordinate& a, int& dim) {
  int ncid = -1, varid = -1;
  if (nc_create("time-axis.nc", NC_DISKLESS | NC_CLOBBER, &ncid) != NC_NOERR) return -1;
  nc_def_dim(ncid, "time", a.values.size(), &dim);
  nc_def_var(ncid, "time", NC_DOUBLE, 1, &dim, &varid);
  nc_put_att_text(ncid, varid, "units", a.units.size(), a.units.c_str());
  if (!a.calendar.empty())
    nc_put_att_text(ncid, varid, "calendar", a.calendar.size(), a.calendar.c_str());
  if (a.has_fill) nc_put_att_double(ncid, varid, "_FillValue", NC_DOUBLE, 1, &a.fill);
  nc_enddef(ncid);
  if (!a.values.empty()) nc_put_var_double(ncid, varid, a.values.data());
  return ncid;
}

bool one_line(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

// What every axis read guarantees: dates of the years GrADS counts, as many as the steps up to a
// fault, and a description of one line.
void check_axis(const TimeAxis& axis, const Coordinate& a) {
  if (axis.steps != static_cast<int>(a.values.size())) __builtin_trap();
  const std::size_t dated = axis.fault.empty() ? a.values.size() : axis.fault_step - 1u;
  if (!axis.dates.empty() && axis.dates.size() != dated) __builtin_trap();
  for (const Date& date : axis.dates) {
    if (!is_date(date, axis.calendar)) __builtin_trap();
  }
  // Steps between whole minutes: among the dates, in order, each more than half a second past one.
  int before = 0;
  for (const StepBetweenMinutes& b : axis.between_minutes) {
    if (b.step <= before || b.step > static_cast<int>(axis.dates.size()) || !(b.seconds >= 0.5) ||
        !(b.seconds < 59.5))
      __builtin_trap();
    before = b.step;
  }
  if (describe_axis(axis).find('\n') != std::string::npos) __builtin_trap();
}

// A run by index, and one by month: a time line of dates GrADS writes, or one line of status 3.
void check_runs(const TimeAxis& axis, const Coordinate& a) {
  for (const TimeKind kind : {TimeKind::steps, TimeKind::months}) {
    Selection s;
    s.time_kind = kind;
    s.times = kind == TimeKind::steps ? Window{static_cast<int>(a.t[0]), static_cast<int>(a.t[1]),
                                               static_cast<int>(a.t[2])}
                                      : Window{1, 1, 1};
    try {
      const auto line = time_line(s, axis, "in.nc");
      if (line && (line->count < 1 || line->step.count < 1 ||
                   grads_date(line->first).size() != 15 || !is_date(line->first, axis.calendar) ||
                   !is_date(line->first, grads_calendar(line->noleap))))
        __builtin_trap();
    } catch (const Failure& failure) {
      if (failure.status != STATUS_INPUT || !one_line(worded(failure).text)) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Coordinate a = coordinate_of(data, size);
  // As the command line takes -t: 1 <= t1 <= t2, 1 <= tdel.
  if (a.t[0] < 1 || a.t[1] < a.t[0] || a.t[2] < 1 || a.t[1] > INT32_MAX || a.t[2] > INT32_MAX)
    return 0;
  int dim = -1;
  const int ncid = file_of(a, dim);
  if (ncid < 0) return 0;
  try {
    const TimeAxis axis = read_time_axis(ncid, dim, "in.nc");
    check_axis(axis, a);
    check_runs(axis, a);
  } catch (const Failure& failure) {
    if (failure.status != STATUS_INPUT || !one_line(failure.text)) __builtin_trap();
  }
  nc_close(ncid);
  return 0;
}
