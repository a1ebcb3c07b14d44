// Telling a climatology from a time series, and naming a time axis in messages.
#include "model/time_axis.h"

#include "model/text.h"

namespace kelvora {

bool is_climatology(const TimeAxis& axis) {
  if (axis.dates.empty() || axis.climatology_attribute) return true;
  if (axis.origin.year <= 1) return true;
  const auto& d = axis.dates;
  const bool within_a_year = minutes_between(d.front(), d.back(), axis.calendar) < 366LL * 24 * 60;
  if (d.size() == 1) return true;
  return within_a_year && ((monthly_steps(d) && d.size() <= 12) ||
                           (weekly_steps(d, axis.calendar) && d.size() <= 52));
}

std::string describe_axis(const TimeAxis& axis) {
  const auto& d = axis.dates;
  if (d.empty()) return format("%d steps", axis.steps);
  if (d.size() == 1) return "one step, " + describe_date(d.front());
  const auto step = even_step(d, axis.calendar);
  return format("%zu steps from ", d.size()) + describe_date(d.front()) + " to " +
         describe_date(d.back()) +
         (step ? format(", every %d%s", step->count, step->unit)
               : std::string(", unevenly spaced"));
}

}  // namespace kelvora
