#include "netcdf_reader.h"

#include <malloc.h>
#include <netcdf.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "classic_header.h"
#include "failure.h"
#include "input_identity.h"

namespace kelvora {
namespace {

// The library's read buffer for classic files. Its default of 8 KiB costs a system call every
// third row; much larger buffers no longer fit the processor's cache, and the library's byte
// swapping of every value, the main cost of a read, slows down (measured: 32 KiB is fastest).
constexpr std::size_t READ_BUFFER = 32 * 1024;

// The chunk cache's hash table: a prime well above the chunks of one band of time steps.
constexpr std::size_t CACHE_SLOTS = 1009;
constexpr float CACHE_PREEMPTION = 0.75f;

[[noreturn]] void fail(const char* call, const std::string& path, const std::string& reason) {
  throw Failure::input(call, path, reason);
}

void check(int status, const char* call, const std::string& path) {
  if (status != NC_NOERR) fail(call, path, nc_strerror(status));
}

void close_file(ReaderState& state, const std::string& path) {
  const int ncid = std::exchange(state.ncid, -1);
  check(nc_close(ncid), "nc_close", path);
}

// Refuses, at opening, what would otherwise fail half-way through the data file or, worse, read
// as zeros or in the wrong places: a variable of the wrong shape, a truncated file, coordinates of
// another grid, fewer times, rows or longitudes than the request needs. Then learns how the values
// are stored.
void check_layout(ReaderState& state, const std::string& path) {
  const ReadRequest& request = state.request;
  const std::string variable = "variable \"" + request.variable + "\"";
  int ndims = 0;
  check(nc_inq_varndims(state.ncid, state.var_id, &ndims), "nc_inq_varndims", path);
  if (ndims != 3) {
    fail("nc_inq_varndims", path,
         variable + " has " + std::to_string(ndims) + " dimensions, not 3");
  }
  int dims[3];
  check(nc_inq_vardimid(state.ncid, state.var_id, dims), "nc_inq_vardimid", path);
  // A truncated file would give its coordinates as zeros too.
  int format = 0;
  check(nc_inq_format(state.ncid, &format), "nc_inq_format", path);
  if (format == NC_FORMAT_CLASSIC || format == NC_FORMAT_64BIT_OFFSET ||
      format == NC_FORMAT_64BIT_DATA) {
    const std::string fault = classic_truncation(path, request.variable);
    if (!fault.empty()) fail("nc_open", path, fault);
  }
  // Another grid is named as such, with the way onto this one, before its counts fall short.
  state.placement = place_on_grid(state.ncid, path, request.variable, dims, state.time_dim);
  std::size_t length[3];
  for (int d = 0; d < 3; ++d)
    check(nc_inq_dimlen(state.ncid, dims[d], &length[d]), "nc_inq_dimlen", path);
  const struct {
    std::size_t have, need;
    const char* what;
  } extents[] = {{length[0], static_cast<std::size_t>(request.last_time), "time steps"},
                 {length[1], static_cast<std::size_t>(request.last_row), "latitude rows"},
                 {length[2], static_cast<std::size_t>(ZONAL_POINTS), "longitudes"}};
  for (const auto& e : extents) {
    if (e.have < e.need) {
      fail("nc_inq_dimlen", path,
           variable + " has " + std::to_string(e.have) + " " + e.what + ", fewer than the " +
               std::to_string(e.need) + " needed");
    }
  }
  state.decoder = make_decoder(state.ncid, state.var_id, path, request.raw);
}

// The names of the file's dimensions, or of its 3-D variables, as a list.
std::string names_in(int ncid, bool variables) {
  int count = 0;
  if (variables) {
    nc_inq_nvars(ncid, &count);
  } else {
    nc_inq_dimids(ncid, &count, nullptr, 0);
  }
  std::vector<int> ids(static_cast<std::size_t>(count));
  if (!variables && count > 0) nc_inq_dimids(ncid, &count, ids.data(), 0);
  std::string list;
  for (int k = 0; k < count; ++k) {
    char name[NC_MAX_NAME + 1] = {};
    int ndims = 0;
    if (variables && (nc_inq_varndims(ncid, k, &ndims) != NC_NOERR || ndims != 3)) continue;
    if (variables ? nc_inq_varname(ncid, k, name) : nc_inq_dimname(ncid, ids[k], name)) continue;
    list += (list.empty() ? "" : ", ") + std::string(name);
  }
  return list;
}

// The library's reason, what the file has and what mends it, for a data variable that is not there.
void find_variable(ReaderState& state, const std::string& path) {
  const std::string& name = state.request.variable;
  const int status = nc_inq_varid(state.ncid, name.c_str(), &state.var_id);
  if (status == NC_NOERR) return;
  std::string reason = std::string(nc_strerror(status)) + ": no variable \"" + name + "\"";
  const std::string found = names_in(state.ncid, true);
  if (found.empty()) {
    reason += ", and the file has no 3-D variable";
  } else {
    const bool one = found.find(',') == std::string::npos;
    const std::string other = one ? found : "NAME";
    reason += "; its 3-D variables: " + found + "; choose one with --var " + other +
              ", or rename it with: ncrename -v " + other + "," + name + " " + path;
  }
  fail("nc_inq_varid", path, reason);
}

// Likewise for the time dimension. The variable's first dimension is the likely one, and when it
// is the other mode's own a weekly or monthly reading is what the user meant.
void find_time_dimension(const char* time_name, ReaderState& state, const std::string& path) {
  const ReadRequest& request = state.request;
  const std::string name = request.time_dimension.empty() ? time_name : request.time_dimension;
  const int status = nc_inq_dimid(state.ncid, name.c_str(), &state.time_dim);
  if (status == NC_NOERR) return;
  std::string first = "NAME";
  int ndims = 0, dims[NC_MAX_VAR_DIMS];
  char dim_name[NC_MAX_NAME + 1] = {};
  if (nc_inq_varndims(state.ncid, state.var_id, &ndims) == NC_NOERR && ndims >= 1 &&
      ndims <= NC_MAX_VAR_DIMS && nc_inq_vardimid(state.ncid, state.var_id, dims) == NC_NOERR &&
      nc_inq_dimname(state.ncid, dims[0], dim_name) == NC_NOERR) {
    first = dim_name;
  }
  std::string reason = std::string(nc_strerror(status)) + ": no dimension \"" + name +
                       "\"; its dimensions: " + names_in(state.ncid, false) + "; ";
  if (request.time_dimension.empty() && first == "week" && name == "month") {
    reason += "read a weekly file with -w";
  } else if (request.time_dimension.empty() && first == "month" && name == "week") {
    reason += "read a monthly file without -w";
  } else {
    reason += "name the time dimension with --time " + first + ", or rename it with: ncrename -d " +
              first + "," + name + " " + path;
  }
  fail("nc_inq_dimid", path, reason);
}

// The library allocates a buffer for every chunk it inflates and frees it once the values are
// copied out; glibc would give each back to the system and fault it in again, page by page, for
// the next chunk. Freed blocks of up to 64 MiB are kept for reuse instead, once a file has chunks
// (for other files this would only keep what they free).
void keep_freed_buffers() {
  static const bool kept = [] {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    return true;
  }();
  (void)kept;
}

void* check_allocation(void* memory) {
  if (!memory) throw std::bad_alloc();
  return memory;
}

// Room for `n` floats of a block. A block of many fields is given pages of 2 MiB where the system
// allows them, so that it is faulted in by hundreds of pages rather than thousands (measured: a
// default-chunked file converts 8 % faster).
float* allocate_block(std::size_t n) {
  constexpr std::size_t LARGE_PAGE = 2u << 20;
  const std::size_t bytes = n * sizeof(float);
  if (bytes < 2 * LARGE_PAGE) return static_cast<float*>(check_allocation(std::malloc(bytes)));
  const std::size_t rounded = (bytes + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE;
  void* block = check_allocation(std::aligned_alloc(LARGE_PAGE, rounded));
  ::madvise(block, rounded, MADV_HUGEPAGE);  // a mere hint: without it, small pages
  return static_cast<float*>(block);
}

// Learns how the variable is stored: whether rows apart can come in one read, how many time steps
// a chunk spans. Sizes its chunk cache for what the run reads: the library's default, 16 MiB a
// variable, is less than one time step of a default-chunked field touches, yet 50 files of it
// would hold 800 MiB.
void learn_storage(ReaderState& state, const std::string& path) {
  int format = 0;
  check(nc_inq_format(state.ncid, &format), "nc_inq_format", path);
  if (format != NC_FORMAT_NETCDF4 && format != NC_FORMAT_NETCDF4_CLASSIC) return;
  // The classic library reads a strided block value by value; HDF5 selects it whole.
  state.reads_strides = true;
  int storage = NC_CONTIGUOUS;
  std::size_t chunks[3] = {1, 1, 1};
  check(nc_inq_var_chunking(state.ncid, state.var_id, &storage, chunks), "nc_inq_var_chunking",
        path);
  if (storage != NC_CHUNKED) return;
  keep_freed_buffers();
  state.chunk_times = static_cast<int>(chunks[0]);
  // The chunks of one band of time steps, over the whole grid.
  const std::size_t band = chunks[0] * MERIDIONAL_POINTS * ZONAL_POINTS * sizeof(float);
  const std::optional<std::size_t>& budget = state.request.cache_budget;
  if (!budget) return;
  const std::size_t cache = band <= *budget ? band : 0;
  check(nc_set_var_chunk_cache(state.ncid, state.var_id, cache, CACHE_SLOTS, CACHE_PREEMPTION),
        "nc_set_var_chunk_cache", path);
}

// The bytes of a stored value that a read holds beside its float: none where the library reads
// straight into the floats.
std::size_t stored_size(const ReaderState& state, const std::string& path) {
  nc_type type = NC_FLOAT;
  check(nc_inq_vartype(state.ncid, state.var_id, &type), "nc_inq_vartype", path);
  std::size_t size = 0;
  if (state.request.raw || type == NC_FLOAT) return 0;
  check(nc_inq_type(state.ncid, type, nullptr, &size), "nc_inq_type", path);
  return size;
}

void open_file(const char* time_name, ReaderState& state, const std::string& path) {
  if (state.ncid != -1) close_file(state, path);
  refuse_other_than_files(path);  // before anything opens it: a FIFO would block
  // The library trusts the counts of a classic header; some would crash it.
  if (const std::string fault = classic_header_fault(path); !fault.empty()) {
    fail("nc_open", path, fault);
  }
  int ncid = -1;
  std::size_t buffer = READ_BUFFER;
  check(nc__open(path.c_str(), NC_NOWRITE, &buffer, &ncid), "nc_open", path);
  state.ncid = ncid;
  find_variable(state, path);
  find_time_dimension(time_name, state, path);
  check_layout(state, path);
  learn_storage(state, path);
  state.stored_size = stored_size(state, path);
}

int get_row(const char* time_name, ReaderState& state, int action, int time, int row,
            const std::string& path, GridRow& values) {
  if (action == ROW_OPEN) open_file(time_name, state, path);
  const int file_row = state.placement.rows_reversed ? MERIDIONAL_POINTS - 1 - row : row;
  const std::size_t start[3] = {static_cast<std::size_t>(time - 1),
                                static_cast<std::size_t>(file_row), 0};
  const std::size_t count[3] = {1, 1, ZONAL_POINTS};
  read_decoded(state.decoder, state.ncid, state.var_id, start, count, ZONAL_POINTS, values.data(),
               path);
  // A file on -179.75..179.75 holds the grid's two halves the other way round.
  if (state.placement.columns_rotated)
    std::rotate(values.begin(), values.begin() + ZONAL_POINTS / 2, values.end());
  if (action == ROW_CLOSE) close_file(state, path);
  return 0;
}

}  // namespace

void ignore_library_configuration() {
  // Read once, by the library's first call. NCRCENV_IGNORE is documented; the library (4.9) reads
  // the .aws folder in NC_TEST_AWS_DIR instead of the home folder, and there is no folder in
  // /dev/null.
  setenv("NCRCENV_IGNORE", "1", 1);
  setenv("NC_TEST_AWS_DIR", "/dev/null", 1);
}

void open_fields(ReaderState& state, const char* time_name, const std::string& path) {
  open_file(time_name, state, path);
}

int fields_in_read(const ReaderState& state, int time, int last) {
  const ReadRequest& request = state.request;
  const std::size_t rows = point_count(request.first_row, request.last_row, request.row_stride);
  const std::size_t field = rows * ZONAL_POINTS * (sizeof(float) + state.stored_size);
  const int fit = static_cast<int>(std::max<std::size_t>(1, FIELD_BLOCK_BUDGET / field));
  const int chunk_end = ((time - 1) / state.chunk_times + 1) * state.chunk_times;
  return std::min({chunk_end, last, time - 1 + fit}) - time + 1;
}

void read_fields(ReaderState& state, int time, int count, const std::string& path,
                 FieldBlock& block) {
  const ReadRequest& request = state.request;
  const GridPlacement& placement = state.placement;
  block.first_time = time;
  block.count = count;
  block.rows = point_count(request.first_row, request.last_row, request.row_stride);
  const std::size_t n = static_cast<std::size_t>(count) * block.rows * ZONAL_POINTS;
  if (n > block.capacity) {
    block.values.reset(allocate_block(n));
    block.capacity = n;
  }
  // One read takes every row of every time step, or, where the library would gather rows apart
  // value by value, each row is read alone. Rows between them are never read, so none of their
  // values can fail.
  const bool one_read = request.row_stride == 1 || state.reads_strides;
  const int rows_a_read = one_read ? block.rows : 1;
  const std::ptrdiff_t strides[3] = {1, request.row_stride, 1};
  for (int t = time; t < (one_read ? time + 1 : time + count); ++t) {
    for (int r = 0; r < (one_read ? 1 : block.rows); ++r) {
      const int south = request.first_row - 1 + r * request.row_stride;  // from 0
      const int north = south + (rows_a_read - 1) * request.row_stride;
      const int file_row = placement.rows_reversed ? MERIDIONAL_POINTS - 1 - north : south;
      const std::size_t start[3] = {static_cast<std::size_t>(t - 1),
                                    static_cast<std::size_t>(file_row), 0};
      const std::size_t edges[3] = {static_cast<std::size_t>(one_read ? count : 1),
                                    static_cast<std::size_t>(rows_a_read), ZONAL_POINTS};
      read_decoded(state.decoder, state.ncid, state.var_id, start, edges,
                   edges[0] * edges[1] * ZONAL_POINTS, block.row(t, r).data(), path,
                   request.row_stride > 1 && one_read ? strides : nullptr);
    }
  }
  for (int t = time; t < time + count; ++t) {
    // A file from the north holds the rows of one read the other way round.
    for (int low = 0, high = rows_a_read - 1; placement.rows_reversed && low < high; ++low, --high)
      std::swap_ranges(block.row(t, low).begin(), block.row(t, low).end(),
                       block.row(t, high).begin());
    for (int m = 0; placement.columns_rotated && m < block.rows; ++m) {
      const auto row = block.row(t, m);
      std::rotate(row.begin(), row.begin() + ZONAL_POINTS / 2, row.end());
    }
  }
}

ReaderState::ReaderState(ReaderState&& other) noexcept
    : request(std::move(other.request)),
      ncid(std::exchange(other.ncid, -1)),
      time_dim(other.time_dim),
      var_id(other.var_id),
      placement(other.placement),
      decoder(std::move(other.decoder)),
      chunk_times(other.chunk_times),
      reads_strides(other.reads_strides),
      stored_size(other.stored_size) {}

ReaderState::~ReaderState() {
  if (ncid != -1) nc_close(ncid);
}

int get_coads_month(ReaderState& state, int action, int time, int row, const std::string& path,
                    GridRow& values) {
  return get_row("month", state, action, time, row, path, values);
}

int get_coads_week(ReaderState& state, int action, int time, int row, const std::string& path,
                   GridRow& values) {
  return get_row("week", state, action, time, row, path, values);
}

}  // namespace kelvora
