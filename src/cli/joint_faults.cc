// Joins the fault of a later input's time axis to that of its grid.
#include "cli/joint_faults.h"

#include <optional>

#include "model/dates.h"

namespace kelvora {
namespace {

// The input's time axis as read on its own grid, or nothing where that check fails too.
std::optional<TimeAxis> own_times(InputReader& reader, const std::string& path,
                                  ReadRequest request) {
  request.grid.reset();
  request.grid_source.clear();
  request.last_row = 1;
  try {
    return reader.check(path, request).times;
  } catch (const Failure&) {
    return std::nullopt;
  }
}

// A monthly series from January whose months of the year cover those the run reads: its mean of
// each month is what a climatology holds.
bool months_of_a_year(const TimeAxis& axis, const Selection& selection) {
  if (selection.time_kind != TimeKind::months || axis.dates.empty()) return false;
  const int months = axis.steps < MONTHS ? axis.steps : MONTHS;
  return axis.dates.front().month == 1 && monthly_steps(axis.dates) &&
         selection.times.end() <= months;
}

}  // namespace

Failure with_time_fault(const Failure& grid, InputReader& reader, const std::string& path,
                        ReadRequest request, const Selection& selection,
                        const std::function<void(const TimeAxis&)>& check_times) {
  if (grid.faults.size() != 1 || grid.faults.front().advice.kind != Advice::Kind::regrid)
    return grid;
  const std::optional<TimeAxis> axis = own_times(reader, path, request);
  if (!axis) return grid;
  try {
    check_times(*axis);
    return grid;
  } catch (const Failure& times) {
    if (times.faults.size() != 1) return grid;
    std::vector<Fault> faults = {grid.faults.front(), times.faults.front()};
    if (times.faults.front().advice.kind == Advice::Kind::read_dates &&
        months_of_a_year(*axis, selection)) {
      faults.back().advice = Advice::climatology_months(request.variable);
      faults.front().joins = faults.back().joins = true;
    }
    return Failure::input_faults(path, std::move(faults));
  }
}

}  // namespace kelvora
