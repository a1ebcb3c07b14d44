// Signal handlers that remove the temporaries, and report a crash with the input being read.
#include "output/signals.h"

#include <unistd.h>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace kelvora {
namespace {

// Signals that end a process by default and come from outside it: the terminal, a batch system,
// a closed pipe, the limits of time and file size, timers, the user signals. The real-time
// signals, which end it too, are added by ending_signals().
constexpr int OUTSIDE_SIGNALS[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,
                                   SIGALRM,   SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
                                   SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

// Signals of a fault in the process itself, as a library that reads a corrupt file raises them,
// with the words the shell prints for them (strsignal may not be called from a handler).
struct Crash {
  int number;
  const char* words;
};
constexpr Crash CRASHES[] = {
    {SIGSEGV, "Segmentation fault"}, {SIGBUS, "Bus error"}, {SIGFPE, "Floating point exception"},
    {SIGILL, "Illegal instruction"}, {SIGABRT, "Aborted"},  {SIGTRAP, "Trace/breakpoint trap"},
    {SIGSYS, "Bad system call"}};

// The globals of the program, all for the handlers, which can reach nothing else. The files to
// remove are changed only while the signals are held back, so a handler never sees a half-made
// entry or a list being moved; they are as many as a run makes (a data file and a stamp for each
// of thousands of periods), and the place of each in the list is kept beside it, so that one is
// taken off at once.
std::vector<const char*> files_to_remove;
std::unordered_map<const char*, std::size_t> place_in_list;
volatile sig_atomic_t crashes_told_elsewhere = 0;  // in a worker, whose run reports its crash

// The first part of the crash line, "kelvora: <input>: the netCDF library crashed (", written by
// the reader's caller before each read; empty while nothing is read.
constexpr std::size_t LINE_ROOM = 4096 + 64;
char crash_line[LINE_ROOM];
volatile sig_atomic_t crash_line_length = 0;

std::vector<int> ending_signals() {
  std::vector<int> signals(std::begin(OUTSIDE_SIGNALS), std::end(OUTSIDE_SIGNALS));
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
  return signals;
}

void write_text(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, length);
    if (written <= 0) return;
    text += written, length -= static_cast<std::size_t>(written);
  }
}

void remove_files() {
  for (const char* path : files_to_remove) ::unlink(path);
}

// Ends the process as the signal would have: it is delivered again once the handler returns (and
// a fault, when the instruction that caused it runs again).
void end_by(int signal_number) {
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

extern "C" void remove_files_and_end(int signal_number) {
  remove_files();
  end_by(signal_number);
}

// The end of the crash line: the signal's words and what was being done.
void write_crash_words(int signal_number, const char* end = ") while reading it\n") {
  const char* words = "a fatal signal";
  for (const Crash& crash : CRASHES) {
    if (crash.number == signal_number) words = crash.words;
  }
  write_text(words, std::strlen(words));
  write_text(end, std::strlen(end));
}

extern "C" void report_crash_and_end(int signal_number) {
  remove_files();
  const sig_atomic_t length = crash_line_length;
  if (!crashes_told_elsewhere) {
    // Outside the reading of an input, the crash is the program's own.
    constexpr char OWN[] = "kelvora: crashed (";
    if (length > 0) {
      write_text(crash_line, static_cast<std::size_t>(length));
      write_crash_words(signal_number);
    } else {
      write_text(OWN, sizeof OWN - 1);
      write_crash_words(signal_number, ")\n");
    }
  }
  end_by(signal_number);
}

void install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction old;
  if (sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// A crash from a stack that has run out needs a stack of its own for its handler.
void give_handlers_a_stack() {
  static char room[64 * 1024];
  stack_t stack = {};
  stack.ss_sp = room;
  stack.ss_size = sizeof room;
  sigaltstack(&stack, nullptr);
}

}  // namespace

SignalsHeld::SignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : ending_signals()) sigaddset(&set, s);
  for (const Crash& crash : CRASHES) sigaddset(&set, crash.number);
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void remove_on_signal(const char* path) {
  const SignalsHeld held;
  if (!place_in_list.emplace(path, files_to_remove.size()).second) return;
  files_to_remove.push_back(path);
}

void keep_on_signal(const char* path) {
  const SignalsHeld held;
  const auto found = place_in_list.find(path);
  if (found == place_in_list.end()) return;
  // The last entry takes the place of the one taken off.
  const char* last = files_to_remove.back();
  files_to_remove[found->second] = last;
  place_in_list[last] = found->second;
  files_to_remove.pop_back();
  place_in_list.erase(path);
}

void remove_temporaries_on_signals() {
  for (const int s : ending_signals()) install(s, remove_files_and_end, 0);
  give_handlers_a_stack();
  for (const Crash& crash : CRASHES) install(crash.number, report_crash_and_end, SA_ONSTACK);
}

void ignore_ending_signals() {
  std::vector<int> signals = ending_signals();
  for (const Crash& crash : CRASHES) signals.push_back(crash.number);
  for (const int s : signals) {
    struct sigaction current;
    if (sigaction(s, nullptr, &current) != 0) continue;
    if (current.sa_handler == remove_files_and_end || current.sa_handler == report_crash_and_end)
      std::signal(s, SIG_IGN);
  }
}

void work_as_worker() {
  const SignalsHeld held;
  files_to_remove.clear();
  place_in_list.clear();
  crashes_told_elsewhere = 1;
}

bool is_crash(int signal_number) {
  for (const Crash& crash : CRASHES) {
    if (crash.number == signal_number) return true;
  }
  return false;
}

void end_as_by_signal(int signal_number, const std::string& input) {
  const SignalsHeld held;  // nothing else ends the run half-way through
  remove_files();
  if (is_crash(signal_number)) {
    const ReadingInput reading(input);
    write_text(crash_line, static_cast<std::size_t>(crash_line_length));
    write_crash_words(signal_number);
  }
  std::signal(signal_number, SIG_DFL);
  // The signal is held back until the mask is restored; raised and let through, it ends the run.
  std::raise(signal_number);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal_number);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  std::abort();  // a signal that cannot end a process (none of those a worker ends by)
}

ReadingInput::ReadingInput(const std::string& path) {
  crash_line_length = 0;
  const std::string start = "kelvora: " + path.substr(0, LINE_ROOM - 64) + ": ";
  const char words[] = "the netCDF library crashed (";
  std::memcpy(crash_line, start.data(), start.size());
  std::memcpy(crash_line + start.size(), words, sizeof words - 1);
  crash_line_length = static_cast<sig_atomic_t>(start.size() + sizeof words - 1);
}

ReadingInput::~ReadingInput() { crash_line_length = 0; }

}  // namespace kelvora
