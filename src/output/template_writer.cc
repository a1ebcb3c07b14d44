// The data files of a period each, and their stamps.
#include "output/template_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "model/failure.h"
#include "model/member_files.h"
#include "model/paths.h"
#include "model/periods.h"
#include "model/text.h"
#include "output/descriptor.h"
#include "output/output_conflicts.h"
#include "output/progress_lines.h"
#include "output/stamp.h"

namespace kelvora {
namespace {

// GrADS's keywords of a data file a period in the data set's encoding.
std::vector<std::string> template_options(const DataSet& data_set) {
  // These words go into the descriptor and into the layout lines of every stamp, so a keyword
  // added or moved here makes existing stamps differ and their periods be converted again.
  std::vector<std::string> options = {"template"};
  const auto encoding =
      make_field_writer(data_set.layout, data_set.grid.rows(), data_set.grid.columns());
  for (const std::string& keyword : encoding->options()) options.push_back(keyword);
  return options;
}

// "u /data/u_2000.nc 2049 1837 36864 1735160400.123456789 1735160400.123456789 5f0e... 1,12,1": a
// variable, its input as it is, still as it was opened, and the steps read of it.
std::string input_line(const Variable& variable, const Segment& segment) {
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::weakly_canonical(segment.path, error);
  std::string line = segment.variable + " " + (error ? segment.path : whole.string());
  // The identity brings its own leading space, or is empty for a URL, so the steps follow the path
  // directly there.
  line += input_identity(segment.path, segment.identity);
  return line + format(" %d,%d,%d%s\n", segment.steps.first, segment.steps.last,
                       segment.steps.stride, variable.levelled ? " levels" : "");
}

// The newline is part of the heading, so a first line that merely begins with these words does not
// pass read_stamp.
constexpr std::string_view HEADING = "kelvora data file of a period\n";

// "times 12 from 2000-01-16 00:00 by 1mo": the times of a period.
std::string times_line(int times, const Date& first, const std::string& step) {
  return format("times %d from %s by %s\n", times, describe_date(first).c_str(), step.c_str());
}

// The times line of a stamp read back; nothing where `line` is none.
bool read_times(const std::string& line, PeriodStamp& stamp) {
  Date& d = stamp.first;
  int count = 0;
  char unit[3] = {};
  // All eight conversions must succeed; the last takes at most two letters, which with the
  // terminator fill `unit`.
  if (std::sscanf(line.c_str(), "times %d from %d-%d-%d %d:%d by %d%2[a-z]", &stamp.times, &d.year,
                  &d.month, &d.day, &d.hour, &d.minute, &count, unit) != 8 ||
      stamp.times < 1 || count < 1)
    return false;
  stamp.step = std::to_string(count) + unit;
  // sscanf also takes unpadded numbers and ignores what follows the last match, so the line is
  // written anew and compared: "2000-1-16" parses, but comes back as "2000-01-16" and is refused.
  return times_line(stamp.times, d, stamp.step) == line + "\n";
}

bool digits_only(const std::string& word, const char* also = "") {
  return !word.empty() &&
         word.find_first_not_of(std::string("0123456789") + also) == std::string::npos;
}

// The six words input_identity gives, as it writes them.
bool identity_words(const std::vector<std::string>& words, std::size_t at) {
  return (words[at] == "-" || digits_only(words[at])) && digits_only(words[at + 1]) &&
         digits_only(words[at + 2]) && digits_only(words[at + 3], ".") &&
         digits_only(words[at + 4], ".") && words[at + 5].size() == 16 &&
         digits_only(words[at + 5], "abcdef");
}

// An input line of a stamp read back (input_line): its variable, its path, which may hold
// spaces, and whether it has levels; nothing where `line` is none.
std::optional<PeriodStamp::Input> read_input(const std::string& line) {
  std::vector<std::string> words;
  // An empty line still gives one empty word, so front() and back() below are valid. Doubled
  // spaces give empty words, which the joining at the end turns back into the same spaces.
  for (std::size_t at = 0; at <= line.size();) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  PeriodStamp::Input input{words.front(), "", words.back() == "levels"};
  // The words are taken from the right, since only the path may hold spaces; `end` is the count
  // not yet taken. "v /data/v 2000.nc", six identity words, "1,12,1" and "levels" make 11 words:
  // `end` goes to 10, 9 and then 3, leaving words 1 and 2 as the path.
  std::size_t end = words.size() - (input.levelled ? 1 : 0);
  if (end < 3 || !digits_only(words[--end], ",")) return std::nullopt;
  // The minimum here and in the next line leaves at least the variable and one word of path.
  if (end >= 5 && words[end - 3] == "unsettled" && words[end - 2] == "at") end -= 3;
  if (end >= 8 && identity_words(words, end - 6)) end -= 6;
  for (std::size_t k = 1; k < end; ++k) input.path += (k > 1 ? " " : "") + words[k];
  return input;
}

}  // namespace

std::optional<PeriodStamp> read_stamp(const std::string& whole) {
  const std::string text = without_maker(whole);
  const std::size_t form = text.find("\nform ");
  // The heading is tested first, so back() is never called on an empty text. The closing newline
  // required here guarantees that each later search for a line's end finds one.
  if (!text.starts_with(HEADING) || form == std::string::npos || text.back() != '\n')
    return std::nullopt;
  PeriodStamp stamp;
  std::size_t at = text.find('\n', form + 1) + 1;
  stamp.layout = text.substr(0, at);
  for (bool first = true; at < text.size(); first = false) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (first) {
      if (!read_times(line, stamp)) return std::nullopt;
    } else if (const std::optional<PeriodStamp::Input> input = read_input(line)) {
      stamp.inputs.push_back(*input);
    } else {
      return std::nullopt;
    }
  }
  if (stamp.inputs.empty()) return std::nullopt;
  return stamp;
}

