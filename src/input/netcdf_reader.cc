// The netCDF reader: opening and checking an input, and reading its fields.
#include "input/netcdf_reader.h"

#include <malloc.h>
#include <netcdf.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "input/classic_header.h"
#include "model/failure.h"
#include "cli/time_selection.h"
#include "input/file_contents.h"
#include "input/input_faults.h"
#include "cli/recipes.h"
#include "input/input_identity.h"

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

// An input on another grid than the run's: a data set has one grid, and CDO puts the input on it,
// taking the first input as the target.
[[noreturn]] void refuse_grid(const ReaderState& state, const std::string& path) {
  const ReadRequest& request = state.request;
  const std::string remap = remap_operator(state.ncid, state.var_id);
  fail("kelvora", path,
       "\"" + request.variable + "\" lies on " + describe_grid(state.grid) + ", but " +
           request.grid_source + " on " + describe_grid(*request.grid) +
           "; put it on that grid with: " +
           regrid_command(remap, request.grid_source, request.variable, path, RECIPE_OUTPUT));
}

// "has no time dimension; add one with: ncecat ..." for a field of two dimensions, the time
// dimension `name` of one step put in front.
std::string add_time_advice(const std::string& name, const char* mode, const ReaderState& state,
                            const std::string& path) {
  const std::string& variable = state.request.variable;
  return "has no time dimension; add one with: " +
         add_time_command(name, variable, path, RECIPE_OUTPUT) + ", and convert " + RECIPE_OUTPUT +
         " with " + (std::string(mode) == "week" ? "-w 1,1" : "-m 1,1");
}

// For a field of two dimensions, neither of them the time dimension: "; it has no time
// dimension; add one with: ...".
std::string no_time_advice(const char* mode, const ReaderState& state, const std::string& path) {
  int dims[2];
  char name[NC_MAX_NAME + 1] = {};
  if (nc_inq_vardimid(state.ncid, state.var_id, dims) != NC_NOERR || dims[0] == state.time_dim ||
      dims[1] == state.time_dim || nc_inq_dimname(state.ncid, state.time_dim, name) != NC_NOERR)
    return "";
  return "; it " + add_time_advice(name, mode, state, path);
}

// Refuses, at opening, what would otherwise fail half-way through the data file or, worse, read
// as zeros or in the wrong places: a variable of the wrong shape, a truncated file, coordinates of
// another grid, fewer times, rows or longitudes than the request needs. Then learns how the values
// are stored.
void check_layout(const char* time_name, ReaderState& state, const std::string& path,
                  InputFaults& faults) {
  const ReadRequest& request = state.request;
  const std::string variable = "variable \"" + request.variable + "\"";
  int ndims = 0;
  check(nc_inq_varndims(state.ncid, state.var_id, &ndims), "nc_inq_varndims", path);
  // A field of latitude and longitude alone is one time step; a field of four dimensions has
  // levels after its time.
  const bool timeless = ndims == 2 && state.time_dim == -1;
  if (ndims != 3 && ndims != 4 && !timeless) {
    fail("nc_inq_varndims", path,
         variable + " has " + std::to_string(ndims) + " dimensions, not 3" +
             (ndims == 2 ? no_time_advice(time_name, state, path) : ""));
  }
  int all[4] = {-1, -1, -1, -1};
  check(nc_inq_vardimid(state.ncid, state.var_id, timeless ? all + 1 : all), "nc_inq_vardimid",
        path);
  if (ndims == 4) {
    state.level_dim = all[1];
    state.levels = read_levels(state.ncid, state.level_dim, path);
  }
  int dims[3] = {all[0], ndims == 4 ? all[2] : all[1], ndims == 4 ? all[3] : all[2]};
  // Another grid is named as such, with the way onto the run's, before its counts fall short.
  const StoredGrid stored =
      stored_grid(state.ncid, path, request.variable, dims, state.time_dim, &faults);
  state.grid = stored.grid;
  state.layout = stored.layout;
  if (request.grid && !faults.regrids() && !same_grid(*request.grid, state.grid))
    refuse_grid(state, path);
  std::size_t length[3] = {1, 0, 0};
  for (int d = timeless ? 1 : 0; d < 3; ++d)
    check(nc_inq_dimlen(state.ncid, dims[d], &length[d]), "nc_inq_dimlen", path);
  const struct {
    std::size_t have, need;
    const char* what;
  } extents[] = {
      {length[0], static_cast<std::size_t>(request.last_time), "time steps"},
      {length[1], static_cast<std::size_t>(request.last_row), "latitude rows"},
      {length[2], static_cast<std::size_t>(state.grid.longitude.points), "longitudes"}};
  for (const auto& e : extents) {
    // Rows and longitudes of another grid are counted once the field is on this one.
    if (e.have >= e.need || (faults.regrids() && &e != &extents[0])) continue;
    faults.add({"nc_inq_dimlen",
                variable + " has " + std::to_string(e.have) + " " + e.what + ", fewer than the " +
                    std::to_string(e.need) + " needed",
                "", std::nullopt});
  }
  state.decoder = make_decoder(state.ncid, state.var_id, path, request.raw);
}

