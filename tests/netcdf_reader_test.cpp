#include "netcdf_reader.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "failure.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::place_sample;
using testing::TempDir;

ReadRequest whole_grid(int last_time) {
  ReadRequest request;
  request.last_time = last_time, request.last_row = MERIDIONAL_POINTS;
  return request;
}

void expect_row(const GridRow& row, const SampleOptions& sample, int t, int r,
                const std::string& name) {
  for (int c = 0; c < ZONAL_POINTS; ++c) {
    ASSERT_EQ(row[c], static_cast<float>(sample_value(sample, t, r, c))) << name << " column " << c;
  }
}

void expect_row_span(std::span<const float, ZONAL_POINTS> row, const SampleOptions& sample, int t,
                     int r, const std::string& name) {
  for (int c = 0; c < ZONAL_POINTS; ++c) {
    ASSERT_EQ(row[c], static_cast<float>(sample_value(sample, t, r, c)))
        << name << " time " << t << " row " << r << " column " << c;
  }
}

TEST(RowReader, ReadsTheRowAskedFor) {
  TempDir dir;
  const SampleOptions month = place_sample(), week = place_sample(true);
  testing::make_sample(month, dir / "m.nc");
  testing::make_sample(week, dir / "w.nc");
  GridRow row{};
  ReaderState m, w;
  get_coads_month(m, ROW_OPEN, 1, 1, dir / "m.nc", row);
  expect_row(row, month, 0, 1, "open reads month 1, row 1");
  get_coads_month(m, ROW_READ, 12, 359, dir / "m.nc", row);
  expect_row(row, month, 11, 359, "month 12, last row");
  get_coads_week(w, ROW_OPEN, 52, 0, dir / "w.nc", row);
  get_coads_week(w, ROW_READ, 52, 0, dir / "w.nc", row);
  expect_row(row, week, 51, 0, "week 52 is time element 51");
  get_coads_month(m, 7, 3, 4, dir / "m.nc", row);  // an unknown action reads
  expect_row(row, month, 2, 4, "unknown action");
  get_coads_month(m, ROW_CLOSE, 2, 5, dir / "m.nc", row);
  expect_row(row, month, 1, 5, "close reads first");
  EXPECT_EQ(m.ncid, -1);
  get_coads_month(m, ROW_OPEN, 1, 1, dir / "m.nc", row);  // reopened after closing
  EXPECT_NE(m.ncid, -1);
}

TEST(RowReader, OneFileTwiceHasTwoStates) {
  TempDir dir;
  const SampleOptions sample = place_sample();
  testing::make_sample(sample, dir / "m.nc");
  GridRow row{};
  ReaderState a, b;
  get_coads_month(a, ROW_OPEN, 1, 1, dir / "m.nc", row);
  get_coads_month(b, ROW_OPEN, 1, 1, dir / "m.nc", row);
  get_coads_month(a, ROW_CLOSE, 1, 1, dir / "m.nc", row);
  get_coads_month(b, ROW_READ, 4, 100, dir / "m.nc", row);  // b is still open
  expect_row(row, sample, 3, 100, "second state");
}

// Formats, storage layouts, stored types and shapes that read exactly like a classic float file.
TEST(RowReader, FormatsTypesAndShapes) {
  SampleOptions wide = place_sample();
  wide.columns = 721;
  std::vector<std::pair<std::string, SampleOptions>> cases = {{"721 longitudes", wide}};
  for (const testing::FileLayout& layout : testing::file_layouts())
    cases.push_back({layout.name, testing::in_layout(place_sample(), layout)});
  for (const auto& [name, sample] : cases) {
    TempDir dir;
    testing::make_sample(sample, dir / "f.nc");
    GridRow row{};
    ReaderState state(whole_grid(12));
    get_coads_month(state, ROW_OPEN, 1, 1, dir / "f.nc", row);
    get_coads_month(state, ROW_READ, 12, 359, dir / "f.nc", row);
    for (int col = 0; col < ZONAL_POINTS; ++col) {
      ASSERT_EQ(row[col], static_cast<float>((11 * 360 + 359) * sample.columns + col)) << name;
    }
  }
}

