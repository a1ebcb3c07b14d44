// Worker processes: how they are started, what they tell through their sockets, and the order in
// which their progress and failures count.
#include "output/workers.h"

#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "model/failure.h"
#include "output/signals.h"

namespace kelvora {
namespace {

// What a worker tells, each message a kind, a length and that many bytes: a step of progress (two
// numbers), the end of its item, or the item's failure.
enum class Kind : std::uint8_t { progress, done, failed };
constexpr std::size_t HEADER = 1 + sizeof(std::uint32_t);

// A failure as bytes, every field of it, so that the run words and prints it as its own.
class Encoder {
 public:
  void number(std::int64_t n) { bytes_.append(reinterpret_cast<const char*>(&n), sizeof n); }
  void text(const std::string& t) {
    number(static_cast<std::int64_t>(t.size()));
    bytes_ += t;
  }
  void texts(const std::vector<std::string>& ts) {
    number(static_cast<std::int64_t>(ts.size()));
    for (const std::string& t : ts) text(t);
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class Decoder {
 public:
  explicit Decoder(std::string_view bytes) : rest_(bytes) {}
  std::int64_t number() {
    std::int64_t n = 0;
    if (rest_.size() >= sizeof n) std::memcpy(&n, rest_.data(), sizeof n);
    rest_.remove_prefix(std::min(rest_.size(), sizeof n));
    return n;
  }
  std::string text() {
    const auto size = static_cast<std::size_t>(std::max<std::int64_t>(0, number()));
    std::string t(rest_.substr(0, size));
    rest_.remove_prefix(t.size());
    return t;
  }
  std::vector<std::string> texts() {
    std::vector<std::string> ts(
        static_cast<std::size_t>(std::clamp<std::int64_t>(number(), 0, 1 << 16)));
    for (std::string& t : ts) t = text();
    return ts;
  }

 private:
  std::string_view rest_;
};

std::string encoded(const Failure& f) {
  Encoder e;
  e.number(f.status), e.number(static_cast<int>(f.stream));
  e.text(f.text), e.text(f.detail), e.text(f.faulty_input);
  e.number(static_cast<std::int64_t>(f.faults.size()));
  for (const Fault& fault : f.faults) {
    const Advice& a = fault.advice;
    e.text(fault.call), e.text(fault.reason), e.number(fault.joins);
    e.number(static_cast<int>(a.kind)), e.texts(a.names), e.text(a.name), e.text(a.wanted);
    e.text(a.variable), e.number(static_cast<int>(a.time_kind));
    e.number(static_cast<std::int64_t>(a.parts.size()));
    for (const Window& w : a.parts) e.number(w.first), e.number(w.last), e.number(w.stride);
    e.text(a.remap), e.text(a.target), e.text(a.lead);
  }
  return e.bytes();
}

Failure decoded(std::string_view bytes) {
  Decoder d(bytes);
  Failure f = Failure::error("");
  f.status = static_cast<int>(d.number());
  f.stream = static_cast<Failure::Stream>(d.number());
  f.text = d.text(), f.detail = d.text(), f.faulty_input = d.text();
  f.faults.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(d.number(), 0, 1 << 16)));
  for (Fault& fault : f.faults) {
    Advice& a = fault.advice;
    fault.call = d.text(), fault.reason = d.text(), fault.joins = d.number() != 0;
    a.kind = static_cast<Advice::Kind>(d.number()), a.names = d.texts(), a.name = d.text();
    a.wanted = d.text(), a.variable = d.text();
    a.time_kind = static_cast<TimeKind>(d.number());
    a.parts.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(d.number(), 0, 1 << 16)));
    for (Window& w : a.parts) {
      w.first = static_cast<int>(d.number()), w.last = static_cast<int>(d.number());
      w.stride = static_cast<int>(d.number());
    }
    a.remap = d.text(), a.target = d.text(), a.lead = d.text();
  }
  return f;
}

