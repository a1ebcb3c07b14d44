// The commands that refusals print: each, run as printed on its fixture, makes a file that
// kelvora converts.
#include "cli/recipes.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "input/coordinates.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::join;
using testing::place_sample;
using testing::run_kelvora;
using testing::TempDir;

TEST(Recipes, ShellWordsReadBackAsGiven) {
  const struct {
    std::string word, quoted;
  } cases[] = {{"f.nc", "f.nc"},
               {"data/sst_mnc.nc", "data/sst_mnc.nc"},
               {"my data/f.nc", "'my data/f.nc'"},
               {"it's.nc", "'it'\\''s.nc'"},
               {"$HOME.nc", "'$HOME.nc'"},
               {"", "''"}};
  for (const auto& c : cases) EXPECT_EQ(shell_word(c.word), c.quoted) << c.word;
}

// The stored type and attributes that make a field one of classes.
TEST(Recipes, ClassesAreRemappedToTheNearestNeighbour) {
  const struct {
    const char* name;
    nc_type type;
    const char* attribute;  // a numeric attribute to add, or null
    const char* remap;
  } cases[] = {{"float", NC_FLOAT, nullptr, "remapbil"},
               {"double", NC_DOUBLE, nullptr, "remapbil"},
               {"byte", NC_BYTE, nullptr, "remapnn"},
               {"int", NC_INT, nullptr, "remapnn"},
               {"short packed", NC_SHORT, "scale_factor", "remapbil"},
               {"short with an offset", NC_SHORT, "add_offset", "remapbil"},
               {"float flags", NC_FLOAT, "flag_values", "remapnn"},
               {"packed short flags", NC_SHORT, "flag_values", "remapnn"},
               {"flag meanings", NC_DOUBLE, "flag_meanings", "remapnn"}};
  TempDir dir;
  for (const auto& c : cases) {
    int ncid = 0, dim = 0, var = 0;
    ASSERT_EQ(nc_create((dir / "f.nc").c_str(), NC_CLOBBER, &ncid), NC_NOERR);
    ASSERT_EQ(nc_def_dim(ncid, "x", 2, &dim), NC_NOERR);
    ASSERT_EQ(nc_def_var(ncid, "v", c.type, 1, &dim, &var), NC_NOERR);
    const double one = 1;
    if (c.attribute) {
      ASSERT_EQ(nc_put_att_double(ncid, var, c.attribute, NC_DOUBLE, 1, &one), NC_NOERR);
    }
    if (std::string(c.name) == "packed short flags") {
      ASSERT_EQ(nc_put_att_double(ncid, var, "scale_factor", NC_DOUBLE, 1, &one), NC_NOERR);
    }
    EXPECT_EQ(remap_operator(ncid, var), c.remap) << c.name;
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
  }
}

// Adds variable `name` over the dimensions named, with numeric attributes, to an existing file.
void add_variable(const std::string& path, const char* name, nc_type type,
                  const std::vector<const char*>& dimensions,
                  const std::vector<std::pair<const char*, std::vector<double>>>& attributes = {}) {
  int ncid = 0, var = 0;
  ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &ncid), NC_NOERR);
  ASSERT_EQ(nc_redef(ncid), NC_NOERR);
  std::vector<int> dims;
  for (const char* d : dimensions) {
    dims.push_back(-1);
    ASSERT_EQ(nc_inq_dimid(ncid, d, &dims.back()), NC_NOERR) << d;
  }
  ASSERT_EQ(nc_def_var(ncid, name, type, static_cast<int>(dims.size()), dims.data(), &var),
            NC_NOERR);
  for (const auto& [attribute, values] : attributes) {
    ASSERT_EQ(nc_put_att_double(ncid, var, attribute, type, values.size(), values.data()),
              NC_NOERR);
  }
  ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

// Writes first, first + step, ... over the coordinate variable `name`.
void put_coordinates(const std::string& path, const char* name, double first, double step) {
  int ncid = 0, var = 0, dim = 0;
  std::size_t n = 0;
  ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &ncid), NC_NOERR);
  ASSERT_EQ(nc_inq_varid(ncid, name, &var), NC_NOERR);
  ASSERT_EQ(nc_inq_vardimid(ncid, var, &dim), NC_NOERR);
  ASSERT_EQ(nc_inq_dimlen(ncid, dim, &n), NC_NOERR);
  std::vector<double> values;
  for (std::size_t k = 0; k < n; ++k) values.push_back(first + step * static_cast<double>(k));
  ASSERT_EQ(nc_put_var_double(ncid, var, values.data()), NC_NOERR);
  ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

