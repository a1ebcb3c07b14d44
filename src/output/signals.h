// What a signal does to a run: the files a run leaves unfinished are removed first, and a crash
// inside the netCDF library names the input it was reading.
#pragma once

#include <csignal>
#include <string>

namespace kelvora {

// Adds `path` to, or takes it from, the files that a signal removes before it ends the run. The
// text must stay where it is until it is taken off.
void remove_on_signal(const char* path);
void keep_on_signal(const char* path);

// Holds back, for its lifetime, every signal whose handler below would remove files, so that
// the files to remove and the files on disk change together.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// From here on every signal that ends a process by default (the terminal's, a batch system's, a
// closed pipe, a limit, the user signals, the real-time ones) removes those files and then ends
// the process as it would have. A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, ...) does the
// same after one line naming the input being read. A signal that was ignored when the program
// started stays ignored, as nohup and the shell expect.
void remove_temporaries_on_signals();

// Once the outputs are in place the run has succeeded: every signal handled above is ignored from
// here on, one held back until now included.
void ignore_ending_signals();

// From here on this process is a worker of the run, forked to read inputs: the files to remove are
// the run's, not its own, and a crash says nothing, since the run reports it, once it knows that
// no earlier input's fault comes first.
void work_as_worker();

// True for a signal that a crash raises (SIGSEGV, SIGBUS, ...).
bool is_crash(int signal_number);

// Ends the run as signal `signal_number` would have ended it, had it come to this process while it
// read `input`: the files removed, the line of a crash, the same status.
[[noreturn]] void end_as_by_signal(int signal_number, const std::string& input);

// Names `path` as the input being read for its lifetime, for the line a crash prints.
class ReadingInput {
 public:
  explicit ReadingInput(const std::string& path);
  ~ReadingInput();
  ReadingInput(const ReadingInput&) = delete;
  ReadingInput& operator=(const ReadingInput&) = delete;
};

}  // namespace kelvora
