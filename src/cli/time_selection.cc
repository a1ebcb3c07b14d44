// Checks a run's time steps against an input's time axis and makes the data set's dates.
#include "cli/time_selection.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string_view>

#include "model/failure.h"
#include "model/text.h"

namespace kelvora {
namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& reason, Advice advice = {}) {
  throw Failure::input_faults(path, {Fault{"kelvora", reason, std::move(advice), false}});
}

// The steps by index that months or weeks asked of a time series would be, within its steps.
Window same_steps(const Selection& s, const TimeAxis& axis) {
  if (s.times.first > axis.steps) return {1, axis.steps, 1};
  return {s.times.first, std::min(s.times.end(), axis.steps), 1};
}

// A climatology of months or weeks, read as the run's mode says.
void check_climatology(const Selection& s, const TimeAxis& axis, const std::string& path) {
  // A value that dates nothing tells no series from a climatology: that value is the fault.
  if (!is_climatology(axis) && !axis.fault.empty()) refuse(path, axis.fault);
  if (!is_climatology(axis))
    refuse(path, "its time axis is no climatology but " + describe_axis(axis),
           Advice::read_dates({same_steps(s, axis)}));
  if (s.time_kind == TimeKind::weeks && monthly_steps(axis.dates))
    refuse(path,
           "its time steps are a month apart (" + describe_axis(axis) + "); read it without -w");
  if (s.time_kind == TimeKind::months && weekly_steps(axis.dates, axis.calendar))
    refuse(path, "its time steps are a week apart (" + describe_axis(axis) + "); read it with -w");
}

// The longest run of evenly spaced steps among `first`..`last` (from 1), and the steps a year
// apart from the first where the steps are months.
std::vector<Window> even_parts(const TimeAxis& axis, const Selection& s) {
  const std::vector<Date>& d = axis.dates;
  const int last = std::min(s.times.end(), static_cast<int>(d.size()));
  std::vector<Window> parts;
  const auto run = longest_even_run(d, static_cast<std::size_t>(s.times.first - 1),
                                    static_cast<std::size_t>(std::max(last, 0)), axis.calendar);
  if (run) parts.push_back({static_cast<int>(run->first) + 1, static_cast<int>(run->end), 1});
  // Monthly means with a month missing still make whole years, up to the one it falls in: each
  // year after the one before as even_step counts a yearly step.
  int years = 0;
  for (int t = s.times.first + 12; t <= last; t += 12, ++years) {
    const auto step = even_step({d[t - 13], d[t - 1]}, axis.calendar);
    if (!step || std::string_view(step->unit) != "yr" || step->count != 1) break;
  }
  if (years > 0) parts.push_back({s.times.first, s.times.first + 12 * years, 12});
  return parts;
}

// "2000-01-01 00:00:30": a time between whole minutes, to the second (or its tenth).
std::string describe_time(const Date& date, double seconds) {
  const double tenths = std::round(seconds * 10) / 10;
  return describe_date(date) +
         (tenths == std::floor(tenths) ? format(":%02.0f", tenths) : format(":%04.1f", tenths));
}

bool between_minutes(const TimeAxis& axis, long long step) {
  const auto& b = axis.between_minutes;
  const auto at =
      std::lower_bound(b.begin(), b.end(), step,
                       [](const StepBetweenMinutes& x, long long t) { return x.step < t; });
  return at != b.end() && at->step == step;
}

// The selected steps on whole minutes that follow each other evenly from the first of them, as
// far as they go; nothing where fewer than two are.
std::vector<Window> whole_minute_part(const Selection& s, const TimeAxis& axis) {
  std::vector<long long> on;
  for (long long t = s.times.first; t <= s.times.end() && on.size() < 2; t += s.times.stride) {
    if (!between_minutes(axis, t)) on.push_back(t);
  }
  if (on.size() < 2) return {};
  const long long stride = on[1] - on[0];
  long long last = on[1];
  while (last + stride <= s.times.end() && !between_minutes(axis, last + stride)) last += stride;
  return {{static_cast<int>(on[0]), static_cast<int>(last), static_cast<int>(stride)}};
}

// GrADS counts its time axis in whole minutes: a selected step between two of them would be shown
// on another time.
void check_whole_minutes(const Selection& s, const TimeAxis& axis, const std::string& path) {
  for (const StepBetweenMinutes& b : axis.between_minutes) {
    if (b.step < s.times.first || b.step > s.times.end() ||
        (b.step - s.times.first) % s.times.stride != 0)
      continue;
    refuse(path,
           format("its time step %d lies at ", b.step) +
               describe_time(axis.dates[b.step - 1], b.seconds) +
               ", between two whole minutes, but GrADS counts time in whole minutes",
           Advice::read_dates(whole_minute_part(s, axis), "the steps on whole minutes"));
  }
}

constexpr long long MINUTES_A_DAY = 24 * 60, MINUTES_A_MONTH_OF_360_DAYS = 30 * MINUTES_A_DAY;

long long minutes_of(const TimeStep& step) {
  const std::string_view unit = step.unit;
  return step.count * (unit == "mn" ? 1 : unit == "hr" ? 60 : MINUTES_A_DAY);
}

