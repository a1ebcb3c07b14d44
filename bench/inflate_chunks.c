/* The benchmark's inflate floor: inflates every chunk of one variable of a netCDF-4 (HDF5) file
 * exactly once, on one thread, and throws the values away.
 *
 *   inflate_chunks [--libdeflate] [--write OUT] FILE VARIABLE
 *
 * The chunks' places come from the HDF5 library's chunk index; their bytes are read with pread,
 * so that what is timed is the reading of the compressed bytes and the inflating, nothing else:
 * by zlib, or with --libdeflate by libdeflate; shuffled chunks are unshuffled into a second
 * buffer. With --write, each chunk's values are also written to the new file OUT, one after the
 * other (a chunk of a whole variable as a data file holds it), as a conversion must write them. Prints the number of chunks, their shape, the bytes read and the bytes inflated. Only
 * deflate, or shuffle and deflate, is read (a variable with another filter is refused with status
 * 2), and a chunk that does not inflate to its full size is an error (status 1).
 */
#include <fcntl.h>
#include <hdf5.h>
#include <libdeflate.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

static void fail(const char* what, const char* path) {
  fprintf(stderr, "inflate_chunks: %s: %s\n", path, what);
  exit(1);
}

/* Shuffle stores byte b of value i of n at b * n + i; the bytes past the last value as they are. */
static void unshuffle(const unsigned char* in, size_t bytes, size_t size, unsigned char* out) {
  size_t n = bytes / size;
  for (size_t i = 0; i < n; ++i)
    for (size_t b = 0; b < size; ++b) out[i * size + b] = in[b * n + i];
  for (size_t k = n * size; k < bytes; ++k) out[k] = in[k];
}

/* Writes chunk k's values, of `bytes`, at their place in the file at `out`, where there is one. */
static void write_out(int out, const unsigned char* values, size_t bytes, hsize_t k,
                      const char* name) {
  if (out < 0) return;
  for (size_t done = 0; done < bytes;) {
    ssize_t n = pwrite(out, values + done, bytes - done, (off_t)(k * bytes + done));
    if (n <= 0) fail("cannot write", name);
    done += (size_t)n;
  }
}

int main(int argc, char** argv) {
  int fast = argc > 1 && strcmp(argv[1], "--libdeflate") == 0;
  argv += fast, argc -= fast;
  const char* written = NULL;
  if (argc > 2 && strcmp(argv[1], "--write") == 0) written = argv[2], argv += 2, argc -= 2;
  if (argc != 3) {
    fprintf(stderr, "usage: inflate_chunks [--libdeflate] [--write OUT] FILE VARIABLE\n");
    return 1;
  }
  const char* path = argv[1];
  H5Eset_auto2(H5E_DEFAULT, NULL, NULL);
  hid_t file = H5Fopen(path, H5F_ACC_RDONLY, H5P_DEFAULT);
  if (file < 0) fail("not an HDF5 file", path);
  hid_t dataset = H5Dopen2(file, argv[2], H5P_DEFAULT);
  if (dataset < 0) fail("no such variable", path);
  hid_t create = H5Dget_create_plist(dataset);
  if (H5Pget_layout(create) != H5D_CHUNKED) fail("the variable is not chunked", path);
  int filters = H5Pget_nfilters(create);
  int shuffled = filters == 2 &&
                 H5Pget_filter2(create, 0, NULL, NULL, NULL, 0, NULL, NULL) == H5Z_FILTER_SHUFFLE;
  if (filters != 1 + shuffled || H5Pget_filter2(create, (unsigned)shuffled, NULL, NULL, NULL, 0,
                                                NULL, NULL) != H5Z_FILTER_DEFLATE) {
    fprintf(stderr, "inflate_chunks: %s: not plain deflate\n", path);
    return 2;
  }
  hsize_t shape[H5S_MAX_RANK];
  int rank = H5Pget_chunk(create, H5S_MAX_RANK, shape);
  hid_t type = H5Dget_type(dataset);
  size_t chunk_bytes = H5Tget_size(type);
  for (int d = 0; d < rank; ++d) chunk_bytes *= shape[d];

  hid_t space = H5Dget_space(dataset);
  hsize_t chunks = 0;
  if (H5Dget_num_chunks(dataset, space, &chunks) < 0) fail("cannot count the chunks", path);
  int fd = open(path, O_RDONLY);
  if (fd < 0) fail("cannot open", path);
  int out_fd = written ? open(written, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
  if (written && out_fd < 0) fail("cannot make", written);
  unsigned char* out = malloc(chunk_bytes);
  unsigned char* values = shuffled ? malloc(chunk_bytes) : NULL;
  struct libdeflate_decompressor* inflater = fast ? libdeflate_alloc_decompressor() : NULL;
  unsigned char* in = NULL;
  size_t in_room = 0;
  uint64_t read_total = 0, inflated_total = 0;
  for (hsize_t k = 0; k < chunks; ++k) {
    hsize_t offset[H5S_MAX_RANK];
    unsigned mask = 0;
    haddr_t address = 0;
    hsize_t size = 0;
    if (H5Dget_chunk_info(dataset, space, k, offset, &mask, &address, &size) < 0)
      fail("cannot find a chunk", path);
    if (size > in_room) {
      free(in);
      in_room = size;
      in = malloc(in_room);
    }
    if (!in || !out) fail("out of memory", path);
    if (pread(fd, in, size, (off_t)address) != (ssize_t)size) fail("short read", path);
    read_total += size;
    if (mask & 1) { /* the filter was skipped for this chunk: stored as it is */
      inflated_total += size;
      continue;
    }
    if (fast) {
      size_t made = 0;
      if (libdeflate_zlib_decompress(inflater, in, size, out, chunk_bytes, &made) !=
              LIBDEFLATE_SUCCESS || made != chunk_bytes)
        fail("a chunk does not inflate to its size", path);
      if (shuffled) unshuffle(out, chunk_bytes, H5Tget_size(type), values);
      inflated_total += made;
      write_out(out_fd, shuffled ? values : out, chunk_bytes, k, written);
      continue;
    }
    z_stream z = {0};
    if (inflateInit(&z) != Z_OK) fail("inflateInit", path);
    z.next_in = in;
    z.avail_in = (uInt)size;
    z.next_out = out;
    z.avail_out = (uInt)chunk_bytes;
    if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.total_out != chunk_bytes)
      fail("a chunk does not inflate to its size", path);
    inflated_total += z.total_out;
    inflateEnd(&z);
    if (shuffled) unshuffle(out, chunk_bytes, H5Tget_size(type), values);
    write_out(out_fd, shuffled ? values : out, chunk_bytes, k, written);
  }
  close(fd);
  if (out_fd >= 0 && close(out_fd) != 0) fail("cannot write", written);
  printf("%llu chunk%s of ", (unsigned long long)chunks, chunks == 1 ? "" : "s");
  for (int d = 0; d < rank; ++d) printf(d ? " × %llu" : "%llu", (unsigned long long)shape[d]);
  printf(", %llu bytes read, %llu bytes inflated\n", (unsigned long long)read_total,
         (unsigned long long)inflated_total);
  H5Sclose(space);
  H5Tclose(type);
  H5Pclose(create);
  H5Dclose(dataset);
  H5Fclose(file);
  return 0;
}
