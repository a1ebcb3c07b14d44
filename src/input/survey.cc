// Finds the fields of an input and groups them by their grid and time axis.
#include "input/survey.h"

#include <netcdf.h>

#include <algorithm>
#include <set>

#include "input/attributes.h"
#include "input/coordinates.h"
#include "input/decode.h"
#include "input/dimension_roles.h"
#include "input/time_coordinate.h"
#include "input/unattributed_coordinates.h"
#include "model/failure.h"

namespace kelvora {
namespace {

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const std::size_t end = std::min(text.find(' ', start), text.size());
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

// The variables that other variables name as their coordinates, bounds, cell measures or grid
// mapping, and those that are grid mappings themselves.
std::set<std::string> supporting_variables(int ncid, int count) {
  std::set<std::string> names;
  for (int v = 0; v < count; ++v) {
    for (const char* attribute :
         {"coordinates", "bounds", "climatology", "grid_mapping", "cell_measures"}) {
      for (const std::string& word : words_of(text_attribute(ncid, v, attribute)))
        names.insert(word);
    }
    char name[NC_MAX_NAME + 1] = {};
    if (nc_inq_attid(ncid, v, "grid_mapping_name", nullptr) == NC_NOERR &&
        nc_inq_varname(ncid, v, name) == NC_NOERR)
      names.insert(name);
  }
  return names;
}

bool numeric(nc_type type) {
  return type == NC_BYTE || type == NC_UBYTE || type == NC_SHORT || type == NC_USHORT ||
         type == NC_INT || type == NC_UINT || type == NC_INT64 || type == NC_UINT64 ||
         type == NC_FLOAT || type == NC_DOUBLE;
}

struct Candidate {
  int varid;
  std::string name;
  std::vector<int> dims;
};

// The numeric variables of two to five dimensions that no other variable leans on.
std::vector<Candidate> candidates(int ncid) {
  int count = 0;
  if (nc_inq_nvars(ncid, &count) != NC_NOERR) return {};
  const std::set<std::string> supporting = supporting_variables(ncid, count);
  std::vector<Candidate> found;
  for (int v = 0; v < count; ++v) {
    char name[NC_MAX_NAME + 1] = {};
    int ndims = 0, dims[NC_MAX_VAR_DIMS];
    nc_type type = NC_NAT;
    if (nc_inq_var(ncid, v, name, &type, &ndims, dims, nullptr) != NC_NOERR) continue;
    if (!numeric(type) || ndims < 2 || ndims > 5 || supporting.count(name)) continue;
    found.push_back({v, name, {dims, dims + ndims}});
  }
  return found;
}

std::string dimension_name(int ncid, int dim) {
  char name[NC_MAX_NAME + 1] = {};
  return nc_inq_dimname(ncid, dim, name) == NC_NOERR ? name : "?";
}

// Where a field's dimensions are: its latitude and longitude (-1 where it has none) and the rest.
struct Shape {
  std::vector<int> horizontal;  // the dimensions that are latitude or longitude
  int time = -1, level = -1, members = -1;
};

Shape shape_of(const Candidate& c, const std::vector<Role>& roles) {
  Shape shape;
  for (std::size_t k = 0; k < c.dims.size(); ++k) {
    if (roles[k] == Role::x || roles[k] == Role::y) shape.horizontal.push_back(c.dims[k]);
    if (roles[k] == Role::t) shape.time = c.dims[k];
    if (roles[k] == Role::z) shape.level = c.dims[k];
    if (roles[k] == Role::e) shape.members = c.dims[k];
  }
  return shape;
}

std::vector<Role> roles_of(int ncid, const Candidate& c, bool coordinates,
                           const std::string& path) {
  return dimension_roles(ncid, c.varid, c.dims, coordinates, path);
}

// True when any variable of the file is a latitude or longitude coordinate of some dimension.
bool has_coordinates(int ncid, const std::vector<Candidate>& fields, const std::string& path) {
  for (const Candidate& c : fields) {
    for (const int dim : c.dims) {
      if (is_latitude_or_longitude(ncid, dim, c.varid, path)) return true;
    }
  }
  return false;
}

// The candidates less the 2-D latitudes and longitudes of their rows and columns that no attribute
// calls so, in a file whose dimensions have no coordinates.
std::vector<Candidate> without_plane_coordinates(int ncid, std::vector<Candidate> found) {
  std::set<int> coordinates;
  std::set<std::pair<int, int>> planes;
  for (const Candidate& c : found) {
    const std::pair<int, int> plane{c.dims[c.dims.size() - 2], c.dims.back()};
    if (!planes.insert(plane).second) continue;
    const PlaneCoordinates pair = unattributed_coordinates(ncid, plane.first, plane.second);
    coordinates.insert(pair.all.begin(), pair.all.end());
  }
  std::erase_if(found, [&](const Candidate& c) { return coordinates.count(c.varid) > 0; });
  return found;
}

std::string described(int ncid, const Candidate& c) {
  std::string text = c.name + "(";
  for (std::size_t k = 0; k < c.dims.size(); ++k)
    text += (k ? ", " : "") + dimension_name(ncid, c.dims[k]);
  return text + ")";
}

FieldDescription field_of(int ncid, const Candidate& c, const std::vector<Role>& roles) {
  return {c.name,
          c.dims,
          roles,
          text_attribute(ncid, c.varid, "standard_name"),
          text_attribute(ncid, c.varid, "long_name"),
          text_attribute(ncid, c.varid, "units"),
          value_coding(ncid, c.varid)};
}

// The file's dimensions, in order: a dimension's id is its place in the list.
std::vector<Dimension> dimensions_of(int ncid) {
  int count = 0;
  if (nc_inq_ndims(ncid, &count) != NC_NOERR) return {};
  std::vector<Dimension> dimensions;
  for (int d = 0; d < count; ++d) {
    char name[NC_MAX_NAME + 1] = {};
    std::size_t length = 0;
    if (nc_inq_dim(ncid, d, name, &length) != NC_NOERR) break;
    dimensions.push_back({name, length});
  }
  return dimensions;
}

struct Keyed {
  std::vector<int> horizontal;
  int time, level, members;
  FieldGroup group;
};

// Fields without levels join those with levels on the same grid and time axis, where there are
// such fields on one set of levels only: a data set may mix them.
void join_levelless(std::vector<Keyed>& groups) {
  for (std::size_t a = 0; a < groups.size(); ++a) {
    if (groups[a].level != -1) continue;
    std::vector<std::size_t> levelled;
    for (std::size_t b = 0; b < groups.size(); ++b) {
      if (groups[b].level != -1 && groups[b].horizontal == groups[a].horizontal &&
          groups[b].time == groups[a].time && groups[b].members == groups[a].members)
        levelled.push_back(b);
    }
    if (levelled.size() != 1) continue;
    FieldGroup& into = groups[levelled.front()].group;
    FieldGroup& from = groups[a].group;
    into.variables.insert(into.variables.begin(), from.variables.begin(), from.variables.end());
    into.described.insert(into.described.begin(), from.described.begin(), from.described.end());
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(a));
    --a;
  }
}

}  // namespace

