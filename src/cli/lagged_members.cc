// Finds the members of a lagged ensemble among the files of one variable.
#include "cli/lagged_members.h"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

namespace kelvora {
namespace {

// Dates in time order, which is their order as numbers in any calendar.
bool earlier(const Date& a, const Date& b) {
  return std::tie(a.year, a.month, a.day, a.hour, a.minute) <
         std::tie(b.year, b.month, b.day, b.hour, b.minute);
}

// Every date of the entries, once, in time order.
std::vector<Date> dates_of(const std::vector<int>& entries, const std::vector<TimeAxis>& axes) {
  std::vector<Date> dates;
  for (const int k : entries) dates.insert(dates.end(), axes[k].dates.begin(), axes[k].dates.end());
  std::sort(dates.begin(), dates.end(), earlier);
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
  return dates;
}

// Entries of other files, of one calendar, none of whose dates is cut short.
bool comparable(const std::vector<int>& entries, const InputFileTable& inputs,
                const std::vector<TimeAxis>& axes) {
  std::set<std::string> paths;
  for (const int k : entries) {
    if (axes[k].calendar != axes[entries[0]].calendar || !axes[k].fault.empty() ||
        !paths.insert(inputs.entries[k].path).second)
      return false;
  }
  return true;
}

// The axis of the ensemble: the first entry's, over every date of the entries, with the steps of
// any of them that lie between two whole minutes.
TimeAxis axis_of(const Series& lags, const std::vector<TimeAxis>& axes, std::vector<Date> line) {
  TimeAxis axis = axes[lags.entries.front()];
  axis.steps = static_cast<int>(line.size());
  axis.dates = std::move(line);
  axis.between_minutes.clear();
  std::set<int> between;
  for (std::size_t m = 0; m < lags.entries.size(); ++m) {
    for (const StepBetweenMinutes& b : axes[lags.entries[m]].between_minutes) {
      if (between.insert(lags.offsets[m] + b.step).second)
        axis.between_minutes.push_back({lags.offsets[m] + b.step, b.seconds});
    }
  }
  std::sort(
      axis.between_minutes.begin(), axis.between_minutes.end(),
      [](const StepBetweenMinutes& a, const StepBetweenMinutes& b) { return a.step < b.step; });
  return axis;
}

}  // namespace

std::optional<Series> lagged_members(const std::vector<int>& entries, const InputFileTable& inputs,
                                     const std::vector<TimeAxis>& axes) {
  if (!comparable(entries, inputs, axes)) return std::nullopt;
  std::vector<Date> line = dates_of(entries, axes);
  if (line.size() < 2 || !even_step(line, axes[entries[0]].calendar)) return std::nullopt;
  Series lags;
  lags.lagged = true;
  long long reach = -1;  // the last step of the line (from 0) that the entries so far reach
  for (const int k : entries) {
    const std::vector<Date>& dates = axes[k].dates;
    const auto at = std::lower_bound(line.begin(), line.end(), dates.front(), earlier);
    const long long offset = at - line.begin();
    const auto size = static_cast<long long>(dates.size());
    // On the line step by step, and within the stretch that those before it cover.
    if (offset + size > static_cast<long long>(line.size()) ||
        !std::equal(dates.begin(), dates.end(), at) || (reach >= 0 && offset > reach))
      return std::nullopt;
    reach = std::max(reach, offset + size - 1);
    lags.entries.push_back(k);
    lags.offsets.push_back(static_cast<int>(offset));
    lags.lengths.push_back(static_cast<int>(size));
  }
  lags.axis = axis_of(lags, axes, std::move(line));
  return lags;
}

}  // namespace kelvora
