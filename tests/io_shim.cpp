// A library the tests preload into the program they run (LD_PRELOAD), for what a test cannot
// otherwise bring about or see:
// - KELVORA_FAIL_CLOSE=text: close() and fclose() of a file whose path holds `text` close it and
//   then report EIO, as a network or failing file system does when write-back fails at the close;
// - KELVORA_OPEN_LOG=path: the path of every fopen() is appended to that file, one per line.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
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

void log_open(const char* path) {
  const char* log = std::getenv("KELVORA_OPEN_LOG");
  if (!log || !*log || !path) return;
  const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t a = write(fd, path, std::strlen(path));
  [[maybe_unused]] const ssize_t b = write(fd, "\n", 1);
  next<int (*)(int)>("close")(fd);
}

}  // namespace

extern "C" int close(int fd) {
  static const auto real = next<int (*)(int)>("close");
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
