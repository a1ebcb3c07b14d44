// The header of a classic netCDF file checked before the library opens it: files cut short, and
// counts that would crash the library or make it allocate without bound.
#include "input/classic_header.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <filesystem>
#include <fstream>

#include "hostile_headers.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::TempDir;

// A file with one data variable "var", written last so that its data end the file, beside an
// optional short coordinate "time" over the same first dimension.
struct Shape {
  const char* name;
  const char* format;    // as CDL's _Format names it
  const char* type;      // of "var", in CDL
  bool records;          // the first dimension is the record dimension
  bool time_coordinate;  // a second variable over the first dimension, before "var"
  std::size_t length[2];
};

void write_file(const Shape& c, const std::string& path) {
  const char* const cdl = R"(netcdf shape {
dimensions:
  time = $time ;
  x = $x ;
variables:$time_coordinate
  $type var(time, x) ;

  :_Format = "$format" ;
data:$ones$times
}
)";
  const std::vector<double> ones(c.length[0] * c.length[1], 1.0), times(c.length[0], 1.0);
  testing::make_cdl(
      testing::fill_in(
          cdl, {{"time", c.records ? "UNLIMITED" : std::to_string(c.length[0])},
                {"x", std::to_string(c.length[1])},
                {"time_coordinate", c.time_coordinate ? "\n  short time(time) ;" : ""},
                {"type", c.type},
                {"format", c.format},
                {"ones", ones.empty() ? "" : "\n  var = " + testing::cdl_values(ones) + " ;"},
                {"times", c.time_coordinate && !times.empty()
                              ? "\n  time = " + testing::cdl_values(times) + " ;"
                              : ""}}),
      path);
}

// The size check on every record shape the library writes: the whole file is enough, and a file
// cut by a few bytes is not. A check that padded a lone record variable would refuse the whole
// file; one that forgot padding, or counted a double as 4 bytes, would take the cut one.
TEST(ClassicHeader, SizeCheckOnEveryShape) {
  const Shape cases[] = {
      {"fixed float", "classic", "float", false, false, {3, 5}},
      {"fixed float, 64-bit offset", "64-bit offset", "float", false, false, {3, 5}},
      {"fixed float, 64-bit data", "64-bit data", "float", false, false, {3, 5}},
      {"fixed double", "classic", "double", false, false, {3, 5}},
      {"lone record float", "classic", "float", true, false, {3, 5}},
      {"lone record double", "classic", "double", true, false, {3, 5}},
      {"lone record byte", "classic", "byte", true, false, {3, 5}},
      {"lone record short", "classic", "short", true, false, {3, 3}},
      {"lone record ubyte, 64-bit data", "64-bit data", "ubyte", true, false, {4, 3}},
      {"lone record short, 64-bit offset", "64-bit offset", "short", true, false, {3, 5}},
      {"record float beside a short time", "classic", "float", true, true, {3, 5}},
      {"record double beside a short time", "64-bit offset", "double", true, true, {3, 5}},
      {"record short beside a short time", "classic", "short", true, true, {3, 4}},
      // The types of format 5 alone, each its own size.
      {"fixed int64, 64-bit data", "64-bit data", "int64", false, false, {3, 5}},
      {"lone record uint64, 64-bit data", "64-bit data", "uint64", true, false, {3, 5}},
      {"record int64 beside a short time", "64-bit data", "int64", true, true, {3, 5}},
      {"fixed uint, 64-bit data", "64-bit data", "uint", false, false, {3, 5}},
      {"lone record ushort, 64-bit data", "64-bit data", "ushort", true, false, {3, 3}},
  };
  for (const Shape& c : cases) {
    TempDir dir;
    const std::string path = dir / "f.nc";
    write_file(c, path);
    const auto size = std::filesystem::file_size(path);
    EXPECT_EQ(classic_header_fault(path), "") << c.name;
    for (const std::uintmax_t cut : {1, 2, 3}) {
      std::filesystem::resize_file(path, size - cut);
      EXPECT_EQ(classic_header_fault(path),
                "file is truncated: " + std::to_string(size - cut) +
                    " bytes, but its header needs " + std::to_string(size))
          << c.name << ", cut by " << cut;
    }
  }
}

// A record variable of no records holds no data to miss, in any format: the file is its header,
// and whole.
TEST(ClassicHeader, NoRecordsAreNoTruncation) {
  for (const char* format : {"classic", "64-bit offset", "64-bit data"}) {
    for (const bool time_coordinate : {false, true}) {
      TempDir dir;
      const std::string path = dir / "f.nc";
      write_file({"no records", format, "float", true, time_coordinate, {0, 5}}, path);
      EXPECT_EQ(classic_header_fault(path), "") << format << (time_coordinate ? " with time" : "");
    }
  }
}