// A 2-degree grid of `sample`'s kind whose second longitude is a hundredth of a degree off, so
// that kelvora refuses it, with Gaussian weights gw(lat) beside the field.
void two_degree_grid(SampleOptions sample, const std::string& path) {
  sample.rows = 90, sample.columns = 180;
  testing::make_sample(sample, path);
  put_coordinates(path, "lat", -89, 2);
  put_coordinates(path, "lon", 0, 2);
  int ncid = 0, lon = 0;
  const std::size_t second = 1;
  const double off = 2.01;
  ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &ncid), NC_NOERR);
  ASSERT_EQ(nc_inq_varid(ncid, "lon", &lon), NC_NOERR);
  ASSERT_EQ(nc_put_var1_double(ncid, lon, &second, &off), NC_NOERR);
  ASSERT_EQ(nc_close(ncid), NC_NOERR);
  add_variable(path, "gw", NC_DOUBLE, {"lat"});
}

// var(lat, lon, month), two months, on the grid.
void time_last(const std::string& path) {
  int ncid = 0, dims[3], lat = 0, lon = 0, var = 0;
  ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER, &ncid), NC_NOERR);
  ASSERT_EQ(nc_def_dim(ncid, "lat", 360, &dims[0]), NC_NOERR);
  ASSERT_EQ(nc_def_dim(ncid, "lon", 720, &dims[1]), NC_NOERR);
  ASSERT_EQ(nc_def_dim(ncid, "month", 2, &dims[2]), NC_NOERR);
  ASSERT_EQ(nc_def_var(ncid, "lat", NC_FLOAT, 1, &dims[0], &lat), NC_NOERR);
  ASSERT_EQ(nc_put_att_text(ncid, lat, "units", 13, "degrees_north"), NC_NOERR);
  ASSERT_EQ(nc_def_var(ncid, "lon", NC_FLOAT, 1, &dims[1], &lon), NC_NOERR);
  ASSERT_EQ(nc_put_att_text(ncid, lon, "units", 12, "degrees_east"), NC_NOERR);
  ASSERT_EQ(nc_def_var(ncid, "var", NC_FLOAT, 3, dims, &var), NC_NOERR);
  ASSERT_EQ(nc_enddef(ncid), NC_NOERR);
  std::vector<float> values(360 * 720 * 2, 1.5f);
  ASSERT_EQ(nc_put_var_float(ncid, var, values.data()), NC_NOERR);
  ASSERT_EQ(nc_close(ncid), NC_NOERR);
  put_coordinates(path, "lat", -89.75, 0.5);
  put_coordinates(path, "lon", 0.25, 0.5);
}

