/* Counts what a process inflates, for the benchmark's inflated-to-written ratio.
 *
 *   INFLATE_COUNT_FILE=counts LD_PRELOAD=./inflate_count.so command ...
 *
 * Wraps zlib's inflate (and libdeflate's zlib decoders, for a program that uses them) and adds the
 * bytes each call produced, and the number of streams ended (one per chunk the HDF5 library
 * inflates), to two 64-bit counters in the file INFLATE_COUNT_FILE (made if missing, 16 bytes).
 * The counters live in a shared mapping of that file, so the children of a command (forked or
 * executed) add to the same counts, and a process that ends by _exit or a signal loses nothing.
 * Without INFLATE_COUNT_FILE, nothing is counted.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

static uint64_t* counters; /* [0] bytes inflated, [1] streams ended */

__attribute__((constructor)) static void open_counters(void) {
  const char* path = getenv("INFLATE_COUNT_FILE");
  if (!path || !*path) return;
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  off_t size = lseek(fd, 0, SEEK_END);
  if (size < (off_t)(2 * sizeof(uint64_t)) && ftruncate(fd, 2 * sizeof(uint64_t)) != 0) {
    close(fd);
    return;
  }
  void* map = mmap(NULL, 2 * sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (map != MAP_FAILED) counters = map;
}

static void add(uint64_t bytes, uint64_t streams) {
  if (!counters) return;
  if (bytes) __atomic_add_fetch(&counters[0], bytes, __ATOMIC_RELAXED);
  if (streams) __atomic_add_fetch(&counters[1], streams, __ATOMIC_RELAXED);
}

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

int inflate(z_streamp stream, int flush) {
  static int (*real)(z_streamp, int);
  if (!real) real = (int (*)(z_streamp, int))next("inflate");
  const uInt room = stream->avail_out;
  const int result = real(stream, flush);
  add(room - stream->avail_out, 0);
  return result;
}

/* One end per stream: zlib's own functions call each other's init and reset functions through
 * the same symbols, so counting those would count a stream twice. */
int inflateEnd(z_streamp stream) {
  static int (*real)(z_streamp);
  if (!real) real = (int (*)(z_streamp))next("inflateEnd");
  add(0, 1);
  return real(stream);
}

/* libdeflate, declared here so that the shim builds without its header; each call is one stream.
 * The result is an enum whose success is 0. libdeflate_zlib_decompress calls the _ex form through
 * the library's own PLT, so it reaches this shim again: only the outermost call of a thread
 * counts. */
struct libdeflate_decompressor;

static __thread int libdeflate_depth;

int libdeflate_zlib_decompress(struct libdeflate_decompressor* d, const void* in, size_t in_size,
                               void* out, size_t out_room, size_t* out_size) {
  static int (*real)(struct libdeflate_decompressor*, const void*, size_t, void*, size_t,
                     size_t*);
  if (!real) real = (int (*)(struct libdeflate_decompressor*, const void*, size_t, void*, size_t,
                             size_t*))next("libdeflate_zlib_decompress");
  ++libdeflate_depth;
  const int result = real(d, in, in_size, out, out_room, out_size);
  if (--libdeflate_depth == 0 && result == 0) add(out_size ? *out_size : out_room, 1);
  return result;
}

int libdeflate_zlib_decompress_ex(struct libdeflate_decompressor* d, const void* in,
                                  size_t in_size, void* out, size_t out_room, size_t* in_used,
                                  size_t* out_size) {
  static int (*real)(struct libdeflate_decompressor*, const void*, size_t, void*, size_t, size_t*,
                     size_t*);
  if (!real) real = (int (*)(struct libdeflate_decompressor*, const void*, size_t, void*, size_t,
                             size_t*, size_t*))next("libdeflate_zlib_decompress_ex");
  ++libdeflate_depth;
  const int result = real(d, in, in_size, out, out_room, in_used, out_size);
  if (--libdeflate_depth == 0 && result == 0) add(out_size ? *out_size : out_room, 1);
  return result;
}