// The library's reason, what the file has and what mends it, for a data variable that is not there.
// With one 3-D variable in the file, the checks go on with it, so that one run names every fault;
// the file is refused all the same.
void find_variable(ReaderState& state, const std::string& path, InputFaults& faults) {
  const std::string& name = state.request.variable;
  const int status = nc_inq_varid(state.ncid, name.c_str(), &state.var_id);
  if (status == NC_NOERR) return;
  std::string reason = std::string(nc_strerror(status)) + ": no variable \"" + name + "\"";
  const std::vector<std::string> fields = variables_of_rank(state.ncid, 3);
  const std::string all = variables_with_dimensions(state.ncid);
  if (fields.empty()) {
    reason += ", and the file has no 3-D variable";
    if (!all.empty()) reason += "; its variables: " + all;
    fail("nc_inq_varid", path, reason);
  }
  const bool one = fields.size() == 1;
  reason += "; its variables: " + all;
  const std::string advice = "; choose one with " + alternatives(fields, "--var ") +
                             ", or rename " + (one ? "it" : "the first") + " with: ncrename -v " +
                             fields[0] + "," + name + " " + shell_word(path);
  if (!one) fail("nc_inq_varid", path, reason + advice);
  faults.add({"nc_inq_varid", reason, advice, Mend{fields[0], "", ""}});
  check(nc_inq_varid(state.ncid, fields[0].c_str(), &state.var_id), "nc_inq_varid", path);
  state.request.variable = fields[0];
}

// What mends a time dimension that is not there: the variable's first dimension other than its
// latitude and longitude named with --time or renamed, or, for a field of latitude and longitude
// alone, a time dimension of one step added. `mode` is the reader's own name, "month" or "week".
struct TimeAdvice {
  std::string text;
  int candidate = -1;  // the dimension that --time would name, or -1
  std::string candidate_name;
};
TimeAdvice time_advice(const ReaderState& state, const std::string& name, const char* mode,
                       const std::string& path) {
  int ndims = 0, dims[NC_MAX_VAR_DIMS];
  if (nc_inq_varndims(state.ncid, state.var_id, &ndims) != NC_NOERR || ndims > NC_MAX_VAR_DIMS ||
      nc_inq_vardimid(state.ncid, state.var_id, dims) != NC_NOERR)
    ndims = 0;
  if (ndims == 2)
    return {"\"" + state.request.variable + "\" " + add_time_advice(name, mode, state, path), -1,
            ""};
  for (int d = 0; d < ndims; ++d) {
    char first[NC_MAX_NAME + 1] = {};
    if (is_latitude_or_longitude(state.ncid, dims[d], state.var_id, path) ||
        nc_inq_dimname(state.ncid, dims[d], first) != NC_NOERR)
      continue;
    return {std::string("name the time dimension with --time ") + first +
                ", or rename it with: ncrename -d " + first + "," + name + " " + shell_word(path),
            dims[d], first};
  }
  return {
      "\"" + state.request.variable + "\" has no dimension besides its latitudes and longitudes",
      -1, ""};
}

