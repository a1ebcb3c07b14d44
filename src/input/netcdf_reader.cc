// The netCDF reader: opening and checking an input, and reading its fields.
#include "input/netcdf_reader.h"

#include <malloc.h>
#include <netcdf.h>
#include <netcdf_filter.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <list>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "input/attributes.h"
#include "input/classic_header.h"
#include "input/coordinates.h"
#include "input/decode.h"
#include "input/discrete_features.h"
#include "input/dimension_roles.h"
#include "input/file_contents.h"
#include "input/input_faults.h"
#include "input/input_identity.h"
#include "input/level_axis.h"
#include "input/member_axis.h"
#include "input/memory_bound.h"
#include "input/raw_chunks.h"
#include "input/survey.h"
#include "input/time_coordinate.h"
#include "model/failure.h"
#include "model/text.h"

namespace kelvora {

struct OpenFile {
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (ncid != -1) nc_close(ncid);
  }

  std::string path;
  std::optional<FileIdentity> opened;  // the file as it was when it was opened
  int ncid = -1;
};

struct ReaderState {
  ReaderState(std::shared_ptr<const OpenFile> file, ReadRequest request)
      : file(std::move(file)), request(std::move(request)), ncid(this->file->ncid) {}
  ReaderState(const ReaderState&) = delete;
  ReaderState& operator=(const ReaderState&) = delete;

  std::shared_ptr<const OpenFile> file;
  ReadRequest request;
  int ncid = -1;  // the file's
  int time_dim = -1;
  int var_id = -1;
  // The variable's dimensions that its reads walk, in its order (its time, levels, rows and
  // columns), each with its place among all of the variable's; the others are each held at one
  // index (the member read, or the one value of a dimension of one value).
  std::vector<int> dims;
  std::vector<int> places;
  std::vector<std::pair<int, std::size_t>> held;  // place and index
  std::vector<std::string> members;       // the labels along its member dimension, if it has one
  StoredField stored;                     // its grid, how it holds it, its levels and chunks
  TimeAxis time_axis;                     // its time steps and their dates
  int level_dim = -1;                     // the level dimension of a 4-D field, else -1
  Decoder decoder;                        // how its stored values become the row's floats
  bool reads_strides = false;             // rows apart come in one read (netCDF-4), not row by row
  std::unique_ptr<RawChunks> raw_chunks;  // its chunks as stored, where this reader inflates them
};