// Whole-field reads stop at the end of a chunk in time, so that each chunk is inflated once, and
// deliver the rows asked for, time step by time step.
TEST(FieldReader, ReadsUpToTheEndOfEachChunk) {
  struct Case {
    const char* name;
    std::array<std::size_t, 3> chunks;    // zeros: classic file
    int first_row, last_row, row_stride;  // from 1
    int time, last;
    int count;
  };
  const Case cases[] = {
      {"classic: one field a read", {0, 0, 0}, 1, 360, 1, 1, 12, 1},
      {"one chunk per field", {1, 360, 720}, 1, 360, 1, 4, 12, 1},
      {"chunks of 5, from the first", {5, 90, 180}, 1, 360, 1, 1, 12, 5},
      {"chunks of 5, from inside one", {5, 90, 180}, 2, 359, 1, 3, 12, 3},
      {"chunks of 5, the short last one", {5, 90, 180}, 1, 360, 1, 11, 12, 2},
      {"chunks of 5, up to the last time asked", {5, 90, 180}, 1, 360, 1, 6, 8, 3},
      {"rows apart, classic: row by row", {0, 0, 0}, 2, 359, 3, 1, 12, 1},
      {"rows apart, chunks of 5: in one read", {5, 90, 180}, 2, 359, 3, 1, 12, 5},
      {"one chunk of every time", {12, 360, 720}, 1, 360, 1, 1, 12, 12},
      {"a few rows of every time", {12, 360, 720}, 100, 109, 1, 2, 12, 11},
  };
  for (const Case& c : cases) {
    TempDir dir;
    SampleOptions sample = place_sample();
    if (c.chunks[0] != 0) {
      sample.cmode = NC_NETCDF4;
      std::copy(c.chunks.begin(), c.chunks.end(), sample.chunks);
    }
    testing::make_sample(sample, dir / "f.nc");
    ReadRequest request = whole_grid(12);
    request.first_row = c.first_row, request.last_row = c.last_row;
    request.row_stride = c.row_stride;
    ReaderState state(request);
    open_fields(state, "month", dir / "f.nc");
    ASSERT_EQ(fields_in_read(state, c.time, c.last), c.count) << c.name;
    FieldBlock block;
    read_fields(state, c.time, c.count, dir / "f.nc", block);
    ASSERT_EQ(block.rows, (c.last_row - c.first_row) / c.row_stride + 1) << c.name;
    for (int t = c.time; t < c.time + c.count; ++t) {
      for (int n = 0; n < block.rows; ++n) {
        expect_row_span(block.row(t, n), sample, t - 1, c.first_row - 1 + n * c.row_stride, c.name);
      }
    }
  }
}

// A field of 1 MiB a time step: 52 of them in one chunk are more than one read may fill.
TEST(FieldReader, KeepsAReadWithinItsBudget) {
  TempDir dir;
  SampleOptions sample = place_sample(true);
  sample.cmode = NC_NETCDF4;
  sample.chunks[0] = 52, sample.chunks[1] = 360, sample.chunks[2] = 720;
  testing::make_sample(sample, dir / "w.nc");
  ReadRequest request = whole_grid(52);
  ReaderState state(request);
  open_fields(state, "week", dir / "w.nc");
  const std::size_t field = MERIDIONAL_POINTS * ZONAL_POINTS * sizeof(float);
  EXPECT_EQ(fields_in_read(state, 1, 52), static_cast<int>(FIELD_BLOCK_BUDGET / field));
}

// An input that the reader must refuse: a sample changed by `change` and cut short by `cut` bytes,
// or, without a change, a file of `bytes` (a missing file when `bytes` is null too), or a folder.
struct BadInput {
  const char* name;
  void (*change)(SampleOptions&);
  std::uintmax_t cut;
  const char* bytes;
  std::size_t byte_count;
  bool weekly;
  int last_time;
  const char* reason;      // part of the line; % stands for the path
  bool directory = false;  // a directory stands where the file should be
};

std::string make_input(const TempDir& dir, const BadInput& c) {
  const std::string path = dir / "f.nc";
  if (c.directory) {
    std::filesystem::create_directory(path);
  } else if (c.change) {
    SampleOptions sample = place_sample();
    c.change(sample);
    testing::make_sample(sample, path);
    if (c.cut) std::filesystem::resize_file(path, std::filesystem::file_size(path) - c.cut);
  } else if (c.bytes) {
    std::ofstream(path, std::ios::binary)
        .write(c.bytes, static_cast<std::streamsize>(c.byte_count));
  }
  return path;
}

std::string noise(std::string signature, std::size_t length, char fill) {
  return signature + std::string(length, fill);
}

