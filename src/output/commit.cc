// The renames that put both outputs in place, their undoing, and the lock and list behind them.
#include "output/commit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "model/failure.h"
#include "model/paths.h"
#include "output/signals.h"

namespace kelvora {
namespace {

// One new file and where it goes. The replaced file is kept under `aside` (a second name, or,
// where the file system has no hard links, its only one) until every output is in place.
struct Rename {
  std::string target, temporary;
  dev_t device = 0;  // of the new file, which keeps its inode through the rename
  ino_t inode = 0;
  std::string aside() const { return temporary + "-old"; }
};

bool exists(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

bool in_place(const Rename& p) {
  struct stat status;
  return ::stat(p.target.c_str(), &status) == 0 && status.st_dev == p.device &&
         status.st_ino == p.inode;
}

[[noreturn]] void cannot_replace(const std::string& name, int error) {
  throw Failure::error("kelvora: cannot replace " + name + ": " + std::strerror(error) + "\n");
}

// Keeps the file at the target under `aside`, then renames the new file over it: the target always
// names a whole file, the old or the new one.
void place(const Rename& p, const std::string& name) {
  if (in_place(p)) return;
  if (exists(p.target)) {
    ::unlink(p.aside().c_str());  // left by a run ended here, a name of the same file
    if (::link(p.target.c_str(), p.aside().c_str()) != 0 &&
        ::rename(p.target.c_str(), p.aside().c_str()) != 0) {
      cannot_replace(name, errno);
    }
  }
  if (::rename(p.temporary.c_str(), p.target.c_str()) == 0) return;
  const int error = errno;
  if (exists(p.target)) {
    ::unlink(p.aside().c_str());
  } else {
    ::rename(p.aside().c_str(), p.target.c_str());
  }
  cannot_replace(name, error);
}

// Puts back what place() replaced. The new file goes back to its temporary name where it replaced
// nothing. False when a rename fails.
bool undo(const Rename& p) {
  if (!in_place(p))
    return exists(p.target) || !exists(p.aside()) ||
           ::rename(p.aside().c_str(), p.target.c_str()) == 0;
  if (exists(p.aside())) return ::rename(p.aside().c_str(), p.target.c_str()) == 0;
  return ::rename(p.target.c_str(), p.temporary.c_str()) == 0;
}

// The list kept in the lock: target, temporary, device and inode of each new file, each ended by
// a zero byte. Paths may hold any other byte.
std::string journal_of(const std::vector<Rename>& placements) {
  std::string text;
  for (const Rename& p : placements) {
    for (const std::string& field :
         {p.target, p.temporary, std::to_string(p.device), std::to_string(p.inode)}) {
      text += field;
      text += '\0';
    }
  }
  return text;
}

// The list back, or none when it is not one (an empty lock, or one cut short).
std::vector<Rename> placements_in(const std::string& journal) {
  std::vector<std::string> fields;
  for (std::size_t from = 0, end; (end = journal.find('\0', from)) != std::string::npos;
       from = end + 1) {
    fields.push_back(journal.substr(from, end - from));
  }
  std::vector<Rename> placements;
  if (fields.size() % 4 != 0 || journal.empty() || journal.back() != '\0') return placements;
  for (std::size_t k = 0; k < fields.size(); k += 4) {
    Rename p{fields[k], fields[k + 1]};
    p.device = static_cast<dev_t>(std::strtoull(fields[k + 2].c_str(), nullptr, 10));
    p.inode = static_cast<ino_t>(std::strtoull(fields[k + 3].c_str(), nullptr, 10));
    placements.push_back(p);
  }
  return placements;
}

// An flock of a file that exists for as long as it is held: a run that locked a name since
// removed tries again, so removing it on release is safe.
class CommitLock {
 public:
  explicit CommitLock(std::string path) : path_(std::move(path)) {
    for (;;) {
      fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) fail();
      const SignalsHeld held;
      struct stat held_file, named;
      if (::fstat(fd_, &held_file) == 0 && ::stat(path_.c_str(), &named) == 0 &&
          held_file.st_dev == named.st_dev && held_file.st_ino == named.st_ino) {
        remove_on_signal(path_.c_str());
        return;
      }
      ::close(fd_);
    }
  }
  ~CommitLock() {
    const SignalsHeld held;
    if (!keep_) ::unlink(path_.c_str());
    keep_on_signal(path_.c_str());
    ::close(fd_);
  }
  CommitLock(const CommitLock&) = delete;
  CommitLock& operator=(const CommitLock&) = delete;

  std::string journal() const {
    std::string text;
    char block[4096];
    for (ssize_t n; (n = ::pread(fd_, block, sizeof block, text.size())) > 0;)
      text.append(block, n);
    return text;
  }
  // Not forced to disk: an fdatasync here made ext4 write out the new data file too, doubling
  // the time of a classic conversion (measured: 75 to 135 ms for 52 weeks).
  void write_journal(const std::string& text) {
    if (::pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) fail();
  }
  // Left in place with its list, for a later run to try again.
  void keep() {
    keep_ = true;
    keep_on_signal(path_.c_str());
  }

 private:
  [[noreturn]] void fail() {
    const int error = errno;
    if (fd_ >= 0) ::close(fd_);
    throw Failure::error("kelvora: cannot lock " + path_ + ": " + std::strerror(error) + "\n");
  }

  std::string path_;
  int fd_ = -1;
  bool keep_ = false;
};

// Beside the first output that is a file, the descriptor of a run unless that is a device.
template <typename Outputs>
std::string lock_path(const Outputs& outputs) {
  std::string target;
  for (const OutputFile* output : outputs) {
    if (!output->is_direct() && target.empty()) target = output->target();
  }
  if (target.empty()) return target;
  return folder_of(target) + "/." + base_of(target).substr(0, 200) + ".lock";
}

void remove_leftovers(const std::vector<Rename>& placements) {
  for (const Rename& p : placements) ::unlink(p.aside().c_str());
}

std::vector<Rename> placements_of(const std::vector<OutputFile*>& outputs) {
  std::vector<Rename> placements;
  for (OutputFile* output : outputs) {
    struct stat status;
    if (output->temporary().empty()) continue;
    if (::stat(output->temporary().c_str(), &status) != 0) cannot_replace(output->name(), errno);
    placements.push_back({output->target(), output->temporary(), status.st_dev, status.st_ino});
  }
  return placements;
}

// Renames every new file in place, in order, or, when one rename fails, undoes the others.
void put_in_place(const std::vector<Rename>& placements,
                  const std::vector<const OutputFile*>& named, CommitLock& lock) {
  lock.write_journal(journal_of(placements));
  for (std::size_t k = 0; k < placements.size(); ++k) {
    try {
      place(placements[k], named[k]->name());
    } catch (const Failure&) {
      bool undone = true;
      for (std::size_t done = k; done-- > 0;) undone = undo(placements[done]) && undone;
      if (!undone) lock.keep();  // for a later run to mend
      throw;
    }
  }
  remove_leftovers(placements);
}

}  // namespace

void commit_outputs(const std::vector<OutputFile*>& outputs) {
  for (OutputFile* output : outputs) output->close();
  const std::vector<Rename> placements = placements_of(outputs);
  std::vector<const OutputFile*> named;
  for (OutputFile* output : outputs) {
    if (!output->temporary().empty()) named.push_back(output);
  }
  // Taken before the signals are held, so that a run waiting for its turn can still be ended.
  std::optional<CommitLock> lock;
  if (!placements.empty()) lock.emplace(lock_path(named));
  const SignalsHeld held;
  if (lock) put_in_place(placements, named, *lock);
  for (OutputFile* output : outputs) output->placed();
  ignore_ending_signals();
}

void mend_interrupted_commit(const std::vector<const OutputFile*>& outputs) {
  const std::string path = lock_path(outputs);
  if (path.empty() || !exists(path)) return;
  CommitLock lock(path);
  const std::vector<Rename> placements = placements_in(lock.journal());
  const SignalsHeld held;
  std::string failed;
  for (const Rename& p : placements) {
    try {
      place(p, p.target);
    } catch (const Failure& failure) {
      failed = failure.text;
      break;
    }
  }
  if (!failed.empty()) {
    bool undone = true;
    for (auto p = placements.rbegin(); p != placements.rend(); ++p) undone = undo(*p) && undone;
    if (!undone) {
      lock.keep();
      throw Failure::error("kelvora: an interrupted run's outputs are neither new nor old: " +
                           failed.substr(failed.find(": ") + 2));
    }
  }
  remove_leftovers(placements);
  for (const Rename& p : placements) ::unlink(p.temporary.c_str());
}

}  // namespace kelvora
