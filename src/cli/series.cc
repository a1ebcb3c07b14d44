// Puts the inputs of one variable in date order and checks that their dates follow each other.
#include "cli/series.h"

#include <algorithm>
#include <string>
#include <tuple>

#include "cli/lagged_members.h"
#include "model/failure.h"
#include "model/text.h"

namespace kelvora {
namespace {

// An axis that can continue another: dates of a real time line, not of a climatology (no CF
// climatology attribute, and units that count from a real year).
bool dated(const TimeAxis& axis) {
  return !axis.dates.empty() && !axis.climatology_attribute && axis.origin.year > 1;
}

// Axes whose dates count alike: of one calendar, or of the standard and the proleptic Gregorian
// ones from 15 October 1582 on, where the two are one.
bool counted_alike(const TimeAxis& a, const TimeAxis& b) {
  const auto gregorian = [](const TimeAxis& axis) {
    const Date& d = axis.dates.front();
    return (axis.calendar == Calendar::standard || axis.calendar == Calendar::gregorian) &&
           std::tie(d.year, d.month, d.day) >= std::make_tuple(1582, 10, 15);
  };
  return a.calendar == b.calendar || (gregorian(a) && gregorian(b));
}

std::string span_of(const TimeAxis& axis) {
  return describe_date(axis.dates.front()) + " to " + describe_date(axis.dates.back());
}

// The rule, and for files that overlap the rule of a lagged ensemble too.
[[noreturn]] void refuse(const std::string& path, const TimeAxis& axis, const std::string& before,
                         const TimeAxis& before_axis, const std::string& why,
                         bool overlap = false) {
  throw Failure::input(
      "kelvora", path,
      "its dates (" + span_of(axis) + ") do not follow those of " + before + " (" +
          span_of(before_axis) + "): " + why +
          "; the files of one variable make a series when each starts one step after the one "
          "before ends" +
          (overlap ? ", and the members of a lagged ensemble when each starts a whole number of "
                     "steps after the first and before those before it end"
                   : "") +
          ", else convert them in separate runs");
}

// The step of the series: that of its first entry of several steps, else the one between its
// first two entries.
std::optional<TimeStep> series_step(const std::vector<int>& members,
                                    const std::vector<TimeAxis>& axes, Calendar calendar) {
  for (const int k : members) {
    if (axes[k].dates.size() > 1) return even_step(axes[k].dates, calendar);
  }
  return even_step({axes[members[0]].dates.back(), axes[members[1]].dates.front()}, calendar);
}

std::string step_text(const std::optional<TimeStep>& step) {
  return step ? format("every %d%s", step->count, step->unit) : std::string("unevenly spaced");
}

// Each entry steps as the series does, and starts one step after the one before it ends.
void check_chain(const std::vector<int>& members, const InputFileTable& inputs,
                 const std::vector<TimeAxis>& axes) {
  const Calendar calendar = axes[members[0]].calendar;
  const std::optional<TimeStep> step = series_step(members, axes, calendar);
  for (std::size_t m = 0; m < members.size(); ++m) {
    const TimeAxis& axis = axes[members[m]];
    const std::string& path = inputs.entries[members[m]].path;
    const TimeAxis& first = axes[members[0]];
    // Dates cut short by a value that dates nothing cannot be followed by another file's.
    if (!axis.fault.empty() && m + 1 < members.size())
      throw Failure::input("kelvora", path, axis.fault);
    if (!counted_alike(axis, first)) {
      refuse(path, axis, inputs.entries[members[0]].path, first,
             "its calendar " + axis.calendar_name + " is not " + first.calendar_name);
    }
    if (axis.dates.size() > 1 && even_step(axis.dates, calendar) != step) {
      refuse(path, axis, inputs.entries[members[0]].path, first,
             "it steps " + step_text(even_step(axis.dates, calendar)) + ", the series " +
                 step_text(step));
    }
    if (m == 0) continue;
    const TimeAxis& before = axes[members[m - 1]];
    const Date& end = before.dates.back();
    const Date& start = axis.dates.front();
    if (step && even_step({end, start}, calendar) == step) continue;
    if (minutes_between(end, start, calendar) <= 0)
      refuse(path, axis, inputs.entries[members[m - 1]].path, before, "they overlap", true);
    refuse(path, axis, inputs.entries[members[m - 1]].path, before, "there is a gap between them");
  }
}

// The entries that read `variable` and have dates of their own, in date order.
std::vector<int> dated_members(const InputFileTable& inputs, const std::vector<TimeAxis>& axes,
                               const std::string& variable) {
  std::vector<int> members;
  for (std::size_t k = 0; k < inputs.entries.size(); ++k) {
    if (inputs.entries[k].variable == variable && dated(axes[k])) members.push_back(static_cast<int>(k));
  }
  std::stable_sort(members.begin(), members.end(), [&](int a, int b) {
    return minutes_between(axes[a].dates.front(), axes[b].dates.front(), axes[a].calendar) > 0;
  });
  return members;
}

// Entries that start together are variables of their own (members of an ensemble, one file named
// twice), not one after the other.
bool start_together(const std::vector<int>& members, const std::vector<TimeAxis>& axes) {
  for (const int k : members) {
    if (axes[k].dates.front() != axes[members.front()].dates.front()) return false;
  }
  return true;
}

Series joined(const std::vector<int>& members, const std::vector<TimeAxis>& axes) {
  Series series;
  series.axis = axes[members.front()];
  series.axis.dates.clear(), series.axis.between_minutes.clear();
  series.axis.steps = 0;
  series.axis.fault.clear(), series.axis.fault_step = 0;
  for (const int k : members) {
    series.entries.push_back(k);
    series.offsets.push_back(series.axis.steps);
    series.lengths.push_back(axes[k].steps);
    // Only the last entry's dates may end at a fault (check_chain), which the series' ends at.
    if (!axes[k].fault.empty()) {
      series.axis.fault = axes[k].fault;
      series.axis.fault_step = series.axis.steps + axes[k].fault_step;
    }
    for (const StepBetweenMinutes& b : axes[k].between_minutes)
      series.axis.between_minutes.push_back({series.axis.steps + b.step, b.seconds});
    series.axis.steps += axes[k].steps;
    series.axis.dates.insert(series.axis.dates.end(), axes[k].dates.begin(), axes[k].dates.end());
  }
  return series;
}

}  // namespace

std::vector<Series> series_of(const InputFileTable& inputs, const std::vector<TimeAxis>& axes) {
  std::vector<Series> all;
  std::vector<bool> taken(inputs.entries.size(), false);
  for (std::size_t k = 0; k < inputs.entries.size(); ++k) {
    if (taken[k]) continue;
    std::vector<int> members = dated_members(inputs, axes, inputs.entries[k].variable);
    if (members.size() < 2 || !dated(axes[k]) || start_together(members, axes)) {
      taken[k] = true;
      all.push_back(joined({static_cast<int>(k)}, axes));
      continue;
    }
    for (const int m : members) taken[m] = true;
    if (std::optional<Series> lags = lagged_members(members, inputs, axes)) {
      all.push_back(std::move(*lags));
      continue;
    }
    check_chain(members, inputs, axes);
    all.push_back(joined(members, axes));
  }
  return all;
}

std::size_t member_holding(const Series& series, int step) {
  std::size_t member = 0;
  while (member + 1 < series.offsets.size() && series.offsets[member + 1] < step) ++member;
  return member;
}

std::optional<Window> member_steps(const Series& series, std::size_t member,
                                   const Window& selected) {
  const int offset = series.offsets[member];
  // A member of a lagged ensemble ends where its own steps do, one of a series where the next
  // begins.
  const int next = series.lagged                        ? offset + series.lengths[member]
                   : member + 1 < series.offsets.size() ? series.offsets[member + 1]
                                                        : series.axis.steps;
  // The first and the last selected step within the member's steps, in the series' count; in 64
  // bits, since a stride may reach the largest int.
  const long long stride = selected.stride;
  const long long from = std::max(selected.first, offset + 1);
  const long long first = selected.first + (from - selected.first + stride - 1) / stride * stride;
  const long long last = std::min(selected.end(), next);
  if (first > last) return std::nullopt;
  return Window{static_cast<int>(first - offset),
                static_cast<int>(last - offset - (last - first) % stride), selected.stride};
}

}  // namespace kelvora
