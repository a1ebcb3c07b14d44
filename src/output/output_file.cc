// Output files written under temporary names and put in place once complete.
#include "output/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "model/failure.h"
#include "model/paths.h"
#include "model/text.h"
#include "output/signals.h"

namespace kelvora {
namespace {

// Large enough that writes go out in few system calls; one buffer, whatever the selection, whose
// pages are faulted in only as far as it is written (a data file written at its places, none).
constexpr std::size_t OUTPUT_BUFFER = 1 << 20;

// Links followed before giving up, as the kernel does.
constexpr int MOST_LINKS = 40;

// A file renamed over an existing one is written out to the disk as it takes the name (ext4's and
// btrfs's guard against a crash leaving a file of zeros), so that the run's last step would write
// out the whole data file in one process, after the workers are done (measured: 10 to 15 ms of
// the 50 ms of a 54 MB data file). Started as each write is done, the writing out is spread over
// the workers, and over the reads. Only the write's whole pages: one that the next write shares
// would have to wait for its writing out to end before it could change.
void start_writing_out(int fd, std::uint64_t from, std::uint64_t to) {
  static const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  from = (from + page - 1) / page * page, to = to / page * page;
  if (to <= from) return;
  // Only a hint: what it cannot start, the rename or the system does later.
  ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(to - from),
                    SYNC_FILE_RANGE_WRITE);
}

// What a stream that replaces a file writes before its writing out is started.
constexpr std::uint64_t STREAM_WRITE_OUT = 8u << 20;

// Below this size, what the system frees of a replaced file is no more than the call that drops
// it early.
constexpr std::uint64_t LARGE_REPLACED_FILE = 16u << 20;

// The system call that counts a file's cached pages by state, which Linux has on every
// architecture since 6.5 under this number, and the C library does not name yet.
constexpr long CACHESTAT = 451;

// True when no page of the file at `fd` waits to be written: dropping its pages would otherwise
// write them out first, for a file about to be removed. False where the system cannot tell.
bool none_waits_to_be_written(int fd) {
  struct {
    std::uint64_t offset, length;
  } range = {0, 0};  // the whole file
  struct {
    std::uint64_t cache, dirty, writeback, evicted, recently_evicted;
  } pages = {};
  return ::syscall(CACHESTAT, fd, &range, &pages, 0) == 0 && pages.dirty == 0 &&
         pages.writeback == 0;
}

// The number of the process's own open descriptor that `name` stands for (/dev/stdout, /dev/fd/N,
// ...), or -1. Such an output is written through that descriptor, as a shell's redirection to it
// would be: -c /dev/stdout writes to standard output, at its place, also when that is a file.
int descriptor_number(const std::string& name) {
  if (name == "/dev/stdout") return STDOUT_FILENO;
  if (name == "/dev/stderr") return STDERR_FILENO;
  for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    if (digits.empty() || digits.size() > 6 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      return -1;
    }
    return std::stoi(digits);
  }
  return -1;
}

// Where writing to `name` in place would create a file, following a symbolic link that leads
// nowhere yet; `name` itself when it is no link.
std::string end_of_links(const std::string& name) {
  std::string path = name;
  for (int hops = 0; hops <= MOST_LINKS; ++hops) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char link[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
    if (length < 0 || static_cast<std::size_t>(length) == sizeof link) return path;
    const std::string to(link, static_cast<std::size_t>(length));
    path = to.front() == '/' ? to : folder_of(path) + "/" + to;
  }
  errno = ELOOP;
  return {};
}

// A temporary's name: "." and the target's name (cut, so that the whole stays within the 255
// bytes of a name), "." and a few random letters.
constexpr char TEMPORARY_LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t TEMPORARY_STEM = 200, RANDOM_LETTERS = 6;

std::string temporary_prefix(const std::string& target_name) {
  std::string prefix(1, '.');
  prefix.append(target_name, 0, TEMPORARY_STEM);
  return prefix + '.';
}

// A name for the temporary beside `target`, hidden, that no other file has.
std::string temporary_name(const std::string& target, std::minstd_rand& random) {
  std::string name = folder_of(target) + "/" + temporary_prefix(base_of(target));
  for (std::size_t k = 0; k < RANDOM_LETTERS; ++k)
    name += TEMPORARY_LETTERS[random() % (sizeof TEMPORARY_LETTERS - 1)];
  return name;
}

