// Names a data file after each input's period, as GrADS's templates do.
#include "model/periods.h"

#include <string_view>

#include "model/text.h"

namespace kelvora {
namespace {

// Coarsest first: a year, a month, a day, an hour, a minute.
constexpr const char* TEMPLATES[] = {"%y4", "%y4%m2", "%y4%m2%d2", "%y4%m2%d2%h2",
                                     "%y4%m2%d2%h2%n2"};

// The name of each time of the data set under `period`.
std::vector<std::string> names_of(const DataSet& data_set, const std::string& period) {
  std::vector<std::string> names;
  for (int n = 0; n < data_set.times.count; ++n)
    names.push_back(filled(period, date_at(*data_set.times.dates, n)));
  return names;
}

// The first segment (by variable) whose times take two names, or that shares its name with
// another segment of its variable; nothing where every one has a name of its own.
std::optional<PeriodFault> misfit(const DataSet& data_set, const std::vector<std::string>& names) {
  for (std::size_t v = 0; v < data_set.variables.size(); ++v) {
    const std::vector<Segment>& segments = data_set.variables[v].segments;
    std::vector<std::string> taken;
    int time = 0;
    for (std::size_t s = 0; s < segments.size(); ++s) {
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

}  // namespace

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

std::optional<std::string> period_template(const DataSet& data_set, PeriodFault* fault) {
  if (!data_set.times.dates) return std::nullopt;
  for (const char* period : TEMPLATES) {
    const std::optional<PeriodFault> found = misfit(data_set, names_of(data_set, period));
    if (!found) return period;
    // A coarser template that splits an input, a finer one would split too.
    if (fault && period == TEMPLATES[0]) *fault = *found;
  }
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

}  // namespace kelvora