bool send_all(int socket, const void* bytes, std::size_t size) {
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t sent = ::send(socket, next, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    next += sent, size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool receive_all(int socket, void* bytes, std::size_t size) {
  char* next = static_cast<char*>(bytes);
  while (size > 0) {
    const ssize_t got = ::recv(socket, next, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    next += got, size -= static_cast<std::size_t>(got);
  }
  return true;
}

// A worker whose run has gone has nothing left to do.
void tell(int socket, Kind kind, const std::string& payload) {
  std::string message(HEADER, '\0');
  message[0] = static_cast<char>(kind);
  const auto size = static_cast<std::uint32_t>(payload.size());
  std::memcpy(message.data() + 1, &size, sizeof size);
  message += payload;
  if (!send_all(socket, message.data(), message.size())) ::_exit(1);
}

// A worker: takes item after item until its socket closes, and never returns into the run's own
// code (whose destructors would remove the run's temporaries).
[[noreturn]] void serve(int socket, const Work& work) {
  for (std::int32_t item = 0; receive_all(socket, &item, sizeof item);) {
    std::optional<Failure> failure;
    try {
      work(item, [socket](int variable, int index) {
        const std::int32_t numbers[2] = {variable, index};
        tell(socket, Kind::progress,
             std::string(reinterpret_cast<const char*>(numbers), sizeof numbers));
      });
    } catch (const Failure& f) {
      failure = f;
    } catch (const std::exception& error) {
      failure = Failure::error(std::string("kelvora: ") + error.what() + "\n");
    }
    tell(socket, failure ? Kind::failed : Kind::done, failure ? encoded(*failure) : "");
  }
  ::_exit(0);
}

struct Worker {
  pid_t pid = -1;
  int socket = -1;       // closed once the worker has ended
  int item = -1;         // the item it runs, or -1
  std::string received;  // what it told that is not yet taken
};

// Starts a worker; the sockets of the others are not its to hold. It ends with the run, whatever
// ends the run.
Worker start_worker(const Work& work, const std::vector<Worker>& others) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    throw Failure::error(std::string("kelvora: cannot start a worker: ") + std::strerror(errno) +
                         "\n");
  }
  const pid_t run = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    ::close(ends[0]), ::close(ends[1]);
    throw Failure::error(std::string("kelvora: cannot start a worker: ") + std::strerror(error) +
                         "\n");
  }
  if (pid == 0) {
    ::close(ends[0]);
    for (const Worker& other : others) ::close(other.socket);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != run) ::_exit(1);
    work_as_worker();
    serve(ends[1], work);
  }
  ::close(ends[1]);
  return {pid, ends[0], -1, {}};
}

// What the run knows of an item.
struct ItemState {
  std::vector<std::pair<int, int>> progress;  // told, not yet passed on
  bool done = false;
  std::optional<Failure> failure;
  int crash = 0;  // the signal of a crash that ended its worker
};

