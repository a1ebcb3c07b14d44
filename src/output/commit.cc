// The renames that put both outputs in place, their undoing, and the lock and list behind them.
#include "output/commit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/failure.h"
#include "model/paths.h"
#include "model/text.h"
#include "output/signals.h"

namespace kelvora {
namespace {

// A folder of the outputs, held open while they are put in place: every rename, link and removal
// goes through it, so that a folder renamed or moved meanwhile is still the one they happen in.
class Folder {
 public:
  explicit Folder(const std::string& path)
      : fd_(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  ~Folder() {
    if (fd_ >= 0) ::close(fd_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The folders of the outputs, each opened once: a data set of a file a period puts thousands of
// files in one folder, which one descriptor each would exhaust the process's descriptors for.
class Folders {
 public:
  // The folder at `path`, opened; one that cannot be opened is not kept, and says why in errno.
  std::shared_ptr<const Folder> at(const std::string& path) {
    std::shared_ptr<const Folder>& folder = open_[path];
    if (!folder) folder = std::make_shared<const Folder>(path);
    if (folder->fd() >= 0) return folder;
    const int error = errno;
    auto failed = std::move(folder);
    open_.erase(path);
    errno = error;
    return failed;
  }

 private:
  std::map<std::string, std::shared_ptr<const Folder>> open_;
};

// One new file and where it goes, in `folder`. The replaced file is kept under `aside` (a second
// name, or, where the file system has no hard links, its only one) until every output is in place.
struct Rename {
  std::shared_ptr<const Folder> folder;
  std::string target, temporary;  // names in the folder
  std::string shown;              // the output's name as the user gave it, for messages
  dev_t device = 0;               // of the new file, which keeps its inode through the rename
  ino_t inode = 0;
  std::string aside() const { return temporary + "-old"; }
};

// What the list in the lock says of one new file: the paths of the target and of the temporary,
// from the root, and the new file's device and inode.
struct JournalEntry {
  std::string target, temporary;
  dev_t device = 0;
  ino_t inode = 0;
};

bool exists(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

bool exists_in(const Rename& p, const std::string& name) {
  struct stat status;
  return ::fstatat(p.folder->fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool renamed_in(const Rename& p, const std::string& from, const std::string& to) {
  return ::renameat(p.folder->fd(), from.c_str(), p.folder->fd(), to.c_str()) == 0;
}

bool in_place(const Rename& p) {
  struct stat status;
  return ::fstatat(p.folder->fd(), p.target.c_str(), &status, 0) == 0 &&
         status.st_dev == p.device && status.st_ino == p.inode;
}

[[noreturn]] void cannot_replace(const std::string& name, int error) {
  throw Failure::error("kelvora: cannot replace " + echoed(name) + ": " + std::strerror(error) +
                       "\n");
}

// Keeps the file at the target under `aside`, then renames the new file over it: the target always
// names a whole file, the old or the new one. False when the new file was in place already.
bool place(const Rename& p) {
  if (in_place(p)) return false;
  const int fd = p.folder->fd();
  // Without its new file there is nothing to put in place, and whatever is kept aside (a mend's
  // earlier file) stays where it is.
  if (!exists_in(p, p.temporary)) cannot_replace(p.shown, ENOENT);
  if (exists_in(p, p.target)) {
    ::unlinkat(fd, p.aside().c_str(), 0);  // left by a run ended here, a name of the same file
    if (::linkat(fd, p.target.c_str(), fd, p.aside().c_str(), 0) != 0 &&
        !renamed_in(p, p.target, p.aside())) {
      cannot_replace(p.shown, errno);
    }
  }
  if (renamed_in(p, p.temporary, p.target)) return true;
  const int error = errno;
  if (exists_in(p, p.target)) {
    ::unlinkat(fd, p.aside().c_str(), 0);
  } else {
    renamed_in(p, p.aside(), p.target);
  }
  cannot_replace(p.shown, error);
}

// Puts back what place() replaced. The new file goes back to its temporary name where it replaced
// nothing. False when a rename fails; `put_back` is set when an earlier file took its name again.
bool undo(const Rename& p, bool& put_back) {
  put_back = false;
  if (!in_place(p)) {
    if (exists_in(p, p.target) || !exists_in(p, p.aside())) return true;
    return put_back = renamed_in(p, p.aside(), p.target);
  }
  if (exists_in(p, p.aside())) return put_back = renamed_in(p, p.aside(), p.target);
  return renamed_in(p, p.target, p.temporary);
}

bool undo(const Rename& p) {
  bool put_back = false;
  return undo(p, put_back);
}

// The list kept in the lock: the number of new files, then target, temporary, device and inode of
// each, every field ended by a zero byte. Paths may hold any other byte. The count tells a list
// cut short between two files from a shorter list.
std::string journal_of(const std::vector<JournalEntry>& entries) {
  std::string text = std::to_string(entries.size()) + '\0';
  for (const JournalEntry& e : entries) {
    for (const std::string& field :
         {e.target, e.temporary, std::to_string(e.device), std::to_string(e.inode)}) {
      text += field;
      text += '\0';
    }
  }
  return text;
}

// The list back, or none when it is not one (an empty lock, or one cut short).
std::vector<JournalEntry> entries_in(const std::string& journal) {
  std::vector<std::string> fields;
  for (std::size_t from = 0, end; (end = journal.find('\0', from)) != std::string::npos;
       from = end + 1) {
    fields.push_back(journal.substr(from, end - from));
  }
  std::vector<JournalEntry> entries;
  // A field cut short is no field: a list cut anywhere falls short of its count.
  if (fields.empty() || fields.size() != 1 + 4 * std::strtoull(fields[0].c_str(), nullptr, 10))
    return entries;
  for (std::size_t k = 1; k < fields.size(); k += 4) {
    JournalEntry e{fields[k], fields[k + 1]};
    e.device = static_cast<dev_t>(std::strtoull(fields[k + 2].c_str(), nullptr, 10));
    e.inode = static_cast<ino_t>(std::strtoull(fields[k + 3].c_str(), nullptr, 10));
    entries.push_back(e);
  }
  return entries;
}

// An flock of a file that exists for as long as it is held: a run that locked a name since
// removed tries again, so removing it on release is safe. The lock is never a link, which would
// have the list written wherever it leads.
class CommitLock {
 public:
  CommitLock(std::shared_ptr<const Folder> folder, std::string path)
      : folder_(std::move(folder)), path_(std::move(path)), name_(base_of(path_)) {
    for (;;) {
      fd_ = ::openat(folder_->fd(), name_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) fail();
      const SignalsHeld held;
      struct stat held_file, named;
      if (::fstat(fd_, &held_file) == 0 &&
          ::fstatat(folder_->fd(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          held_file.st_dev == named.st_dev && held_file.st_ino == named.st_ino) {
        remove_on_signal(path_.c_str());
        return;
      }
      ::close(fd_);
    }
  }
  ~CommitLock() {
    const SignalsHeld held;
    if (!keep_) ::unlinkat(folder_->fd(), name_.c_str(), 0);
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
    if (::pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
        ::ftruncate(fd_, static_cast<off_t>(text.size())) != 0)
      fail();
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
    throw Failure::error("kelvora: cannot lock " + echoed(path_) + ": " + std::strerror(error) +
                         "\n");
  }

  std::shared_ptr<const Folder> folder_;
  std::string path_, name_;
  int fd_ = -1;
  bool keep_ = false;
};

std::string lock_beside(const std::string& path) {
  return folder_of(path) + "/." + base_of(path).substr(0, 200) + ".lock";
}

// Beside the first output that is a file, the descriptor of a run unless that is a device.
template <typename Outputs>
std::string lock_path(const Outputs& outputs) {
  std::string target;
  for (const OutputFile* output : outputs) {
    if (!output->is_direct() && target.empty()) target = output->target();
  }
  return target.empty() ? target : lock_beside(target);
}

// Every lock a run on `outputs` may have taken: beside each output that is a file, and beside its
// name (a data set of a file a period), each once.
std::vector<std::string> lock_paths(const std::vector<const OutputFile*>& outputs) {
  std::vector<std::string> paths;
  for (const OutputFile* output : outputs) {
    if (output->is_direct()) continue;
    for (const std::string& path : {lock_beside(output->target()), lock_beside(output->name())}) {
      if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    }
  }
  return paths;
}

std::shared_ptr<const Folder> folder_of_output(const OutputFile& output, Folders& folders) {
  auto folder = folders.at(folder_of(output.target()));
  if (folder->fd() < 0) cannot_replace(output.name(), errno);
  return folder;
}

// `name` in the folder at `folder`, as a path from the root where the folder has one.
std::string path_from_root(const std::string& folder, const std::string& name) {
  char* real = ::realpath(folder.c_str(), nullptr);
  const std::string resolved = real ? real : folder;
  std::free(real);
  return (resolved == "/" ? "" : resolved) + "/" + name;
}

void remove_leftovers(const std::vector<Rename>& placements) {
  for (const Rename& p : placements) ::unlinkat(p.folder->fd(), p.aside().c_str(), 0);
}

std::vector<Rename> placements_of(const std::vector<const OutputFile*>& outputs) {
  std::vector<Rename> placements;
  Folders folders;
  for (const OutputFile* output : outputs) {
    struct stat status;
    if (::stat(output->temporary().c_str(), &status) != 0) cannot_replace(output->name(), errno);
    placements.push_back({folder_of_output(*output, folders), base_of(output->target()),
                          base_of(output->temporary()), output->name(), status.st_dev,
                          status.st_ino});
  }
  return placements;
}

std::vector<JournalEntry> entries_of(const std::vector<Rename>& placements,
                                     const std::vector<const OutputFile*>& outputs) {
  std::vector<JournalEntry> entries;
  for (std::size_t k = 0; k < placements.size(); ++k) {
    const std::string folder = folder_of(outputs[k]->target());
    entries.push_back({path_from_root(folder, placements[k].target),
                       path_from_root(folder, placements[k].temporary), placements[k].device,
                       placements[k].inode});
  }
  return entries;
}

// Renames every new file in place, in order, or, when one rename fails, undoes the others.
void put_in_place(const std::vector<Rename>& placements, CommitLock& lock) {
  for (std::size_t k = 0; k < placements.size(); ++k) {
    try {
      place(placements[k]);
    } catch (const Failure&) {
      bool undone = true;
      for (std::size_t done = k; done-- > 0;) undone = undo(placements[done]) && undone;
      if (!undone) lock.keep();  // for a later run to mend
      throw;
    }
  }
  remove_leftovers(placements);
}

bool same_folder(const std::string& path, const Folder& folder) {
  struct stat a, b;
  return ::stat(path.c_str(), &a) == 0 && ::fstat(folder.fd(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// The placement of `output` that `entry` names, when it names the output's own target and a
// temporary of kelvora's naming beside it that, if it is there, is a file of this user's; nothing
// for any other entry, which a list kelvora did not write may hold.
std::optional<Rename> rename_named(const JournalEntry& entry, const OutputFile& output,
                                   Folders& folders) {
  const std::string target = base_of(output.target()), temporary = base_of(entry.temporary);
  if (base_of(entry.target) != target || folder_of(entry.temporary) != folder_of(entry.target) ||
      !is_temporary_name(temporary, target))
    return std::nullopt;
  auto folder = folders.at(folder_of(output.target()));
  if (folder->fd() < 0 || !same_folder(folder_of(entry.target), *folder)) return std::nullopt;
  // A temporary still there is the new file the list names, by its device and inode; one gone
  // was put in place, or was removed since, which leaves the earlier file at the target and, if
  // at all, aside too. A list that tells of other files (a folder copied since, a list made up)
  // is not followed.
  struct stat status, at_target, aside;
  const int fd = folder->fd();
  const auto same = [](const struct stat& a, dev_t device, ino_t inode) {
    return a.st_dev == device && a.st_ino == inode;
  };
  if (::fstatat(fd, temporary.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        !same(status, entry.device, entry.inode))
      return std::nullopt;
  } else if (::fstatat(fd, target.c_str(), &at_target, AT_SYMLINK_NOFOLLOW) == 0 &&
             !same(at_target, entry.device, entry.inode) &&
             ::fstatat(fd, (temporary + "-old").c_str(), &aside, AT_SYMLINK_NOFOLLOW) == 0 &&
             !same(aside, at_target.st_dev, at_target.st_ino)) {
    return std::nullopt;
  }
  return Rename{folder, target, temporary, output.name(), entry.device, entry.inode};
}

// The placements of the run's own outputs that the list names, or nothing when it names anything
// else: a list of another pair, or one made up, which is left as it is. An output that a run names
// after these (`derived` says which) is its own too.
std::optional<std::vector<Rename>> own_placements(const std::vector<JournalEntry>& entries,
                                                  const std::vector<const OutputFile*>& outputs,
                                                  const DerivedOutput& derived) {
  std::vector<Rename> placements;
  Folders folders;
  for (const JournalEntry& entry : entries) {
    std::optional<Rename> placement;
    for (const OutputFile* output : outputs) {
      if (!placement && !output->is_direct()) placement = rename_named(entry, *output, folders);
    }
    if (!placement && derived && derived(entry.target)) {
      try {
        const OutputFile output(entry.target);  // checks that it can be made, and makes nothing
        placement = rename_named(entry, output, folders);
      } catch (const Failure&) {
        return std::nullopt;
      }
    }
    if (!placement) return std::nullopt;
    placements.push_back(*placement);
  }
  return placements;
}

// "x.ctl and x.dat".
std::string names_of(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k)
    text += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + echoed(names[k]);
  return text;
}

// Finishes the renames; where one cannot be finished, puts every earlier file back. Returns the
// line that says which files it renamed, or throws when it could do neither.
std::string mend(const std::vector<Rename>& placements, CommitLock& lock) {
  std::vector<std::string> placed, put_back;
  std::string failed;
  for (const Rename& p : placements) {
    try {
      if (place(p)) placed.push_back(p.shown);
    } catch (const Failure& failure) {
      failed = failure.text;
      break;
    }
  }
  if (failed.empty()) {
    return placed.empty() ? ""
                          : "kelvora: mended an interrupted run: its new " + names_of(placed) +
                                " put in place\n";
  }
  bool undone = true;
  for (auto p = placements.rbegin(); p != placements.rend(); ++p) {
    bool back = false;
    undone = undo(*p, back) && undone;
    if (back) put_back.insert(put_back.begin(), p->shown);
  }
  if (!undone) {
    lock.keep();
    throw Failure::error("kelvora: an interrupted run's outputs are neither new nor old: " +
                         failed.substr(failed.find(": ") + 2));
  }
  return put_back.empty() ? ""
                          : "kelvora: mended an interrupted run: the earlier " +
                                names_of(put_back) + " put back\n";
}

}  // namespace

std::string commit_lock_path(const OutputFile& descriptor, const OutputFile& data, bool periods) {
  if (periods && !data.is_direct()) return lock_beside(data.name());
  return lock_path(std::vector<const OutputFile*>{&descriptor, &data});
}

void commit_outputs(const std::vector<OutputFile*>& outputs, const std::string& lock_at,
                    const std::function<void()>& under_lock) {
  for (OutputFile* output : outputs) output->close();
  std::vector<const OutputFile*> named;
  for (OutputFile* output : outputs) {
    if (!output->temporary().empty()) named.push_back(output);
  }
  const std::vector<Rename> placements = placements_of(named);
  // Taken, and what must hold under it checked, before the signals are held, so that a run
  // waiting for its turn can still be ended.
  std::optional<CommitLock> lock;
  if (!placements.empty()) {
    const std::string path = lock_at.empty() ? lock_path(named) : lock_at;
    lock.emplace(std::make_shared<const Folder>(folder_of(path)), path);
    if (under_lock) under_lock();
  }
  const SignalsHeld held;
  if (lock) {
    lock->write_journal(journal_of(entries_of(placements, named)));
    put_in_place(placements, *lock);
  }
  for (OutputFile* output : outputs) output->placed();
  ignore_ending_signals();
}

namespace {

// Mends what the list in the lock at `path` says, where there is one.
std::string mend_at(const std::string& path, const std::vector<const OutputFile*>& outputs,
                    const DerivedOutput& derived) {
  if (!exists(path)) return "";
  auto folder = std::make_shared<const Folder>(folder_of(path));
  CommitLock lock(folder, path);
  const std::optional<std::vector<Rename>> placements =
      own_placements(entries_in(lock.journal()), outputs, derived);
  if (!placements) {
    lock.keep();
    return "";
  }
  const SignalsHeld held;
  const std::string done = mend(*placements, lock);
  remove_leftovers(*placements);
  for (const Rename& p : *placements) ::unlinkat(p.folder->fd(), p.temporary.c_str(), 0);
  return done;
}

}  // namespace

std::string mend_interrupted_commit(const std::vector<const OutputFile*>& outputs,
                                    const DerivedOutput& derived) {
  std::string done;
  for (const std::string& path : lock_paths(outputs)) done += mend_at(path, outputs, derived);
  return done;
}

}  // namespace kelvora
