/* The benchmark's start-up floor: the least a conversion of a small file does, and nothing else.
 *
 *   startup_floor FILE VARIABLE DATA DESCRIPTOR
 *
 * Opens FILE with the netCDF library, reads VARIABLE whole as floats, and writes the values to
 * DATA and two lines to DESCRIPTOR, each under a temporary name beside it that is then renamed
 * over it, so that an existing output is replaced only by a complete one, as a conversion does.
 * No checks, no messages beyond a status: 1 when anything fails, 2 for a wrong command line.
 */
#include <netcdf.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static int put(const char* path, const void* bytes, size_t size) {
  char temporary[4096];
  if (snprintf(temporary, sizeof temporary, "%s.XXXXXX", path) >= (int)sizeof temporary) return 1;
  int fd = mkstemp(temporary);
  if (fd < 0) return 1;
  int failed = write(fd, bytes, size) != (ssize_t)size;
  failed |= close(fd) != 0;
  if (failed) {
    unlink(temporary);
    return 1;
  }
  return rename(temporary, path) != 0;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: startup_floor FILE VARIABLE DATA DESCRIPTOR\n");
    return 2;
  }
  int ncid, varid, ndims, dims[NC_MAX_VAR_DIMS];
  if (nc_open(argv[1], NC_NOWRITE, &ncid) != NC_NOERR ||
      nc_inq_varid(ncid, argv[2], &varid) != NC_NOERR ||
      nc_inq_varndims(ncid, varid, &ndims) != NC_NOERR ||
      nc_inq_vardimid(ncid, varid, dims) != NC_NOERR)
    return 1;
  size_t values = 1;
  for (int d = 0; d < ndims; ++d) {
    size_t length = 0;
    if (nc_inq_dimlen(ncid, dims[d], &length) != NC_NOERR) return 1;
    values *= length;
  }
  float* field = malloc(values * sizeof(float) + 1);
  if (!field || nc_get_var_float(ncid, varid, field) != NC_NOERR) return 1;
  nc_close(ncid);
  static const char descriptor[] = "DSET ^data\nUNDEF -9.99e8\n";
  return put(argv[3], field, values * sizeof(float)) ||
         put(argv[4], descriptor, sizeof descriptor - 1);
}