namespace {

// The library's read buffer for classic files. Its default of 8 KiB costs a system call every
// third row; much larger buffers no longer fit the processor's cache, and the library's byte
// swapping of every value, the main cost of a read, slows down (measured: 32 KiB is fastest).
constexpr std::size_t READ_BUFFER = 32 * 1024;

// The chunk cache's hash table, for a cache that holds no chunk.
constexpr std::size_t CACHE_SLOTS = 1;
constexpr float CACHE_PREEMPTION = 0.75f;

[[noreturn]] void fail(const char* call, const std::string& path, const std::string& reason) {
  throw Failure::input(call, path, reason);
}

// A fault with its advice, which the command line words.
[[noreturn]] void fail(const char* call, const std::string& path, const std::string& reason,
                       Advice advice) {
  throw Failure::input_faults(path, {Fault{call, reason, std::move(advice), false}});
}

void check(int status, const char* call, const std::string& path) {
  if (status != NC_NOERR) fail(call, path, nc_strerror(status));
}

// An input on another grid than the run's: a data set has one grid, and CDO puts the input on it,
// taking the first input as the target.
[[noreturn]] void refuse_grid(const ReaderState& state, const std::string& path) {
  const ReadRequest& request = state.request;
  Advice advice = Advice::regrid(remap_operator(state.ncid, state.var_id), request.variable,
                                 request.grid_source, "put it on that grid");
  fail("kelvora", path,
       "\"" + request.variable + "\" lies on " + describe_grid(state.stored.grid) + ", but " +
           request.grid_source + " on " + describe_grid(*request.grid),
       std::move(advice));
}

// The run's own kind of climatology, whose first step a field given a time dimension is read as.
TimeKind mode_of(const ReadRequest& request) {
  return request.weekly ? TimeKind::weeks : TimeKind::months;
}

// A time dimension `name` of one step put in front of a field of two dimensions; `lead` says who
// has none.
Advice add_time(const std::string& name, const std::string& lead, const ReaderState& state) {
  return Advice::add_time(name, state.request.variable, lead, mode_of(state.request));
}

// For a field of two dimensions, neither of them the time dimension: it has no time dimension.
Advice no_time_advice(const ReaderState& state) {
  const std::vector<int>& dims = state.dims;
  char name[NC_MAX_NAME + 1] = {};
  if (dims.size() != 2 || dims[0] == state.time_dim || dims[1] == state.time_dim ||
      nc_inq_dimname(state.ncid, state.time_dim, name) != NC_NOERR)
    return {};
  return add_time(name, "it", state);
}

// The levels of a field in the order of the run's, where the request has them: the inputs' checks
// have found them to be the same levels.
Levels run_levels(const Levels& levels, const ReadRequest& request, const std::string& path) {
  if (!request.levels) return levels;
  const auto ordered = in_order_of(levels, *request.levels);
  if (!ordered) fail("kelvora", path, "its levels are no longer those it had when it was checked");
  return *ordered;
}

// A field without latitude or longitude coordinates is read on the half-degree grid; one of fewer
// rows or longitudes than that is given its coordinates: units for coordinate variables that lack
// them, or CDO's global grid of its size.
Fault without_coordinates(const ReaderState& state, const int dims[3], const std::size_t length[3]) {
  std::vector<std::string> coordinates;
  for (int d = 1; d < 3; ++d) {
    char name[NC_MAX_NAME + 1] = {};
    int varid = -1, ndims = 0;
    if (nc_inq_dimname(state.ncid, dims[d], name) == NC_NOERR &&
        nc_inq_varid(state.ncid, name, &varid) == NC_NOERR &&
        nc_inq_varndims(state.ncid, varid, &ndims) == NC_NOERR && ndims == 1)
      coordinates.push_back(name);
  }
  if (coordinates.size() != 2) coordinates.clear();
  const RectilinearGrid half = half_degree_grid();
  const std::string reason = format(
      "\"%s\" has no latitude or longitude coordinates, so kelvora reads it on the half-degree "
      "grid of %d longitudes and %d latitudes, but it has %zu longitudes and %zu latitudes",
      state.request.variable.c_str(), half.longitude.points, half.latitude.points, length[2],
      length[1]);
  return {"kelvora", reason,
          Advice::attach_coordinates(format("r%zux%zu", length[2], length[1]), coordinates),
          false};
}

// A field of four dimensions is read with its time first and its levels second: a time the run
// names second must be put first.
void refuse_time_after_levels(const ReaderState& state, const int dims[4], const std::string& path) {
  const ReadRequest& request = state.request;
  const std::string named = request.time_dimension_named ? request.time_dimension : "";
  if (leading_roles(state.ncid, {dims[0], dims[1]}, named).front() == Role::t) return;
  std::vector<std::string> order;
  for (const int d : {dims[1], dims[0], dims[2], dims[3]}) {
    char name[NC_MAX_NAME + 1] = {};
    check(nc_inq_dimname(state.ncid, d, name), "nc_inq_dimname", path);
    order.push_back(name);
  }
  throw Failure::input_faults(
      path, {Fault{"kelvora",
                   "\"" + request.variable + "\" has its time dimension " + order[0] +
                       " after its levels, but kelvora reads the time first",
                   Advice::reorder(std::move(order)), false}});
}

// Refuses, at opening, what would otherwise fail half-way through the data file or, worse, read
// as zeros or in the wrong places: a variable of the wrong shape, a truncated file, coordinates of
// another grid, fewer times, rows or longitudes than the request needs. Then learns how the values
// are stored.
void check_layout(ReaderState& state, const std::string& path, InputFaults& faults) {
  const ReadRequest& request = state.request;
  const std::string variable = "variable \"" + request.variable + "\"";
  const int ndims = static_cast<int>(state.dims.size());
  // A field of latitude and longitude alone, or of levels, latitude and longitude, is one time
  // step; a field of four dimensions has levels after its time.
  const bool timeless = state.time_dim == -1 && (ndims == 2 || ndims == 3);
  const bool levelled = ndims == 4 || (ndims == 3 && timeless);
  if (ndims != 3 && ndims != 4 && !timeless) {
    fail("nc_inq_varndims", path,
         variable + " has " + std::to_string(ndims) + " dimensions, not 3",
         ndims == 2 ? no_time_advice(state) : Advice{});
  }
  int all[4] = {-1, -1, -1, -1};
  std::copy(state.dims.begin(), state.dims.end(), timeless ? all + 1 : all);
  if (ndims == 4) refuse_time_after_levels(state, all, path);
  if (levelled) {
    state.level_dim = all[1];
    state.stored.levels = run_levels(read_levels(state.ncid, state.level_dim, path), request, path);
  }
  int dims[3] = {all[0], levelled ? all[2] : all[1], levelled ? all[3] : all[2]};
  // Another grid is named as such, with the way onto the run's, before its counts fall short.
  const StoredGrid stored =
      stored_grid(state.ncid, path, request.variable, dims, state.time_dim, &faults);
  state.stored.grid = stored.grid;
  state.stored.coordinates = stored.coordinates;
  state.stored.layout = stored.layout;
  if (request.grid && !faults.regrids() && !same_grid(*request.grid, stored.grid))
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
      {length[2], static_cast<std::size_t>(stored.grid.columns()), "longitudes"}};
  if (!stored.coordinates && (length[1] < extents[1].need || length[2] < extents[2].need)) {
    throw Failure::input_faults(path, {without_coordinates(state, dims, length)});
  }
  for (const auto& e : extents) {
    // Rows and longitudes of another grid are counted once the field is on this one.
    if (e.have >= e.need || (faults.regrids() && &e != &extents[0])) continue;
    faults.add({"nc_inq_dimlen",
                variable + " has " + std::to_string(e.have) + " " + e.what + ", fewer than the " +
                    std::to_string(e.need) + " needed",
                {},
                false});
  }
  state.decoder = make_decoder(state.ncid, state.var_id, path, request.raw);
}