// Every fault of an input ends with status 3 and one line "<call>: <path>: <reason>".
TEST(RowReader, BadInputsAreRefusedWithOneLine) {
  const std::string text = "not netcdf at all\n";
  const std::string classic_noise = noise(std::string("CDF\x01", 4), 300, '\xa7');
  const std::string hdf5_noise = noise(std::string("\x89HDF\r\n\x1a\n", 8), 3000, '\x5c');
  auto as_is = [](SampleOptions&) {};
  const BadInput cases[] = {
      {"missing", nullptr, 0, nullptr, 0, false, 12, "nc_open: %: No such file or directory"},
      {"empty", nullptr, 0, "", 0, false, 12, "nc_open: %: "},
      {"a directory", nullptr, 0, nullptr, 0, false, 12, "nc_open: %: ", true},
      {"text", nullptr, 0, text.data(), text.size(), false, 12, "nc_open: %: "},
      {"classic signature then noise", nullptr, 0, classic_noise.data(), classic_noise.size(),
       false, 12, "nc_open: %: "},
      {"HDF5 signature then noise", nullptr, 0, hdf5_noise.data(), hdf5_noise.size(), false, 12,
       "nc_open: %: "},
      {"weekly file to the monthly reader", [](SampleOptions& s) { s.weekly = true; }, 0, nullptr,
       0, false, 12, "nc_inq_dimid: %: NetCDF: Invalid dimension ID or name"},
      {"monthly file to the weekly reader", as_is, 0, nullptr, 0, true, 12, "nc_inq_dimid: %: "},
      {"no var", [](SampleOptions& s) { s.variable = "sst"; }, 0, nullptr, 0, false, 12,
       "nc_inq_varid: %: NetCDF: Variable not found"},
      {"two dimensions", [](SampleOptions& s) { s.rank = 2; }, 0, nullptr, 0, false, 1,
       "variable \"var\" has 2 dimensions, not 3"},
      {"719 longitudes", [](SampleOptions& s) { s.columns = 719; }, 0, nullptr, 0, false, 12,
       "variable \"var\" has 719 longitudes, fewer than the 720 needed"},
      {"time 13 of 12", as_is, 0, nullptr, 0, false, 13,
       "variable \"var\" has 12 time steps, fewer than the 13 needed"},
      {"too few rows", [](SampleOptions& s) { s.rows = 100; }, 0, nullptr, 0, false, 12,
       "variable \"var\" has 100 latitude rows, fewer than the 360 needed"},
      {"double out of float range",
       [](SampleOptions& s) { s.type = NC_DOUBLE, s.first_value_override = 1e300; }, 0, nullptr, 0,
       false, 12, "nc_get_vara_float: %: NetCDF: Numeric conversion not representable"},
      {"text variable", [](SampleOptions& s) { s.type = NC_CHAR; }, 0, nullptr, 0, false, 12,
       "nc_get_vara_float: %: NetCDF: Attempt to convert between text & numbers"},
      {"classic cut by one byte", as_is, 1, nullptr, 0, false, 12,
       "nc_open: %: file is truncated: "},
      {"classic cut in half", as_is, 6000000, nullptr, 0, false, 12, "file is truncated"},
      {"64-bit offset cut", [](SampleOptions& s) { s.cmode = NC_64BIT_OFFSET; }, 4096, nullptr, 0,
       false, 12, "file is truncated"},
      {"64-bit data cut", [](SampleOptions& s) { s.cmode = NC_64BIT_DATA; }, 4096, nullptr, 0,
       false, 12, "file is truncated"},
      {"record file cut", [](SampleOptions& s) { s.unlimited_time = true; }, 100, nullptr, 0, false,
       12, "file is truncated"},
      {"netCDF-4 cut", [](SampleOptions& s) { s.cmode = NC_NETCDF4; }, 1000000, nullptr, 0, false,
       12, "%: "},
  };
  for (const BadInput& c : cases) {
    TempDir dir;
    std::string path;
    {
      SCOPED_TRACE(c.name);
      path = make_input(dir, c);
    }
    GridRow row{};
    auto read_rows = [&] {
      ReaderState state(whole_grid(c.last_time));
      auto reader = c.weekly ? get_coads_week : get_coads_month;
      reader(state, ROW_OPEN, 1, 1, path, row);
      for (int t = 1; t <= c.last_time; ++t) {
        for (int r = 0; r < 360; ++r) reader(state, ROW_READ, t, r, path, row);
      }
      reader(state, ROW_CLOSE, 1, 1, path, row);
    };
    // Reads of whole fields fail alike.
    auto read_fields_all = [&] {
      ReaderState state(whole_grid(c.last_time));
      open_fields(state, c.weekly ? "week" : "month", path);
      FieldBlock block;
      for (int t = 1; t <= c.last_time; t += block.count)
        read_fields(state, t, fields_in_read(state, t, c.last_time), path, block);
    };
    for (const auto& [how, read_all] :
         {std::pair<const char*, std::function<void()>>{"rows", read_rows},
          {"fields", read_fields_all}}) {
      try {
        read_all();
        ADD_FAILURE() << c.name << ", " << how << ": accepted";
      } catch (const Failure& f) {
        std::string reason = c.reason;
        if (const auto at = reason.find('%'); at != std::string::npos) reason.replace(at, 1, path);
        EXPECT_EQ(f.status, 3) << c.name;
        EXPECT_NE(f.text.find(reason), std::string::npos)
            << c.name << ", " << how << ": " << f.text;
        EXPECT_EQ(f.text.find('\n'), f.text.size() - 1) << c.name << ": one line: " << f.text;
      }
    }
  }
}

