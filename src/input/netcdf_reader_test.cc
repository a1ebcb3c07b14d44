// The netCDF reader: the rows, steps and boxes it reads in every format and layout, the faults it
// finds in an input, each as one line or all at once, and the description of an input.
#include "input/netcdf_reader.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "cli/fault_text.h"
#include "model/failure.h"
#include "cli/recipes.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::place_sample;
using testing::TempDir;

const RectilinearGrid GRID = half_degree_grid();
const int COLUMNS = GRID.longitude.points;

ReadRequest whole_grid(int last_time, bool weekly = false) {
  ReadRequest request;
  request.time_dimension = weekly ? "week" : "month";
  request.last_time = last_time, request.last_row = GRID.latitude.points;
  return request;
}

// File rows first, first + stride, ... (from 0), `count` of them.
RowSelection file_rows(int first, int count, int stride = 1) { return {first, stride, count}; }

// Row `r` of time `t` (both from 0) as the file stores it: rows from the north are grid row
// 359 - r, and columns from -179.75 grid column (c + 360) mod 720.
void expect_stored_row(std::span<const float> row, const SampleOptions& sample, int t, int r,
                       const std::string& name) {
  ASSERT_EQ(row.size(), static_cast<std::size_t>(COLUMNS)) << name;
  const int grid_row = sample.north_first ? GRID.latitude.points - 1 - r : r;
  for (int c = 0; c < COLUMNS; ++c) {
    const int grid_column = sample.west_first ? (c + COLUMNS / 2) % COLUMNS : c;
    ASSERT_EQ(row[c], static_cast<float>(sample_value(sample, t, grid_row, grid_column)))
        << name << " time " << t << " row " << r << " column " << c;
  }
}

// A read of rows `rows` of `count` time steps from `time` (from 1), `stride` apart.
ReadBox box_of(const RowSelection& rows, int time, int count = 1, int stride = 1) {
  return {time, stride, count, 0, 1, 1, rows};
}

// One stored row of one time step (both from 0).
std::vector<float> read_row(NetcdfInput& input, int t, int r) {
  FieldBlock block;
  input.read(box_of(file_rows(r, 1), t + 1), block);
  const std::span<const float> row = block.row(t + 1, 0, 0);
  return {row.begin(), row.end()};
}

// A file laid out as the samples are: a time dimension and its coordinate, latitudes and
// longitudes (the half-degree grid's unless given), and the `variables` given in CDL, their values
// left at the fill: its header is all that a refusal at opening reads.
struct Header {
  std::string time = "month";
  int steps = 12;
  std::vector<double> lats = testing::evenly(-89.75, 0.5, 360);
  std::vector<double> lons = testing::evenly(0.25, 0.5, 720);
  std::string variables = "float var(month, lat, lon) ;";
};

void write_header(const std::string& path, const Header& h) {
  const char* const cdl = R"(netcdf f {
dimensions:
  $time = $steps ;
  lat = $rows ;
  lon = $columns ;
variables:
  int $time($time) ;
  float lat(lat) ;
    lat:units = "degrees_north" ;
  float lon(lon) ;
    lon:units = "degrees_east" ;
  $variables
data:
  $time = $step_values ;
  lat = $lats ;
  lon = $lons ;
}
)";
  testing::make_cdl(
      testing::fill_in(cdl, {{"time", h.time},
                             {"steps", std::to_string(h.steps)},
                             {"rows", std::to_string(h.lats.size())},
                             {"columns", std::to_string(h.lons.size())},
                             {"variables", h.variables},
                             {"step_values", testing::cdl_values(testing::evenly(1, 1, h.steps))},
                             {"lats", testing::cdl_values(h.lats)},
                             {"lons", testing::cdl_values(h.lons)}}),
      path);
}

TEST(FieldReader, ReadsTheRowsAskedFor) {
  TempDir dir;
  const SampleOptions month = place_sample(), week = place_sample(true);
  testing::make_sample(month, dir / "m.nc");
  testing::make_sample(week, dir / "w.nc");
  NetcdfInput m(dir / "m.nc", whole_grid(12)), w(dir / "w.nc", whole_grid(52, true));
  const struct {
    const char* name;
    NetcdfInput& input;
    const SampleOptions& sample;
    int t, r;  // from 0
  } cases[] = {
      {"month 1, row 2", m, month, 0, 1},
      {"month 12, the last row", m, month, 11, 359},
      {"week 52 is time element 51", w, week, 51, 0},
      {"month 3 after month 12", m, month, 2, 4},
  };
  for (const auto& c : cases) {
    expect_stored_row(read_row(c.input, c.t, c.r), c.sample, c.t, c.r, c.name);
  }
}

