// Stored values decoded to floats: missing values, packing and every stored type, the values as
// stored with --raw, what cannot be decoded, and agreement with Python's netCDF4.
#include "input/decode.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "model/failure.h"
#include "test_util.h"

namespace kelvora {
namespace {

using testing::TempDir;

// The table stores -1e10 with no attribute that names it and still expects M, while the comparison
// with the module takes that value only within one float step of -1e10. Both hold only if
// MISSING_VALUE is about -1e10, so a stored value equal to it cannot be told from a missing one.
constexpr float M = MISSING_VALUE;
// Used for stored values and attributes but in no expected list: a NaN is expected back as M, or
// checked with isnan when read raw.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// One attribute of the variable: numbers of `type`, or text when `text` is set.
struct Attribute {
  std::string name;
  // The attribute's own type, which may differ from the variable's. Many cases depend on that,
  // such as a double 100.5 on a short, which short cannot hold exactly.
  nc_type type;
  std::vector<double> values;
  // When set, it wins: write_variable then reads neither `type` nor `values`.
  const char* text = nullptr;
  bool nul = false;  // `text` is written with its terminating NUL
};

// NC_CHAR and the empty list only fill their places, and `nul` keeps its default of false.
Attribute text(const std::string& name, const char* value) { return {name, NC_CHAR, {}, value}; }
// Text with its terminating NUL, as C writers leave it.
Attribute c_text(const std::string& name, const char* value) {
  return {name, NC_CHAR, {}, value, true};
}

// A 1-D variable "v" and what the reader should make of it.
struct Case {
  const char* name;
  nc_type type;
  // Doubles hold whole numbers exactly only up to 2^53, so the fills of the 64-bit types cannot be
  // written here and have a test of their own. For a text variable only the number of elements
  // counts.
  std::vector<double> stored;  // converted to `type` by the library
  std::vector<Attribute> attributes;
  // Must be as long as `stored` in the table. Left empty where a test does not compare it, as for
  // reads that are refused.
  std::vector<float> expected;  // bit for bit; M where missing
  // write_variable looks at the NC_NETCDF4 bit alone. The cases of unsigned types and of int64 set
  // it, since the classic format has no such types.
  int cmode = NC_CLOBBER;
  bool no_fill = false;     // netCDF-4 only: the variable's fill mode is off
  // False keeps the case out of the comparison with the module; it is still checked against
  // `expected`.
  bool like_module = true;  // the netCDF4 module decodes it the same (NaN apart)
};

// Builds the file from CDL text: the attributes are first gathered into one string, which then
// goes into the template along with the length, type, format and values.
void write_variable(const std::string& path, const Case& c) {
  // Each entry begins with its own newline, so a case without attributes leaves nothing behind the
  // variable's declaration.
  std::string attributes;
  for (const Attribute& a : c.attributes) {
    if (a.text) {
      // The doubled backslash puts the octal escape \000 into the CDL itself, so the NUL becomes
      // part of the attribute: c_text("_Unsigned", "true") yields five characters, not four.
      attributes += "\n    v:" + a.name + " = \"" + a.text + (a.nul ? "\\000" : "") + "\" ;";
    } else {
      // The type is written out before the name because CDL otherwise infers it from how the
      // numbers are spelled, and the cases turn on the exact type of an attribute.
      attributes += std::string("\n    ") + testing::cdl_type(a.type) + " v:" + a.name + " = " +
                    testing::cdl_values(a.values) + " ;";
    }
  }
  const char* const cdl = R"(netcdf f {
dimensions:
  x = $length ;
variables:
  $type v(x) ;$no_fill$attributes
$format
data:
$values
}
)";
  testing::make_cdl(
      testing::fill_in(
          cdl,
          {{"length", std::to_string(c.stored.size())},
           {"type", testing::cdl_type(c.type)},
           {"no_fill", c.no_fill ? "\n    v:_NoFill = \"true\" ;" : ""},
           {"attributes", attributes},
           {"format", c.cmode & NC_NETCDF4 ? "  :_Format = \"netCDF-4\" ;" : ""},
           // A text variable is left at its fill.
           {"values", c.type == NC_CHAR ? "" : "  v = " + testing::cdl_values(c.stored) + " ;"}}),
      path);
}