// A variable or time dimension that is not there: the line lists what the file has and names the
// option or the ncrename command that mends it.
TEST(RowReader, MissingNamesListWhatTheFileHas) {
  struct Case {
    const char* name;
    void (*change)(SampleOptions&);
    const char* also;  // a second 3-D variable to add, or null; "name(lat)": a 1-D one
    ReadRequest request;
    bool weekly;
    std::string reason;  // after "<call>: <path>: "; % stands for the path
  };
  auto request = [](const char* variable, const char* time) {
    ReadRequest r;
    r.variable = variable, r.time_dimension = time;
    return r;
  };
  auto as_is = [](SampleOptions&) {};
  const Case cases[] = {
      {"two candidates", [](SampleOptions& s) { s.variable = "sst"; }, "air", request("var", ""),
       false,
       "nc_inq_varid: %: NetCDF: Variable not found: no variable \"var\"; its variables: "
       "sst(month, lat, lon), air(month, lat, lon); choose one with --var sst or --var air, or "
       "rename the first with: ncrename -v sst,var %"},
      {"a weights variable beside the field", [](SampleOptions& s) { s.variable = "sst"; },
       "gw(lat)", request("var", ""), false,
       "nc_inq_varid: %: NetCDF: Variable not found: no variable \"var\"; its variables: "
       "sst(month, lat, lon), gw(lat); choose one with --var sst, or rename it with: ncrename -v "
       "sst,var %"},
      {"no 3-D variable", [](SampleOptions& s) { s.variable = "sst", s.rank = 2; }, nullptr,
       request("var", ""), false,
       "nc_inq_varid: %: NetCDF: Variable not found: no variable \"var\", and the file has no 3-D "
       "variable; its variables: sst(lat, lon)"},
      {"--var names one that is not there", as_is, nullptr, request("sst", ""), false,
       "nc_inq_varid: %: NetCDF: Variable not found: no variable \"sst\"; its variables: "
       "var(month, lat, lon); choose one with --var var, or rename it with: ncrename -v var,sst %"},
      {"--time names one that is not there", as_is, nullptr, request("var", "time"), false,
       "nc_inq_dimid: %: NetCDF: Invalid dimension ID or name: no dimension \"time\"; its "
       "dimensions: month, lat, lon; name the time dimension with --time month, or rename it "
       "with: ncrename -d month,time %"},
      // The name is built, not assigned from a literal, which GCC 12 wrongly warns of here.
      {"--time on the weekly reader", [](SampleOptions& s) { s.time_name = std::string(1, 't'); },
       nullptr, request("var", "time"), true,
       "nc_inq_dimid: %: NetCDF: Invalid dimension ID or name: no dimension \"time\"; its "
       "dimensions: t, lat, lon; name the time dimension with --time t, or rename it with: "
       "ncrename -d t,time %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "f.nc";
    SampleOptions sample = place_sample(c.weekly);
    c.change(sample);
    testing::make_sample(sample, path);
    if (c.also) {
      int ncid = 0, dims[3] = {0, 1, 2}, var = 0;
      const std::string also = c.also;
      const bool one_d = also.ends_with("(lat)");
      ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &ncid), NC_NOERR);
      ASSERT_EQ(nc_redef(ncid), NC_NOERR);
      ASSERT_EQ(nc_def_var(ncid, also.substr(0, also.find('(')).c_str(), NC_FLOAT, one_d ? 1 : 3,
                           one_d ? dims + 1 : dims, &var),
                NC_NOERR);
      ASSERT_EQ(nc_close(ncid), NC_NOERR);
    }
    std::string line = c.reason + "\n";
    for (auto at = line.find('%'); at != std::string::npos; at = line.find('%'))
      line.replace(at, 1, path);
    GridRow row{};
    ReaderState state(c.request);
    try {
      (c.weekly ? get_coads_week : get_coads_month)(state, ROW_OPEN, 1, 0, path, row);
      ADD_FAILURE() << "accepted";
    } catch (const Failure& f) {
      EXPECT_EQ(f.status, STATUS_INPUT);
      EXPECT_EQ(f.text, line);
    }
  }
}