// The same with a time coordinate of dates, so that -t reads it.
void time_last_dated(const std::string& path) {
  time_last(path);
  int ncid = 0, dim = 0, month = 0;
  ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &ncid), NC_NOERR);
  ASSERT_EQ(nc_redef(ncid), NC_NOERR);
  ASSERT_EQ(nc_inq_dimid(ncid, "month", &dim), NC_NOERR);
  ASSERT_EQ(nc_def_var(ncid, "month", NC_DOUBLE, 1, &dim, &month), NC_NOERR);
  ASSERT_EQ(nc_put_att_text(ncid, month, "units", 21, "days since 1958-01-16"), NC_NOERR);
  ASSERT_EQ(nc_close(ncid), NC_NOERR);
  put_coordinates(path, "month", 0, 31);
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Every kind of refusal that prints a command: the command, run as printed in the folder of the
// run, writes a file that the same run, with the options the line adds, converts.
TEST(Recipes, EveryPrintedCommandRunsAndItsFileConverts) {
  for (const char* tool : {"cdo", "ncrename", "ncecat", "ncpdq"}) {
    if (!testing::require_tool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    std::vector<std::string> args;  // the run, before the file's name
    const char* command;            // how the printed command starts
    const char* converted;          // the file it writes, or changes
  };
  const auto sample = [](auto change) {
    return [change](const std::string& path) {
      SampleOptions s = place_sample();
      s.times = 2;
      change(s);
      testing::make_sample(s, path);
    };
  };
  const Case cases[] = {
      {"another variable name",
       sample([](SampleOptions& s) { s.variable = "sst"; }),
       {"-m", "1,2"},
       "ncrename -v sst,var f.nc",
       "f.nc"},
      {"two fields, neither var",
       [&](const std::string& path) {
         sample([](SampleOptions& s) { s.variable = "sst"; })(path);
         add_variable(path, "air", NC_FLOAT, {"month", "lat", "lon"});
       },
       {"-m", "1,2"},
       "ncrename -v sst,var f.nc",
       "f.nc"},
      {"another time name",
       sample([](SampleOptions& s) { s.time_name = std::string(1, 't'); }),
       {"-m", "1,2"},
       "ncrename -d t,month f.nc",
       "f.nc"},
      // A field without time converts as it is, unless a time dimension is named.
      {"no time, a time dimension named",
       sample([](SampleOptions& s) { s.rank = 2; }),
       {"--time", "month"},
       "ncecat -u month -v var",
       "out.nc"},
      {"a 2-degree grid with Gaussian weights",
       [&](const std::string& path) { two_degree_grid(place_sample(), path); },
       {"-m", "3,4"},
       "cdo remapbil,",
       "out.nc"},
      {"byte classes on a 2-degree grid",
       [&](const std::string& path) {
         SampleOptions s = place_sample();
         s.type = NC_BYTE, s.place_modulus = 3, s.times = 1;
         two_degree_grid(s, path);
         add_variable(path, "mask", NC_BYTE, {"month", "lat", "lon"});  // a second field
       },
       {"--var", "var", "-m", "1,1"},
       "cdo remapnn,",
       "out.nc"},
      {"another name, another time and another grid, all at once",
       [&](const std::string& path) {
         SampleOptions s = place_sample();
         s.variable = "sst", s.time_name = std::string(1, 't'), s.times = 2;
         two_degree_grid(s, path);
       },
       {"-m", "1,2"},
       "cdo remapbil,",
       "out.nc"},
      {"byte classes otherwise named on a 2-degree grid, all at once",
       [&](const std::string& path) {
         SampleOptions s = place_sample();
         s.type = NC_BYTE, s.place_modulus = 3, s.times = 1, s.variable = "mask";
         two_degree_grid(s, path);
       },
       {"-m", "1,1"},
       "cdo remapnn,",
       "out.nc"},
      {"time last", time_last, {"-m", "1,2"}, "ncpdq -a month,lat,lon f.nc out.nc", "out.nc"},
      // -t takes the first dimension, here the latitude, for the time: the latitude stays a
      // latitude in the order.
      {"time last, read by index",
       time_last_dated,
       {"-t", "1,2,1"},
       "ncpdq -a month,lat,lon f.nc out.nc",
       "out.nc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir / "f.nc");
    std::vector<std::string> args = c.args;
    args.push_back("f.nc");
    const auto refused = run_kelvora(args, dir.path());
    ASSERT_EQ(refused.status, 3) << refused.err;
    // The recipe of several faults closes their lines.
    const std::string err = refused.err.substr(0, refused.err.size() - 1);
    const std::string line = err.substr(err.rfind('\n') + 1);
    const std::size_t with = line.rfind("with: ");
    ASSERT_NE(with, std::string::npos) << line;
    const std::string rest = line.substr(with + 6);
    const std::size_t then = rest.find(", and convert ");
    const std::string command = rest.substr(0, then);
    EXPECT_EQ(command.rfind(c.command, 0), 0u) << line;
    const auto ran = testing::run("sh", {"-c", command}, dir.path());
    ASSERT_EQ(ran.status, 0) << command << "\n" << ran.err;

    std::vector<std::string> again = c.args;
    if (then != std::string::npos) {
      const std::vector<std::string> added = words_of(rest.substr(rest.find(" with ", then) + 6));
      again.insert(again.end(), added.begin(), added.end());
    }
    again.push_back(c.converted);
    const auto converted = run_kelvora(again, dir.path());
    ASSERT_EQ(converted.status, 0) << join(again) << "\n" << converted.err;
    EXPECT_EQ(converted.err, "") << join(again);
    // Classes stay classes: nearest neighbours, not blends of them.
    if (std::string(c.command) != "cdo remapnn,") continue;
    for (const float v : testing::read_floats(dir / "oskcoads.dat")) {
      ASSERT_TRUE(v == 0 || v == 1 || v == 2) << v;
    }
  }
}

}  // namespace
}  // namespace kelvora
