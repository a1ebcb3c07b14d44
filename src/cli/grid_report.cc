// The lines of the -v report about a native grid.
#include "cli/grid_report.h"

namespace kelvora {

std::string native_grid_report(const DataSet& data_set) {
  if (!data_set.display) return "";
  const Display& display = *data_set.display;
  std::string shown = describe_grid(display.grid) + ", by PDEF " + display.pdef.name();
  if (!display.points_file.empty()) shown += " and the native i and j in " + display.points_file;
  return "          Native grid: " + describe_grid(data_set.grid) + "\n" +
         "          Target grid: " + shown + "\n\n";
}

}  // namespace kelvora
