// A data set of a data file a period: the GrADS template that names each input's data file after
// the year, month, day, hour or minute its steps lie in, the data files it makes, and where the
// periods of several runs lie on one time line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/data_set.h"

namespace kelvora {

// The spans that GrADS's templates name a data file after, the coarsest first.
enum class PeriodUnit { year, month, day, hour, minute };

// The template of a span ("%y4", "%y4%m2", "%y4%m2%d2", "%y4%m2%d2%h2", "%y4%m2%d2%h2%n2"), and
// the span a template names; nothing for any other template.
const char* period_code(PeriodUnit unit);
std::optional<PeriodUnit> unit_of_code(std::string_view code);
// "year", "month", "day", "hour" or "minute".
const char* period_noun(PeriodUnit unit);

// The period of the steps `first` to `first + count - 1` (from 0) of `line`, from the series'
// step and these steps alone: the finest span that holds them all, of those no shorter than the
// longest span within a step (a minute, an hour, a day for steps of minutes to days; a month, a
// year for steps of months). So a file of one daily step is named after its day and a file of a
// month of them after its month, whatever the other inputs of a run, and the files of one step
// each have names of their own. Nothing where no year holds them.
std::optional<PeriodUnit> own_period(const TimeLine& line, int first, int count);

// The template of a data set of a file a period: the coarsest of its segments' own periods and of
// `at_least` (that of the data files it joins), where that gives every segment one name and two
// segments of one variable two; the dates are those GrADS counts from the time line. Nothing where
// it does not, or the data set has no dates; `fault` then says the first segment (by variable)
// that has no period of its own.
struct PeriodFault {
  int variable = 0, segment = 0;
};
std::optional<std::string> period_template(const DataSet& data_set, PeriodFault* fault = nullptr,
                                           std::optional<PeriodUnit> at_least = std::nullopt);

// `name` with the template put before the extension of its last part: "out/x.dat" and "%y4"
// make "out/x_%y4.dat".
std::string templated_name(const std::string& name, const std::string& period);

// The span of a data file's name that a data set of a file a period names after `data_file`
// ("x_198701.dat" beside "out/x.dat" is a month's), and the date it starts; nothing for any
// other name.
struct NamedPeriod {
  PeriodUnit unit = PeriodUnit::year;
  Date start;
};
std::optional<NamedPeriod> named_period(std::string_view name, const std::string& data_file);

// The data files of the data set under `period`: one for each name the template gives its
// times, in time order.
std::vector<DataFile> period_files(const DataSet& data_set, const std::string& period);

// The date GrADS shows at time `index` (from 0) of `line`, counted from its first date by its
// step as GrADS counts months and minutes.
Date date_at(const TimeLine& line, int index);

// The time of `line` (from 0, and past its end) at `date`, a date no earlier than its first;
// nothing where the date falls between two of its steps, or past the years GrADS counts.
std::optional<int> time_at(const TimeLine& line, const Date& date);

// `pattern` with GrADS's template codes filled from `date`.
std::string filled(const std::string& pattern, const Date& date);

// The first time of `line` (from 0, and past its end) whose date is no earlier than `date`.
long long time_from(const TimeLine& line, const Date& date);

// A file named as a period of a data set that holds no times known to it (it has no stamp that
// says), and the date its name starts.
struct UnknownPeriod {
  std::string path;
  Date start;
};

// Of `files` (each a data file of `line`'s times from its first, in any order) and `unknown`, the
// name of the first that GrADS would not read as it is written, where it finds each time of
// `line` in the data file that `pattern` names after the time's date: one whose times take another
// name than its own, one named alike with another, one named after a time it does not hold (of
// the same period before or after its own times), which GrADS would read at the wrong place or
// past its end, and one of `unknown` that a time is named after. Nothing where GrADS reads every
// file as written; times in no file are of files not there, which GrADS shows undefined. Only the
// times of the files and those beside them are named, so that a time line of millions costs
// nothing more.
std::optional<std::string> misread_file(const TimeLine& line, const std::string& pattern,
                                        const std::vector<DataFile>& files,
                                        const std::vector<UnknownPeriod>& unknown = {});

}  // namespace kelvora