bool is_device_or_pipe(const std::string& name) {
  struct stat status;
  return ::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no file";
}

}  // namespace

void refuse_unless_file(const OutputFile& output) {
  if (!output.is_direct()) return;
  const std::string& name = output.name();
  struct stat status, link;
  std::string what = "one of the process's own descriptors";
  if (::stat(name.c_str(), &status) == 0 && descriptor_number(name) < 0)
    what = kind_of(status.st_mode);
  if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* real = ::realpath(name.c_str(), nullptr);
    what = "a link to " + echoed(real ? real : "?") + ", " + what;
    std::free(real);
  }
  throw Failure::error("kelvora: cannot write " + echoed(name) + ": not a regular file (" + what +
                       ")\n");
}

bool is_temporary_name(const std::string& name, const std::string& target_name) {
  const std::string prefix = temporary_prefix(target_name);
  return name.size() == prefix.size() + RANDOM_LETTERS && name.starts_with(prefix) &&
         name.find_first_not_of(TEMPORARY_LETTERS, prefix.size()) == std::string::npos;
}

bool writes_directly(const std::string& name) {
  return descriptor_number(name) >= 0 || is_device_or_pipe(name);
}

OutputFile::OutputFile(std::string name) : name_(std::move(name)) {
  const auto refuse = [this](int error) {
    throw Failure::unopenable_output(name_, std::strerror(error));
  };
  if (name_.empty()) refuse(ENOENT);
  if (name_.back() == '/') refuse(EISDIR);
  if (descriptor_number(name_) >= 0) {
    target_ = name_;
    direct_ = true;
    return;
  }

  struct stat old;
  bool replaces = false;
  if (::stat(name_.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) refuse(EISDIR);
    if (!S_ISREG(old.st_mode)) {
      target_ = name_;
      direct_ = true;
      return;
    }
    char* real = ::realpath(name_.c_str(), nullptr);
    if (!real) refuse(errno);
    target_ = real;
    std::free(real);
    replaces = true;
  } else if (errno == ENOENT) {
    target_ = end_of_links(name_);
    if (target_.empty()) refuse(errno);
  } else {
    refuse(errno);
  }

  // Replacing a file is renaming over it, which a folder with the sticky bit (such as /tmp)
  // allows only the owner of the file or of the folder.
  struct stat folder;
  if (replaces && ::stat(folder_of(target_).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) &&
      ::geteuid() != 0 && old.st_uid != ::geteuid() && folder.st_uid != ::geteuid()) {
    refuse(EPERM);
  }
  // What making the temporary would meet, found without making it.
  if (::faccessat(AT_FDCWD, folder_of(target_).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    refuse(errno);
  }
  replaces_ = replaces;
  if (replaces) old_uid_ = old.st_uid, old_gid_ = old.st_gid, old_mode_ = old.st_mode & 01777;
  if (replaces) old_size_ = static_cast<std::uint64_t>(old.st_size);
}

void OutputFile::make_temporary() {
  const auto refuse = [this](int error) {
    throw Failure::unopenable_output(name_, std::strerror(error));
  };
  std::minstd_rand random(static_cast<unsigned>(::getpid()) * 2654435761u ^
                          static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)));
  int fd = -1;
  {
    const SignalsHeld held;
    for (int attempt = 0; fd < 0; ++attempt) {
      temporary_ = temporary_name(target_, random);
      // Mode 0666 less the umask, as for any new file; an old file's own mode is copied below.
      fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && (errno != EEXIST || attempt == 100)) {
        const int error = errno;
        temporary_.clear();
        refuse(error);
      }
    }
    remove_on_signal(temporary_.c_str());
  }
  if (replaces_) {
    // As writing in place would: the owner and group where we may set them, and the mode.
    if (old_uid_ != ::geteuid() || old_gid_ != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd, old_uid_, old_gid_);
    }
    ::fchmod(fd, old_mode_);
  }
  struct stat made;
  file_ = ::fstat(fd, &made) == 0 ? ::fdopen(fd, "w") : nullptr;
  if (!file_) {
    const int error = errno;
    ::close(fd);
    remove_temporary();
    refuse(error);
  }
  device_ = made.st_dev, inode_ = made.st_ino;
  buffer_ = std::make_unique_for_overwrite<char[]>(OUTPUT_BUFFER);
  std::setvbuf(file_, buffer_.get(), _IOFBF, OUTPUT_BUFFER);
}

