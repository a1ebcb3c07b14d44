// Checks a run's time steps against an input's time axis and makes the data set's dates.
#include "cli/time_selection.h"

#include "cli/fault_text.h"
#include "model/failure.h"
#include "model/text.h"

namespace kelvora {
namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
  throw Failure::input("kelvora", path, reason);
}

// A climatology of months or weeks, read as the run's mode says.
void check_climatology(const Selection& s, const TimeAxis& axis, const std::string& path) {
  if (!is_climatology(axis)) refuse(path, series_advice(axis));
  if (s.time_kind == TimeKind::weeks && monthly_steps(axis.dates))
    refuse(path,
           "its time steps are a month apart (" + describe_axis(axis) + "); read it without -w");
  if (s.time_kind == TimeKind::months && weekly_steps(axis.dates, axis.calendar))
    refuse(path, "its time steps are a week apart (" + describe_axis(axis) + "); read it with -w");
}

}  // namespace

std::string series_advice(const TimeAxis& axis) {
  return "its time axis is no climatology but " + describe_axis(axis) +
         advice_text(Advice::read_dates(axis.steps), "");
}

std::vector<Date> selected_dates(const Selection& s, const TimeAxis& axis) {
  std::vector<Date> dates;
  for (int t = s.times.first; t <= s.times.end() && t <= static_cast<int>(axis.dates.size());
       t += s.times.stride)
    dates.push_back(axis.dates[t - 1]);
  return dates;
}

std::optional<TimeLine> time_line(const Selection& s, const TimeAxis& axis,
                                  const std::string& path) {
  if (s.time_kind != TimeKind::steps) {
    check_climatology(s, axis, path);
    return std::nullopt;
  }
  if (axis.dates.empty()) {
    refuse(path, "its time steps have no dates" +
                     (axis.unknown.empty() ? std::string(" (no time coordinate with CF units)")
                                           : " (" + axis.unknown + ")") +
                     "; read them as months or weeks of a climatology with -m or -w");
  }
  const std::vector<Date> dates = selected_dates(s, axis);
  if (dates.size() < static_cast<std::size_t>(s.times.count()))
    return std::nullopt;  // the reader counts
  TimeLine line{
      static_cast<int>(dates.size()), dates.front(), {1, "dy"}, axis.calendar == Calendar::noleap};
  if (dates.size() > 1) {
    const auto step = even_step(dates, axis.calendar);
    if (!step) {
      refuse(path, "the time steps that -t selects are unevenly spaced (" +
                       describe_date(dates.front()) + " to " + describe_date(dates.back()) +
                       "); select evenly spaced ones, such as every year with -t t1,t2,12");
    }
    line.step = *step;
  }
  if (axis.calendar == Calendar::day360 && std::string(line.step.unit) != "yr" &&
      dates.size() > 1) {
    refuse(path,
           "its calendar is 360_day, which GrADS does not keep; read whole years of it, "
           "such as -t " +
               format("%d,%d,12", s.times.first, axis.steps));
  }
  return line;
}

}  // namespace kelvora
