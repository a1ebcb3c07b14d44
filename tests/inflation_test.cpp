// Deflated inputs through the built program: every chunk the selection meets is inflated exactly
// once, whatever the chunks, the window, the strides and the output, and the values are those of
// the same field stored plainly.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>

#include "test_util.h"

namespace kelvora {
namespace {

using testing::join;
using testing::read_file;
using testing::run_kelvora;
using testing::TempDir;

// var(time, [lev,] lat, lon) on a global grid of `ny` x `nx` points, `times` daily steps and
// `levels` heights (none: a 3-D field), each value naming its place; stored in `chunks` (time,
// level, latitude, longitude, without the level for a 3-D field) with the filters asked for, or,
// without chunks, in a classic file.
struct Fixture {
  int times = 12, levels = 0, ny = 36, nx = 72;
  std::vector<std::size_t> chunks;
  bool shuffle = false, fletcher32 = false;
};

void write_fixture(const std::string& path, const Fixture& f) {
  const bool chunked = !f.chunks.empty(), levelled = f.levels > 0;
  int ncid = 0, dims[4], var = 0, ids[4];
  ASSERT_EQ(nc_create(path.c_str(), chunked ? NC_NETCDF4 | NC_CLOBBER : NC_CLOBBER, &ncid),
            NC_NOERR);
  const auto axis = [&](const char* name, int n, const char* units, double first, double step,
                        int& dim, int& id) {
    nc_def_dim(ncid, name, n, &dim);
    nc_def_var(ncid, name, NC_DOUBLE, 1, &dim, &id);
    nc_put_att_text(ncid, id, "units", std::strlen(units), units);
    return std::vector<double>(testing::evenly(first, step, n));
  };
  int d = 0;
  std::vector<std::vector<double>> values;
  values.push_back(axis("time", f.times, "days since 2000-01-01", 0, 1, dims[d], ids[d])), ++d;
  if (levelled) values.push_back(axis("lev", f.levels, "m", 0, 100, dims[d], ids[d])), ++d;
  values.push_back(
      axis("lat", f.ny, "degrees_north", -90 + 90.0 / f.ny, 180.0 / f.ny, dims[d], ids[d])),
      ++d;
  values.push_back(axis("lon", f.nx, "degrees_east", 0, 360.0 / f.nx, dims[d], ids[d])), ++d;
  ASSERT_EQ(nc_def_var(ncid, "var", NC_FLOAT, d, dims, &var), NC_NOERR);
  if (chunked) {
    ASSERT_EQ(nc_def_var_chunking(ncid, var, NC_CHUNKED, f.chunks.data()), NC_NOERR);
    ASSERT_EQ(nc_def_var_deflate(ncid, var, f.shuffle, 1, 1), NC_NOERR);
    if (f.fletcher32) {
      ASSERT_EQ(nc_def_var_fletcher32(ncid, var, NC_FLETCHER32), NC_NOERR);
    }
  }
  ASSERT_EQ(nc_enddef(ncid), NC_NOERR);
  for (int k = 0; k < d; ++k) nc_put_var_double(ncid, ids[k], values[k].data());
  std::vector<float> field(static_cast<std::size_t>(f.times) * std::max(1, f.levels) * f.ny * f.nx);
  for (std::size_t k = 0; k < field.size(); ++k) field[k] = static_cast<float>(k);
  ASSERT_EQ(nc_put_var_float(ncid, var, field.data()), NC_NOERR);
  ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

// The chunks of `chunk` indices that the indices first, first + stride, ... up to last (from 1)
// meet.
std::size_t chunks_met(int first, int last, int stride, std::size_t chunk) {
  std::set<std::size_t> met;
  for (int i = first; i <= last; i += stride) met.insert(static_cast<std::size_t>(i - 1) / chunk);
  return met.size();
}

// What the run inflated: streams or buffers, and their bytes, from every process of the run.
struct Inflated {
  std::size_t chunks = 0, bytes = 0;
};
Inflated inflated(const std::string& log) {
  Inflated all;
  std::istringstream lines(read_file(log));
  std::string by;
  std::size_t bytes = 0;
  while (lines >> by >> bytes) ++all.chunks, all.bytes += bytes;
  return all;
}

struct Window {
  int first, last, stride;
  std::string option() const {
    return std::to_string(first) + "," + std::to_string(last) + "," + std::to_string(stride);
  }
};

// Each chunk once, counted by a counter of zlib's and libdeflate's inflations preloaded into the
// run, for reads of whole chunks (libdeflate), through the library (with a checksum filter, which
// leaves the inflating to HDF5's zlib), to a file and to a pipe, with any number of workers.
TEST(Inflation, EveryChunkIsInflatedOnce) {
  struct Case {
    const char* name;
    Fixture fixture;
    Window times, levels, rows;
    std::vector<std::string> more;  // further options
    bool pipe;
  };
  const Window all_rows{1, 36, 1}, no_levels{1, 1, 1};
  const Case cases[] = {
      {"chunks of 5 steps and 10 rows",
       {12, 0, 36, 72, {5, 10, 24}},
       {1, 12, 1},
       no_levels,
       all_rows,
       {},
       false},
      {"a window of steps and rows apart",
       {12, 0, 36, 72, {5, 10, 24}},
       {3, 11, 2},
       no_levels,
       {4, 30, 3},
       {"-s", "-i", "3,70,3"},
       false},
      {"steps further apart than a chunk",
       {12, 0, 36, 72, {2, 36, 72}},
       {1, 12, 5},
       no_levels,
       all_rows,
       {},
       false},
      {"shuffled",
       {12, 0, 36, 72, {4, 12, 36}, true},
       {2, 12, 1},
       no_levels,
       {2, 35, 1},
       {},
       false},
      {"through the library, with a checksum",
       {12, 0, 36, 72, {5, 10, 24}, false, true},
       {1, 12, 1},
       no_levels,
       all_rows,
       {},
       false},
      {"levels in one chunk",
       {6, 6, 36, 72, {1, 6, 36, 72}},
       {1, 6, 1},
       {2, 5, 1},
       all_rows,
       {},
       false},
      {"levels apart, a chunk a level",
       {12, 6, 36, 72, {3, 1, 12, 72}},
       {2, 12, 1},
       {1, 6, 2},
       all_rows,
       {},
       false},
      {"to a pipe", {12, 0, 36, 72, {5, 10, 24}}, {1, 12, 1}, no_levels, {4, 30, 3}, {}, true},
      {"to a pipe, levels in one chunk",
       {6, 6, 36, 72, {2, 6, 18, 72}, true},
       {1, 6, 1},
       {1, 6, 1},
       all_rows,
       {},
       true},
      {"levels apart in chunks across the levels",
       {6, 6, 36, 72, {2, 6, 18, 72}},
       {1, 6, 1},
       {1, 6, 2},
       all_rows,
       {},
       false},
      {"to a pipe, levels apart in chunks across the levels",
       {6, 6, 36, 72, {2, 6, 18, 72}},
       {1, 6, 1},
       {2, 6, 3},
       {3, 34, 2},
       {},
       true},
      {"to a pipe, through the library",
       {12, 0, 36, 72, {5, 10, 24}, false, true},
       {1, 12, 1},
       no_levels,
       all_rows,
       {},
       true},
      // 52 x 360 x 720 floats in one chunk: 54 MB, more than one read's budget.
      {"one chunk larger than a read",
       {52, 0, 360, 720, {52, 360, 720}},
       {1, 52, 1},
       no_levels,
       {1, 360, 1},
       {},
       false},
      {"to a pipe, one chunk larger than a read",
       {52, 0, 360, 720, {52, 360, 720}},
       {1, 52, 1},
       no_levels,
       {1, 360, 1},
       {},
       true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Fixture plain = c.fixture;
    plain.chunks.clear();
    write_fixture(dir / "plain.nc", plain);
    write_fixture(dir / "chunked.nc", c.fixture);
    std::vector<std::string> args = {"-t", c.times.option(), "-j", c.rows.option()};
    if (c.fixture.levels > 0) args.insert(args.end(), {"-z", c.levels.option()});
    args.insert(args.end(), c.more.begin(), c.more.end());
    const auto convert = [&](const std::string& input, const std::string& data,
                             const std::vector<std::string>& environment, const std::string& jobs) {
      std::vector<std::string> all = args;
      all.insert(all.end(), {"--jobs", jobs, "-c", data + ".ctl"});
      testing::RunOptions options;
      options.environment = environment;
      if (c.pipe) {
        all.insert(all.end(), {"-o", "/dev/stdout"});
        options.standard_output = dir / data;
      } else {
        all.insert(all.end(), {"-o", data});
      }
      all.push_back(input);
      const testing::RunResult r = run_kelvora(all, dir.path(), options);
      EXPECT_EQ(r.status, 0) << c.name << ": " << join(all) << "\n" << r.err;
    };
    convert("plain.nc", "plain.dat", {}, "1");
    for (const std::string jobs : {"1", "4"}) {
      const std::string log = dir / ("inflated." + jobs);
      convert("chunked.nc", "chunked.dat",
              {std::string("LD_PRELOAD=") + KELVORA_INFLATE_COUNTER, "KELVORA_INFLATE_LOG=" + log,
               "ASAN_OPTIONS=verify_asan_link_order=0"},
              jobs);
      const std::string name = std::string(c.name) + ", --jobs " + jobs;
      EXPECT_EQ(read_file(dir / "chunked.dat"), read_file(dir / "plain.dat")) << name;
      const std::vector<std::size_t>& chunk = c.fixture.chunks;
      const bool levelled = c.fixture.levels > 0;
      const std::size_t row_chunk = chunk[levelled ? 2 : 1], column_chunk = chunk.back();
      std::size_t met = chunks_met(c.times.first, c.times.last, c.times.stride, chunk[0]) *
                        chunks_met(c.rows.first, c.rows.last, c.rows.stride, row_chunk) *
                        ((c.fixture.nx + column_chunk - 1) / column_chunk);
      if (levelled) met *= chunks_met(c.levels.first, c.levels.last, c.levels.stride, chunk[1]);
      std::size_t chunk_bytes = sizeof(float);
      for (const std::size_t extent : chunk) chunk_bytes *= extent;
      if (c.fixture.fletcher32) chunk_bytes += 4;  // the checksum is deflated with its chunk
      const Inflated counted = inflated(log);
      EXPECT_EQ(counted.chunks, met) << name;
      EXPECT_EQ(counted.bytes, met * chunk_bytes) << name;
    }
  }
}

}  // namespace
}  // namespace kelvora