// The temporary once more, neither created nor truncated, and never another file put in its place
// meanwhile (a link is not followed).
void OutputFile::reopen_temporary() {
  const int fd = ::open(temporary_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat status;
  if (fd < 0 || ::fstat(fd, &status) != 0) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    fail(error);
  }
  if (status.st_dev != device_ || status.st_ino != inode_) {
    ::close(fd);
    closed_ = true;
    throw Failure::error("kelvora: error writing " + echoed(name_) + ": its temporary " +
                         echoed(temporary_) + " was replaced meanwhile\n");
  }
  if (!(file_ = ::fdopen(fd, "w"))) {
    const int error = errno;
    ::close(fd);
    fail(error);
  }
  paused_ = false;
}

OutputFile::~OutputFile() {
  if (file_) std::fclose(file_);
  remove_temporary();
}

void OutputFile::remove_temporary() {
  if (temporary_.empty()) return;
  const SignalsHeld held;
  ::unlink(temporary_.c_str());
  keep_on_signal(temporary_.c_str());
  temporary_.clear();
}

void OutputFile::placed() {
  if (temporary_.empty()) return;
  const SignalsHeld held;
  keep_on_signal(temporary_.c_str());
  temporary_.clear();
}

void OutputFile::open() {
  if (file_ || closed_) return;
  if (paused_) return reopen_temporary();
  if (!direct_) return make_temporary();
  // Neither created nor truncated: a device or a pipe is written as it is.
  const int number = descriptor_number(target_);
  const int fd = number >= 0 ? ::fcntl(number, F_DUPFD_CLOEXEC, 0)
                             : ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0 || !(file_ = ::fdopen(fd, "w"))) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    throw Failure::unopenable_output(name_, std::strerror(error));
  }
  buffer_ = std::make_unique_for_overwrite<char[]>(OUTPUT_BUFFER);
  std::setvbuf(file_, buffer_.get(), _IOFBF, OUTPUT_BUFFER);
}

void OutputFile::fail(int error) {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  closed_ = true;
  throw Failure::error("kelvora: error writing " + echoed(name_) + ": " + std::strerror(error) +
                       "\n");
}

void OutputFile::write(const void* bytes, std::size_t size) {
  open();
  if (std::fwrite(bytes, 1, size, file_) != size) fail(errno);
  streamed_ += size;
  // As write_at does, a step at a time of what the stream has passed on.
  if (!replaces_ || streamed_ - written_out_ < STREAM_WRITE_OUT) return;
  if (std::fflush(file_) != 0) fail(errno);
  start_writing_out(fileno(file_), written_out_, streamed_);
  written_out_ = streamed_;
}

void OutputFile::write_at(std::uint64_t offset, const void* bytes, std::size_t size) {
  open();
  const std::uint64_t start = offset;
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t written = ::pwrite(fileno(file_), next, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) fail(written < 0 ? errno : ENOSPC);
    next += written, offset += written, size -= written;
  }
  if (replaces_) start_writing_out(fileno(file_), start, offset);
}

void OutputFile::forget_replaced_pages() const {
  if (!replaces_ || old_size_ < LARGE_REPLACED_FILE) return;
  // Never blocks, whatever has taken the name since.
  const int fd = ::open(target_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (none_waits_to_be_written(fd)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

void OutputFile::pause() {
  if (!file_ || direct_) return;
  std::FILE* file = std::exchange(file_, nullptr);
  paused_ = true;
  const int closed = std::fclose(file);
  buffer_.reset();  // only a stream's writes use it, which a paused temporary takes no more
  if (closed != 0) fail(errno);
}

void OutputFile::close() {
  if (closed_) return;
  if (paused_) {
    closed_ = true;
    return;
  }
  open();
  if (std::fflush(file_) != 0) fail(errno);
  std::FILE* file = std::exchange(file_, nullptr);
  closed_ = true;
  const int closed = std::fclose(file);
  buffer_.reset();  // a run of many outputs holds none of their buffers once they are closed
  if (closed != 0) fail(errno);
}

}  // namespace kelvora