// What is no classic file is left for the library to name; what begins like one but holds no sound
// header is refused.
TEST(ClassicHeader, OtherFilesAreLeftToTheLibrary) {
  TempDir dir;
  SampleOptions netcdf4 = testing::place_sample();
  netcdf4.cmode = NC_NETCDF4;
  testing::make_sample(netcdf4, dir / "hdf5.nc");
  testing::make_sample(testing::place_sample(), dir / "classic.nc");
  const std::string classic = testing::read_file(dir / "classic.nc");
  const std::string invalid = "not a valid netCDF file";
  const struct {
    const char* name;
    std::string bytes;
    std::string fault;
  } cases[] = {
      {"empty", "", ""},
      {"magic only", "CDF\x01", invalid},
      {"unknown version", std::string("CDF\x03", 4) + std::string(60, '\0'), ""},
      {"not netCDF", "hello, world, this is text and not a header", ""},
      {"HDF5", testing::read_file(dir / "hdf5.nc"), ""},
      {"header cut short", classic.substr(0, 40), invalid},
      {"a sound classic file", classic, ""},
  };
  for (const auto& c : cases) {
    const std::string path = dir / "f.nc";
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(classic_header_fault(path), c.fault) << c.name;
  }
  EXPECT_EQ(classic_header_fault(dir / "missing.nc"), "");
}

// Headers whose counts would crash the library or make it allocate without bound are refused
// before the library sees them; sound headers of every classic format, and other formats, are not.
TEST(ClassicHeader, HostileHeadersAreRefused) {
  TempDir dir;
  const std::string path = dir / "f.nc";
  for (const HostileHeader& h : hostile_headers()) {
    std::ofstream(path, std::ios::binary) << h.bytes;
    EXPECT_EQ(classic_header_fault(path).rfind(h.reason, 0), 0u)
        << h.name << ": " << classic_header_fault(path);
  }
  // The same shapes made sound: a header of each format followed by all of its data, and by one
  // byte too few.
  HeaderShape sound;
  sound.dimensions = {{"month", 12}, {"x", 3}};
  sound.variables = {{"var", {0, 1}, 5, 0, 200, ""}};
  for (const int version : {1, 2, 5}) {
    sound.version = version;
    std::string bytes = header_bytes(sound);
    bytes.resize(200 + 12 * 3 * 4);
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(classic_header_fault(path), "") << "format " << version;
    std::filesystem::resize_file(path, bytes.size() - 1);
    EXPECT_EQ(classic_header_fault(path), "file is truncated: 343 bytes, but its header needs 344")
        << "format " << version;
  }
  // The edges made sound: a name of exactly NC_MAX_NAME bytes, and a record count never written
  // (each format's streaming mark), which leaves the records uncounted and so none missing.
  HeaderShape longest = sound;
  longest.dimensions[0].name = std::string(NC_MAX_NAME, 'm');
  for (const int version : {1, 5}) {
    longest.version = version;
    longest.variables[0].begin = header_bytes(longest).size();
    std::string bytes = header_bytes(longest);
    bytes.resize(bytes.size() + 12 * 3 * 4);
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(classic_header_fault(path), "") << "a name of NC_MAX_NAME bytes, format " << version;
  }
  HeaderShape streaming = sound;
  streaming.dimensions[0].length = 0;
  for (const int version : {1, 2, 5}) {
    streaming.version = version;
    streaming.numrecs = version == 5 ? ~0ull : 0xFFFFFFFFull;
    streaming.variables[0].begin = header_bytes(streaming).size();
    std::ofstream(path, std::ios::binary) << header_bytes(streaming) << std::string(3 * 4, '\0');
    // Read as a streamed file, whose records are not counted: no truncation either way.
    EXPECT_EQ(classic_header_fault(path), "") << "streaming, format " << version;
  }
  for (const testing::FileLayout& layout : testing::file_layouts()) {
    SampleOptions sample = testing::place_sample();
    sample.cmode = layout.cmode, sample.deflate_level = layout.deflate, sample.type = layout.type;
    sample.times = 1;
    testing::make_sample(sample, path);
    EXPECT_EQ(classic_header_fault(path), "") << layout.name;
  }
  std::ofstream(path, std::ios::binary) << "not netCDF at all";
  EXPECT_EQ(classic_header_fault(path), "");
  EXPECT_EQ(classic_header_fault(dir / "missing.nc"), "");
}

}  // namespace
}  // namespace kelvora