// Takes the whole variable through make_decoder and read_decoded in one block, as a caller would.
// Both may throw, and the failure reaches the caller, which the refusal test relies on.
std::vector<float> read_back(const std::string& path, std::size_t n, bool raw = false) {
  int ncid = 0, var = 0;
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and so compiles only
  // in a function returning void.
  EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
  EXPECT_EQ(nc_inq_varid(ncid, "v", &var), NC_NOERR);
  std::vector<float> values(n);
  try {
    Decoder decoder = make_decoder(ncid, var, path, raw);
    // One element each is enough for `start` and `count`, as "v" has a single dimension.
    const std::size_t start = 0, count = n;
    read_decoded(decoder, ncid, var, &start, &count, n, values.data(), path);
  } catch (...) {
    // Closes the file before passing the failure on, so that a refused read leaves no handle open.
    nc_close(ncid);
    throw;
  }
  nc_close(ncid);
  return values;
}

// Shows the bit pattern beside the number, since two floats that differ may print alike: the
// stream gives six digits, so neighbouring floats often look the same in a message.
std::string bits(float v) {
  std::ostringstream text;
  text << v << " (0x" << std::hex << std::bit_cast<std::uint32_t>(v) << ")";
  return text.str();
}

// Marks an expected value that float rounds. f(NC_FILL_INT + 1) is -2147483646 rounded to
// -2147483648, the same float as the fill itself, yet that value is not missing.
float f(double v) { return static_cast<float>(v); }
// What unpacking gives: stored × scale + offset in double, rounded once.
float packed(double stored, double scale, double offset) {
  // Keep the sum in double until the cast. Rounding the product to float first could move the last
  // bit, and the table is compared bit for bit.
  return static_cast<float>(stored * scale + offset);
}
// What a float attribute really holds, for use in packed(): 0.01 stored as NC_FLOAT comes back as
// about 0.00999999978, and an expectation worked from the double 0.01 could differ in the last
// bit.
double as_float(double v) { return static_cast<double>(static_cast<float>(v)); }

