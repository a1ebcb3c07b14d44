// The header of a classic-format netCDF file (format 1, 2 or 5), read to learn where the data of
// each variable lie: the library reads the missing tail of a truncated classic file as zeros and
// reports success, so the reader checks the file's size against it.
#pragma once

#include <string>

namespace kelvora {

// Why the file at `path`, which begins like a classic file, must not be handed to the library:
// "not a valid netCDF file" when its header declares more than the file holds, or what no writer
// makes (a name longer than NC_MAX_NAME or holding a control character, more than NC_MAX_VAR_DIMS
// dimensions of one variable, an unknown type, a dimension that does not exist, a variable too
// large to count), or ends before its header does; "file is truncated: ..." when the data of any
// of its variables reach past its end. Some such headers crash the library or make it (or the
// reader, which reads coordinates whole) allocate without bound. An empty text when the file is
// sound, or no classic file at all.
std::string classic_header_fault(const std::string& path);

}  // namespace kelvora
