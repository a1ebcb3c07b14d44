// Reads text attributes of netCDF variables, in either text type.
#include "input/attributes.h"

#include <netcdf.h>

namespace kelvora {

std::string text_attribute(int ncid, int varid, const char* name) {
  nc_type type = NC_NAT;
  std::size_t length = 0;
  if (nc_inq_att(ncid, varid, name, &type, &length) != NC_NOERR || length == 0) return {};
  std::string text;
  if (type == NC_CHAR) {
    text.resize(length);
    if (nc_get_att_text(ncid, varid, name, text.data()) != NC_NOERR) return {};
  } else if (type == NC_STRING && length == 1) {
    char* value = nullptr;
    if (nc_get_att_string(ncid, varid, name, &value) != NC_NOERR) return {};
    if (value) text = value;
    nc_free_string(1, &value);
  }
  while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
  return text;
}


std::string lower_text_attribute(int ncid, int varid, const char* name) {
  std::string text = text_attribute(ncid, varid, name);
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

}  // namespace kelvora
