// The periods of other inputs that a run of a data file a period joins, found beside its data file.
#include "cli/joined_periods.h"

#include <limits.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>

#include "model/failure.h"
#include "model/member_files.h"
#include "model/paths.h"
#include "model/text.h"
#include "output/template_writer.h"

namespace kelvora {
namespace {

// The most bytes of a stamp's line of an input (its variable, path, identity and steps), and of
// its times and its maker's lines together.
constexpr std::size_t MOST_INPUT_LINE_BYTES = PATH_MAX + 256;
constexpr std::size_t MOST_OTHER_BYTES = 1024;
// How long a line of a grid or levels a message shows, at most.
constexpr std::size_t MOST_SHOWN = 60;
constexpr const char* JOIN_OR_LEAVE =
    ": convert its inputs with this run too, or write another data set (another -o)\n";

bool earlier(const Date& a, const Date& b) {
  return std::tie(a.year, a.month, a.day, a.hour, a.minute) <
         std::tie(b.year, b.month, b.day, b.hour, b.minute);
}

std::string step_text(const TimeStep& step) { return std::to_string(step.count) + step.unit; }

// The step a stamp writes ("1mo"), with its unit as the time line's; nothing for any other text.
std::optional<TimeStep> step_of(const std::string& text) {
  for (const char* unit : {"mn", "hr", "dy", "mo", "yr"}) {
    const std::string count = text.substr(0, text.size() - 2);
    if (text.size() > 2 && text.ends_with(unit) &&
        count.find_first_not_of("0123456789") == std::string::npos && count.size() < 9)
      return TimeStep{std::stoi(count), unit};
  }
  return std::nullopt;
}

// The first and the last date of a period, or of a run's time line.
struct Span {
  Date first, last;
};
bool overlap(const Span& a, const Span& b) {
  return !earlier(a.last, b.first) && !earlier(b.last, a.first);
}
Span span_of(const TimeLine& line) { return {line.first, date_at(line, line.count - 1)}; }
std::optional<Span> span_of(const PeriodStamp& stamp, bool noleap) {
  const std::optional<TimeStep> step = step_of(stamp.step);
  if (!step) return std::nullopt;
  return span_of(TimeLine{stamp.times, stamp.first, *step, noleap});
}

// The lines of a stamp's layout that start with `key`, with the lines that go on from them, each
// run of spaces as one, cut short for a message.
std::string keyed(const std::string& layout, std::string_view key) {
  std::istringstream lines(layout);
  std::string line, words, word;
  bool in = false;
  while (std::getline(lines, line)) {
    if (!line.starts_with(" ")) in = line.starts_with(key);
    std::istringstream split(line);
    while (in && split >> word) words += (words.empty() ? "" : " ") + word;
  }
  return words.size() > MOST_SHOWN ? words.substr(0, MOST_SHOWN) + "..." : words;
}

// What differs between two stamps' layouts, as a message says it: "another grid (...; this
// run's ...)".
std::string layout_difference(const std::string& theirs, const std::string& ours) {
  const struct {
    const char* key;
    const char* what;
  } parts[] = {{"XDEF", "another grid"},
               {"YDEF", "another grid"},
               {"ZDEF", "other levels"},
               {"OPTIONS", "another byte order or records"},
               {"form", "another form of the values"}};
  for (const auto& part : parts) {
    const std::string a = keyed(theirs, part.key), b = keyed(ours, part.key);
    if (a == b) continue;
    const bool calendar = (a.find("365_day_calendar") == std::string::npos) !=
                          (b.find("365_day_calendar") == std::string::npos);
    return std::string(calendar ? "another calendar" : part.what) + " (" +
           (a.empty() ? "no " + std::string(part.key) : a) + "; this run's " +
           (b.empty() ? "no " + std::string(part.key) : b) + ")";
  }
  return "another layout";
}

// "u, v with levels": variables as a message lists them.
std::string variables_text(const std::vector<PeriodStamp::Input>& inputs) {
  std::string text;
  for (const PeriodStamp::Input& input : inputs)
    text += (text.empty() ? "" : ", ") + input.variable + (input.levelled ? " with levels" : "");
  return text;
}

std::vector<PeriodStamp::Input> variables_of(const DataSet& data_set) {
  std::vector<PeriodStamp::Input> inputs;
  for (const Variable& v : data_set.variables)
    inputs.push_back({v.segments.front().variable, "", v.levelled});
  return inputs;
}

bool same_variables(const std::vector<PeriodStamp::Input>& a,
                    const std::vector<PeriodStamp::Input>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].variable != b[k].variable || a[k].levelled != b[k].levelled) return false;
  }
  return true;
}

