// Finds the member dimension of a field and reads the labels of its members.
#include "input/member_axis.h"

#include <netcdf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "input/attributes.h"
#include "model/text.h"

namespace kelvora {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string variable_name(int ncid, int varid) {
  char name[NC_MAX_NAME + 1] = {};
  return nc_inq_varname(ncid, varid, name) == NC_NOERR ? name : "";
}

// The variables whose first dimension is `dim` and that have no other but, for text, the length
// of their labels.
std::vector<int> variables_over(int ncid, int dim) {
  int count = 0;
  std::vector<int> found;
  if (nc_inq_nvars(ncid, &count) != NC_NOERR) return found;
  for (int v = 0; v < count; ++v) {
    int ndims = 0, dims[NC_MAX_VAR_DIMS];
    nc_type type = NC_NAT;
    if (nc_inq_var(ncid, v, nullptr, &type, &ndims, dims, nullptr) != NC_NOERR) continue;
    if (ndims >= 1 && dims[0] == dim && (ndims == 1 || (ndims == 2 && type == NC_CHAR)))
      found.push_back(v);
  }
  return found;
}

bool is_text(int ncid, int varid) {
  nc_type type = NC_NAT;
  return nc_inq_vartype(ncid, varid, &type) == NC_NOERR && (type == NC_CHAR || type == NC_STRING);
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  const std::size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? "" : text.substr(start);
}

// The labels of a text variable over the members: one string each, or one row of characters.
std::vector<std::string> text_labels(int ncid, int varid, std::size_t count) {
  nc_type type = NC_NAT;
  int ndims = 0, dims[2];
  if (nc_inq_var(ncid, varid, nullptr, &type, &ndims, dims, nullptr) != NC_NOERR) return {};
  std::vector<std::string> labels;
  if (type == NC_STRING) {
    std::vector<char*> strings(count);
    if (count == 0 || nc_get_var_string(ncid, varid, strings.data()) != NC_NOERR) return {};
    for (char* s : strings) labels.push_back(trimmed(s ? s : ""));
    nc_free_string(count, strings.data());
    return labels;
  }
  std::size_t length = 0;
  if (ndims != 2 || nc_inq_dimlen(ncid, dims[1], &length) != NC_NOERR) return {};
  std::string chars(count * length, '\0');
  if (!chars.empty() && nc_get_var_text(ncid, varid, chars.data()) != NC_NOERR) return {};
  for (std::size_t m = 0; m < count; ++m)
    labels.push_back(trimmed(chars.substr(m * length, length)));
  return labels;
}

// Numbers as they are written: whole ones without a decimal point.
std::vector<std::string> number_labels(int ncid, int varid, std::size_t count) {
  std::vector<double> values(count);
  if (count == 0 || nc_get_var_double(ncid, varid, values.data()) != NC_NOERR) return {};
  std::vector<std::string> labels;
  for (const double v : values) {
    if (!std::isfinite(v)) return {};
    labels.push_back(v == std::floor(v) && std::fabs(v) < 1e15 ? format("%.0f", v)
                                                               : format("%g", v));
  }
  return labels;
}

// The variables that the field's `coordinates` attribute names.
std::vector<std::string> listed_coordinates(int ncid, int varid) {
  std::istringstream words(text_attribute(ncid, varid, "coordinates"));
  std::vector<std::string> names;
  for (std::string word; words >> word;) names.push_back(word);
  return names;
}

}  // namespace

bool is_member_dimension(int ncid, int dim) {
  char name[NC_MAX_NAME + 1] = {};
  if (nc_inq_dimname(ncid, dim, name) != NC_NOERR) return false;
  const std::string lowered = lower(name);
  for (const char* member : {"realization", "member", "ens", "ensemble", "number"}) {
    if (lowered == member) return true;
  }
  for (const int v : variables_over(ncid, dim)) {
    if (lower_text_attribute(ncid, v, "standard_name") == "realization") return true;
  }
  return false;
}

std::vector<std::string> member_labels(int ncid, int varid, int dim) {
  std::size_t count = 0;
  char name[NC_MAX_NAME + 1] = {};
  if (nc_inq_dim(ncid, dim, name, &count) != NC_NOERR) return {};
  const std::vector<int> over = variables_over(ncid, dim);
  auto labelled = [&](const std::string& wanted, bool text) -> std::vector<std::string> {
    for (const int v : over) {
      if (variable_name(ncid, v) != wanted || is_text(ncid, v) != text) continue;
      std::vector<std::string> labels =
          text ? text_labels(ncid, v, count) : number_labels(ncid, v, count);
      if (labels.size() == count) return labels;
    }
    return {};
  };
  for (const std::string& listed : listed_coordinates(ncid, varid)) {
    if (auto labels = labelled(listed, true); !labels.empty()) return labels;
  }
  if (auto labels = labelled(name, true); !labels.empty()) return labels;
  if (auto labels = labelled(name, false); !labels.empty()) return labels;
  std::vector<std::string> indices;
  for (std::size_t m = 1; m <= count; ++m) indices.push_back(std::to_string(m));
  return indices;
}

}  // namespace kelvora
