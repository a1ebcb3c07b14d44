// Chunked inputs at the edges of their reads, through the built program: a band of rows larger
// than a read's budget, taken with strides, to a file and to a pipe; and chunks that inflate to
// another size than they hold, which no read may hand on as values.
#include <gtest/gtest.h>
#include <hdf5.h>
#include <libdeflate.h>
#include <netcdf.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/text.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::join;
using testing::read_file;
using testing::run_kelvora;
using testing::TempDir;

// A global field var(lat, lon) of `ny` by `nx` points in chunks of `chunk_rows` rows across the
// grid, shuffled and deflated, each value naming its place: (row * nx + column) modulo 2^24, which
// a float holds exactly. It compresses to well under a megabyte.
constexpr long PLACES = 1 << 24;
float place(long row, long column, long nx) {
  return static_cast<float>((row * nx + column) % PLACES);
}

void write_banded(const std::string& path, int ny, int nx, int chunk_rows) {
  int ncid = 0, dims[2], lat = 0, lon = 0, var = 0;
  ASSERT_EQ(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &ncid), NC_NOERR);
  nc_def_dim(ncid, "lat", ny, &dims[0]);
  nc_def_dim(ncid, "lon", nx, &dims[1]);
  nc_def_var(ncid, "lat", NC_DOUBLE, 1, &dims[0], &lat);
  nc_def_var(ncid, "lon", NC_DOUBLE, 1, &dims[1], &lon);
  nc_put_att_text(ncid, lat, "units", 13, "degrees_north");
  nc_put_att_text(ncid, lon, "units", 12, "degrees_east");
  ASSERT_EQ(nc_def_var(ncid, "var", NC_FLOAT, 2, dims, &var), NC_NOERR);
  const std::size_t chunks[2] = {static_cast<std::size_t>(chunk_rows),
                                 static_cast<std::size_t>(nx)};
  ASSERT_EQ(nc_def_var_chunking(ncid, var, NC_CHUNKED, chunks), NC_NOERR);
  ASSERT_EQ(nc_def_var_deflate(ncid, var, 1, 1, 1), NC_NOERR);
  ASSERT_EQ(nc_enddef(ncid), NC_NOERR);
  nc_put_var_double(ncid, lat, testing::evenly(-90 + 90.0 / ny, 180.0 / ny, ny).data());
  nc_put_var_double(ncid, lon, testing::evenly(0, 360.0 / nx, nx).data());
  std::vector<float> rows;
  for (int first = 0; first < ny; first += chunk_rows) {
    rows.clear();
    for (int r = first; r < first + chunk_rows && r < ny; ++r) {
      for (int c = 0; c < nx; ++c) rows.push_back(place(r, c, nx));
    }
    const std::size_t start[2] = {static_cast<std::size_t>(first), 0};
    const std::size_t count[2] = {rows.size() / nx, static_cast<std::size_t>(nx)};
    ASSERT_EQ(nc_put_vara_float(ncid, var, start, count, rows.data()), NC_NOERR);
  }
  ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

// Two rows of chunks of 2200 rows by 4000 columns: each band of rows 35 MB, more than the 32 MiB
// a read holds, so that a selection of more rows than that is read a band at a time, and falls
// across both. Every selection gives the values of its rows and columns, to a file as to a pipe,
// with one worker or several.
TEST(ChunkedReads, BandsOfRowsLargerThanAReadGiveTheirRows) {
  constexpr int NY = 4400, NX = 4000, CHUNK_ROWS = 2200;
  TempDir dir;
  write_banded(dir / "big.nc", NY, NX, CHUNK_ROWS);
  struct Case {
    const char* name;
    int j1, j2, jdel, i1, i2, idel;
  };
  const Case cases[] = {
      // More selected rows than a read holds: a read a band.
      {"every second row across both bands", 1, 4400, 2, 1, 4000, 9},
      {"every second row from the second", 2, 4399, 2, 3, 3998, 11},
      {"every row from the middle of one band into the next", 1000, 4400, 1, 1, 4000, 50},
      // Fewer: one read.
      {"rows from the end of one band into the next", 2190, 2215, 1, 1, 4000, 50},
      {"a stride longer than a band", 100, 4400, 2500, 7, 3999, 3},
      {"one row of the second band", 4321, 4321, 1, 1, 4000, 1},
  };
  for (const Case& c : cases) {
    std::vector<float> want;
    for (int j = c.j1; j <= c.j2; j += c.jdel) {
      for (int i = c.i1; i <= c.i2; i += c.idel) want.push_back(place(j - 1, i - 1, NX));
    }
    const std::vector<std::string> window = {"-j", format("%d,%d,%d", c.j1, c.j2, c.jdel), "-i",
                                             format("%d,%d,%d", c.i1, c.i2, c.idel)};
    for (const bool pipe : {false, true}) {
      for (const char* jobs : {"1", "3"}) {
        std::vector<std::string> args = window;
        args.insert(args.end(), {"--jobs", jobs, "-c", "out.ctl", "-o"});
        testing::RunOptions options;
        if (pipe) options.standard_output = dir / "out.dat";
        args.push_back(pipe ? "/dev/stdout" : "out.dat");
        args.push_back("big.nc");
        const auto r = run_kelvora(args, dir.path(), options);
        ASSERT_EQ(r.status, 0) << c.name << ": " << join(args) << "\n" << r.err;
        EXPECT_TRUE(testing::read_floats(dir / "out.dat") == want)
            << c.name << (pipe ? ", to a pipe" : ", to a file") << ", --jobs " << jobs;
      }
    }
  }
}

