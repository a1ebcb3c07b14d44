// Text attributes of netCDF variables, as writers in C, Fortran and Python leave them.
#pragma once

#include <string>

namespace kelvora {

// A text attribute, of the classic text type or the netCDF-4 string type, without the trailing
// blanks and NULs that some writers leave. Empty when absent or not text.
std::string text_attribute(int ncid, int varid, const char* name);

// The same in lower case, for attributes whose case says nothing (units, calendar, positive).
std::string lower_text_attribute(int ncid, int varid, const char* name);

}  // namespace kelvora
