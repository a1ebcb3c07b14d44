#include "osk_nc5.h"

#include <netcdf.h>

#include <utility>

#include "classic_header.h"
#include "failure.h"

namespace kelvora {
namespace {

// The library's read buffer for classic files. Its default of 8 KiB costs a system call every
// third row; much larger buffers no longer fit the processor's cache, and the library's byte
// swapping of every value, the main cost of a read, slows down (measured: 32 KiB is fastest).
constexpr std::size_t READ_BUFFER = 32 * 1024;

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
// as zeros: a variable of the wrong shape, fewer times, rows or longitudes than the request needs,
// or a truncated file.
void check_layout(const ReaderState& state, const std::string& path) {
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
  int format = 0;
  check(nc_inq_format(state.ncid, &format), "nc_inq_format", path);
  if (format == NC_FORMAT_CLASSIC || format == NC_FORMAT_64BIT_OFFSET ||
      format == NC_FORMAT_64BIT_DATA) {
    const std::string fault = classic_truncation(path, request.variable);
    if (!fault.empty()) fail("nc_open", path, fault);
  }
}

void open_file(const char* time_name, ReaderState& state, const std::string& path) {
  if (state.ncid != -1) close_file(state, path);
  const ReadRequest& request = state.request;
  int ncid = -1;
  std::size_t buffer = READ_BUFFER;
  check(nc__open(path.c_str(), NC_NOWRITE, &buffer, &ncid), "nc_open", path);
  state.ncid = ncid;
  const std::string& time_dimension =
      request.time_dimension.empty() ? time_name : request.time_dimension;
  check(nc_inq_dimid(ncid, time_dimension.c_str(), &state.time_dim), "nc_inq_dimid", path);
  check(nc_inq_varid(ncid, request.variable.c_str(), &state.var_id), "nc_inq_varid", path);
  check_layout(state, path);
}

int get_row(const char* time_name, ReaderState& state, int action, int time, int row,
            const std::string& path, GridRow& values) {
  if (action == ROW_OPEN) open_file(time_name, state, path);
  const std::size_t start[3] = {static_cast<std::size_t>(time - 1), static_cast<std::size_t>(row),
                                0};
  const std::size_t count[3] = {1, 1, ZONAL_POINTS};
  // The library converts other numeric types to float and refuses a value out of float range.
  check(nc_get_vara_float(state.ncid, state.var_id, start, count, values.data()),
        "nc_get_vara_float", path);
  if (action == ROW_CLOSE) close_file(state, path);
  return 0;
}

}  // namespace

ReaderState::ReaderState(ReaderState&& other) noexcept
    : request(std::move(other.request)),
      ncid(std::exchange(other.ncid, -1)),
      time_dim(other.time_dim),
      var_id(other.var_id) {}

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
