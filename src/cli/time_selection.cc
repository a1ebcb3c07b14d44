// Checks a run's time steps against an input's time axis and makes the data set's dates.
#include "cli/time_selection.h"

#include "model/failure.h"
#include "model/text.h"

namespace kelvora {
namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
  throw Failure::input("kelvora", path, reason);
}

// A climatology of months or weeks, read as the run's mode says.
void check_climatology(const RunSettings& s, const TimeAxis& axis, const std::string& path) {
  if (!is_climatology(axis)) refuse(path, series_advice(axis));
  if (!axis.dates) return;
  if (s.weekly && axis.dates->monthly())
    refuse(path,
           "its time steps are a month apart (" + describe_axis(axis) + "); read it without -w");
  if (!s.weekly && axis.dates->weekly())
    refuse(path, "its time steps are a week apart (" + describe_axis(axis) + "); read it with -w");
}

}  // namespace

std::string series_advice(const TimeAxis& axis) {
  if (!axis.fault.empty()) return axis.fault;  // which tells no series from a climatology
  return "its time axis is no climatology but " + describe_axis(axis) + "; read its dates with " +
         format("-t 1,%d,1, or a part of them, such as -t 1,%d,1", axis.steps,
                axis.steps < 12 ? axis.steps : 12);
}

RunSettings settings_on_time(const RunSettings& settings, const TimeAxis& axis) {
  RunSettings s = settings;
  if (axis.timeless && !s.times_given) s.m1 = s.m2 = 1;
  return s;
}

std::optional<TimeLine> time_line(const RunSettings& s, const TimeAxis& axis,
                                  const std::string& path) {
  if (!s.dated) {
    check_climatology(s, axis, path);
    return std::nullopt;
  }
  // A step that dates nothing among those selected, or before the last of them (the dates end
  // there); one after them leaves every selected date.
  if (!axis.fault.empty() && axis.fault_step <= s.last_time()) refuse(path, axis.fault);
  if (!axis.dates || axis.dates->count() == 0) {
    refuse(path, "its time steps have no dates" +
                     (axis.unknown.empty() ? std::string(" (no time coordinate with CF units)")
                                           : " (" + axis.unknown + ")") +
                     "; read them as months or weeks of a climatology with -m or -w");
  }
  const DateSeries& dates = *axis.selected;
  if (dates.count() < static_cast<std::size_t>(s.time_count()))
    return std::nullopt;  // the reader counts
  TimeLine line{
      static_cast<int>(dates.count()), dates.first(), {1, "dy"}, axis.calendar == Calendar::noleap};
  if (dates.count() > 1) {
    const auto step = dates.even_step();
    if (!step) {
      refuse(path, "the time steps that -t selects are unevenly spaced (" +
                       describe_date(dates.first()) + " to " + describe_date(dates.last()) +
                       "); select evenly spaced ones, such as every year with -t t1,t2,12");
    }
    line.step = *step;
  }
  if (axis.calendar == Calendar::day360 && std::string(line.step.unit) != "yr" &&
      dates.count() > 1) {
    refuse(path,
           "its calendar is 360_day, which GrADS does not keep; read whole years of it, "
           "such as -t " +
               format("%d,%d,12", s.t1, axis.steps));
  }
  return line;
}

}  // namespace kelvora
