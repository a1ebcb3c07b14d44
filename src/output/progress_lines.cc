// Progress lines printed in the data file's order as the fields they name are read.
#include "output/progress_lines.h"

#include "model/text.h"

namespace kelvora {

std::string progress_line(const RunSettings& s, const std::string& input, int time) {
  const char* line = s.dated    ? " [] reading %s for time step %d\n"
                     : s.weekly ? " [] reading %s for week %d\n"
                                : " [] reading %s for month %d\n";
  return format(line, input.c_str(), time);
}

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
  // Each line goes out at once, as a reader of the progress expects.
  while (time_ <= settings_.last_time() && read_[input_] >= time_) {
    out_ << progress_line(settings_, inputs_.entries[input_].description, static_cast<int>(time_))
         << std::flush;
    if (++input_ == inputs_.file_count()) input_ = 0, time_ += settings_.time_stride();
  }
}

}  // namespace kelvora