TEST(FieldReader, OneFileTwiceHasTwoStates) {
  TempDir dir;
  const SampleOptions sample = place_sample();
  testing::make_sample(sample, dir / "m.nc");
  std::optional<NetcdfInput> a(std::in_place, dir / "m.nc", whole_grid(12));
  NetcdfInput b(dir / "m.nc", whole_grid(12));
  a.reset();  // closes its file
  expect_stored_row(read_row(b, 3, 100), sample, 3, 100, "second input");
}

// Formats, storage layouts, stored types and shapes that read exactly like a classic float file.
TEST(FieldReader, FormatsTypesAndShapes) {
  SampleOptions wide = place_sample();
  wide.columns = 721;
  std::vector<std::pair<std::string, SampleOptions>> cases = {{"721 longitudes", wide}};
  for (const testing::FileLayout& layout : testing::file_layouts())
    cases.push_back({layout.name, testing::in_layout(place_sample(), layout)});
  for (const auto& [name, sample] : cases) {
    TempDir dir;
    testing::make_sample(sample, dir / "f.nc");
    NetcdfInput input(dir / "f.nc", whole_grid(12));
    const std::vector<float> row = read_row(input, 11, 359);
    for (int col = 0; col < COLUMNS; ++col) {
      ASSERT_EQ(row[col], static_cast<float>((11 * 360 + 359) * sample.columns + col)) << name;
    }
  }
}

// Rows stored north to south and columns from -179.75 are told from the coordinates and read as
// they are stored; the conversion turns them onto the grid.
TEST(FieldReader, LearnsHowTheFileHoldsTheGrid) {
  for (const bool north_first : {false, true}) {
    for (const bool west_first : {false, true}) {
      const std::string name = std::string(north_first ? "north" : "south") + " first, " +
                               (west_first ? "west" : "east") + " first";
      TempDir dir;
      SampleOptions sample = place_sample();
      sample.north_first = north_first, sample.west_first = west_first;
      testing::make_sample(sample, dir / "f.nc");
      ReadRequest request;
      request.last_time = 2, request.last_row = 101;
      NetcdfInput input(dir / "f.nc", request);
      EXPECT_EQ(input.stored().layout.north_first, north_first) << name;
      EXPECT_EQ(input.stored().layout.first_column, west_first ? 360 : 0) << name;
      expect_stored_row(read_row(input, 1, 100), sample, 1, 100, name);
      expect_stored_row(read_row(input, 0, 0), sample, 0, 0, name);
    }
  }
}