// Every fault the header shows comes in one message: a line for each under one naming the file,
// and the recipe that mends them all where each has a mend, or each line's own advice.
TEST(RowReader, AllFaultsAtOnce) {
  struct Case {
    const char* name;
    void (*change)(SampleOptions&);
    bool two_degrees;  // latitudes -89 to 89 step 2 over 90 rows, 180 columns
    std::string text;  // % stands for the path, @ for the grid description
  };
  const Case cases[] = {
      {"another name, another time, another grid",
       [](SampleOptions& s) { s.variable = "sst", s.time_name = std::string(1, 't'); }, true,
       "kelvora: %: 3 faults:\n"
       "  nc_inq_varid: NetCDF: Variable not found: no variable \"var\"; its variables: sst(t, "
       "lat, lon)\n"
       "  nc_inq_dimid: NetCDF: Invalid dimension ID or name: no dimension \"month\"; its "
       "dimensions: t, lat, lon\n"
       "  kelvora: \"sst\" has latitudes -89 to 89 step 2, but kelvora reads latitudes -89.75 to "
       "89.75 or 89.75 to -89.75 step 0.5\n"
       "  mend them all with: cdo remapbil,@ -selname,sst % out.nc, and convert out.nc with --var "
       "sst --time t\n"},
      {"another name, too few time steps: each its own advice",
       [](SampleOptions& s) { s.variable = "sst", s.times = 6; }, false,
       "kelvora: %: 2 faults:\n"
       "  nc_inq_varid: NetCDF: Variable not found: no variable \"var\"; its variables: "
       "sst(month, lat, lon); choose one with --var sst, or rename it with: ncrename -v sst,var %\n"
       "  nc_inq_dimlen: variable \"sst\" has 6 time steps, fewer than the 12 needed\n"},
      {"too few time steps, rows and longitudes",
       [](SampleOptions& s) { s.times = 6, s.rows = 100, s.columns = 719; }, false,
       "kelvora: %: 3 faults:\n"
       "  nc_inq_dimlen: variable \"var\" has 6 time steps, fewer than the 12 needed\n"
       "  nc_inq_dimlen: variable \"var\" has 100 latitude rows, fewer than the 360 needed\n"
       "  nc_inq_dimlen: variable \"var\" has 719 longitudes, fewer than the 720 needed\n"},
      // Rows and longitudes of another grid are not counted: the command makes them right.
      {"another grid, too few time steps", [](SampleOptions& s) { s.times = 6; }, true,
       "kelvora: %: 2 faults:\n"
       "  kelvora: \"var\" has latitudes -89 to 89 step 2, but kelvora reads latitudes -89.75 to "
       "89.75 or 89.75 to -89.75 step 0.5; put the field on its grid with: cdo remapbil,@ "
       "-selname,var % out.nc\n"
       "  nc_inq_dimlen: variable \"var\" has 6 time steps, fewer than the 12 needed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "f.nc";
    SampleOptions sample = place_sample();
    c.change(sample);
    if (c.two_degrees) sample.rows = 90, sample.columns = 180;
    testing::make_sample(sample, path);
    if (c.two_degrees) {
      int ncid = 0, lat = 0;
      ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &ncid), NC_NOERR);
      ASSERT_EQ(nc_inq_varid(ncid, "lat", &lat), NC_NOERR);
      std::vector<double> lats;
      for (int r = 0; r < 90; ++r) lats.push_back(-89 + 2 * r);
      ASSERT_EQ(nc_put_var_double(ncid, lat, lats.data()), NC_NOERR);
      ASSERT_EQ(nc_close(ncid), NC_NOERR);
    }
    std::string text = c.text;
    for (auto at = text.find('%'); at != std::string::npos; at = text.find('%'))
      text.replace(at, 1, path);
    if (const auto at = text.find('@'); at != std::string::npos)
      text.replace(at, 1, grid_description_file());
    ReaderState state(whole_grid(12));
    try {
      open_fields(state, "month", path);
      ADD_FAILURE() << "accepted";
    } catch (const Failure& f) {
      EXPECT_EQ(f.status, STATUS_INPUT);
      EXPECT_EQ(f.text, text);
    }
  }
}