// The library's reason, what the file has and what mends it, for a data variable that is not there.
// The checks go on with the file's first field, so that one run names every fault; the file is
// refused all the same.
void find_variable(ReaderState& state, const std::string& path, InputFaults& faults) {
  const std::string& name = state.request.variable;
  const int status = nc_inq_varid(state.ncid, name.c_str(), &state.var_id);
  if (status == NC_NOERR) return;
  std::string reason = std::string(nc_strerror(status)) + ": no variable \"" + name + "\"";
  const std::vector<std::string> fields = field_names(state.ncid, path);
  const std::string all = variables_with_dimensions(state.ncid);
  if (fields.empty()) {
    // A file of a mesh has its fields all the same: the first says why none converts.
    if (const std::string mesh = first_mesh_field(state.ncid, path); !mesh.empty())
      refuse_unstructured(state.ncid, path, mesh);
    reason += ", and the file has no variable over latitude and longitude";
    if (!all.empty()) reason += "; its variables: " + all;
    fail("nc_inq_varid", path, reason);
  }
  reason += "; its variables: " + all;
  // The checks go on with the first field, so that one line can mend every fault.
  faults.add({"nc_inq_varid", reason, Advice::choose_variable(fields, name), true});
  check(nc_inq_varid(state.ncid, fields[0].c_str(), &state.var_id), "nc_inq_varid", path);
  state.request.variable = fields[0];
}

