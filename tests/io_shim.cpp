// A library the tests preload into the program they run (LD_PRELOAD), for what a test cannot
// otherwise bring about or see:
// - KELVORA_FAIL_CLOSE=text: close() and fclose() of a file whose path holds `text` close it and
//   then report EIO, as a network or failing file system does when write-back fails at the close;
// - KELVORA_OPEN_LOG=path: the path of every fopen() is appended to that file, one per line;
// - KELVORA_NC_OPEN_LOG=path: every nc_open() and nc__open() is appended to that file as a line
//   "<process id> <path>", so that a test counts how often each process opens each input;
// - KELVORA_FAIL_RENAME=name: the first rename() (or renameat, renameat2) onto a file of that name
//   fails with EACCES and renames nothing, as a folder that became read-only would;
// - KELVORA_KILL_AT_RENAME=name: the process kills itself (SIGKILL) at the first such rename;
// - KELVORA_KILL_AT_OPEN=name: the process kills itself (SIGKILL) when it first opens a file of
//   that name, with open() or fopen();
// - KELVORA_FAIL_LATER_RENAMES=name: every rename onto a file of that name but the first fails
//   with EACCES, as a folder made read-only after the first would;
// - KELVORA_SIGNAL_AT_RENAME=number:name: the process sends itself that signal just after the
//   first such rename, as if it came from outside while the outputs were being put in place;
// - KELVORA_MOVE_AT_RENAME=name:from:to: just after the first such rename, the folder `from` is
//   renamed to `to`, as someone else might do meanwhile;
// - KELVORA_SIGNAL_AT_CREATE=number:prefix: the process sends itself that signal just after it
//   first creates (open() with O_CREAT) a file whose name begins with `prefix`, as if it came from
//   outside while the outputs were being made;
// - KELVORA_CRASH_IN=function: the first call of that function of the netCDF library (nc_inq_att,
//   which the first reading of a file's attributes calls, or nc_get_vara_float, which reads
//   values) crashes (SIGSEGV), as the library does on some corrupt files;
// - KELVORA_END_WORKER=how:at:name: a process forked from the one started (a worker) ends when it
//   first opens (`at` = open) or closes (`at` = close) a file of that name: by exiting with a
//   status (`how` = a number) or by a crash (`how` = segv), as a library that fails within it
//   would.
// A file "of that name" is a rename's destination, a path or a name within a folder, whose last
// name is the one given.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool names_file(const char* destination, const char* name);

// The process the program was started as; its workers are the others.
const pid_t started = getpid();

// Ends a worker as KELVORA_END_WORKER says, at the first `event` of a file whose path ends in the
// name it gives.
void end_worker_at(const char* event, const char* path) {
  static bool ended = false;
  const char* setting = std::getenv("KELVORA_END_WORKER");
  if (ended || !setting || !path || getpid() == started) return;
  const std::string text(setting);
  const std::size_t first = text.find(':'), second = text.find(':', first + 1);
  if (second == std::string::npos || text.substr(first + 1, second - first - 1) != event ||
      !names_file(path, text.c_str() + second + 1))
    return;
  ended = true;
  const std::string how = text.substr(0, first);
  if (how != "segv") _exit(std::atoi(how.c_str()));
  raise(SIGSEGV);  // through the program's own handler of crashes, as a crash in a library
  signal(SIGSEGV, SIG_DFL);
  raise(SIGSEGV);
}