// The reader says how the field is chunked, and reads any box of steps and rows apart, however
// the file stores it: as its chunks are (deflated, with and without shuffle, which the reader
// inflates itself), through the library (chunks without a filter, a classic file), and in every
// stored type.
TEST(FieldReader, ReadsBoxesOfStepsAndRowsAsStored) {
  struct Case {
    const char* name;
    std::array<std::size_t, 3> chunks;  // zeros: classic file
    int deflate;
    bool shuffle;
    nc_type type;
    std::optional<Chunking> chunking;
    int first_row, last_row, row_stride;  // from 1
    int time, count, stride;
  };
  const std::optional<Chunking> none;
  const Case cases[] = {
      {"classic", {0, 0, 0}, 0, false, NC_FLOAT, none, 1, 360, 1, 4, 1, 1},
      {"classic, rows apart", {0, 0, 0}, 0, false, NC_FLOAT, none, 2, 359, 3, 1, 1, 1},
      {"one chunk per field",
       {1, 360, 720},
       0,
       false,
       NC_FLOAT,
       Chunking{1, 1, 360},
       1,
       360,
       1,
       4,
       3,
       1},
      {"chunks of 5, no filter, steps apart",
       {5, 90, 180},
       0,
       false,
       NC_FLOAT,
       Chunking{5, 1, 90},
       2,
       359,
       3,
       2,
       4,
       3},
      {"deflated chunks of 5, from inside one",
       {5, 90, 180},
       1,
       false,
       NC_FLOAT,
       Chunking{5, 1, 90},
       2,
       359,
       1,
       3,
       3,
       1},
      {"deflated, shuffled, rows and steps apart",
       {5, 90, 180},
       1,
       true,
       NC_FLOAT,
       Chunking{5, 1, 90},
       7,
       300,
       7,
       2,
       5,
       2},
      {"deflated, one chunk of every step, a few rows",
       {12, 360, 720},
       1,
       true,
       NC_FLOAT,
       Chunking{12, 1, 360},
       100,
       109,
       1,
       2,
       11,
       1},
      {"deflated whole chunks",
       {2, 360, 720},
       1,
       false,
       NC_FLOAT,
       Chunking{2, 1, 360},
       1,
       360,
       1,
       3,
       4,
       1},
      {"deflated shorts, shuffled",
       {3, 100, 720},
       1,
       true,
       NC_SHORT,
       Chunking{3, 1, 100},
       1,
       360,
       2,
       1,
       12,
       1},
      {"deflated doubles",
       {4, 360, 100},
       1,
       false,
       NC_DOUBLE,
       Chunking{4, 1, 360},
       5,
       355,
       5,
       1,
       6,
       2},
  };
  for (const Case& c : cases) {
    TempDir dir;
    SampleOptions sample = place_sample();
    if (c.chunks[0] != 0) {
      sample.cmode = NC_NETCDF4;
      std::copy(c.chunks.begin(), c.chunks.end(), sample.chunks);
    }
    sample.deflate_level = c.deflate, sample.shuffle = c.shuffle, sample.type = c.type;
    if (c.type == NC_SHORT) sample.place_modulus = 30000;
    testing::make_sample(sample, dir / "f.nc");
    ReadRequest request = whole_grid(12);
    request.last_row = c.last_row;
    request.reads_whole_chunks = true;
    NetcdfInput input(dir / "f.nc", request);
    EXPECT_EQ(input.stored().chunks, c.chunking) << c.name;
    const RowSelection rows = file_rows(
        c.first_row - 1, point_count(c.first_row, c.last_row, c.row_stride), c.row_stride);
    FieldBlock block;
    input.read(box_of(rows, c.time, c.count, c.stride), block);
    ASSERT_EQ(block.rows, rows.count) << c.name;
    for (int t = c.time; t < c.time + c.count * c.stride; t += c.stride) {
      for (int n = 0; n < block.rows; ++n) {
        expect_stored_row(block.row(t, 0, n), sample, t - 1, c.first_row - 1 + n * c.row_stride,
                          c.name);
      }
    }
  }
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
TEST(FieldReader, BadInputsAreRefusedWithOneLine) {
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
      {"no time, read for twelve months", [](SampleOptions& s) { s.rank = 2; }, 0, nullptr, 0,
       false, 12, "variable \"var\" has 1 time steps, fewer than the 12 needed"},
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
    try {
      NetcdfInput input(path, whole_grid(c.last_time, c.weekly));
      FieldBlock block;
      for (int t = 1; t <= c.last_time; ++t) input.read(box_of(file_rows(0, 360), t), block);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const Failure& fault) {
      const Failure f = worded(fault);
      std::string reason = c.reason;
      if (const auto at = reason.find('%'); at != std::string::npos) reason.replace(at, 1, path);
      EXPECT_EQ(f.status, 3) << c.name;
      EXPECT_NE(f.text.find(reason), std::string::npos) << c.name << ": " << f.text;
      EXPECT_EQ(f.text.find('\n'), f.text.size() - 1) << c.name << ": one line: " << f.text;
    }
  }
}

