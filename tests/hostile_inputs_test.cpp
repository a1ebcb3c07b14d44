// Inputs that once ended a run with the wrong status, or without a line: a library that crashes on
// them, a size they declare past memory or a Fortran record, a variable they lack. Each as a user
// meets it: a run of the built program in a fresh folder, its status, both streams, the files left.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <csignal>
#include <string>
#include <vector>

#include "test_util.h"

namespace kelvora {
namespace {

using testing::run_kelvora;
using testing::TempDir;

constexpr const char* SMALL_FIELD = R"(netcdf small {
dimensions:
  time = 2 ;
  lat = 3 ;
  lon = 4 ;
variables:
  double time(time) ;
    time:units = "days since 2000-01-01" ;
  double lat(lat) ;
    lat:units = "degrees_north" ;
  double lon(lon) ;
    lon:units = "degrees_east" ;
  float $variable(time, lat, lon) ;
    $variable:long_name = "a field" ;
data:
  time = 0, 1 ;
  lat = -10, 0, 10 ;
  lon = 0, 90, 180, 270 ;
  $variable = 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23 ;
}
)";

// A netCDF-4 file of one step of "t" on `rows` latitudes by `columns` longitudes, evenly spaced
// over the globe, of which no value is written: a few bytes that declare a field of any size.
void write_declared(const std::string& path, std::size_t rows, std::size_t columns) {
  int nc, time, lat, lon, t, y, x, v;
  ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &nc), NC_NOERR) << path;
  nc_def_dim(nc, "time", 1, &time);
  nc_def_dim(nc, "lat", rows, &lat);
  nc_def_dim(nc, "lon", columns, &lon);
  nc_def_var(nc, "time", NC_DOUBLE, 1, &time, &t);
  nc_put_att_text(nc, t, "units", 21, "days since 2000-01-01");
  nc_def_var(nc, "lat", NC_DOUBLE, 1, &lat, &y);
  nc_put_att_text(nc, y, "units", 13, "degrees_north");
  nc_def_var(nc, "lon", NC_DOUBLE, 1, &lon, &x);
  nc_put_att_text(nc, x, "units", 12, "degrees_east");
  const int dims[] = {time, lat, lon};
  nc_def_var(nc, "t", NC_FLOAT, 3, dims, &v);
  nc_def_var_chunking(nc, v, NC_CONTIGUOUS, nullptr);
  ASSERT_EQ(nc_enddef(nc), NC_NOERR);
  const double day = 0;
  nc_put_var_double(nc, t, &day);
  const double step = 180.0 / static_cast<double>(rows);
  nc_put_var_double(nc, y, testing::evenly(-90 + step / 2, step, static_cast<int>(rows)).data());
  nc_put_var_double(nc, x,
                    testing::evenly(0, 360.0 / static_cast<double>(columns),
                                    static_cast<int>(columns)).data());
  ASSERT_EQ(nc_close(nc), NC_NOERR);
}

// A crash of the library names the input at any point of its reading, from the first of its
// attributes on, and leaves no file: one such crash ended with status 139 and no line.
TEST(HostileInputs, ACrashOfTheLibraryNamesTheInput) {
  for (const char* call : {"nc_inq_att", "nc_get_vara_float"}) {
    SCOPED_TRACE(call);
    TempDir dir;
    testing::make_cdl(testing::fill_in(SMALL_FIELD, {{"variable", "sst"}}), dir / "f.nc");
    testing::RunOptions options;
    options.environment = {std::string("LD_PRELOAD=") + KELVORA_IO_SHIM,
                           "ASAN_OPTIONS=verify_asan_link_order=0",
                           std::string("KELVORA_CRASH_IN=") + call};
    const auto r = run_kelvora({"--jobs", "1", "f.nc"}, dir.path(), options);
    EXPECT_TRUE(testing::refused(
        r, 128 + SIGSEGV,
        "kelvora: f.nc: the netCDF library crashed (Segmentation fault) while reading it\n"));
    EXPECT_EQ(testing::folder_names(dir.path()), std::vector<std::string>{"f.nc"});
  }
}

// A field declared larger than the memory of any machine ends the run with status 3 and its size,
// before anything is allocated for it; it gave "kelvora: std::bad_alloc" and status 1.
TEST(HostileInputs, AFieldPastMemoryIsRefusedWithItsSize) {
  TempDir dir;
  write_declared(dir / "big.nc", 1000000, 1000000);
  const auto r = run_kelvora({"big.nc"}, dir.path());
  EXPECT_EQ(r.status, 3) << r.err;
  const std::string start =
      "kelvora: big.nc: reading \"t\" takes 4000000000000 bytes at once (1 step of 1000000 rows "
      "of 1000000 values), more than the ";
  const std::string end = " GiB of memory this run may have\n";
  EXPECT_TRUE(r.err.starts_with(start) && r.err.ends_with(end) &&
              r.err.find('\n') == r.err.size() - 1)
      << r.err;
  EXPECT_EQ(testing::folder_names(dir.path()), std::vector<std::string>{"big.nc"});
}

// A field larger than a Fortran record's signed length is refused with --sequential, before it
// is read: its length wrapped negative, which gfortran takes for a record written in parts.
TEST(HostileInputs, FortranRecordsPastTheirLengthAreRefused) {
  TempDir dir;
  write_declared(dir / "wide.nc", 23171, 23172);  // 2147673648 bytes a field
  EXPECT_TRUE(testing::refused(run_kelvora({"--sequential", "wide.nc"}, dir.path()), 1,
                               "kelvora: a field of 2147673648 bytes does not fit a Fortran "
                               "record, whose markers count at most 2147483647 bytes: convert it "
                               "without --sequential\n"));
  EXPECT_EQ(testing::folder_names(dir.path()), std::vector<std::string>{"wide.nc"});
}

// A --var that the file lacks is its one fault (the time axis of the field the checks go on with
// was called no climatology besides), and what the line offers runs in a shell as printed.
TEST(HostileInputs, AMissingVariableIsTheOneFaultNamed) {
  const struct {
    const char* variable;
    std::string line;
  } cases[] = {
      {"t",
       "nc_inq_varid: my data.nc: NetCDF: Variable not found: no variable \"nosuch\"; its "
       "variables: t(time, lat, lon); choose one with --var t, or rename it with: ncrename -v "
       "t,nosuch 'my data.nc'\n"},
      {"sea\\ temp",
       "nc_inq_varid: my data.nc: NetCDF: Variable not found: no variable \"nosuch\"; its "
       "variables: sea temp(time, lat, lon); choose one with --var 'sea temp', or rename it with: "
       "ncrename -v 'sea temp,nosuch' 'my data.nc'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    TempDir dir;
    testing::make_cdl(testing::fill_in(SMALL_FIELD, {{"variable", c.variable}}),
                      dir / "my data.nc");
    EXPECT_TRUE(testing::refused(run_kelvora({"--var", "nosuch", "my data.nc"}, dir.path()), 3,
                                 c.line));
    // The command offered, run by the shell as printed, makes a file that converts.
    const std::string command = c.line.substr(c.line.find("ncrename"));
    ASSERT_EQ(testing::run("sh", {"-c", command}, dir.path()).status, 0) << command;
    const auto renamed = run_kelvora({"--var", "nosuch", "my data.nc"}, dir.path());
    EXPECT_EQ(renamed.status, 0) << renamed.err;
  }
}

}  // namespace
}  // namespace kelvora
