// The part of each data set's names that tells a file's groups of fields apart.
#include "cli/data_set_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/input_description.h"
#include "model/text.h"

namespace kelvora {
namespace {

// A description of fields over the dimensions of `dimensions` (by index), each a group of its own.
struct GroupCase {
  const char* name;
  std::vector<Dimension> dimensions;
  std::vector<std::vector<std::pair<int, Role>>> fields;  // each field's dimensions and roles
  std::vector<std::string> parts;
};

InputDescription described(const GroupCase& c) {
  InputDescription d;
  d.dimensions = c.dimensions;
  for (std::size_t k = 0; k < c.fields.size(); ++k) {
    FieldDescription field;
    field.name = format("v%zu", k);
    for (const auto& [dim, role] : c.fields[k]) {
      field.dimensions.push_back(dim);
      field.roles.push_back(role);
    }
    d.fields.push_back(field);
    d.groups.push_back(FieldGroup{{field.name}, {}, {}, {}});
  }
  return d;
}

TEST(DataSetLines, EachGroupNamedByWhatSetsItApart) {
  const Role x = Role::x, y = Role::y, z = Role::z, t = Role::t;
  // 0 time, 1 lat, 2 lon, 3 plev, 4 height, 5 lat_2, 6 lon_2, 7 time2
  const std::vector<Dimension> dims = {{"time", 2},   {"lat", 3},   {"lon", 4},   {"plev", 2},
                                       {"height", 2}, {"lat_2", 3}, {"lon_2", 4}, {"time2", 5}};
  std::vector<Dimension> big = dims;
  big[5].length = 6, big[6].length = 8;
  std::vector<Dimension> odd = dims;
  odd[3].name = "height above/ground", odd[4].name = "HEIGHT above.ground";
  const GroupCase cases[] = {
      {"vertical axes",
       dims,
       {{{0, t}, {3, z}, {1, y}, {2, x}},
        {{0, t}, {4, z}, {1, y}, {2, x}},
        {{0, t}, {1, y}, {2, x}}},
       {"plev", "height", "nolev"}},
      {"grids of other sizes",
       big,
       {{{0, t}, {1, y}, {2, x}}, {{0, t}, {5, y}, {6, x}}},
       {"4x3", "8x6"}},
      {"grids of one size, by their dimensions",
       dims,
       {{{0, t}, {1, y}, {2, x}}, {{0, t}, {5, y}, {6, x}}},
       {"lon_lat", "lon_2_lat_2"}},
      {"time axes, where the levels leave groups alike",
       dims,
       {{{0, t}, {3, z}, {1, y}, {2, x}},
        {{0, t}, {1, y}, {2, x}},
        {{1, y}, {2, x}},
        {{7, t}, {1, y}, {2, x}}},
       {"plev", "nolev_time", "nolev_notime", "nolev_time2"}},
      {"names a file name keeps, none alike in any case",
       odd,
       {{{0, t}, {3, z}, {1, y}, {2, x}}, {{0, t}, {4, z}, {1, y}, {2, x}}},
       {"height_above_ground", "HEIGHT_above_ground_2"}},
  };
  for (const GroupCase& c : cases) EXPECT_EQ(group_parts(described(c)), c.parts) << c.name;
}

}  // namespace
}  // namespace kelvora
