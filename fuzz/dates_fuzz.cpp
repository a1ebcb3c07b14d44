// libFuzzer target over the calendar arithmetic, in-process: any date, any count of minutes or
// months, in each calendar. Input: raw bytes, read as the fields of a date and two counts.
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/dates.h"

using namespace kelvora;

namespace {

// Takes the next `T` from the bytes, zero once they run out.
template <typename T>
T next(const std::uint8_t*& data, std::size_t& size) {
  T value{};
  const std::size_t n = size < sizeof value ? size : sizeof value;
  std::memcpy(&value, data, n);
  data += n, size -= n;
  return value;
}

// A date of `calendar` that the arithmetic made: every field in range, and written as GrADS and
// the messages write it, in the lengths they have.
bool sound(const Date& date, Calendar calendar) {
  return is_date(date, calendar) && grads_date(date).size() == 15 &&
         describe_date(date).size() == 16;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Calendar calendars[] = {Calendar::standard, Calendar::noleap,   Calendar::day360,
                                Calendar::julian,   Calendar::all_leap, Calendar::gregorian};
  const Calendar calendar = calendars[next<std::uint8_t>(data, size) % std::size(calendars)];
  Date origin;
  origin.year = next<std::int16_t>(data, size);
  origin.month = next<std::int8_t>(data, size);
  origin.day = next<std::int8_t>(data, size);
  origin.hour = next<std::int8_t>(data, size);
  origin.minute = next<std::int8_t>(data, size);
  const auto minutes = next<long long>(data, size);
  const auto months = next<long long>(data, size);

  // Nothing comes of a date that is none; from one that is, a date or nothing, and back again.
  const auto later = add_minutes(origin, minutes, calendar);
  if (later && (!is_date(origin, calendar) || !sound(*later, calendar) ||
                minutes_between(origin, *later, calendar) != minutes))
    __builtin_trap();
  const auto moved = add_months(origin, months, calendar);
  if (moved && (!is_date(origin, calendar) || !sound(*moved, calendar) ||
                moved->day != origin.day || moved->hour != origin.hour))
    __builtin_trap();
  (void)grads_date(origin), (void)describe_date(origin);

  // A run of the dates made: its step is a count GrADS takes.
  std::vector<Date> dates;
  for (const auto& date : {std::optional<Date>(origin), later, moved}) {
    if (date && is_date(*date, calendar)) dates.push_back(*date);
  }
  if (const auto step = even_step(dates, calendar); step && step->count < 1) __builtin_trap();
  // GrADS's count of them: a run within them, of dates its calendar has.
  const GradsCount count = grads_count(dates, minutes, Calendar::gregorian);
  if (count.first_wrong > dates.size() ||
      (count.longest &&
       (count.longest->end > dates.size() || count.longest->first >= count.longest->end ||
        !is_date(dates[count.longest->first], Calendar::gregorian))))
    __builtin_trap();
  (void)monthly_steps(dates), (void)weekly_steps(dates, calendar);
  return 0;
}
