// Telling a climatology from a time series, and naming a time axis in messages.
#include "model/time_axis.h"

#include "model/text.h"

namespace kelvora {

bool is_climatology(const TimeAxis& axis) {
  return (axis.dates.empty() && axis.fault.empty()) || axis.climatology_attribute ||
         axis.origin.year <= 1;
}

std::string describe_axis(const TimeAxis& axis) {
  const auto& d = axis.dates;
  if (d.empty()) return format("%d steps", axis.steps);
  const bool cut = !axis.fault.empty();
  if (d.size() == 1) {
    return (cut ? format("%d steps, the first on ", axis.steps) : std::string("one step, ")) +
           describe_date(d.front());
  }
  const auto step = even_step(d, axis.calendar);
  return (cut ? format("%d steps, the first %zu", axis.steps, d.size())
              : format("%zu steps", d.size())) +
         " from " + describe_date(d.front()) + " to " + describe_date(d.back()) +
         (step ? format(", every %d%s", step->count, step->unit)
               : std::string(", unevenly spaced"));
}

}  // namespace kelvora