// The path of an open file descriptor, or "".
std::string path_of(int fd) {
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

bool fails_at_close(int fd) {
  const char* text = std::getenv("KELVORA_FAIL_CLOSE");
  if (!text || !*text || fd < 0) return false;
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  return std::strstr(path, text) != nullptr;
}

// True when `destination` ends in the file name of the variable `setting`, the first time only.
bool names_file(const char* destination, const char* name);

bool first_time_named(const char* setting, const char* destination, bool& done) {
  const char* name = std::getenv(setting);
  if (done || !name || !*name || !destination || !names_file(destination, name)) return false;
  done = true;
  return true;
}

void log_open(const char* path) {
  end_worker_at("open", path);
  static bool killed = false;
  if (first_time_named("KELVORA_KILL_AT_OPEN", path, killed)) kill(getpid(), SIGKILL);
  const char* log = std::getenv("KELVORA_OPEN_LOG");
  if (!log || !*log || !path) return;
  const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t a = write(fd, path, std::strlen(path));
  [[maybe_unused]] const ssize_t b = write(fd, "\n", 1);
  next<int (*)(int)>("close")(fd);
}

// True for every rename onto a file of the name in KELVORA_FAIL_LATER_RENAMES but the first.
bool later_rename(const char* destination) {
  static bool first_done = false;
  const char* name = std::getenv("KELVORA_FAIL_LATER_RENAMES");
  if (!name || !*name || !destination || !names_file(destination, name)) return false;
  return std::exchange(first_done, true);
}

// Whether a rename onto `destination` is to fail; it may instead end the process.
bool rename_fails(const char* destination) {
  static bool failed = false, killed = false;
  if (first_time_named("KELVORA_KILL_AT_RENAME", destination, killed)) kill(getpid(), SIGKILL);
  if (!first_time_named("KELVORA_FAIL_RENAME", destination, failed) && !later_rename(destination))
    return false;
  errno = EACCES;
  return true;
}

// True when `destination`, a path or a name in a folder, names a file called `name`.
bool names_file(const char* destination, const char* name) {
  const std::size_t length = std::strlen(destination), size = std::strlen(name);
  return length >= size && std::strcmp(destination + length - size, name) == 0 &&
         (length == size || destination[length - size - 1] == '/');
}

// The signal to send after a rename onto `destination`, or 0.
int signal_after_rename(const char* destination) {
  static bool sent = false;
  const char* setting = std::getenv("KELVORA_SIGNAL_AT_RENAME");
  const char* colon = setting ? std::strchr(setting, ':') : nullptr;
  if (!colon || sent || !destination || !names_file(destination, colon + 1)) return 0;
  sent = true;
  return std::atoi(setting);
}

// After the first rename onto a file called `name`, renames the folder `from` to `to` (both
// from the current folder), as someone else might while the outputs are put in place.
void move_after_rename(const char* destination) {
  static bool moved = false;
  const char* setting = std::getenv("KELVORA_MOVE_AT_RENAME");
  if (!setting || moved || !destination) return;
  const char* first = std::strchr(setting, ':');
  const char* second = first ? std::strchr(first + 1, ':') : nullptr;
  if (!second) return;
  const std::string name(setting, first), from(first + 1, second), to(second + 1);
  if (!names_file(destination, name.c_str())) return;
  moved = true;
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  real(from.c_str(), to.c_str());
}

// After the first file created whose name begins with the prefix in KELVORA_SIGNAL_AT_CREATE, the
// signal it names.
void signal_after_create(int flags, const char* path) {
  static bool sent = false;
  const char* setting = std::getenv("KELVORA_SIGNAL_AT_CREATE");
  const char* colon = setting ? std::strchr(setting, ':') : nullptr;
  if (!colon || sent || !(flags & O_CREAT) || !path) return;
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  if (std::strncmp(name, colon + 1, std::strlen(colon + 1)) != 0) return;
  sent = true;
  const int error = errno;
  kill(getpid(), std::atoi(setting));
  errno = error;
}

int after_rename(int result, const char* destination) {
  const int error = errno;
  if (result == 0) move_after_rename(destination);
  if (const int number = signal_after_rename(destination)) kill(getpid(), number);
  errno = error;
  return result;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  return rename_fails(to) ? -1 : after_rename(real(from, to), to);
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  return rename_fails(to) ? -1 : after_rename(real(from_dir, from, to_dir, to), to);
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned flags) {
  static const auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  return rename_fails(to) ? -1 : after_rename(real(from_dir, from, to_dir, to, flags), to);
}

extern "C" int close(int fd) {
  static const auto real = next<int (*)(int)>("close");
  if (std::getenv("KELVORA_END_WORKER")) end_worker_at("close", path_of(fd).c_str());
  const bool fail = fails_at_close(fd);
  const int result = real(fd);
  if (fail && result == 0) {
    errno = EIO;
    return -1;
  }
  return result;
}

extern "C" int fclose(FILE* file) {
  static const auto real = next<int (*)(FILE*)>("fclose");
  const bool fail = fails_at_close(fileno(file));
  const int result = real(file);
  if (fail && result == 0) {
    errno = EIO;
    return EOF;
  }
  return result;
}

extern "C" int open(const char* path, int flags, ...) {
  static const auto real = next<int (*)(const char*, int, ...)>("open");
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(rest, mode_t) : 0;
  va_end(rest);
  static bool killed = false;
  if (first_time_named("KELVORA_KILL_AT_OPEN", path, killed)) kill(getpid(), SIGKILL);
  end_worker_at("open", path);
  const int fd = real(path, flags, mode);
  if (fd >= 0) signal_after_create(flags, path);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  static const auto real = next<int (*)(const char*, int, ...)>("open64");
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(rest, mode_t) : 0;
  va_end(rest);
  static bool killed = false;
  if (first_time_named("KELVORA_KILL_AT_OPEN", path, killed)) kill(getpid(), SIGKILL);
  end_worker_at("open", path);
  const int fd = real(path, flags, mode);
  if (fd >= 0) signal_after_create(flags, path);
  return fd;
}

namespace {

void log_nc_open(const char* path) {
  const char* log = std::getenv("KELVORA_NC_OPEN_LOG");
  if (!log || !*log || !path) return;
  const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string line = std::to_string(getpid()) + " " + path + "\n";
  [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
  next<int (*)(int)>("close")(fd);
}

}  // namespace

extern "C" int nc_open(const char* path, int mode, int* ncid) {
  static const auto real = next<int (*)(const char*, int, int*)>("nc_open");
  log_nc_open(path);
  return real(path, mode, ncid);
}

extern "C" int nc__open(const char* path, int mode, size_t* buffer, int* ncid) {
  static const auto real = next<int (*)(const char*, int, size_t*, int*)>("nc__open");
  log_nc_open(path);
  return real(path, mode, buffer, ncid);
}

extern "C" FILE* fopen(const char* path, const char* mode) {
  static const auto real = next<FILE* (*)(const char*, const char*)>("fopen");
  log_open(path);
  return real(path, mode);
}

extern "C" FILE* fopen64(const char* path, const char* mode) {
  static const auto real = next<FILE* (*)(const char*, const char*)>("fopen64");
  log_open(path);
  return real(path, mode);
}

namespace {

// Crashes where KELVORA_CRASH_IN names `function`, the first time it is called.
void crash_if_named(const char* function, bool& done) {
  const char* name = std::getenv("KELVORA_CRASH_IN");
  if (done || !name || std::strcmp(name, function) != 0) return;
  done = true;
  raise(SIGSEGV);
}

}  // namespace

extern "C" int nc_inq_att(int ncid, int varid, const char* name, int* type, std::size_t* length) {
  static const auto real = next<int (*)(int, int, const char*, int*, std::size_t*)>("nc_inq_att");
  static bool crashed = false;
  crash_if_named("nc_inq_att", crashed);
  return real(ncid, varid, name, type, length);
}

extern "C" int nc_get_vara_float(int ncid, int varid, const std::size_t* start,
                                 const std::size_t* count, float* values) {
  static const auto real =
      next<int (*)(int, int, const std::size_t*, const std::size_t*, float*)>("nc_get_vara_float");
  static bool crashed = false;
  crash_if_named("nc_get_vara_float", crashed);
  return real(ncid, varid, start, count, values);
}