// A variable whose first dimension is a CF time axis of dates, no climatology, is a time series
// that months or weeks would mislabel: it says so, and how to read its dates.
void refuse_time_series(const ReaderState& state, int rank, const std::string& path) {
  if (state.request.time_dimension_named || rank < 3) return;
  std::vector<int> dims(static_cast<std::size_t>(rank));
  if (nc_inq_vardimid(state.ncid, state.var_id, dims.data()) != NC_NOERR) return;
  const TimeAxis axis = read_time_axis(state.ncid, dims.front(), path);
  if (!is_climatology(axis)) fail("kelvora", path, series_advice(axis));
}

// Likewise for the time dimension. When the variable's first dimension is the other mode's own, a
// weekly or monthly reading is what the user meant. With a dimension that --time could name, the
// checks go on with it.
void find_time_dimension(const char* time_name, ReaderState& state, const std::string& path,
                         InputFaults& faults) {
  const ReadRequest& request = state.request;
  const std::string& name = request.time_dimension;
  int rank = 0;
  if (nc_inq_varndims(state.ncid, state.var_id, &rank) != NC_NOERR) rank = 0;
  // A field of two dimensions has no time, unless one was named.
  if (rank == 2 && !request.time_dimension_named) {
    state.time_dim = -1;
    return;
  }
  // Without a name, the time axis is the variable's first dimension.
  if (name.empty() && rank >= 1) {
    std::vector<int> dims(static_cast<std::size_t>(rank));
    check(nc_inq_vardimid(state.ncid, state.var_id, dims.data()), "nc_inq_vardimid", path);
    state.time_dim = dims.front();
    return;
  }
  const int status = nc_inq_dimid(state.ncid, name.c_str(), &state.time_dim);
  if (status == NC_NOERR) return;
  refuse_time_series(state, rank, path);
  std::string first;
  int ndims = 0, dims[NC_MAX_VAR_DIMS];
  char dim_name[NC_MAX_NAME + 1] = {};
  if (nc_inq_varndims(state.ncid, state.var_id, &ndims) == NC_NOERR && ndims >= 1 &&
      ndims <= NC_MAX_VAR_DIMS && nc_inq_vardimid(state.ncid, state.var_id, dims) == NC_NOERR &&
      nc_inq_dimname(state.ncid, dims[0], dim_name) == NC_NOERR) {
    first = dim_name;
  }
  const std::string reason = std::string(nc_strerror(status)) + ": no dimension \"" + name +
                             "\"; its dimensions: " + dimension_names(state.ncid);
  if (!request.time_dimension_named && first == "week" && name == "month")
    fail("nc_inq_dimid", path, reason + "; read a weekly file with -w");
  if (!request.time_dimension_named && first == "month" && name == "week")
    fail("nc_inq_dimid", path, reason + "; read a monthly file without -w");
  const TimeAdvice advice = time_advice(state, name, time_name, path);
  if (advice.candidate == -1) fail("nc_inq_dimid", path, reason + "; " + advice.text);
  faults.add({"nc_inq_dimid", reason, "; " + advice.text, Mend{"", advice.candidate_name, ""}});
  state.time_dim = advice.candidate;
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
  std::size_t chunks[4] = {1, 1, 1, 1};
  check(nc_inq_var_chunking(state.ncid, state.var_id, &storage, chunks), "nc_inq_var_chunking",
        path);
  if (storage != NC_CHUNKED) return;
  keep_freed_buffers();
  // A field without time has one step, whatever its first chunk dimension spans.
  state.chunk_times = state.time_dim == -1 ? 1 : static_cast<int>(chunks[0]);
  // The chunks of one band of time steps, over the whole grid.
  const Grid& grid = state.grid;
  const std::size_t levels = std::max(1, state.levels.count());
  const std::size_t band = static_cast<std::size_t>(state.chunk_times) * levels * grid.latitude.points * grid.longitude.points * sizeof(float);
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

}  // namespace