// Steps a month of a 360-day calendar apart, or a whole number of such months, from the first
// selected: the stride that takes every n-th of the selected steps, `minutes` apart.
std::vector<Window> months_of_360_days(const Selection& s, long long minutes) {
  const long long every = std::lcm(minutes, MINUTES_A_MONTH_OF_360_DAYS) / minutes;
  const long long stride = every * s.times.stride;
  if (stride > s.times.end() - s.times.first) return {};
  return {{s.times.first, s.times.end(), static_cast<int>(stride)}};
}

// A calendar GrADS does not keep (360-day, Julian, 366-day) is read where GrADS, counting on from
// the first date in its own calendar, shows every step on its own date: steps of months in any
// calendar, others only where the calendars agree on the days they span.
void check_grads_count(const Selection& s, const TimeAxis& axis, const std::vector<Date>& dates,
                       const TimeLine& line, const std::string& path) {
  const std::string_view unit = line.step.unit;
  if (axis.calendar == Calendar::standard || axis.calendar == Calendar::noleap ||
      axis.calendar == Calendar::gregorian)
    return;
  if (dates.size() > 1 && (unit == "mo" || unit == "yr")) return;
  const long long minutes = minutes_of(line.step);
  const Calendar grads = grads_calendar(line.noleap);
  const GradsCount count = grads_count(dates, minutes, grads);
  if (count.first_wrong == dates.size()) return;
  const std::size_t k = count.first_wrong;
  const std::string step =
      format("its time step %lld is ", s.times.first + k * 1LL * s.times.stride) +
      describe_date(dates[k]) + " of its " + axis.calendar_name + " calendar";
  const auto shown = add_minutes(dates.front(), minutes * static_cast<long long>(k), grads);
  if (k == 0 || !shown) refuse(path, step + ", a date GrADS's calendar does not have");
  std::vector<Window> parts;
  if (count.longest && count.longest->end - count.longest->first > 1) {
    const int from = s.times.first + static_cast<int>(count.longest->first) * s.times.stride;
    parts.push_back(
        {from,
         from + static_cast<int>(count.longest->end - count.longest->first - 1) * s.times.stride,
         s.times.stride});
  }
  if (axis.calendar == Calendar::day360) {
    for (const Window& w : months_of_360_days(s, minutes)) parts.push_back(w);
  }
  refuse(path,
         step + ", but GrADS, counting " + format("%d%s", line.step.count, line.step.unit) +
             " steps on from " + describe_date(dates.front()) +
             " in its own calendar, shows it on " + describe_date(*shown),
         Advice::read_dates(parts, "a part of them that GrADS shows on their own dates"));
}

// GrADS's months keep the day of the first date, and a day past the 28th runs into the next
// month (31 January and a month make 2 March): such months are shown on the 28th.
void keep_in_months(TimeLine& line) {
  const std::string_view unit = line.step.unit;
  if ((unit != "mo" && unit != "yr") || line.first.day <= 28) return;
  line.file_day = line.first.day;
  line.first.day = 28;
}

}  // namespace

std::vector<Date> selected_dates(const Selection& s, const TimeAxis& axis) {
  std::vector<Date> dates;
  // Counted in 64 bits: the step after the last may lie past the largest int.
  for (long long t = s.times.first;
       t <= s.times.end() && t <= static_cast<long long>(axis.dates.size()); t += s.times.stride)
    dates.push_back(axis.dates[t - 1]);
  return dates;
}

std::optional<TimeLine> time_line(const Selection& s, const TimeAxis& axis,
                                  const std::string& path) {
  if (s.time_kind != TimeKind::steps) {
    check_climatology(s, axis, path);
    return std::nullopt;
  }
  // A step that dates nothing among those selected, or before the last of them (the dates end
  // there); one after them leaves every selected date.
  if (!axis.fault.empty() && axis.fault_step <= s.times.end()) refuse(path, axis.fault);
  if (axis.dates.empty()) {
    refuse(path, "its time steps have no dates" +
                     (axis.unknown.empty() ? std::string(" (no time coordinate with CF units)")
                                           : " (" + axis.unknown + ")") +
                     "; read them as months or weeks of a climatology with -m or -w");
  }
  const std::vector<Date> dates = selected_dates(s, axis);
  if (dates.size() < static_cast<std::size_t>(s.times.count()))
    return std::nullopt;  // the reader counts
  check_whole_minutes(s, axis, path);
  TimeLine line{
      static_cast<int>(dates.size()), dates.front(), {1, "dy"}, axis.calendar == Calendar::noleap};
  if (dates.size() > 1) {
    const auto step = even_step(dates, axis.calendar);
    if (!step) {
      refuse(path,
             "the time steps " + format("%d to %d", s.times.first, s.times.end()) +
                 " are unevenly spaced (" + describe_date(dates.front()) + " to " +
                 describe_date(dates.back()) + ")",
             Advice::read_dates(even_parts(axis, s), "an evenly spaced part of them"));
    }
    line.step = *step;
  }
  check_grads_count(s, axis, dates, line, path);
  keep_in_months(line);
  // GrADS names its dates in the Gregorian calendar, which has no 29 February of 1500 (nor of any
  // other century year that the standard calendar counts as a Julian leap year), nor a 30
  // February: it would not open a descriptor from there.
  if (!is_date(line.first, Calendar::gregorian)) {
    refuse(path,
           "its first date " + describe_date(line.first) + " is none of GrADS's Gregorian calendar",
           Advice::read_dates({{s.times.first + s.times.stride, s.times.end(), s.times.stride}},
                              "from the next step"));
  }
  return line;
}

}  // namespace kelvora