// Built once, on first use, and shared by two tests. The module test keeps pointers to its
// elements, so it must stay static and be returned by reference.
const std::vector<Case>& cases() {
  // Some expectations worked through. As _Unsigned short, a valid_max of -2 is 65534, so -3
  // (65533) stays and -1 (65535) is missing. The short fill -32767 read unsigned is 32769 and a
  // plain value. -0.0 times 2 stays -0.0, but with an offset of 0 added it becomes +0.0. A
  // missing_value of 100 beside a factor of 0.5 marks the stored 100, not an unpacked 100.
  static const std::vector<Case> table = {
      {"float, nothing said: NaN and the default fill are missing",
       NC_FLOAT,
       {1.5, NaN, NC_FILL_FLOAT, -1e10, 3e38, -0.0},
       {},
       {1.5f, M, M, M, 3e38f, -0.0f}},
      {"double at the ends of the range of float",
       NC_DOUBLE,
       {3.4028234663852886e38, -3.4028234663852886e38},
       {},
       {3.4028234663852886e38f, -3.4028234663852886e38f}},
      {"float _FillValue replaces the default fill",
       NC_FLOAT,
       {-1e34, NC_FILL_FLOAT, 2},
       {{"_FillValue", NC_FLOAT, {-1e34}}},
       {M, f(NC_FILL_FLOAT), 2}},
      {"missing_value that float cannot hold exactly is ignored",
       NC_FLOAT,
       {-1e20, 2},
       {{"missing_value", NC_DOUBLE, {-1e20}}},
       {-1e20f, 2}},
      // 16777217 is the first integer a float cannot hold: as a float it would be 16777216, a
      // value of the field. (The module makes it a float, and masks that value.)
      {"missing_value 16777217, which float cannot hold, is ignored",
       NC_FLOAT,
       {16777216, 2},
       {{"missing_value", NC_INT, {16777217}}},
       {16777216.0f, 2},
       NC_CLOBBER,
       false,
       false},
      {"missing_value 16777217 of an int, which int holds",
       NC_INT,
       {16777217, 16777216, 2},
       {{"missing_value", NC_INT, {16777217}}},
       {M, 16777216.0f, 2}},
      {"missing_value in double that float holds",
       NC_FLOAT,
       {-1e10, 0.5, 2},
       {{"missing_value", NC_DOUBLE, {0.5}}},
       {M, M, 2}},
      {"missing_value list",
       NC_FLOAT,
       {5, 0, 7, 6},
       {{"missing_value", NC_FLOAT, {5, 7}}},
       {M, 0, M, 6}},
      {"missing_value list of three, with the default fill four markers",
       NC_FLOAT,
       {1, 2, 3, 4, NC_FILL_FLOAT},
       {{"missing_value", NC_FLOAT, {1, 2, 3}}},
       {M, M, M, 4, M}},
      {"missing_value list of five",
       NC_FLOAT,
       {1, 2, 3, 4, 5, 6, NC_FILL_FLOAT, NaN},
       {{"missing_value", NC_FLOAT, {5, 4, 3, 2, 1}}},
       {M, M, M, M, M, 6, M, M}},
      {"missing_value NaN", NC_FLOAT, {NaN, 1}, {{"missing_value", NC_FLOAT, {NaN}}}, {M, 1}},
      {"valid_min and valid_max",
       NC_FLOAT,
       {-1, 0, 10, 11},
       {{"valid_min", NC_FLOAT, {0}}, {"valid_max", NC_FLOAT, {10}}},
       {M, 0, 10, M}},
      {"valid_max alone: values below zero stay values",
       NC_FLOAT,
       {-5, -1e9, 0, 10, 11},
       {{"valid_max", NC_FLOAT, {10}}},
       {-5, -1e9f, 0, 10, M}},
      {"valid_min alone: large values stay values",
       NC_FLOAT,
       {-5, 3e9, 1e30, -6},
       {{"valid_min", NC_FLOAT, {-5}}},
       {-5, 3e9f, 1e30f, M}},
      {"missing_value of three and _FillValue among them: three markers",
       NC_FLOAT,
       {1, 2, 3, 4, NC_FILL_FLOAT},
       {{"missing_value", NC_FLOAT, {1, 2, 3}}, {"_FillValue", NC_FLOAT, {3}}},
       {M, M, M, 4, f(NC_FILL_FLOAT)}},
      {"missing_value of two and _FillValue: three markers",
       NC_FLOAT,
       {7, 1, 2, 3},
       {{"missing_value", NC_FLOAT, {3, 7}}, {"_FillValue", NC_FLOAT, {1}}},
       {M, M, 2, M}},
      {"packed short on valid_min and valid_max are values",
       NC_SHORT,
       {10, 20, 9, 21},
       {{"valid_min", NC_SHORT, {10}},
        {"valid_max", NC_SHORT, {20}},
        {"scale_factor", NC_FLOAT, {0.5}}},
       {packed(10, 0.5, 0), packed(20, 0.5, 0), M, M}},
      {"ubyte missing_value 256 in double: no ubyte holds it, ignored",
       NC_UBYTE,
       {0, 1, 254, 255},
       {{"missing_value", NC_DOUBLE, {256}}},
       {0, 1, 254, M},
       NC_NETCDF4},
      {"valid_range before valid_min",
       NC_FLOAT,
       {5, 0, 1, 7},
       {{"valid_range", NC_FLOAT, {0, 6}}, {"valid_min", NC_FLOAT, {2}}},
       {5, 0, 1, M}},
      {"valid_range of three values is no range",
       NC_FLOAT,
       {5, 0, 1, 7},
       {{"valid_range", NC_FLOAT, {0, 6, 8}}, {"valid_min", NC_FLOAT, {2}}},
       {5, M, M, 7}},
      {"valid_range that float cannot hold is no range",
       NC_FLOAT,
       {5, 0, 1, 7},
       {{"valid_range", NC_DOUBLE, {0, 6.1}}, {"valid_min", NC_FLOAT, {2}}},
       {5, M, M, 7}},
      {"short: the default fill", NC_SHORT, {NC_FILL_SHORT, -32766, 1}, {}, {M, -32766, 1}},
      {"short packed with float scale_factor and add_offset",
       NC_SHORT,
       {100, NC_FILL_SHORT, 1, -32766},
       {{"scale_factor", NC_FLOAT, {0.01}}, {"add_offset", NC_FLOAT, {10}}},
       {packed(100, as_float(0.01), 10), M, packed(1, as_float(0.01), 10),
        packed(-32766, as_float(0.01), 10)}},
      {"short packed in double, with its _FillValue",
       NC_SHORT,
       {1525, -999, NC_FILL_SHORT},
       {{"scale_factor", NC_DOUBLE, {0.01}}, {"_FillValue", NC_SHORT, {-999}}},
       {packed(1525, 0.01, 0), M, packed(NC_FILL_SHORT, 0.01, 0)}},
      {"add_offset alone",
       NC_SHORT,
       {-5, 0},
       {{"add_offset", NC_DOUBLE, {273.15}}},
       {packed(-5, 1, 273.15), packed(0, 1, 273.15)}},
      {"scale_factor 1 and add_offset 0 change nothing",
       NC_FLOAT,
       {-0.0, 3},
       {{"scale_factor", NC_FLOAT, {1}}, {"add_offset", NC_FLOAT, {0}}},
       {-0.0f, 3}},
      {"scale_factor alone keeps the sign of zero",
       NC_FLOAT,
       {-0.0, 3},
       {{"scale_factor", NC_FLOAT, {2}}},
       {-0.0f, 6}},
      {"an offset of 0 beside a factor is still added",
       NC_FLOAT,
       {-0.0, 3},
       {{"scale_factor", NC_FLOAT, {2}}, {"add_offset", NC_FLOAT, {0}}},
       {0.0f, 6}},
      {"missing tests see the packed value",
       NC_SHORT,
       {100, 5},
       {{"missing_value", NC_DOUBLE, {100.0}}, {"scale_factor", NC_FLOAT, {0.5}}},
       {M, 2.5f}},
      {"missing_value that short cannot hold is ignored",
       NC_SHORT,
       {100, 5},
       {{"missing_value", NC_DOUBLE, {100.5}}},
       {100, 5}},
      {"text missing_value is ignored",
       NC_SHORT,
       {100, NC_FILL_SHORT},
       {text("missing_value", "100")},
       {100, M}},
      {"valid_range in double on short",
       NC_SHORT,
       {-1, 50, 101},
       {{"valid_range", NC_DOUBLE, {0, 100}}},
       {M, 50, M}},
      {"_Unsigned short: no default fill",
       NC_SHORT,
       {-1, 5, NC_FILL_SHORT},
       {text("_Unsigned", "true")},
       {65535, 5, 32769}},
      {"_Unsigned short, missing_value given signed",
       NC_SHORT,
       {-1, 5},
       {text("_Unsigned", "true"), {"missing_value", NC_SHORT, {-1}}},
       {M, 5}},
      {"_Unsigned short, missing_value given unsigned is ignored as short cannot hold it",
       NC_SHORT,
       {-1, 5},
       {text("_Unsigned", "true"), {"missing_value", NC_INT, {65535}}},
       {65535, 5}},
      {"_Unsigned short, valid_max compared unsigned",
       NC_SHORT,
       {-1, 5, -3},
       {text("_Unsigned", "True"), {"valid_max", NC_SHORT, {-2}}},
       {M, 5, 65533}},
      {"_Unsigned byte packed",
       NC_BYTE,
       {-1, 2},
       {text("_Unsigned", "true"), {"scale_factor", NC_FLOAT, {0.5}}},
       {127.5f, 1}},
      {"_Unsigned false is signed",
       NC_SHORT,
       {-1},
       {text("_Unsigned", "false")},
       {-1},
       NC_CLOBBER,
       false,
       false},
      {"_Unsigned on a float is nothing", NC_FLOAT, {-1}, {text("_Unsigned", "true")}, {-1}},
      {"_Unsigned \"true\\0\", as C writers leave it",
       NC_SHORT,
       {-1, 1},
       {c_text("_Unsigned", "true")},
       {65535, 1}},
      {"byte, classic: the default fill counts", NC_BYTE, {NC_FILL_BYTE, 0, 1}, {}, {M, 0, 1}},
      {"byte, fill mode off: no default fill",
       NC_BYTE,
       {NC_FILL_BYTE, 0, 1},
       {},
       {-127, 0, 1},
       NC_NETCDF4,
       true},
      {"ubyte, fill mode on", NC_UBYTE, {NC_FILL_UBYTE, 0}, {}, {M, 0}, NC_NETCDF4},
      {"ubyte, fill mode off", NC_UBYTE, {NC_FILL_UBYTE, 0}, {}, {255, 0}, NC_NETCDF4, true},
      {"short, fill mode off: the default fill counts still",
       NC_SHORT,
       {NC_FILL_SHORT, 0},
       {},
       {M, 0},
       NC_NETCDF4,
       true},
      {"int: the default fill, and its neighbour that float rounds alike",
       NC_INT,
       {NC_FILL_INT, NC_FILL_INT + 1, 1},
       {},
       {M, f(NC_FILL_INT + 1), 1}},
      {"uint", NC_UINT, {NC_FILL_UINT, 7}, {}, {M, 7}, NC_NETCDF4},
      {"ushort", NC_USHORT, {NC_FILL_USHORT, 65534}, {}, {M, 65534}, NC_NETCDF4},
      {"int64 packed",
       NC_INT64,
       {1000, -3},
       {{"scale_factor", NC_DOUBLE, {0.5}}},
       {500, -1.5f},
       NC_NETCDF4},
      {"double: the default fill in double, not as float",
       NC_DOUBLE,
       {NC_FILL_DOUBLE, std::nextafter(NC_FILL_DOUBLE, 0.0), 1, NaN, -1e38},
       {},
       {M, f(NC_FILL_DOUBLE), 1, M, -1e38f}},
      {"double _FillValue",
       NC_DOUBLE,
       {-9999, 0.1},
       {{"_FillValue", NC_DOUBLE, {-9999}}},
       {M, f(0.1)}},
      {"double out of float range but missing",
       NC_DOUBLE,
       {1e300, 2},
       {{"_FillValue", NC_DOUBLE, {1e300}}},
       {M, 2}},
  };
  return table;
}

