// Progress lines printed in the data file's order as the fields they name are read.
#include "progress_lines.h"

#include "text.h"

namespace kelvora {

ProgressLines::ProgressLines(const RunSettings& settings, const InputFileTable& inputs,
                             std::ostream& out)
    : settings_(settings),
      inputs_(inputs),
      out_(out),
      read_(inputs.entries.size(), settings.first_time() - 1),
      time_(settings.first_time()) {}

void ProgressLines::read_through(int input, int time) {
  if (!settings_.verbose) return;
  read_[input] = time;
  const char* line =
      settings_.weekly ? " [] reading %s for week %d\n" : " [] reading %s for month %d\n";
  // Each line goes out at once, as a reader of the progress expects.
  while (time_ <= settings_.last_time() && read_[input_] >= time_) {
    out_ << format(line, inputs_.entries[input_].path.c_str(), time_) << std::flush;
    if (++input_ == inputs_.file_count()) input_ = 0, ++time_;
  }
}

}  // namespace kelvora
