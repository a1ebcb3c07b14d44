// Classic headers that no writer makes, for the tests of the header check.
#include "hostile_headers.h"

namespace kelvora {
namespace {

void put(std::string& out, std::uint64_t value, int bytes) {
  for (int k = bytes - 1; k >= 0; --k) out += static_cast<char>(value >> (8 * k) & 0xFF);
}

}  // namespace

std::string header_bytes(const HeaderShape& shape) {
  const int count = shape.version == 5 ? 8 : 4, offset = shape.version == 1 ? 4 : 8;
  std::string out = "CDF";
  out += static_cast<char>(shape.version);
  put(out, shape.numrecs, count);
  auto name = [&](const std::string& text, std::uint64_t length) {
    put(out, length ? length : text.size(), count);
    out += text + std::string((4 - text.size() % 4) % 4, '\0');
  };
  const std::uint64_t dims =
      shape.dimension_count ? shape.dimension_count : shape.dimensions.size();
  put(out, dims ? 0x0A : 0, 4);
  put(out, dims, count);
  for (std::size_t d = 0; d < shape.dimensions.size(); ++d) {
    name(shape.dimensions[d].name, d == 0 ? shape.name_length : 0);
    put(out, shape.dimensions[d].length, count);
  }
  put(out, shape.global_attribute_count ? 0x0C : 0, 4);
  put(out, shape.global_attribute_count, count);
  const std::uint64_t vars = shape.variable_count ? shape.variable_count : shape.variables.size();
  put(out, vars ? 0x0B : 0, 4);
  put(out, vars, count);
  for (const HeaderVariable& v : shape.variables) {
    name(v.name, 0);
    put(out, v.rank ? v.rank : v.dims.size(), count);
    for (const std::uint64_t d : v.dims) put(out, d, count);
    if (v.units.empty() && v.units_length == 0) {
      put(out, 0, 4);  // no attributes
      put(out, 0, count);
    } else {
      put(out, 0x0C, 4);
      put(out, 1, count);
      name("units", 0);
      put(out, 2, 4);  // NC_CHAR
      name(v.units, v.units_length);
    }
    put(out, v.type, 4);
    put(out, 0, count);  // vsize, which readers recompute
    put(out, v.begin, offset);
  }
  return out;
}

std::vector<HostileHeader> hostile_headers() {
  const std::vector<HeaderDimension> month = {{"month", 12}};
  const HeaderVariable var = {"var", {0}, 5, 0, 200, ""};
  auto shape = [&](int version) {
    HeaderShape s;
    s.version = version;
    s.dimensions = month;
    s.variables = {var};
    return s;
  };
  std::vector<HostileHeader> headers;
  HeaderShape s = shape(1);
  s.dimension_count = 0x7FFFFFF0;
  headers.push_back({"classic, 2^31 - 16 dimensions", header_bytes(s)});
  s = shape(1);
  s.variable_count = 0x7FFFFFF0;
  headers.push_back({"classic, 2^31 - 16 variables", header_bytes(s)});
  s = shape(5);
  s.variables[0].rank = 0x7FFFFFFFFFFFFFFF;
  headers.push_back({"64-bit data, rank 2^63 - 1", header_bytes(s)});
  s.variables[0].rank = ~0ull;
  headers.push_back({"64-bit data, rank 2^64 - 1", header_bytes(s)});
  s = shape(1);
  s.variables[0].rank = 1025;
  headers.push_back({"classic, rank 1025", header_bytes(s)});
  s = shape(5);
  s.dimension_count = 1ull << 40;
  headers.push_back({"64-bit data, 2^40 dimensions", header_bytes(s)});
  s = shape(1);
  s.global_attribute_count = 0x40000000;
  headers.push_back({"classic, 2^30 attributes", header_bytes(s)});
  s = shape(1);
  s.name_length = 0x40000000;
  headers.push_back({"classic, a name of 1 GiB", header_bytes(s)});
  s = shape(2);
  s.variables[0].dims = {3};
  headers.push_back({"64-bit offset, a dimension that does not exist", header_bytes(s)});
  s = shape(1);
  s.variables[0].type = 9;
  headers.push_back({"classic, a type of format 5 only", header_bytes(s)});
  s = shape(1);
  s.dimensions.push_back({"l\nat", 360});
  headers.push_back({"classic, a line end in a name", header_bytes(s)});
  // Found by the fuzzer: no records, so "var" holds no data to miss, but a coordinate read whole
  // of 600 million values that the file does not hold.
  s = shape(2);
  s.dimensions = {{"month", 0}, {"lat", 2}, {"lon", 603980496}};
  s.variables = {{"lon", {2}, 5, 0, 0, "degrees_east"}, {"var", {0, 1, 2}, 5, 0, 0, ""}};
  const std::uint64_t header_size = header_bytes(s).size();  // the data begin right after it
  s.variables[0].begin = header_size;
  s.variables[1].begin = header_size + 4 * 603980496ull;
  headers.push_back({"64-bit offset, a coordinate of 600 million values", header_bytes(s),
                     "file is truncated: "});
  s = shape(5);
  s.dimensions = {{"month", 1ull << 40}, {"lat", 1ull << 40}};
  s.variables[0].dims = {0, 1};
  headers.push_back({"64-bit data, a variable too large to count", header_bytes(s)});
  // The edges of the checks: one byte of name too many; sizes whose padding to 4 bytes would
  // wrap around to almost nothing.
  s = shape(1);
  s.dimensions[0].name = std::string(257, 'm');
  headers.push_back({"classic, a name of NC_MAX_NAME + 1 bytes", header_bytes(s)});
  s = shape(5);
  s.variables[0].units_length = ~0ull;  // and no bytes of it: the type follows at once
  headers.push_back({"64-bit data, an attribute of 2^64 - 1 bytes", header_bytes(s)});
  s = shape(5);
  s.numrecs = 1;
  s.dimensions = {{"month", 0}, {"x", ~0ull - 2}};
  s.variables = {{"a", {0, 1}, 1, 0, 0, ""}, {"var", {0}, 5, 0, 0, ""}};
  s.variables[0].begin = s.variables[1].begin = header_bytes(s).size();
  // The float's one record is there; the other variable's cannot be.
  headers.push_back({"64-bit data, a record of 2^64 - 3 bytes and a float",
                     header_bytes(s) + std::string(4, '\0'), "file is truncated: "});
  return headers;
}

}  // namespace kelvora