InputDescription describe_fields(int ncid, const std::string& path) {
  InputDescription survey;
  survey.path = path;
  survey.title = text_attribute(ncid, NC_GLOBAL, "title");
  survey.dimensions = dimensions_of(ncid);
  int var = -1;
  survey.holds_var = nc_inq_varid(ncid, "var", &var) == NC_NOERR;
  std::vector<Candidate> found = candidates(ncid);
  const bool coordinates = has_coordinates(ncid, found, path);
  if (!coordinates) found = without_plane_coordinates(ncid, std::move(found));
  std::vector<Keyed> groups;
  for (const Candidate& c : found) {
    const std::vector<Role> roles = roles_of(ncid, c, coordinates, path);
    const Shape shape = shape_of(c, roles);
    if (shape.horizontal.size() != 2) continue;
    survey.fields.push_back(field_of(ncid, c, roles));
    auto same = [&](const Keyed& k) {
      return k.horizontal == shape.horizontal && k.time == shape.time && k.level == shape.level &&
             k.members == shape.members;
    };
    auto at = std::find_if(groups.begin(), groups.end(), same);
    if (at == groups.end()) {
      FieldGroup group;
      if (shape.time != -1) group.time_dimension = dimension_name(ncid, shape.time);
      group.times = read_time_axis(ncid, shape.time, path, c.varid);
      groups.push_back(
          {shape.horizontal, shape.time, shape.level, shape.members, std::move(group)});
      at = groups.end() - 1;
    }
    at->group.variables.push_back(c.name);
    at->group.described.push_back(described(ncid, c));
  }
  join_levelless(groups);
  for (Keyed& k : groups) {
    const auto& v = k.group.variables;
    if (std::find(v.begin(), v.end(), "var") != v.end()) survey.var_group = k.group;
    survey.groups.push_back(std::move(k.group));
  }
  return survey;
}

std::vector<std::string> field_names(int ncid, const std::string& path) {
  std::vector<std::string> names;
  try {
    std::vector<Candidate> found = candidates(ncid);
    const bool coordinates = has_coordinates(ncid, found, path);
    if (!coordinates) found = without_plane_coordinates(ncid, std::move(found));
    for (const Candidate& c : found) {
      if (shape_of(c, roles_of(ncid, c, coordinates, path)).horizontal.size() == 2)
        names.push_back(c.name);
    }
  } catch (const Failure&) {
    return {};
  }
  return names;
}

}  // namespace kelvora
