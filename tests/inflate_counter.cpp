// A library the tests preload into the program they run (LD_PRELOAD), which counts what it
// inflates: with KELVORA_INFLATE_LOG=path, each stream zlib ends (the HDF5 library's deflate
// filter, one stream a chunk) appends a line "zlib <bytes>" to that file, with the bytes it made.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void log_inflated(const char* by, unsigned long long bytes) {
  const char* log = std::getenv("KELVORA_INFLATE_LOG");
  if (!log || !*log) return;
  char line[64];
  const int length = std::snprintf(line, sizeof line, "%s %llu\n", by, bytes);
  const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = write(fd, line, static_cast<std::size_t>(length));
  close(fd);
}

}  // namespace

extern "C" int inflateEnd(z_streamp stream) {
  static const auto real = next<int (*)(z_streamp)>("inflateEnd");
  if (stream) log_inflated("zlib", stream->total_out);
  return real(stream);
}