void open_fields(ReaderState& state, const std::string& path) {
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
  // Every fault the file's header shows is gathered, until one leaves nothing further to check.
  InputFaults faults(path, state.request.variable);
  const char* time_name = state.request.weekly ? "week" : "month";  // the mode's own
  try {
    find_variable(state, path, faults);
    find_time_dimension(time_name, state, path, faults);
    check_layout(time_name, state, path, faults);
  } catch (const Failure& failure) {
    if (faults.empty()) throw;
    faults.add(failure);
  }
  faults.raise_if_any();
  const ReadRequest& r = state.request;
  state.time_axis =
      read_time_axis(state.ncid, state.time_dim, path, {r.first_time, r.last_time, r.time_stride});
  learn_storage(state, path);
  state.stored_size = stored_size(state, path);
}

void ignore_library_configuration() {
  // Read once, by the library's first call. NCRCENV_IGNORE is documented; the library (4.9) reads
  // the .aws folder in NC_TEST_AWS_DIR instead of the home folder, and there is no folder in
  // /dev/null.
  setenv("NCRCENV_IGNORE", "1", 1);
  setenv("NC_TEST_AWS_DIR", "/dev/null", 1);
}

int fields_in_read(const ReaderState& state, const RowSelection& rows, int time, int last) {
  const std::size_t values = static_cast<std::size_t>(rows.count) *
                             static_cast<std::size_t>(state.grid.longitude.points);
  const std::size_t field = values * (sizeof(float) + state.stored_size);
  const int fit = static_cast<int>(std::max<std::size_t>(1, FIELD_BLOCK_BUDGET / field));
  const int chunk_end = ((time - 1) / state.chunk_times + 1) * state.chunk_times;
  return std::min({chunk_end, last, time - 1 + fit}) - time + 1;
}

void read_fields(ReaderState& state, const RowSelection& rows, int time, int count,
                 const std::string& path, FieldBlock& block, int level) {
  const std::size_t length = static_cast<std::size_t>(state.grid.longitude.points);
  block.first_time = time;
  block.count = count;
  block.rows = rows.count;
  block.row_length = static_cast<int>(length);
  const std::size_t n = static_cast<std::size_t>(count) * rows.count * length;
  if (n > block.capacity) {
    block.values.reset(allocate_block(n));
    block.capacity = n;
  }
  // One read takes every row of every time step, or, where the library would gather rows apart
  // value by value, each row is read alone.
  const bool one_read = rows.stride == 1 || state.reads_strides;
  const int rows_a_read = one_read ? rows.count : 1;
  // The indices of the variable's dimensions: time (if any), level (if any), row, column.
  const bool timed = state.time_dim != -1, levelled = state.level_dim != -1;
  for (int t = time; t < (one_read ? time + 1 : time + count); ++t) {
    for (int r = 0; r < (one_read ? 1 : rows.count); ++r) {
      std::size_t start[4], edges[4];
      std::ptrdiff_t strides[4];
      int d = 0;
      auto dimension = [&](std::size_t first, std::size_t n, std::ptrdiff_t stride) {
        start[d] = first, edges[d] = n, strides[d] = stride, ++d;
      };
      if (timed) dimension(static_cast<std::size_t>(t - 1), one_read ? count : 1, 1);
      if (levelled) dimension(static_cast<std::size_t>(level), 1, 1);
      dimension(static_cast<std::size_t>(rows.first + r * rows.stride), rows_a_read, rows.stride);
      dimension(0, length, 1);
      const std::size_t values = (one_read ? count : 1) * static_cast<std::size_t>(rows_a_read) * length;
      read_decoded(state.decoder, state.ncid, state.var_id, start, edges, values,
                   block.row(t, r).data(), path,
                   rows.stride > 1 && one_read ? strides : nullptr);
    }
  }
}

ReaderState::ReaderState(ReaderState&& other) noexcept
    : request(std::move(other.request)),
      ncid(std::exchange(other.ncid, -1)),
      time_dim(other.time_dim),
      var_id(other.var_id),
      grid(std::move(other.grid)),
      time_axis(std::move(other.time_axis)),
      level_dim(other.level_dim),
      levels(std::move(other.levels)),
      layout(other.layout),
      decoder(std::move(other.decoder)),
      chunk_times(other.chunk_times),
      reads_strides(other.reads_strides),
      stored_size(other.stored_size) {}

ReaderState::~ReaderState() {
  if (ncid != -1) nc_close(ncid);
}

}  // namespace kelvora