// The workers of a run; those left when it goes are ended, and waited for.
class Pool {
 public:
  Pool(int workers, const Work& work) {
    // Without SIGCHLD's default, the system would reap the workers before their ends are seen.
    previous_ = std::signal(SIGCHLD, SIG_DFL);
    for (int k = 0; k < workers; ++k) {
      try {
        workers_.push_back(start_worker(work, workers_));
      } catch (const Failure&) {
        if (workers_.empty()) throw;
        break;  // fewer workers do the same work
      }
    }
  }
  ~Pool() {
    for (Worker& w : workers_) {
      if (w.socket < 0) continue;
      // Never a pid of -1 or 0, which would signal every process the run may signal, or its group.
      if (w.pid > 0) ::kill(w.pid, SIGKILL);
      end(w);
    }
    std::signal(SIGCHLD, previous_);
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  std::vector<Worker>& workers() { return workers_; }

  // Closes the sockets, which ends the idle workers, and waits for every one.
  void finish() {
    for (Worker& w : workers_) {
      if (w.socket >= 0) ::close(w.socket), w.socket = -1;
    }
    for (Worker& w : workers_) wait_for(w);
  }

  // A worker that has ended: its socket closed, its status returned.
  static int end(Worker& w) {
    ::close(w.socket);
    w.socket = -1;
    return wait_for(w);
  }

 private:
  static int wait_for(Worker& w) {
    int status = 0;
    while (w.pid > 0 && ::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    w.pid = -1;
    return status;
  }

  std::vector<Worker> workers_;
  void (*previous_)(int) = SIG_DFL;
};

// Takes the messages of a worker that have come whole.
void take_messages(Worker& w, std::vector<ItemState>& items, int& stop) {
  std::size_t at = 0;
  while (w.received.size() - at >= HEADER) {
    std::uint32_t size = 0;
    std::memcpy(&size, w.received.data() + at + 1, sizeof size);
    if (w.received.size() - at - HEADER < size) break;
    const auto kind = static_cast<Kind>(w.received[at]);
    const std::string_view payload(w.received.data() + at + HEADER, size);
    ItemState& item = items[static_cast<std::size_t>(w.item)];
    if (kind == Kind::progress && size == 2 * sizeof(std::int32_t)) {
      std::int32_t numbers[2];
      std::memcpy(numbers, payload.data(), sizeof numbers);
      item.progress.emplace_back(numbers[0], numbers[1]);
    } else if (kind == Kind::done) {
      item.done = true, w.item = -1;
    } else if (kind == Kind::failed) {
      item.failure = decoded(payload);
      stop = std::min(stop, w.item + 1), w.item = -1;
    }
    at += HEADER + size;
  }
  w.received.erase(0, at);
}

// A worker has ended: what ended it counts against the item it ran. A signal from outside ends
// the run as it ended the worker.
void worker_ended(Worker& w, Pool& pool, std::vector<ItemState>& items, int& stop) {
  const int status = Pool::end(w);
  if (WIFSIGNALED(status) && (!is_crash(WTERMSIG(status)) || w.item < 0)) {
    for (Worker& other : pool.workers()) {
      if (other.socket >= 0 && other.pid > 0) ::kill(other.pid, SIGKILL);
    }
    end_as_by_signal(WTERMSIG(status), "");
  }
  if (w.item < 0) return;
  ItemState& item = items[static_cast<std::size_t>(w.item)];
  if (WIFSIGNALED(status)) {
    item.crash = WTERMSIG(status);
  } else {
    item.failure = Failure::error("kelvora: a worker ended with status " +
                                  std::to_string(WEXITSTATUS(status)) + "\n");
  }
  stop = std::min(stop, w.item + 1), w.item = -1;
}

// Waits for what the workers tell.
void listen(Pool& pool, std::vector<ItemState>& items, int& stop) {
  std::vector<pollfd> watched;
  std::vector<Worker*> whose;
  for (Worker& w : pool.workers()) {
    if (w.socket < 0) continue;
    watched.push_back({w.socket, POLLIN, 0});
    whose.push_back(&w);
  }
  if (watched.empty()) throw Failure::error("kelvora: every worker has ended\n");
  if (::poll(watched.data(), watched.size(), -1) < 0) return;  // a signal: look again
  for (std::size_t k = 0; k < watched.size(); ++k) {
    if (watched[k].revents == 0) continue;
    Worker& w = *whose[k];
    char bytes[1 << 16];
    const ssize_t got = ::recv(w.socket, bytes, sizeof bytes, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      worker_ended(w, pool, items, stop);
      continue;
    }
    w.received.append(bytes, static_cast<std::size_t>(got));
    take_messages(w, items, stop);
  }
}

// Hands each idle worker the next item, while there are items to hand out and the items that copy
// stay within their number.
void hand_out(Pool& pool, const std::vector<WorkItem>& items, int copying_workers, int& next,
              int stop) {
  int copying = 0;
  for (const Worker& w : pool.workers()) {
    copying += w.socket >= 0 && w.item >= 0 && items[static_cast<std::size_t>(w.item)].copies;
  }
  for (Worker& w : pool.workers()) {
    if (w.socket < 0 || w.item >= 0 || next >= stop) continue;
    const bool copies = items[static_cast<std::size_t>(next)].copies;
    if (copies && copying >= copying_workers) return;  // until one of them is done
    const std::int32_t item = next;
    if (!send_all(w.socket, &item, sizeof item)) continue;  // it has ended: listen() sees it
    w.item = next++;
    copying += copies;
  }
}

}  // namespace

void run_in_workers(const std::vector<WorkItem>& items, int workers, int copying_workers,
                    const Work& work, const Progress& progress,
                    const std::function<void()>& meanwhile) {
  const int count = static_cast<int>(items.size());
  std::vector<ItemState> state(items.size());
  Pool pool(workers, work);
  int next = 0, credited = 0, stop = count;  // items from `stop` on are not handed out
  // While the run waits, the input of the earliest unfinished item is the one it reads, as a run
  // of the items in turn would be reading it.
  std::unique_ptr<ReadingInput> reading;
  bool met = false;  // meanwhile done
  for (int reading_item = -1;;) {
    for (; credited < count; ++credited) {
      ItemState& item = state[static_cast<std::size_t>(credited)];
      for (const auto& [variable, index] : item.progress) progress(variable, index);
      item.progress.clear();
      if (!item.done) break;
    }
    if (credited == count) break;
    const ItemState& earliest = state[static_cast<std::size_t>(credited)];
    const std::string& input = items[static_cast<std::size_t>(credited)].input;
    if (earliest.crash || earliest.failure) {
      reading.reset();
      for (Worker& w : pool.workers()) {
        if (w.socket >= 0 && w.pid > 0) ::kill(w.pid, SIGKILL);
      }
      if (earliest.crash) end_as_by_signal(earliest.crash, input);
      throw *earliest.failure;
    }
    if (reading_item != credited) {
      reading.reset();
      reading = std::make_unique<ReadingInput>(input);
      reading_item = credited;
    }
    hand_out(pool, items, std::max(1, copying_workers), next, stop);
    if (meanwhile && !met) meanwhile(), met = true;
    listen(pool, state, stop);
  }
  reading.reset();
  pool.finish();
}

int available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

}  // namespace kelvora