// A file on another grid is named as such, with the way onto this one, before its counts fall short
// of the run; too few points of this grid are counted as before.
TEST(RowReader, OtherGridsAreNamedBeforeTheyAreCounted) {
  struct Case {
    const char* name;
    int rows, columns;
    double lat0, dlat;  // the latitudes written over the sample's own
    std::string reason;
  };
  const Case cases[] = {
      {"a 2-degree grid", 90, 180, -89, 2,
       "kelvora: %: \"var\" has latitudes -89 to 89 step 2, but kelvora reads latitudes -89.75 "
       "to 89.75 or 89.75 to -89.75 step 0.5; put the field on its grid with: cdo remapbil," +
           grid_description_file() + " -selname,var % out.nc\n"},
      {"100 rows of this grid", 100, 720, -89.75, 0.5,
       "nc_inq_dimlen: %: variable \"var\" has 100 latitude rows, fewer than the 360 needed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "f.nc";
    SampleOptions sample = place_sample();
    sample.rows = c.rows, sample.columns = c.columns, sample.times = 1;
    testing::make_sample(sample, path);
    int ncid = 0, lat = 0;
    ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &ncid), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(ncid, "lat", &lat), NC_NOERR);
    std::vector<double> lats;
    for (int r = 0; r < c.rows; ++r) lats.push_back(c.lat0 + c.dlat * r);
    ASSERT_EQ(nc_put_var_double(ncid, lat, lats.data()), NC_NOERR);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
    std::string line = c.reason;
    for (auto at = line.find('%'); at != std::string::npos; at = line.find('%'))
      line.replace(at, 1, path);
    GridRow row{};
    ReaderState state(whole_grid(1));
    try {
      get_coads_month(state, ROW_OPEN, 1, 0, path, row);
      ADD_FAILURE() << "accepted";
    } catch (const Failure& f) {
      EXPECT_EQ(f.text, line);
    }
  }
}

// Rows stored north to south and columns from -179.75 come out as grid rows and columns, for a
// request that reads only some of the rows.
TEST(RowReader, TurnsOtherLayoutsOntoTheGrid) {
  for (const bool north_first : {false, true}) {
    for (const bool west_first : {false, true}) {
      TempDir dir;
      SampleOptions sample = place_sample();
      sample.north_first = north_first, sample.west_first = west_first;
      testing::make_sample(sample, dir / "f.nc");
      ReadRequest request;
      request.last_time = 2, request.last_row = 101;
      ReaderState state(request);
      GridRow row{};
      get_coads_month(state, ROW_OPEN, 2, 100, dir / "f.nc", row);
      expect_row(row, sample, 1, 100, "open");
      get_coads_month(state, ROW_READ, 1, 0, dir / "f.nc", row);
      expect_row(row, sample, 0, 0, "first row");
      get_coads_month(state, ROW_CLOSE, 2, 37, dir / "f.nc", row);
      expect_row(row, sample, 1, 37, "close");
    }
  }
}

// The line names both sizes, so a user sees how much of the file is missing.
TEST(RowReader, TruncationLineGivesBothSizes) {
  TempDir dir;
  testing::make_sample(place_sample(), dir / "full.nc");
  const auto size = std::filesystem::file_size(dir / "full.nc");
  std::filesystem::copy_file(dir / "full.nc", dir / "short.nc");
  std::filesystem::resize_file(dir / "short.nc", size - 10);
  GridRow row{};
  ReaderState state;
  try {
    get_coads_month(state, ROW_OPEN, 1, 1, dir / "short.nc", row);
    ADD_FAILURE() << "accepted";
  } catch (const Failure& f) {
    EXPECT_EQ(f.text, "nc_open: " + (dir / "short.nc") +
                          ": file is truncated: " + std::to_string(size - 10) +
                          " bytes, but its header needs " + std::to_string(size) + "\n");
  }
}

}  // namespace
}  // namespace kelvora
