// The header of a classic-format netCDF file (format 1, 2 or 5), read to learn where the data of
// each variable lie: the library reads the missing tail of a truncated classic file as zeros and
// reports success, so the reader checks the file's size against it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

struct ClassicVariable {
  std::string name;
  std::vector<std::uint64_t> dims;  // dimension ids, outermost first
  std::uint32_t type = 0;           // the external type code, 1 to 11
  std::uint64_t begin = 0;          // offset of its data, or of its part of the first record
};

struct ClassicHeader {
  int version = 1;                         // 1 classic, 2 64-bit offset, 5 64-bit data
  std::uint64_t numrecs = 0;               // records written
  bool streaming = false;                  // the record count was never written
  std::vector<std::uint64_t> dim_lengths;  // 0 for the record dimension
  std::vector<ClassicVariable> variables;
};

// The header at the start of `bytes`, a whole header or more, or nothing when `bytes` does not
// begin with a sound classic header (see classic_header_fault).
std::optional<ClassicHeader> parse_classic_header(const std::string& bytes);

// The header of the file at `path`, read as far as it goes, or nothing (as above, or when the file
// cannot be read: the library will say why).
std::optional<ClassicHeader> read_classic_header(const std::string& path);

// Why the file at `path`, which begins like a classic file, must not be handed to the library:
// "not a valid netCDF file" when its header declares more than the file holds, or what no writer
// makes (a name longer than NC_MAX_NAME or holding a control character, more than NC_MAX_VAR_DIMS
// dimensions of one variable, an unknown type, a dimension that does not exist, a variable too
// large to count), or ends before its header does; "file is truncated: ..." when the data of any
// of its variables reach past its end. Some such headers crash the library or make it (or the
// reader, which reads coordinates whole) allocate without bound. An empty text when the file is
// sound, or no classic file at all.
std::string classic_header_fault(const std::string& path);

// The size a file must have to hold all the data of variable `name`, or nothing when that cannot
// be known from the header (no such variable, no records counted).
std::optional<std::uint64_t> bytes_needed(const ClassicHeader& header, const std::string& name);

// Why the file at `path` is too short for variable `name`, or an empty text when it holds all of
// it or is no classic file.
std::string classic_truncation(const std::string& path, const std::string& name);

}  // namespace kelvora