TEST(Decode, MissingValuesPackingAndTypes) {
  for (const Case& c : cases()) {
    // Names the case in any failure below, as the loop goes on to the other cases after one fails.
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_variable(dir / "f.nc", c);
    const std::vector<float> got = read_back(dir / "f.nc", c.stored.size());
    // Catches a row whose `expected` differs in length from `stored`, before the loop indexes
    // both.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      // Compares bits because == takes -0.0 and 0.0 for equal, and the rows on the sign of zero
      // would then prove nothing.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got[k]), std::bit_cast<std::uint32_t>(c.expected[k]))
          << "value " << k << ": " << bits(got[k]) << ", expected " << bits(c.expected[k]);
    }
  }
}

// The 64-bit integer fills lie beyond what a double holds exactly.
TEST(Decode, SixtyFourBitFillsAreComparedExactly) {
  TempDir dir;
  const std::string path = dir / "f.nc";
  // Written as CDL by hand, with the integers spelled out in full, because Case carries doubles.
  // At this size doubles lie 1024 or more apart, so a fill and its neighbour would become one
  // number.
  testing::make_cdl(R"(netcdf f {
dimensions:
  x = 3 ;
variables:
  int64 s(x) ;
  uint64 u(x) ;

  :_Format = "netCDF-4" ;
data:
  s = -9223372036854775806, -9223372036854775805, 9 ; // NC_FILL_INT64, and the one above it
  u = 18446744073709551614, 18446744073709551613, 9 ; // NC_FILL_UINT64, and the one below it
}
)",
                    path);
  int ncid = 0, s = 0, u = 0;
  ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
  ASSERT_EQ(nc_inq_varid(ncid, "s", &s), NC_NOERR);
  ASSERT_EQ(nc_inq_varid(ncid, "u", &u), NC_NOERR);
  const std::size_t start = 0, count = 3;
  float got[3];
  for (const int var : {s, u}) {
    // Each variable needs its own decoder: the stored type and the fill it is tested against
    // belong to the variable.
    Decoder decoder = make_decoder(ncid, var, path, false);
    read_decoded(decoder, ncid, var, &start, &count, 3, got, path);
    EXPECT_EQ(got[0], M) << var;
    // The neighbour rounds to the same float as the fill, -2^63 for s and 2^64 for u. It comes out
    // as a value only if the test for missing is made in the stored integer type, before any
    // conversion to double or float.
    EXPECT_EQ(got[1], var == s ? f(NC_FILL_INT64 + 1) : f(NC_FILL_UINT64 - 1)) << var;
    EXPECT_EQ(got[2], 9) << var;
  }
  nc_close(ncid);
}

