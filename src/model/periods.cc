// Names a data file after each input's period, as GrADS's templates do.
#include "model/periods.h"

#include <algorithm>
#include <climits>
#include <set>
#include <tuple>

#include "model/paths.h"
#include "model/text.h"

namespace kelvora {
namespace {

constexpr const char* CODES[] = {"%y4", "%y4%m2", "%y4%m2%d2", "%y4%m2%d2%h2", "%y4%m2%d2%h2%n2"};
constexpr const char* NOUNS[] = {"year", "month", "day", "hour", "minute"};

// The longest span within one step of `step`: a file of one step each is named after it.
PeriodUnit finest_for(const TimeStep& step) {
  const std::string_view unit = step.unit;
  if (unit == "yr") return PeriodUnit::year;
  if (unit == "mo") return step.count >= 12 ? PeriodUnit::year : PeriodUnit::month;
  const long long minutes = step.count * (unit == "mn" ? 1LL : unit == "hr" ? 60LL : 1440LL);
  return minutes >= 1440 ? PeriodUnit::day : minutes >= 60 ? PeriodUnit::hour : PeriodUnit::minute;
}

PeriodUnit coarser(PeriodUnit a, PeriodUnit b) { return std::min(a, b); }

// The name of each time of the data set under `period`.
std::vector<std::string> names_of(const DataSet& data_set, const std::string& period) {
  std::vector<std::string> names;
  for (int n = 0; n < data_set.times.count; ++n)
    names.push_back(filled(period, date_at(*data_set.times.dates, n)));
  return names;
}

// The first segment (by variable) whose times take two names, or that shares its name with
// another segment of its variable and member; nothing where every one has a name of its own.
std::optional<PeriodFault> misfit(const DataSet& data_set, const std::vector<std::string>& names) {
  for (std::size_t v = 0; v < data_set.variables.size(); ++v) {
    const std::vector<Segment>& segments = data_set.variables[v].segments;
    std::vector<std::string> taken;
    int time = 0, member = -1;
    for (std::size_t s = 0; s < segments.size(); ++s) {
      // Each member's segments run from its own first time, into files of its own.
      if (segments[s].member != member) {
        member = segments[s].member, time = data_set.span_of(member).first;
        taken.clear();
      }
      const int count = segments[s].steps.count();
      const std::string& name = names[time];
      for (int n = time; n < time + count; ++n) {
        if (names[n] != name) return PeriodFault{static_cast<int>(v), static_cast<int>(s)};
      }
      for (const std::string& other : taken) {
        if (other == name) return PeriodFault{static_cast<int>(v), static_cast<int>(s)};
      }
      taken.push_back(name);
      time += count;
    }
  }
  return std::nullopt;
}

// The coarsest of the segments' own periods and `at_least`; nothing, with the segment in `fault`,
// where a segment has none.
std::optional<PeriodUnit> coarsest_period(const DataSet& data_set, PeriodFault* fault,
                                          std::optional<PeriodUnit> at_least) {
  std::optional<PeriodUnit> unit = at_least;
  for (std::size_t v = 0; v < data_set.variables.size(); ++v) {
    int time = 0, member = -1;
    const std::vector<Segment>& segments = data_set.variables[v].segments;
    for (std::size_t s = 0; s < segments.size(); ++s) {
      // Each member's segments run from its own first time.
      if (segments[s].member != member)
        member = segments[s].member, time = data_set.span_of(member).first;
      const int count = segments[s].steps.count();
      const std::optional<PeriodUnit> own = own_period(*data_set.times.dates, time, count);
      if (!own) {
        if (fault) *fault = {static_cast<int>(v), static_cast<int>(s)};
        return std::nullopt;
      }
      unit = unit ? coarser(*unit, *own) : *own;
      time += count;
    }
  }
  return unit;
}

// The number of `digits` from `at`, or -1 where they are no digits.
int number_at(std::string_view digits, std::size_t at, std::size_t count) {
  if (digits.size() < at + count) return -1;
  int value = 0;
  for (const char c : digits.substr(at, count)) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

const char* period_code(PeriodUnit unit) { return CODES[static_cast<int>(unit)]; }
const char* period_noun(PeriodUnit unit) { return NOUNS[static_cast<int>(unit)]; }

std::optional<PeriodUnit> unit_of_code(std::string_view code) {
  for (int u = 0; u < 5; ++u) {
    if (code == CODES[u]) return static_cast<PeriodUnit>(u);
  }
  return std::nullopt;
}

std::optional<PeriodUnit> own_period(const TimeLine& line, int first, int count) {
  const Date from = date_at(line, first), to = date_at(line, first + count - 1);
  for (int u = static_cast<int>(finest_for(line.step)); u >= 0; --u) {
    const char* code = CODES[u];
    if (filled(code, from) == filled(code, to)) return static_cast<PeriodUnit>(u);
  }
  return std::nullopt;
}

// The dates of a time line are those of its inputs, each a date GrADS counts: no step of it lies
// outside the years a date may have.
Date date_at(const TimeLine& line, int index) {
  const std::string_view unit = line.step.unit;
  const long long steps = static_cast<long long>(line.step.count) * index;
  // Counted as GrADS counts them, to find each step's data file by its name.
  const Calendar calendar = grads_calendar(line.noleap);
  if (unit == "mo") return add_months(line.first, steps, calendar).value_or(line.first);
  if (unit == "yr") return add_months(line.first, 12 * steps, calendar).value_or(line.first);
  const long long minutes = unit == "mn" ? 1 : unit == "hr" ? 60 : 24 * 60;
  return add_minutes(line.first, minutes * steps, calendar).value_or(line.first);
}

std::optional<int> time_at(const TimeLine& line, const Date& date) {
  const std::string_view unit = line.step.unit;
  long long units = 0, per = line.step.count;
  if (unit == "mo" || unit == "yr") {
    units = (date.year - line.first.year) * 12LL + (date.month - line.first.month);
    per *= unit == "yr" ? 12 : 1;
  } else {
    if (!is_date(date, grads_calendar(line.noleap))) return std::nullopt;
    units = minutes_between(line.first, date, grads_calendar(line.noleap));
    per *= unit == "mn" ? 1 : unit == "hr" ? 60 : 24 * 60;
  }
  if (per <= 0 || units < 0 || units % per != 0 || units / per > INT_MAX) return std::nullopt;
  const int time = static_cast<int>(units / per);
  if (date_at(line, time) != date) return std::nullopt;
  return time;
}

std::string filled(const std::string& pattern, const Date& date) {
  std::string text;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    const std::string_view code = std::string_view(pattern).substr(at, 3);
    if (code == "%y4") {
      text += format("%04d", date.year);
    } else if (code == "%m2") {
      text += format("%02d", date.month);
    } else if (code == "%d2") {
      text += format("%02d", date.day);
    } else if (code == "%h2") {
      text += format("%02d", date.hour);
    } else if (code == "%n2") {
      text += format("%02d", date.minute);
    } else {
      text += pattern[at];
      continue;
    }
    at += 2;
  }
  return text;
}

std::optional<std::string> period_template(const DataSet& data_set, PeriodFault* fault,
                                           std::optional<PeriodUnit> at_least) {
  if (!data_set.times.dates) return std::nullopt;
  const std::optional<PeriodUnit> unit = coarsest_period(data_set, fault, at_least);
  if (!unit) return std::nullopt;
  const std::optional<PeriodFault> found = misfit(data_set, names_of(data_set, period_code(*unit)));
  if (!found) return period_code(*unit);
  if (fault) *fault = *found;
  return std::nullopt;
}

std::string templated_name(const std::string& name, const std::string& period) {
  const std::size_t slash = name.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t stem = name.find_first_not_of('.', base);
  const std::size_t dot = stem == std::string::npos ? std::string::npos : name.find('.', stem);
  if (dot == std::string::npos) return name + "_" + period;
  return name.substr(0, dot) + "_" + period + name.substr(dot);
}

std::optional<NamedPeriod> named_period(std::string_view name, const std::string& data_file) {
  const std::string pattern = templated_name(base_of(data_file), "#");
  const std::size_t at = pattern.find('#');
  const std::string_view before = std::string_view(pattern).substr(0, at);
  const std::string_view after = std::string_view(pattern).substr(at + 1);
  if (name.size() < before.size() + after.size() || !name.starts_with(before) ||
      !name.ends_with(after))
    return std::nullopt;
  const std::string_view digits =
      name.substr(before.size(), name.size() - before.size() - after.size());
  if (digits.size() < 4 || digits.size() > 12 || digits.size() % 2 != 0) return std::nullopt;
  NamedPeriod period{static_cast<PeriodUnit>(digits.size() / 2 - 2), {}};
  const int fields[] = {number_at(digits, 0, 4), number_at(digits, 4, 2), number_at(digits, 6, 2),
                        number_at(digits, 8, 2), number_at(digits, 10, 2)};
  Date& start = period.start;
  start.year = fields[0];
  if (digits.size() > 4) start.month = fields[1];
  if (digits.size() > 6) start.day = fields[2];
  if (digits.size() > 8) start.hour = fields[3];
  if (digits.size() > 10) start.minute = fields[4];
  if (start.year < FIRST_YEAR || start.month < 1 || start.month > 12 || start.day < 1 ||
      start.day > 31 || start.hour < 0 || start.hour > 23 || start.minute < 0 || start.minute > 59)
    return std::nullopt;
  return period;
}

std::vector<DataFile> period_files(const DataSet& data_set, const std::string& period) {
  const std::vector<std::string> names = names_of(data_set, period);
  const std::string pattern = templated_name(data_set.data_file, period);
  std::vector<DataFile> files;
  for (int n = 0; n < data_set.times.count; ++n) {
    if (n == 0 || names[n] != names[n - 1])
      files.push_back({filled(pattern, date_at(*data_set.times.dates, n)), n, 0});
    ++files.back().times;
  }
  return files;
}

long long time_from(const TimeLine& line, const Date& date) {
  const std::string_view unit = line.step.unit;
  long long units = 0, per = line.step.count;
  if (unit == "mo" || unit == "yr") {
    units = (date.year - line.first.year) * 12LL + (date.month - line.first.month);
    per *= unit == "yr" ? 12 : 1;
  } else {
    units = minutes_between(line.first, date, grads_calendar(line.noleap));
    per *= unit == "mn" ? 1 : unit == "hr" ? 60 : 24 * 60;
  }
  if (units <= 0 || per <= 0) return 0;
  long long time = (units + per - 1) / per;
  // A step of months keeps the day of the first date, which may lie before the date's.
  if (time <= INT_MAX && (unit == "mo" || unit == "yr")) {
    const Date at = date_at(line, static_cast<int>(time));
    if (std::tie(at.year, at.month, at.day, at.hour, at.minute) <
        std::tie(date.year, date.month, date.day, date.hour, date.minute))
      ++time;
  }
  return time;
}

std::optional<std::string> misread_file(const TimeLine& line, const std::string& pattern,
                                        const std::vector<DataFile>& files,
                                        const std::vector<UnknownPeriod>& unknown) {
  std::set<std::string> named;
  for (const DataFile& file : files) {
    if (!named.insert(file.path).second) return file.path;
  }
  std::vector<const DataFile*> order;
  for (const DataFile& file : files) order.push_back(&file);
  std::sort(order.begin(), order.end(),
            [](const DataFile* a, const DataFile* b) { return a->first_time < b->first_time; });
  for (std::size_t k = 1; k < order.size(); ++k) {
    if (order[k]->first_time < order[k - 1]->first_time + order[k - 1]->times)
      return order[k]->path;
  }
  const auto name_at = [&](long long n) {
    return n >= 0 && n < line.count ? filled(pattern, date_at(line, static_cast<int>(n)))
                                    : std::string();
  };
  // The times named alike run together: a file's, and none beside them.
  for (const DataFile& file : files) {
    for (int n = file.first_time; n < file.first_time + file.times; ++n) {
      if (name_at(n) != file.path) return file.path;
    }
    if (name_at(file.first_time - 1) == file.path ||
        name_at(static_cast<long long>(file.first_time) + file.times) == file.path)
      return file.path;
  }
  for (const UnknownPeriod& period : unknown) {
    if (!named.count(period.path) && name_at(time_from(line, period.start)) == period.path)
      return period.path;
  }
  return std::nullopt;
}

}  // namespace kelvora