// Throws where the period `found` would join lies otherwise than this run's.
void refuse_disagreeing(const DataSet& data_set, const FoundPeriod& found) {
  const PeriodStamp& stamp = *found.stamp;
  const std::string ours = stamp_layout(data_set);
  const std::string step = step_text(data_set.times.dates->step);
  std::string what;
  if (stamp.layout != ours) {
    what = layout_difference(stamp.layout, ours);
  } else if (stamp.step != step) {
    what = "another time step (" + stamp.step + "; this run's " + step + ")";
  } else if (!same_variables(stamp.inputs, variables_of(data_set))) {
    what = "other variables (" + variables_text(stamp.inputs) + "; this run's " +
           variables_text(variables_of(data_set)) + ")";
  }
  if (what.empty()) return;
  throw Failure::error("kelvora: " + echoed(found.path) +
                       ", a period of the data set that this run adds to, has " + what +
                       JOIN_OR_LEAVE);
}

[[noreturn]] void refuse_changed(const std::string& path) {
  throw Failure::error(
      "kelvora: the periods of the data set that this run adds to have changed "
      "since it found them (" +
      echoed(path) + "): run again\n");
}

// The most times a period holds: a year's minutes.
constexpr int MOST_PERIOD_TIMES = 366 * 24 * 60;

// The first and last dates of a period found, where its stamp says them and they lie in the span
// its name says; nothing for any other (a stamp copied from another period's).
std::optional<Span> stamped_span(const FoundPeriod& found, bool noleap) {
  if (!found.stamp || found.stamp->times > MOST_PERIOD_TIMES) return std::nullopt;
  const std::optional<Span> span = span_of(*found.stamp, noleap);
  const std::string code = period_code(found.named.unit);
  if (!span || filled(code, span->first) != filled(code, found.named.start) ||
      filled(code, span->last) != filled(code, found.named.start))
    return std::nullopt;
  return span;
}

using DateKey = std::tuple<int, int, int, int, int>;
DateKey key_of(const Date& d) { return {d.year, d.month, d.day, d.hour, d.minute}; }

// Those of `stamped` (of `folder.found`), coarsest span first, that no coarser or earlier one
// overlaps join; the others are superseded. The spans taken are kept by their first dates, so
// that each is checked against its two neighbours alone.
void take_joining(FolderPeriods& folder, std::vector<std::size_t> stamped, bool noleap) {
  std::stable_sort(stamped.begin(), stamped.end(), [&](std::size_t a, std::size_t b) {
    return folder.found[a].named.unit < folder.found[b].named.unit;
  });
  std::map<DateKey, Span> taken;
  for (const std::size_t k : stamped) {
    const Span span = *span_of(*folder.found[k].stamp, noleap);
    const auto after = taken.lower_bound(key_of(span.first));
    const bool covered = (after != taken.end() && overlap(after->second, span)) ||
                         (after != taken.begin() && overlap(std::prev(after)->second, span));
    if (!covered) taken.emplace(key_of(span.first), span);
    (covered ? folder.superseded : folder.joining).push_back(k);
  }
  std::sort(folder.joining.begin(), folder.joining.end(), [&](std::size_t a, std::size_t b) {
    return earlier(folder.found[a].stamp->first, folder.found[b].stamp->first);
  });
}

}  // namespace