// --raw: the values as stored, converted to float as the library converts them.
TEST(Decode, RawKeepsTheStoredValues) {
  TempDir dir;
  const Case c = {"packed short with fills",
                  NC_SHORT,
                  {1525, -999, NC_FILL_SHORT},
                  {{"scale_factor", NC_DOUBLE, {0.01}}, {"_FillValue", NC_SHORT, {-999}}},
                  {1525, -999, NC_FILL_SHORT}};
  write_variable(dir / "s.nc", c);
  // With raw set, 1525 stays 1525 where unpacking would give 15.25, and both -999, the _FillValue,
  // and the default fill of short come through as numbers.
  EXPECT_EQ(read_back(dir / "s.nc", 3, true), c.expected);
  // No expected list here, since NaN is unequal to itself and comparing the vectors would fail;
  // the two values are checked one by one below.
  const Case nan = {"float", NC_FLOAT, {NaN, NC_FILL_FLOAT}, {}, {}};
  write_variable(dir / "f.nc", nan);
  const std::vector<float> got = read_back(dir / "f.nc", 2, true);
  EXPECT_TRUE(std::isnan(got[0]));
  EXPECT_EQ(got[1], f(NC_FILL_FLOAT));
}

// Values the output cannot hold, and packing attributes that cannot be applied: status 3, one line.
TEST(Decode, RefusesWhatCannotBeDecoded) {
  // The same line serves a plain double and a packed short: 32000 × 1e35 is 3.2e39, beyond the
  // largest float of about 3.4e38. The 100 before it unpacks to 1e37 and fits, so one value out of
  // range refuses the whole read.
  const std::string out_of_range =
      "nc_get_vara_float: %: NetCDF: Numeric conversion not representable\n";
  // Text, two numbers and NaN all give this one message, since each fails to be a single finite
  // number.
  const std::string not_a_number =
      "kelvora: %: the scale_factor of \"v\" is not one finite number; --raw reads the values "
      "as stored\n";
  const struct {
    Case c;
    std::string line;  // % stands for the path
  } cases[] = {
      {{"double beyond float", NC_DOUBLE, {2, 1e300}, {}, {}}, out_of_range},
      {{"double infinity", NC_DOUBLE, {INFINITY}, {}, {}}, out_of_range},
      {{"packed beyond float", NC_SHORT, {100, 32000}, {{"scale_factor", NC_DOUBLE, {1e35}}}, {}},
       out_of_range},
      {{"scale_factor as text", NC_SHORT, {1}, {text("scale_factor", "0.01")}, {}}, not_a_number},
      {{"two scale factors", NC_SHORT, {1}, {{"scale_factor", NC_FLOAT, {0.1, 0.2}}}, {}},
       not_a_number},
      {{"scale_factor NaN", NC_SHORT, {1}, {{"scale_factor", NC_DOUBLE, {NaN}}}, {}}, not_a_number},
      {{"add_offset infinite", NC_SHORT, {1}, {{"add_offset", NC_DOUBLE, {INFINITY}}}, {}},
       "kelvora: %: the add_offset of \"v\" is not one finite number; --raw reads the values as "
       "stored\n"},
      {{"text variable", NC_CHAR, {0, 0}, {}, {}},
       "nc_get_vara_float: %: NetCDF: Attempt to convert between text & numbers\n"},
  };
  for (const auto& [c, line] : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "f.nc";
    // Done outside the call under test, so that only a failure of the read can count as the
    // refusal.
    write_variable(path, c);
    std::string expected = line;
    // Replaces the first % only, so each line must hold exactly one; with none, find returns npos
    // and replace throws.
    expected.replace(expected.find('%'), 1, path);
    EXPECT_TRUE(
        testing::refused([&] { read_back(path, c.stored.size()); }, STATUS_INPUT, expected));
  }
}

