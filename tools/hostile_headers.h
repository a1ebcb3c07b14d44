// Classic netCDF headers written byte by byte, for the shapes the library will not write: headers
// whose counts no file could hold, which the reader must refuse before the library trusts them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvora {

struct HeaderDimension {
  std::string name;
  std::uint64_t length = 0;  // 0: the record dimension
};

struct HeaderVariable {
  std::string name;
  std::vector<std::uint64_t> dims;  // dimension ids
  std::uint32_t type = 5;           // NC_FLOAT
  std::uint64_t rank = 0;           // written instead of dims.size() when not 0
  std::uint64_t begin = 0;
  std::string units;               // a "units" attribute when not empty
  std::uint64_t units_length = 0;  // when not 0, the units' length as written (units may be empty)
};

struct HeaderShape {
  int version = 1;  // 1 classic, 2 64-bit offset, 5 64-bit data
  std::uint64_t numrecs = 0;
  std::vector<HeaderDimension> dimensions;
  std::vector<HeaderVariable> variables;
  // Written instead of the true counts when not 0.
  std::uint64_t dimension_count = 0, variable_count = 0;
  std::uint64_t global_attribute_count = 0;  // a list of that many, of which none follows
  std::uint64_t name_length = 0;             // written as the first dimension's name length
};

// The header's bytes, followed by nothing.
std::string header_bytes(const HeaderShape& shape);

struct HostileHeader {
  const char* name;
  std::string bytes;
  const char* reason = "not a valid netCDF file";  // what the reader says, or how it begins
};

// Headers that crash the netCDF library (4.9) or make it allocate without bound, and their kin.
std::vector<HostileHeader> hostile_headers();

}  // namespace kelvora