FolderPeriods folder_periods(DataSet& data_set) {
  TimeLine& line = *data_set.times.dates;
  const std::size_t most = stamp_layout(data_set).size() + MOST_OTHER_BYTES +
                           data_set.variables.size() * MOST_INPUT_LINE_BYTES;
  FolderPeriods folder;
  folder.found = found_periods(data_set.data_file, most);
  std::vector<std::size_t> stamped;
  for (std::size_t k = 0; k < folder.found.size(); ++k) {
    const FoundPeriod& found = folder.found[k];
    const std::optional<Span> span = stamped_span(found, line.noleap);
    if (!span) {
      folder.unknown.push_back(k);
    } else if (overlap(*span, span_of(line))) {
      folder.superseded.push_back(k);  // or this run's own, which it keeps or writes
    } else {
      stamped.push_back(k);
    }
  }
  take_joining(folder, stamped, line.noleap);
  if (line.count == 1 && !folder.joining.empty())
    line.step = *step_of(folder.found[folder.joining.front()].stamp->step);
  std::vector<std::size_t> joining;
  for (const std::size_t k : folder.joining) {
    const FoundPeriod& found = folder.found[k];
    refuse_disagreeing(data_set, found);
    if (found.size != period_bytes(data_set, found.stamp->times)) {
      folder.unknown.push_back(k);
      continue;
    }
    joining.push_back(k);
    if (!folder.unit || found.named.unit < *folder.unit) folder.unit = found.named.unit;
  }
  folder.joining = joining;
  return folder;
}

void refuse_coarser_periods(const DataSet& data_set, const FolderPeriods& folder,
                            const PeriodFault& fault) {
  const FoundPeriod* coarsest = nullptr;
  for (const std::size_t k : folder.joining) {
    if (folder.found[k].named.unit == folder.unit) coarsest = &folder.found[k];
  }
  const Segment& segment = data_set.variables[fault.variable].segments[fault.segment];
  throw Failure::error("kelvora: " + echoed(coarsest ? coarsest->path : data_set.data_file) +
                       ", a period of the data set that this run adds to, holds " +
                       with_article(period_noun(*folder.unit)) +
                       ", which would put more than one of this run's inputs in one data file (" +
                       shell_word(segment.path) +
                       " and another): convert them into another data set (another -o)\n");
}