// The same fixtures through the netCDF4 Python module, whose default masking and scaling is the
// reference: the same values are missing, and the others agree within float's rounding (the module
// works some unpacking in float, this reader in double). NaN, which the module leaves, is missing
// here.
TEST(Decode, AgreesWithTheNetcdf4Module) {
  const char* python = "/usr/bin/python3";
  // A trial import tells whether both the interpreter and the module can be used.
  if (testing::run(python, {"-c", "import netCDF4"}, ".").status != 0) {
    const char* ci = std::getenv("CI");
    // Under CI a missing module is a failure, so the comparison cannot drop out unnoticed;
    // elsewhere the test is only skipped. ADD_FAILURE does not return, so the skip below ends the
    // test in both cases.
    if (ci && std::string(ci) == "true") ADD_FAILURE() << "netCDF4 for Python is not installed";
    GTEST_SKIP() << "netCDF4 for Python is not installed";
  }
  TempDir dir;
  // The script prints one line for each path, in the order given, with one word for each value: M
  // where the module masks it, otherwise the number as a 64-bit float.
  std::vector<std::string> args = {
      "-c",
      "import sys, warnings, numpy, netCDF4\n"
      "warnings.simplefilter('ignore')\n"
      "for path in sys.argv[1:]:\n"
      "    with netCDF4.Dataset(path) as ds:\n"
      "        v = ds['v'][:]\n"
      "        mask = numpy.ma.getmaskarray(v)\n"
      "        data = numpy.ma.getdata(v).astype(numpy.float64)\n"
      "        print(' '.join('M' if m else repr(x) for m, x in zip(mask, data)))\n"};
  // The position in this list ties three things together: the file's name, its place among the
  // arguments and its line of output. A case left out must therefore be skipped before any of them
  // is made.
  std::vector<const Case*> compared;
  for (const Case& c : cases()) {
    if (!c.like_module) continue;
    // Named before the case is added, so the first file is 0.nc and matches index 0 in the loop
    // below.
    const std::string path = dir / (std::to_string(compared.size()) + ".nc");
    write_variable(path, c);
    args.push_back(path);
    compared.push_back(&c);
  }
  const testing::RunResult r = testing::run(python, args, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  for (std::size_t k = 0; k < compared.size(); ++k) {
    const Case& c = *compared[k];
    SCOPED_TRACE(c.name);
    std::string line;
    // Stops if the output has fewer lines than there are files, as later cases would have nothing
    // to be compared with.
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream words(line);
    const std::vector<float> ours = read_back(dir / (std::to_string(k) + ".nc"), c.stored.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      std::string word;
      ASSERT_TRUE(words >> word) << line;
      // The module leaves a NaN unmasked unless an attribute marks it, so both words must
      // correspond to M here.
      if (word == "M" || word == "nan") {
        EXPECT_EQ(ours[i], M) << "value " << i << ": " << line;
        continue;
      }
      const double theirs = std::stod(word);
      const float near = static_cast<float>(theirs);
      // Allows one float step either way, for unpacking the module works in float. Being a
      // comparison with ==, it does not tell -0.0 from 0.0; the bit test over the table does that.
      EXPECT_TRUE(ours[i] == near || ours[i] == std::nextafter(near, INFINITY) ||
                  ours[i] == std::nextafter(near, -INFINITY))
          << "value " << i << ": " << bits(ours[i]) << ", the module " << word;
    }
  }
}

}  // namespace
}  // namespace kelvora
