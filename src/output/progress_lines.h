// The progress lines of a verbose run, in the order of the data file whatever the order of reads.
#pragma once

#include <ostream>
#include <vector>

#include "cli/run_settings.h"

namespace kelvora {

// " [] reading <input> for month <t>" (week, or time step with -t), with its line feed.
std::string progress_line(const RunSettings& settings, const std::string& input, int time);

// One line per field, " [] reading <input> for month <t>" (or week), time by time and, within a
// time, input by input, as the data file holds the fields. Each is printed once its field has
// been read, and no sooner than every line before it: a run that reads each input whole in turn
// prints the lines of a time when its last input reaches it. Prints nothing unless verbose.
class ProgressLines {
 public:
  ProgressLines(const RunSettings& settings, const InputFileTable& inputs, std::ostream& out);
  ProgressLines(const ProgressLines&) = delete;
  ProgressLines& operator=(const ProgressLines&) = delete;

  // Input `input` (from 0) has been read up to time `time` (from 1).
  void read_through(int input, int time);

 private:
  const RunSettings& settings_;
  const InputFileTable& inputs_;
  std::ostream& out_;
  std::vector<int> read_;  // the last time read of each input
  long long time_;         // the next line's, past the largest int after the last
  int input_ = 0;
};

}  // namespace kelvora