// A variable or time dimension that is not there: the line lists what the file has and names the
// option or the ncrename command that mends it.
TEST(FieldReader, MissingNamesListWhatTheFileHas) {
  struct Case {
    const char* name;
    Header file;
    ReadRequest request;
    bool weekly;
    std::string reason;  // after "<call>: <path>: "; % stands for the path
  };
  // An empty time name stands for the mode's own.
  auto request = [](const char* variable, const char* time) {
    ReadRequest r;
    r.variable = variable, r.time_dimension = time, r.time_dimension_named = *time != '\0';
    return r;
  };
  const Case cases[] = {
      {"two candidates",
       {.variables = "float sst(month, lat, lon) ;\n  float air(month, lat, lon) ;"},
       request("var", ""),
       false,
       "nc_inq_varid: %: NetCDF: Variable not found: no variable \"var\"; its variables: "
       "sst(month, lat, lon), air(month, lat, lon); choose one with --var sst or --var air, or "
       "rename the first with: ncrename -v sst,var %"},
      {"a weights variable beside the field",
       {.variables = "float sst(month, lat, lon) ;\n  float gw(lat) ;"},
       request("var", ""),
       false,
       "nc_inq_varid: %: NetCDF: Variable not found: no variable \"var\"; its variables: "
       "sst(month, lat, lon), gw(lat); choose one with --var sst, or rename it with: ncrename -v "
       "sst,var %"},
      // A field of any rank over latitude and longitude is one to choose.
      {"a field of two dimensions",
       {.variables = "float sst(lat, lon) ;"},
       request("var", ""),
       false,
       "nc_inq_varid: %: NetCDF: Variable not found: no variable \"var\"; its variables: "
       "sst(lat, lon); choose one with --var sst, or rename it with: ncrename -v sst,var %"},
      {"--var names one that is not there",
       {},
       request("sst", ""),
       false,
       "nc_inq_varid: %: NetCDF: Variable not found: no variable \"sst\"; its variables: "
       "var(month, lat, lon); choose one with --var var, or rename it with: ncrename -v var,sst %"},
      {"--time names one that is not there",
       {},
       request("var", "time"),
       false,
       "nc_inq_dimid: %: NetCDF: Invalid dimension ID or name: no dimension \"time\"; its "
       "dimensions: month, lat, lon; name the time dimension with --time month, or rename it "
       "with: ncrename -d month,time %"},
      {"--time on the weekly reader",
       {.time = "t", .steps = 52, .variables = "float var(t, lat, lon) ;"},
       request("var", "time"),
       true,
       "nc_inq_dimid: %: NetCDF: Invalid dimension ID or name: no dimension \"time\"; its "
       "dimensions: t, lat, lon; name the time dimension with --time t, or rename it with: "
       "ncrename -d t,time %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "f.nc";
    write_header(path, c.file);
    std::string line = c.reason + "\n";
    for (auto at = line.find('%'); at != std::string::npos; at = line.find('%'))
      line.replace(at, 1, path);
    ReadRequest request = c.request;
    if (!request.time_dimension_named) request.time_dimension = c.weekly ? "week" : "month";
    EXPECT_TRUE(
        testing::refused([&] { const NetcdfInput input(path, request); }, STATUS_INPUT, line));
  }
}

// Every fault the header shows comes in one message: a line for each under one naming the file,
// and the recipe that mends them all where each has a mend, or each line's own advice.
TEST(FieldReader, AllFaultsAtOnce) {
  struct Case {
    const char* name;
    Header file;
    std::string text;  // % stands for the path, @ for the grid description
  };
  // Latitudes of 2 degrees, the first two the wrong way round, over 180 columns.
  std::vector<double> disordered = testing::evenly(-89, 2, 90);
  std::swap(disordered[0], disordered[1]);
  const std::vector<double> columns = testing::evenly(0.25, 0.5, 180);
  const Case cases[] = {
      {"another name, another time, another grid",
       {.time = "t", .lats = disordered, .lons = columns, .variables = "float sst(t, lat, lon) ;"},
       "kelvora: %: 3 faults:\n"
       "  nc_inq_varid: NetCDF: Variable not found: no variable \"var\"; its variables: sst(t, "
       "lat, lon)\n"
       "  nc_inq_dimid: NetCDF: Invalid dimension ID or name: no dimension \"month\"; its "
       "dimensions: t, lat, lon\n"
       "  kelvora: \"sst\" has 90 latitudes from -87 to 89, unevenly spaced, but kelvora reads "
       "latitudes between -90 and 90 that run from south to north or from north to south\n"
       "  mend them all with: cdo remapbil,@ -selname,sst % out.nc, and convert out.nc with --var "
       "sst --time t\n"},
      {"another name, too few time steps: each its own advice",
       {.steps = 6, .variables = "float sst(month, lat, lon) ;"},
       "kelvora: %: 2 faults:\n"
       "  nc_inq_varid: NetCDF: Variable not found: no variable \"var\"; its variables: "
       "sst(month, lat, lon); choose one with --var sst, or rename it with: ncrename -v sst,var %\n"
       "  nc_inq_dimlen: variable \"sst\" has 6 time steps, fewer than the 12 needed\n"},
      {"too few time steps, rows and longitudes",
       {.steps = 6,
        .lats = testing::evenly(-89.75, 0.5, 100),
        .lons = testing::evenly(0.25, 0.5, 719)},
       "kelvora: %: 3 faults:\n"
       "  nc_inq_dimlen: variable \"var\" has 6 time steps, fewer than the 12 needed\n"
       "  nc_inq_dimlen: variable \"var\" has 100 latitude rows, fewer than the 360 needed\n"
       "  nc_inq_dimlen: variable \"var\" has 719 longitudes, fewer than the 720 needed\n"},
      // Rows and longitudes of another grid are not counted: the command makes them right.
      {"another grid, too few time steps",
       {.steps = 6, .lats = disordered, .lons = columns},
       "kelvora: %: 2 faults:\n"
       "  kelvora: \"var\" has 90 latitudes from -87 to 89, unevenly spaced, but kelvora reads "
       "latitudes between -90 and 90 that run from south to north or from north to south; put the "
       "field on its grid with: cdo remapbil,@ -selname,var % out.nc\n"
       "  nc_inq_dimlen: variable \"var\" has 6 time steps, fewer than the 12 needed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "f.nc";
    write_header(path, c.file);
    std::string text = c.text;
    for (auto at = text.find('%'); at != std::string::npos; at = text.find('%'))
      text.replace(at, 1, path);
    if (const auto at = text.find('@'); at != std::string::npos)
      text.replace(at, 1, grid_description_file());
    EXPECT_TRUE(testing::refused([&] { const NetcdfInput input(path, whole_grid(12)); },
                                 STATUS_INPUT, text));
  }
}

// A file on another grid is named as such, with the way onto this one, before its counts fall short
// of the run; too few points of this grid are counted as before.
TEST(FieldReader, OtherGridsAreNamedBeforeTheyAreCounted) {
  struct Case {
    const char* name;
    int rows, columns;
    double lat0, dlat, lon0, dlon;  // the coordinates
    std::string reason;
  };
  const std::string half =
      "720 longitudes 0.25 to 359.75 step 0.5, 360 latitudes -89.75 to 89.75 "
      "step 0.5";
  const Case cases[] = {
      {"a 2-degree grid", 90, 180, -89, 2, 0, 2,
       "kelvora: %: \"var\" lies on 180 longitudes 0 to 358 step 2, 90 latitudes -89 to 89 step "
       "2, but first.nc on " +
           half + "; put it on that grid with: cdo remapbil,first.nc -selname,var % out.nc\n"},
      {"100 rows of this grid", 100, 720, -89.75, 0.5, 0.25, 0.5,
       "nc_inq_dimlen: %: variable \"var\" has 100 latitude rows, fewer than the 360 needed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "f.nc";
    write_header(path, {.steps = 1,
                        .lats = testing::evenly(c.lat0, c.dlat, c.rows),
                        .lons = testing::evenly(c.lon0, c.dlon, c.columns)});
    std::string line = c.reason;
    for (auto at = line.find('%'); at != std::string::npos; at = line.find('%'))
      line.replace(at, 1, path);
    ReadRequest request = whole_grid(1);
    request.grid = GRID, request.grid_source = "first.nc";
    EXPECT_TRUE(
        testing::refused([&] { const NetcdfInput input(path, request); }, STATUS_INPUT, line));
  }
}

// The line names both sizes, so a user sees how much of the file is missing.
TEST(FieldReader, TruncationLineGivesBothSizes) {
  TempDir dir;
  testing::make_sample(place_sample(), dir / "full.nc");
  const auto size = std::filesystem::file_size(dir / "full.nc");
  std::filesystem::copy_file(dir / "full.nc", dir / "short.nc");
  std::filesystem::resize_file(dir / "short.nc", size - 10);
  EXPECT_TRUE(testing::refused(
      [&] { const NetcdfInput input(dir / "short.nc", whole_grid(12)); }, STATUS_INPUT,
      "nc_open: " + (dir / "short.nc") + ": file is truncated: " + std::to_string(size - 10) +
          " bytes, but its header needs " + std::to_string(size) + "\n"));
}

}  // namespace
}  // namespace kelvora

namespace kelvora {
namespace {

// An input is described once: its title, its dimensions, and each field over latitude and
// longitude with the role of each of its dimensions and how its values are stored.
TEST(Reader, DescribesEachField) {
  TempDir dir;
  testing::make_cdl(R"(netcdf d {
dimensions:
  time = 2 ;
  lev = 3 ;
  lat = 2 ;
  lon = 4 ;
variables:
  double time(time) ;
    time:units = "days since 2000-01-01" ;
  double lev(lev) ;
    lev:units = "hPa" ;
  double lat(lat) ;
    lat:units = "degrees_north" ;
  double lon(lon) ;
    lon:units = "degrees_east" ;
  short ta(time, lev, lat, lon) ;
    ta:standard_name = "air_temperature" ;
    ta:units = "K" ;
    ta:_FillValue = -32767s ;
    ta:missing_value = -1s ;
    ta:scale_factor = 0.01 ;
    ta:add_offset = 273.15 ;
    ta:valid_range = -30000s, 30000s ;
  float ps(time, lat, lon) ;
    ps:long_name = "surface pressure" ;
  byte mask(lat, lon) ;
    mask:missing_value = 1.5 ;

// global attributes:
  :title = "a small test" ;
data:
  time = 0, 1 ;
  lev = 1000, 850, 500 ;
  lat = -45, 45 ;
  lon = 0, 90, 180, 270 ;
}
)",
                    dir / "d.nc");
  NetcdfReader reader;
  const InputDescription* d = reader.describe(dir / "d.nc");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->title, "a small test");
  EXPECT_EQ(d->dimensions, (std::vector<Dimension>{{"time", 2}, {"lev", 3}, {"lat", 2}, {"lon", 4}}));
  ASSERT_EQ(d->fields.size(), 3u);
  const FieldDescription& ta = d->fields[0];
  EXPECT_EQ(ta.name, "ta");
  EXPECT_EQ(ta.dimensions, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(ta.roles, (std::vector<Role>{Role::t, Role::z, Role::y, Role::x}));
  EXPECT_EQ(ta.standard_name, "air_temperature");
  EXPECT_EQ(ta.units, "K");
  EXPECT_EQ(ta.coding.type, "short");
  EXPECT_EQ(ta.coding.fill_value, std::vector<double>{-32767});
  EXPECT_EQ(ta.coding.missing_value, std::vector<double>{-1});
  EXPECT_FALSE(ta.coding.default_fill);
  EXPECT_EQ(ta.coding.valid_min, -30000);
  EXPECT_EQ(ta.coding.valid_max, 30000);
  EXPECT_EQ(ta.coding.scale_factor, 0.01);
  EXPECT_EQ(ta.coding.add_offset, 273.15);
  const FieldDescription& ps = d->fields[1];
  EXPECT_EQ(ps.roles, (std::vector<Role>{Role::t, Role::y, Role::x}));
  EXPECT_EQ(ps.long_name, "surface pressure");
  // No _FillValue: the library's fill of floats is missing.
  EXPECT_EQ(ps.coding.default_fill, static_cast<double>(NC_FILL_FLOAT));
  EXPECT_FALSE(ps.coding.scale_factor);
  // A missing_value that a byte cannot hold counts for nothing, and a byte's default fill counts
  // while its fill mode is on.
  const FieldDescription& mask = d->fields[2];
  EXPECT_EQ(mask.roles, (std::vector<Role>{Role::y, Role::x}));
  EXPECT_TRUE(mask.coding.missing_value.empty());
  EXPECT_EQ(mask.coding.default_fill, static_cast<double>(NC_FILL_BYTE));
  // Described once: the same description again, from the file opened once.
  EXPECT_EQ(reader.describe(dir / "d.nc"), d);
  EXPECT_EQ(reader.describe(dir / "none.nc"), nullptr);
}

}  // namespace
}  // namespace kelvora