// var(time, lat, lon) of 2 steps on 4 by 8 points in chunks of one step, deflated, whose second
// chunk is then stored as a whole zlib stream of `values` floats: fewer or more than the chunk's
// 32.
void write_damaged(const std::string& path, std::size_t values) {
  testing::make_cdl(
      "netcdf damaged {\ndimensions:\n  time = 2 ;\n  lat = 4 ;\n  lon = 8 ;\nvariables:\n"
      "  double time(time) ;\n    time:units = \"days since 2000-01-01\" ;\n"
      "  double lat(lat) ;\n    lat:units = \"degrees_north\" ;\n"
      "  double lon(lon) ;\n    lon:units = \"degrees_east\" ;\n"
      "  float var(time, lat, lon) ;\n    var:_ChunkSizes = 1, 4, 8 ;\n"
      "    var:_DeflateLevel = 1 ;\n"
      "// global attributes:\n  :_Format = \"netCDF-4\" ;\ndata:\n  time = 0, 1 ;\n"
      "  lat = 0, 10, 20, 30 ;\n  lon = 0, 45, 90, 135, 180, 225, 270, 315 ;\n  var = " +
          testing::cdl_values(testing::evenly(0, 1, 64)) + " ;\n}\n",
      path);
  std::vector<float> stream(values);
  for (std::size_t k = 0; k < values; ++k) stream[k] = static_cast<float>(100 + k);
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
  ASSERT_NE(compressor, nullptr);
  std::vector<unsigned char> deflated(libdeflate_zlib_compress_bound(compressor, values * 4));
  const std::size_t size = libdeflate_zlib_compress(compressor, stream.data(), values * 4,
                                                    deflated.data(), deflated.size());
  libdeflate_free_compressor(compressor);
  ASSERT_GT(size, 0u);
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  const hid_t dataset = H5Dopen2(file, "var", H5P_DEFAULT);
  const hsize_t offset[3] = {1, 0, 0};
  EXPECT_GE(H5Dwrite_chunk(dataset, H5P_DEFAULT, 0, offset, size, deflated.data()), 0);
  H5Dclose(dataset);
  H5Fclose(file);
}

// A chunk whose stream inflates to fewer bytes than the chunk holds, or to more, ends the run
// with status 3 and a line that names the input, never with the rest of a buffer as values
// (which the library's own read hands on); the earlier outputs stay as they were.
TEST(ChunkedReads, ChunksThatInflateToAnotherSizeAreRefused) {
  struct Case {
    const char* name;
    std::size_t values;
    std::string line;
  };
  const Case cases[] = {
      {"short", 16,
       "kelvora: in.nc: a chunk of \"var\" inflates to 64 bytes, not the 128 it holds: the file "
       "is damaged\n"},
      {"long", 48,
       "kelvora: in.nc: a chunk of \"var\" inflates to more than the 128 bytes it holds: the "
       "file is damaged\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_damaged(dir / "in.nc", c.values);
    testing::write_text(dir / "oskcoads.dat", "earlier");
    for (const std::vector<std::string>& more :
         {std::vector<std::string>{"--jobs", "1"}, {"--jobs", "4"}, {"-o", "/dev/null"}}) {
      std::vector<std::string> args = more;
      args.push_back("in.nc");
      const auto r = run_kelvora(args, dir.path());
      EXPECT_TRUE(testing::refused(r, 3, c.line)) << c.name << ": " << join(args);
      EXPECT_EQ(read_file(dir / "oskcoads.dat"), "earlier") << c.name << ": " << join(args);
    }
  }
}

}  // namespace
}  // namespace kelvora