// What mends a time dimension `name` that is not there: the variable's first dimension other than
// its latitude and longitude named with --time or renamed, or, for a field of latitude and
// longitude alone, a time dimension of one step added.
struct TimeAdvice {
  Advice advice;
  std::string more;    // what the reason adds where there is no advice
  int candidate = -1;  // the dimension that --time would name, or -1
};
TimeAdvice time_advice(const ReaderState& state, const std::string& name, const std::string& path) {
  const std::vector<int>& dims = state.dims;
  const int ndims = static_cast<int>(dims.size());
  const std::string quoted = "\"" + state.request.variable + "\"";
  if (ndims == 2) return {add_time(name, quoted, state), "", -1};
  for (int d = 0; d < ndims; ++d) {
    char first[NC_MAX_NAME + 1] = {};
    if (is_latitude_or_longitude(state.ncid, dims[d], state.var_id, path) ||
        is_level_dimension(state.ncid, dims[d]) ||
        nc_inq_dimname(state.ncid, dims[d], first) != NC_NOERR)
      continue;
    return {Advice::name_time(first, name), "", dims[d]};
  }
  return {{}, "; " + quoted + " has no dimension besides its latitudes, longitudes and levels", -1};
}

// The time steps by index that a climatology's months or weeks asked for would be, within the
// `steps` there are: all of them where none of those is there.
Window same_steps(const ReadRequest& request, int steps) {
  if (request.asked.first > steps) return {1, steps, 1};
  return {request.asked.first, std::min(request.asked.last, steps), 1};
}

// A variable whose first dimension is a CF time axis of dates, no climatology, is a time series
// that months or weeks would mislabel: it says so, and how to read its dates.
void refuse_time_series(const ReaderState& state, int rank, const std::string& path) {
  if (state.request.time_dimension_named || rank < 3) return;
  const TimeAxis axis = read_time_axis(state.ncid, state.dims.front(), path);
  // A value that dates nothing tells no series from a climatology: that value is the fault.
  if (!is_climatology(axis) && !axis.fault.empty()) fail("kelvora", path, axis.fault);
  if (!is_climatology(axis)) {
    fail("kelvora", path, "its time axis is no climatology but " + describe_axis(axis),
         Advice::read_dates({same_steps(state.request, axis.steps)}));
  }
}

