// What a netCDF file holds, as the lines that refuse it list it, and the CDO operator that suits
// its field.
#include "input/file_contents.h"

#include <netcdf.h>

namespace kelvora {
namespace {

bool has_attribute(int ncid, int varid, const char* name) {
  return nc_inq_attid(ncid, varid, name, nullptr) == NC_NOERR;
}

bool is_integer_type(nc_type type) {
  return type == NC_BYTE || type == NC_UBYTE || type == NC_SHORT || type == NC_USHORT ||
         type == NC_INT || type == NC_UINT || type == NC_INT64 || type == NC_UINT64;
}

struct Variable {
  std::string name;
  std::vector<std::string> dimensions;
};

std::string dimension_name(int ncid, int dim) {
  char name[NC_MAX_NAME + 1] = {};
  return nc_inq_dimname(ncid, dim, name) == NC_NOERR ? name : "?";
}

// The variables the file holds apart from its coordinate variables; a variable the library
// cannot describe is left out, since these lists only explain a refusal.
std::vector<Variable> data_variables(int ncid) {
  int count = 0;
  if (nc_inq_nvars(ncid, &count) != NC_NOERR) return {};
  std::vector<Variable> variables;
  for (int k = 0; k < count; ++k) {
    char name[NC_MAX_NAME + 1] = {};
    int ndims = 0, dims[NC_MAX_VAR_DIMS];
    if (nc_inq_var(ncid, k, name, nullptr, &ndims, dims, nullptr) != NC_NOERR) continue;
    Variable v{name, {}};
    for (int d = 0; d < ndims; ++d) v.dimensions.push_back(dimension_name(ncid, dims[d]));
    if (ndims == 1 && v.dimensions[0] == v.name) continue;
    variables.push_back(std::move(v));
  }
  return variables;
}

std::string joined(const std::vector<std::string>& words) {
  std::string list;
  for (const std::string& word : words) list += (list.empty() ? "" : ", ") + word;
  return list;
}

}  // namespace

std::string variables_with_dimensions(int ncid) {
  std::vector<std::string> described;
  for (const Variable& v : data_variables(ncid)) {
    described.push_back(v.dimensions.empty() ? v.name : v.name + "(" + joined(v.dimensions) + ")");
  }
  return joined(described);
}

std::string dimension_names(int ncid) {
  int count = 0;
  if (nc_inq_dimids(ncid, &count, nullptr, 0) != NC_NOERR) return "";
  std::vector<int> ids(static_cast<std::size_t>(count));
  if (count > 0) nc_inq_dimids(ncid, &count, ids.data(), 0);
  std::vector<std::string> names;
  for (const int id : ids) names.push_back(dimension_name(ncid, id));
  return joined(names);
}

std::string remap_operator(int ncid, int varid) {
  nc_type type = NC_NAT;
  if (nc_inq_vartype(ncid, varid, &type) != NC_NOERR) return "remapbil";
  const bool packed =
      has_attribute(ncid, varid, "scale_factor") || has_attribute(ncid, varid, "add_offset");
  const bool flags =
      has_attribute(ncid, varid, "flag_values") || has_attribute(ncid, varid, "flag_meanings");
  return flags || (is_integer_type(type) && !packed) ? "remapnn" : "remapbil";
}

}  // namespace kelvora