namespace {

// Throws where GrADS would not read the file at `path`, of `all` or of none (a file no stamp
// describes), as written.
[[noreturn]] void refuse_misread(const std::string& path, const std::vector<DataFile>& all,
                                 const TimeLine& line, PeriodUnit unit) {
  const auto file =
      std::find_if(all.begin(), all.end(), [&](const DataFile& f) { return f.path == path; });
  if (file == all.end()) {
    throw Failure::error("kelvora: " + echoed(path) +
                         ", named as a period of the data set that this run adds to, has no "
                         "stamp that says what it holds: convert its inputs with this run too, "
                         "or remove it\n");
  }
  const std::string noun = period_noun(unit);
  throw Failure::error(
      "kelvora: " + echoed(path) + " holds " + describe_date(date_at(line, file->first_time)) +
      " to " + describe_date(date_at(line, file->first_time + file->times - 1)) + ", part of its " +
      noun + ", and GrADS would look in it for the data set's other times of that " + noun +
      " too: convert all of that " + noun +
      "'s inputs in one run, or write another data set (another -o)\n");
}

// The time of `date` on `whole`, where the periods of `blamed` lie otherwise.
int place_on(const TimeLine& whole, const Date& date, const std::string& blamed) {
  const std::optional<int> time = time_at(whole, date);
  if (!time) {
    throw Failure::error("kelvora: " + echoed(blamed) +
                         ", a period of the data set that this run adds to, has its times "
                         "between this run's steps (from " +
                         describe_date(whole.first) + " by " + step_text(whole.step) + ")" +
                         JOIN_OR_LEAVE);
  }
  return *time;
}

// The time line through this run's times and those of the periods that join it.
void line_through(JoinedPeriods& joined, const DataSet& data_set, const FolderPeriods& folder) {
  const TimeLine& line = *data_set.times.dates;
  TimeLine whole = line;
  std::string earliest = data_set.data_file;
  for (const std::size_t k : folder.joining) {
    if (earlier(folder.found[k].stamp->first, whole.first)) {
      whole.first = folder.found[k].stamp->first;
      earliest = folder.found[k].path;
    }
  }
  joined.first_time = place_on(whole, line.first, earliest);
  long long end = static_cast<long long>(joined.first_time) + line.count;
  for (const std::size_t k : folder.joining) {
    const FoundPeriod& found = folder.found[k];
    const int first = place_on(whole, found.stamp->first, found.path);
    joined.files.push_back({found.path, first, found.stamp->times, true});
    end = std::max(end, static_cast<long long>(first) + found.stamp->times);
  }
  if (end > INT_MAX) {
    throw Failure::error("kelvora: the time line of the data set that this run adds to, from " +
                         describe_date(whole.first) + " by " + step_text(whole.step) +
                         ", has more steps than GrADS counts: write another data set (another "
                         "-o)\n");
  }
  whole.count = static_cast<int>(end);
  joined.line = whole;
}

// Each variable's description from the first input of the whole data set to the last, those of
// other runs named as their stamps name them.
void describe_whole(DataSet& data_set, const FolderPeriods& folder, const JoinedPeriods& joined) {
  const PeriodStamp& first = *folder.found[folder.joining.front()].stamp;
  const PeriodStamp& last = *folder.found[folder.joining.back()].stamp;
  const bool found_first = joined.files.front().first_time < joined.first_time;
  const DataFile& latest = joined.files.back();
  const bool found_last = latest.first_time + latest.times > joined.first_time;
  for (std::size_t v = 0; v < data_set.variables.size(); ++v) {
    Variable& variable = data_set.variables[v];
    const Segment& from = variable.segments.front();
    const Segment& to = variable.segments.back();
    const std::string named =
        from.description.substr(std::min(from.path.size(), from.description.size()));
    variable.description = (found_first ? first.inputs[v].path : from.path) + " to " +
                           (found_last ? last.inputs[v].path : to.path) + named;
  }
}

}  // namespace

namespace {

// Throws where a period that joins is named after another span than the data set's `unit`.
void refuse_other_spans(const FolderPeriods& folder, PeriodUnit unit) {
  for (const std::size_t k : folder.joining) {
    const FoundPeriod& found = folder.found[k];
    if (found.named.unit < unit) refuse_changed(found.path);  // coarser: written since
    if (found.named.unit > unit) {
      throw Failure::error("kelvora: " + echoed(found.path) +
                           ", a period of the data set that this run adds to, holds " +
                           with_article(period_noun(found.named.unit)) +
                           ", where this run's periods are " + period_noun(unit) + "s" +
                           JOIN_OR_LEAVE);
    }
  }
}

// Throws where GrADS would not read every file of the whole data set as it is written: the
// periods that join, this run's, and those that no stamp describes.
void refuse_misread_periods(const DataSet& data_set, const FolderPeriods& folder,
                            const JoinedPeriods& joined, const std::set<std::string>& own) {
  std::vector<DataFile> all = joined.files;
  for (const DataFile& file : data_set.files)
    all.push_back({file.path, joined.first_time + file.first_time, file.times, file.kept});
  std::vector<UnknownPeriod> unknown;
  for (const std::size_t k : folder.unknown) {
    const FoundPeriod& found = folder.found[k];
    if (!own.count(found.path)) unknown.push_back({found.path, found.named.start});
  }
  const std::string& period = data_set.layout.period_template;
  const std::string pattern = templated_name(data_set.data_file, period);
  if (const std::optional<std::string> path = misread_file(joined.line, pattern, all, unknown))
    refuse_misread(*path, all, joined.line, *unit_of_code(period));
}

}  // namespace