// Likewise for the time dimension. When the variable's first dimension is the other mode's own, a
// weekly or monthly reading is what the user meant. With a dimension that --time could name, the
// checks go on with it.
void find_time_dimension(ReaderState& state, const std::string& path, InputFaults& faults) {
  const ReadRequest& request = state.request;
  const std::string& name = request.time_dimension;
  const std::vector<int>& dims = state.dims;
  const int rank = static_cast<int>(dims.size());
  // A field of two dimensions has no time, unless one was named; nor has a field of levels,
  // latitude and longitude, whose levels are never taken for times.
  const bool levels_first =
      rank == 3 && leading_roles(state.ncid, {dims.front()}) == std::vector{Role::z};
  if ((rank == 2 || levels_first) && !request.time_dimension_named) {
    state.time_dim = -1;
    return;
  }
  // Without a name, the time axis is the variable's first dimension.
  if (name.empty() && rank >= 1) {
    state.time_dim = dims.front();
    return;
  }
  const int status = nc_inq_dimid(state.ncid, name.c_str(), &state.time_dim);
  if (status == NC_NOERR) return;
  refuse_time_series(state, rank, path);
  std::string first;
  char dim_name[NC_MAX_NAME + 1] = {};
  if (rank >= 1 && nc_inq_dimname(state.ncid, dims.front(), dim_name) == NC_NOERR) first = dim_name;
  const std::string reason = std::string(nc_strerror(status)) + ": no dimension \"" + name +
                             "\"; its dimensions: " + dimension_names(state.ncid);
  const bool weeks = first == "week" && name == "month", months = first == "month" && name == "week";
  if (!request.time_dimension_named && (weeks || months)) {
    fail("nc_inq_dimid", path, reason,
         Advice::other_mode(weeks ? TimeKind::weeks : TimeKind::months));
  }
  const TimeAdvice advice = time_advice(state, name, path);
  if (advice.candidate == -1) fail("nc_inq_dimid", path, reason + advice.more, advice.advice);
  faults.add({"nc_inq_dimid", reason, advice.advice, true});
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
// default-chunked file converts 8 % faster), up to 64 MiB: beyond, the kernel stalls the faults to
// compact free memory into so many large pages (measured on a loaded machine: 0.5 to 1 s for
// 500 MB, against 0.17 s in small pages).
float* allocate_block(std::size_t n) {
  constexpr std::size_t LARGE_PAGE = 2u << 20, MOST_IN_LARGE_PAGES = 64u << 20;
  const std::size_t bytes = n * sizeof(float);
  if (bytes < 2 * LARGE_PAGE || bytes > MOST_IN_LARGE_PAGES)
    return static_cast<float*>(check_allocation(std::malloc(bytes)));
  const std::size_t rounded = (bytes + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE;
  void* block = check_allocation(std::aligned_alloc(LARGE_PAGE, rounded));
  ::madvise(block, rounded, MADV_HUGEPAGE);  // a mere hint: without it, small pages
  return static_cast<float*>(block);
}

// The lengths of the variable's dimensions.
std::vector<std::size_t> dimension_lengths(const ReaderState& state, const std::string& path) {
  int rank = 0, dims[NC_MAX_VAR_DIMS];
  check(nc_inq_varndims(state.ncid, state.var_id, &rank), "nc_inq_varndims", path);
  check(nc_inq_vardimid(state.ncid, state.var_id, dims), "nc_inq_vardimid", path);
  std::vector<std::size_t> lengths(static_cast<std::size_t>(rank));
  for (int d = 0; d < rank; ++d)
    check(nc_inq_dimlen(state.ncid, dims[d], &lengths[d]), "nc_inq_dimlen", path);
  return lengths;
}

// For reads of whole chunks, the chunks as stored, where they are deflated alone (or shuffled and
// deflated) and their values decode from the bytes as stored; else none.
std::unique_ptr<RawChunks> raw_chunks(const ReaderState& state, const std::string& path) {
  nc_type type = NC_NAT;
  check(nc_inq_vartype(state.ncid, state.var_id, &type), "nc_inq_vartype", path);
  // Only floats are taken as they are without a decoder.
  if (std::holds_alternative<std::monostate>(state.decoder.values) && type != NC_FLOAT) return {};
  return RawChunks::open(path, state.request.variable, dimension_lengths(state, path), type);
}

// Learns how the variable is stored: whether rows apart can come in one read, how many time
// steps, levels and rows a chunk spans. Reads of whole chunks meet no chunk twice, so the library
// then keeps none (its default, 16 MiB a variable, would hold 800 MiB for 50 files), and inflates
// none where this reader can.
void learn_storage(ReaderState& state, const std::string& path) {
  int format = 0;
  check(nc_inq_format(state.ncid, &format), "nc_inq_format", path);
  if (format != NC_FORMAT_NETCDF4 && format != NC_FORMAT_NETCDF4_CLASSIC) return;
  // The classic library reads a strided block value by value; HDF5 selects it whole.
  state.reads_strides = true;
  int storage = NC_CONTIGUOUS;
  std::size_t chunks[NC_MAX_VAR_DIMS] = {};
  check(nc_inq_var_chunking(state.ncid, state.var_id, &storage, chunks), "nc_inq_var_chunking",
        path);
  if (storage != NC_CHUNKED) return;
  keep_freed_buffers();
  // The dimensions in order: time (a field without time has none), level (if any), row, column.
  Chunking chunking;
  std::size_t d = 0;
  const std::vector<int>& at = state.places;
  if (state.time_dim != -1) chunking.times = static_cast<int>(chunks[at[d++]]);
  if (state.level_dim != -1) chunking.levels = static_cast<int>(chunks[at[d++]]);
  chunking.rows = static_cast<int>(chunks[at[d]]);
  state.stored.chunks = chunking;
  std::size_t filters = 0;
  check(nc_inq_var_filter_ids(state.ncid, state.var_id, &filters, nullptr), "nc_inq_var_filter_ids",
        path);
  state.stored.compressed = filters > 0;
  if (!state.request.reads_whole_chunks) return;
  check(nc_set_var_chunk_cache(state.ncid, state.var_id, 0, CACHE_SLOTS, CACHE_PREEMPTION),
        "nc_set_var_chunk_cache", path);
  state.raw_chunks = raw_chunks(state, path);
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

// The inputs whose header has been found sound, each as it was then.
using SoundHeaders = std::map<std::string, FileIdentity>;

// Opens `path` for reading, once it is known to be a file the library can take. A header found
// sound before (in `sound`, where given) is not read again while the file is as it was.
std::shared_ptr<const OpenFile> open_file(const std::string& path, SoundHeaders* sound = nullptr) {
  auto file = std::make_shared<OpenFile>();
  file->path = path;
  file->opened = identity_of(path);
  refuse_other_than_files(path);  // before anything opens it: a FIFO would block
  const auto known = sound ? sound->find(path) : SoundHeaders::iterator{};
  if (!sound || known == sound->end() || !file->opened || !(known->second == *file->opened)) {
    // The library trusts the counts of a classic header; some would crash it.
    if (const std::string fault = classic_header_fault(path); !fault.empty()) {
      fail("nc_open", path, fault);
    }
    if (sound && file->opened) (*sound)[path] = *file->opened;
  }
  std::size_t buffer = READ_BUFFER;
  check(nc__open(path.c_str(), NC_NOWRITE, &buffer, &file->ncid), "nc_open", path);
  return file;
}

// True when the variable `name` has the dimension `dim`.
bool has_dimension(int ncid, const std::string& name, int dim) {
  int varid = -1, rank = 0, dims[NC_MAX_VAR_DIMS];
  if (nc_inq_varid(ncid, name.c_str(), &varid) != NC_NOERR ||
      nc_inq_varndims(ncid, varid, &rank) != NC_NOERR ||
      nc_inq_vardimid(ncid, varid, dims) != NC_NOERR)
    return false;
  return std::find(dims, dims + rank, dim) != dims + rank;
}

// A dimension besides the time, levels, members, latitude and longitude, of more than one value:
// GrADS has no place for it, and its values are never taken for levels. A file of one value of it
// converts.
[[noreturn]] void refuse_other_dimension(const ReaderState& state, int dim,
                                         const std::string& path) {
  char name[NC_MAX_NAME + 1] = {};
  std::size_t length = 0;
  check(nc_inq_dim(state.ncid, dim, name, &length), "nc_inq_dim", path);
  const std::string& variable = state.request.variable;
  std::vector<std::string> others;
  for (const std::string& field : field_names(state.ncid, path)) {
    if (field != variable && !has_dimension(state.ncid, field, dim)) others.push_back(field);
  }
  throw Failure::input_faults(
      path, {Fault{"kelvora",
                   format("\"%s\" has a dimension \"%s\" of %zu values besides its time, "
                          "levels, members, latitude and longitude, which GrADS has no place for",
                          variable.c_str(), name, length),
                   Advice::pick_value(name, std::move(others)), false}});
}

// Learns which of the variable's dimensions its reads walk: those before its latitude and
// longitude by their roles, its members held at the member the request asks for, and any other
// dimension of one value at that value.
void learn_dimensions(ReaderState& state, const std::string& path) {
  int rank = 0, all[NC_MAX_VAR_DIMS];
  check(nc_inq_varndims(state.ncid, state.var_id, &rank), "nc_inq_varndims", path);
  check(nc_inq_vardimid(state.ncid, state.var_id, all), "nc_inq_vardimid", path);
  state.dims.clear(), state.places.clear(), state.held.clear(), state.members.clear();
  const int leading = std::max(rank - 2, 0);
  const ReadRequest& request = state.request;
  const std::vector<Role> roles = leading_roles(
      state.ncid, {all, all + leading}, request.time_dimension_named ? request.time_dimension : "");
  for (int k = 0; k < rank; ++k) {
    std::size_t length = 0;
    check(nc_inq_dimlen(state.ncid, all[k], &length), "nc_inq_dimlen", path);
    const Role role = k < leading ? roles[k] : Role::x;
    if (role == Role::e) {
      state.members = member_labels(state.ncid, state.var_id, all[k]);
      if (static_cast<std::size_t>(request.member) >= length)
        fail("kelvora", path, "its members are no longer those it had when it was checked");
      state.held.push_back({k, static_cast<std::size_t>(request.member)});
    } else if (role == Role::other && length == 1) {
      state.held.push_back({k, 0});
    } else if (role == Role::other) {
      refuse_other_dimension(state, all[k], path);
    } else {
      state.dims.push_back(all[k]), state.places.push_back(k);
    }
  }
}

// Checks that the open file holds what the request asks for; learns its grid and how it holds it,
// and how its values are stored.
void check_fields(ReaderState& state, const std::string& path) {
  // Every fault the file's header shows is gathered, until one leaves nothing further to check.
  InputFaults faults(path);
  refuse_discrete_features(state.ncid, path);
  try {
    find_variable(state, path, faults);
    learn_dimensions(state, path);
    refuse_unstructured(state.ncid, path, state.request.variable);
    find_time_dimension(state, path, faults);
    check_layout(state, path, faults);
  } catch (const Failure& failure) {
    if (faults.empty()) throw;
    faults.add(failure);
  }
  faults.raise_if_any();
  state.time_axis = read_time_axis(state.ncid, state.time_dim, path, state.var_id);
  learn_storage(state, path);
  state.stored.value_bytes = sizeof(float) + stored_size(state, path);
  state.stored.standard_name = text_attribute(state.ncid, state.var_id, "standard_name");
}

// Reads the selected values of `box` at `rows` into `out`, decoded: `n` values.
void read_values(ReaderState& state, const ReadBox& box, const RowSelection& rows, float* out,
                 std::size_t n, const std::string& path) {
  // The indices of the variable's dimensions: time (if any), level (if any), row, column, each
  // at its place among the variable's, the others held at their one index.
  std::size_t start[NC_MAX_VAR_DIMS], edges[NC_MAX_VAR_DIMS];
  std::ptrdiff_t strides[NC_MAX_VAR_DIMS];
  for (const auto& [place, index] : state.held)
    start[place] = index, edges[place] = 1, strides[place] = 1;
  std::size_t d = 0;
  bool strided = false;
  auto dimension = [&](int first, int count, int stride) {
    const int place = state.places[d++];
    start[place] = static_cast<std::size_t>(first), edges[place] = static_cast<std::size_t>(count);
    strides[place] = stride;
    strided = strided || (count > 1 && stride > 1);
  };
  if (state.time_dim != -1) dimension(box.first_time - 1, box.times, box.time_stride);
  if (state.level_dim != -1) dimension(box.first_level, box.levels, box.level_stride);
  dimension(rows.first, rows.count, rows.stride);
  dimension(0, state.stored.grid.columns(), 1);
  if (state.raw_chunks) {
    void* stored = stored_values(state.decoder, n, out);
    if (state.raw_chunks->read(start, edges, strides, stored)) {
      decode_stored(state.decoder, n, out, path);
      return;
    }
  }
  read_decoded(state.decoder, state.ncid, state.var_id, start, edges, n, out, path,
               strided ? strides : nullptr);
}

void read_box(ReaderState& state, const ReadBox& box, const std::string& path, FieldBlock& block) {
  const std::size_t length = static_cast<std::size_t>(state.stored.grid.columns());
  block.first_time = box.first_time;
  block.time_stride = box.time_stride;
  block.count = box.times;
  block.levels = box.levels;
  block.rows = box.rows.count;
  block.row_length = static_cast<int>(length);
  const std::size_t n = static_cast<std::size_t>(box.times) * box.levels * box.rows.count * length;
  if (n > block.capacity) {
    const std::size_t bytes = state.stored.value_bytes;
    refuse_past_memory(box, length, bytes, true, path, state.request.variable);
    try {
      block.values.reset(allocate_block(n));
    } catch (const std::bad_alloc&) {
      refuse_past_memory(box, length, bytes, false, path, state.request.variable);
    }
    block.capacity = n;
  }
  if (box.rows.stride == 1 || state.reads_strides) {
    read_values(state, box, box.rows, block.values.get(), n, path);
    return;
  }
  // The classic library would gather rows apart value by value: each is read alone.
  for (int t = 0; t < box.times; ++t) {
    for (int l = 0; l < box.levels; ++l) {
      const int step = box.first_time + t * box.time_stride;
      const ReadBox field{step, 1, 1, box.first_level + l * box.level_stride, 1, 1, box.rows};
      for (int r = 0; r < box.rows.count; ++r) {
        const RowSelection row{box.rows.first + r * box.rows.stride, 1, 1};
        read_values(state, field, row, block.row(step, l, r).data(), length, path);
      }
    }
  }
}

}  // namespace

void ignore_library_configuration() {
  // Read once, by the library's first call. NCRCENV_IGNORE is documented; the library (4.9) reads
  // the .aws folder in NC_TEST_AWS_DIR instead of the home folder, and there is no folder in
  // /dev/null.
  setenv("NCRCENV_IGNORE", "1", 1);
  setenv("NC_TEST_AWS_DIR", "/dev/null", 1);
}

NetcdfInput::NetcdfInput(std::shared_ptr<const OpenFile> file, ReadRequest request)
    : state_(std::make_unique<ReaderState>(std::move(file), std::move(request))) {
  check_fields(*state_, state_->file->path);
}

NetcdfInput::NetcdfInput(const std::string& path, ReadRequest request)
    : NetcdfInput(open_file(path), std::move(request)) {}

NetcdfInput::~NetcdfInput() = default;

const std::string& NetcdfInput::path() const { return state_->file->path; }

const StoredField& NetcdfInput::stored() const { return state_->stored; }

const TimeAxis& NetcdfInput::time_axis() const { return state_->time_axis; }

bool NetcdfInput::levelled() const { return state_->level_dim != -1; }

const std::vector<std::string>& NetcdfInput::members() const { return state_->members; }

void NetcdfInput::read(const ReadBox& box, FieldBlock& block) {
  read_box(*state_, box, path(), block);
}

void NetcdfInput::finish() { refuse_changed(path(), state_->file->opened); }

// What the reader has opened: the open files, the most recently used last, and how each input
// opened or failed to, and what it holds.
struct NetcdfReader::Files {
  std::size_t most_open;
  std::list<std::shared_ptr<const OpenFile>> open;
  std::map<std::string, Failure> failed;
  std::map<std::string, std::optional<InputDescription>> described;
  SoundHeaders sound;  // an input is opened for its description, its checks and its reads
};

NetcdfReader::NetcdfReader(std::size_t most_open)
    : files_(std::make_unique<Files>(Files{std::max<std::size_t>(most_open, 1), {}, {}, {}, {}})) {}

NetcdfReader::~NetcdfReader() = default;

std::shared_ptr<const OpenFile> NetcdfReader::opened(const std::string& path) {
  auto& open = files_->open;
  const auto at = std::find_if(open.begin(), open.end(), [&](const auto& f) { return f->path == path; });
  if (at != open.end()) {
    open.splice(open.end(), open, at);
    return open.back();
  }
  if (const auto failed = files_->failed.find(path); failed != files_->failed.end())
    throw failed->second;
  try {
    open.push_back(open_file(path, &files_->sound));
  } catch (const Failure& failure) {
    files_->failed.emplace(path, failure);
    throw;
  }
  if (open.size() > files_->most_open) open.pop_front();
  return open.back();
}

const InputDescription* NetcdfReader::describe(const std::string& path) {
  auto [at, added] = files_->described.try_emplace(path);
  if (added) {
    try {
      const std::shared_ptr<const OpenFile> file = opened(path);
      at->second = describe_fields(file->ncid, path);
      at->second->identity = file->opened;
    } catch (const Failure&) {
      at->second.reset();  // the checks say why
    }
  }
  return at->second ? &*at->second : nullptr;
}

InputField NetcdfReader::check(const std::string& path, const ReadRequest& request) {
  const std::shared_ptr<const OpenFile> file = opened(path);
  const NetcdfInput input(file, request);
  return {input.stored(), input.time_axis(), input.levelled(), file->opened, input.members()};
}

std::unique_ptr<FieldSource> NetcdfReader::open(const std::string& path,
                                                const ReadRequest& request) {
  return std::make_unique<NetcdfInput>(opened(path), request);
}

void NetcdfReader::close_all() { files_->open.clear(); }

}  // namespace kelvora