std::string stamp_path(const std::string& data_file) {
  const std::string folder = folder_of(data_file);
  // A bare name stays bare, so that the stamp's path is relative in the same way as the data
  // file's.
  return (data_file.find('/') == std::string::npos ? "" : folder + "/") + "." + base_of(data_file) +
         ".kelvora";
}

std::string stamp_layout(const DataSet& data_set) {
  // The form line has to stay last: read_stamp takes everything up to its end as the layout and
  // expects the times right after it.
  return std::string(HEADING) + layout_lines(data_set, template_options(data_set)) +
         format("form %s%s\n", data_set.layout.form == Form::text ? "text" : "binary",
                data_set.raw ? ", raw" : "");
}

std::string stamp_text(const DataSet& data_set, const DataFile& file) {
  std::string text = stamp_layout(data_set);
  // The data set must have dates here; they are dereferenced unchecked.
  const TimeLine& line = *data_set.times.dates;
  text += times_line(file.times, date_at(line, file.first_time),
                     std::to_string(line.step.count) + line.step.unit);
  if (file.member >= 0) text += "member " + data_set.members[file.member].name + "\n";
  const int member = std::max(file.member, 0);
  // Stamps are compared as exact text, so the order of variables, then times, is part of the
  // format. Where a period of 12 times begins at step 5 of an input of 12 steps, the first line
  // comes from its first time and the second 8 times later, where the next input begins.
  for (const Variable& variable : data_set.variables) {
    for (int n = file.first_time; n < file.first_time + file.times; ++n) {
      const SegmentStep at = segment_step(data_set, variable, n, member);
      // One line for each input, where its steps begin in this file.
      if (at.step == at.segment->steps.first || n == file.first_time)
        text += input_line(variable, *at.segment);
    }
  }
  return text;
}

std::uint64_t period_bytes(const DataSet& data_set, int times) {
  const auto encoding =
      make_field_writer(data_set.layout, data_set.grid.rows(), data_set.grid.columns());
  // The counts are widened before multiplying, so that a file beyond 2 GiB does not overflow an
  // int.
  return encoding->size() * static_cast<std::uint64_t>(data_set.fields_a_time()) *
         static_cast<std::uint64_t>(times);
}

bool already_written(const DataSet& data_set, const DataFile& file) {
  struct stat status;
  if (::stat(file.path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  // The size is compared first because it is cheap; building the stamp's text looks up the
  // identity of every input of the period.
  return static_cast<std::uint64_t>(status.st_size) == period_bytes(data_set, file.times) &&
         stamp_says(stamp_path(file.path), stamp_text(data_set, file));
}

TemplateWriter::TemplateWriter(OutputFile& data, std::vector<std::string> inputs)
    : data_(data), inputs_(std::move(inputs)) {}

void TemplateWriter::begin(const DataSet& data_set) {
  DataFilesWriter::begin(data_set);
  if (data_.is_direct()) {
    throw Failure::error("kelvora: --template writes a data file for each period, named after " +
                         shell_word(data_set.data_file) + ", which is no file\n");
  }
  const InputFiles inputs(inputs_);
  for (const DataFile& file : data_set.files) {
    if (file.kept) {
      // A kept period still takes a place, because output_of indexes this list by the file's
      // number in the data set.
      data_files_.push_back(nullptr);
      continue;
    }
    const std::string stamp = stamp_path(file.path);
    refuse_clobbering(file.path, stamp, inputs);
    // Pointers into `made_` are kept here and in `stamps_`; a deque leaves them valid as it grows
    // at its end, where a vector would not.
    data_files_.push_back(&made_.emplace_back(file.path));
    refuse_unless_file(made_.back());
    refuse_unless_file(made_.emplace_back(stamp));
    // The text is fixed now, before any value is written, so the identities are not looked up
    // again when the stamp is written at the end.
    stamps_.emplace_back(&made_.back(), stamp_text(data_set, file) + maker_line());
  }
}

std::vector<OutputFile*> TemplateWriter::outputs() {
  std::vector<OutputFile*> all;
  for (OutputFile* file : data_files_) {
    if (file) all.push_back(file);
  }
  for (const auto& stamp : stamps_) all.push_back(stamp.first);
  return all;
}

DescriptorLines TemplateWriter::descriptor_lines() const {
  const DataSet& set = data_set();
  return {
      data_set_path(templated_name(set.data_file, file_template(set.layout)), set.descriptor_file),
      template_options(set),
      {}};
}

// Each stamp closed once written, so that thousands are never open at once.
void TemplateWriter::finish_beside() {
  // A stamp vouches for the data file beside it in already_written, so this belongs after the
  // periods' values are written.
  for (const auto& [file, text] : stamps_) {
    file->write(text.data(), text.size());
    file->close();
  }
}

}  // namespace kelvora