void join_periods(DataSet& data_set, const FolderPeriods& folder) {
  refuse_other_spans(folder, *unit_of_code(data_set.layout.period_template));
  std::set<std::string> own;
  for (const DataFile& file : data_set.files) own.insert(file.path);
  JoinedPeriods joined;
  for (const std::size_t k : folder.superseded) {
    if (!own.count(folder.found[k].path)) joined.superseded.push_back(folder.found[k].path);
  }
  line_through(joined, data_set, folder);
  refuse_misread_periods(data_set, folder, joined, own);
  if (joined.files.empty() && joined.superseded.empty()) return;
  if (!joined.files.empty()) describe_whole(data_set, folder, joined);
  data_set.joined = std::move(joined);
}

void refuse_changed_periods(const DataSet& data_set, bool declares) {
  // The periods of an ensemble, a file a member, join none.
  if (data_set.layout.period_template.empty() || data_set.layout.file_a_member) return;
  DataSet again = data_set;
  again.joined.reset();
  const FolderPeriods folder = folder_periods(again);
  join_periods(again, folder);
  const std::vector<DataFile> none;
  const std::vector<DataFile>& before = data_set.joined ? data_set.joined->files : none;
  const std::vector<DataFile>& now = again.joined ? again.joined->files : none;
  if (!declares || before == now) return;
  for (const DataFile& file : before) {
    if (std::find(now.begin(), now.end(), file) == now.end()) refuse_changed(file.path);
  }
  for (const DataFile& file : now) {
    if (std::find(before.begin(), before.end(), file) == before.end()) refuse_changed(file.path);
  }
}

namespace {

// "3: x_2000.dat, x_2001.dat, x_2002.dat", "365: x_20000101.dat to x_20001230.dat", "none".
std::string names_text(const std::vector<std::string>& paths) {
  if (paths.empty()) return "none";
  std::string text = std::to_string(paths.size()) + ": ";
  if (paths.size() > 3) return text + base_of(paths.front()) + " to " + base_of(paths.back());
  for (std::size_t k = 0; k < paths.size(); ++k) text += (k ? ", " : "") + base_of(paths[k]);
  return text;
}

}  // namespace

std::string period_report(const DataSet& data_set) {
  const std::string& period = data_set.layout.period_template;
  const std::string named =
      base_of(templated_name(data_set.data_file, file_template(data_set.layout)));
  if (period.empty() && data_set.layout.file_a_member)
    return format("%21s: one for each member, %s\n\n", "Data files", named.c_str());
  if (period.empty()) return "";
  std::vector<std::string> kept, written, found, superseded;
  for (const DataFile& file : data_set.files) (file.kept ? kept : written).push_back(file.path);
  if (data_set.joined) {
    for (const DataFile& file : data_set.joined->files) found.push_back(file.path);
    superseded = data_set.joined->superseded;
  }
  const std::string noun = std::string(data_set.layout.file_a_member ? "member and " : "") +
                           period_noun(*unit_of_code(period));
  std::string text =
      format("%21s: one for each %s, %s\n", "Data files", noun.c_str(), named.c_str());
  const std::string joined = found.empty() ? "" : ", joined as they are";
  text += format("%21s: %s%s\n", "Periods found", names_text(found).c_str(), joined.c_str());
  text += format("%21s: %s\n", "Periods kept", names_text(kept).c_str());
  text += format("%21s: %s\n", "Periods written", names_text(written).c_str());
  if (!superseded.empty()) {
    text += format("%21s: %s, left as they are\n", "Periods superseded",
                   names_text(superseded).c_str());
  }
  return text + "\n";
}

}  // namespace kelvora
