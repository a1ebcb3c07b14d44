// A library the tests preload into the program they run (LD_PRELOAD), which counts what it
// inflates: with KELVORA_INFLATE_LOG=path, each stream zlib ends (the HDF5 library's deflate
// filter, one stream a chunk) and each buffer libdeflate inflates appends a line "zlib <bytes>"
// or "libdeflate <bytes>" to that file, with the bytes it made, from every process of the run.
#include <dlfcn.h>
#include <fcntl.h>
#include <libdeflate.h>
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

extern "C" libdeflate_result libdeflate_zlib_decompress(libdeflate_decompressor* decompressor,
                                                        const void* in, size_t in_bytes, void* out,
                                                        size_t out_bytes, size_t* made) {
  static const auto real =
      next<libdeflate_result (*)(libdeflate_decompressor*, const void*, size_t, void*, size_t,
                                 size_t*)>("libdeflate_zlib_decompress");
  const libdeflate_result result = real(decompressor, in, in_bytes, out, out_bytes, made);
  if (result == LIBDEFLATE_SUCCESS) log_inflated("libdeflate", made ? *made : out_bytes);
  return result;
}
