// Checks on an input file that the netCDF library does not make itself.
#pragma once

#include <string>

namespace kelvora {

// The library reads the missing tail of a truncated classic-format file as zeros and reports
// success. This reads the classic header (format 1, 2 or 5) of `path`, finds where the data of
// variable `name` lies, and returns why the file is too short for it, or an empty text when the
// file holds all of it (or its header cannot be read here, which the library will report).
std::string classic_truncation(const std::string& path, const std::string& name);

}  // namespace kelvora
