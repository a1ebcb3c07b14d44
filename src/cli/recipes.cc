// The commands that the line refusing an input offers, each of which runs as printed.
#include "cli/recipes.h"

#include <unistd.h>

#include <filesystem>
#include <string_view>

#ifndef KELVORA_GRID_FILE
#error "KELVORA_GRID_FILE must name the installed grid description"
#endif

namespace kelvora {

std::string regrid_command(const std::string& remap, const std::string& variable,
                           const std::string& in, const std::string& out) {
  return regrid_command(remap, grid_description_file(), variable, in, out);
}

std::string regrid_command(const std::string& remap, const std::string& target,
                           const std::string& variable, const std::string& in,
                           const std::string& out) {
  return "cdo " + remap + "," + shell_word(target) + " -selname," + variable + " " +
         shell_word(in) + " " + shell_word(out);
}

std::string climatology_command(const std::string& variable, const std::string& in,
                                const std::string& out, const std::string& remap,
                                const std::string& target) {
  std::string command = "cdo -settaxis,0001-01-15,00:00,1mon -ymonmean";
  if (!remap.empty()) command += " -" + remap + "," + shell_word(target);
  return command + " -selname," + variable + " " + shell_word(in) + " " + shell_word(out);
}

std::string add_time_command(const std::string& time, const std::string& variable,
                             const std::string& in, const std::string& out) {
  return "ncecat -u " + time + " -v " + variable + " " + shell_word(in) + " " + shell_word(out);
}

std::string reorder_command(const std::string& order, const std::string& in,
                            const std::string& out) {
  return "ncpdq -a " + order + " " + shell_word(in) + " " + shell_word(out);
}

std::string pick_value_command(const std::string& dimension, const std::string& in,
                               const std::string& out) {
  return "ncks -d " + shell_word(dimension) + ",0 " + shell_word(in) + " " + shell_word(out);
}

std::string units_command(const std::string& latitude, const std::string& longitude,
                          const std::string& in) {
  return "ncatted -a units," + shell_word(latitude) + ",o,c,degrees_north -a units," +
         shell_word(longitude) + ",o,c,degrees_east " + shell_word(in);
}

std::string setgrid_command(const std::string& grid, const std::string& in,
                            const std::string& out) {
  return "cdo setgrid," + grid + " " + shell_word(in) + " " + shell_word(out);
}

std::string recipe_output(const std::string& in) {
  const std::string base = in.substr(in.rfind('/') + 1);
  return base == "out.nc" ? "out2.nc" : "out.nc";
}

std::string grid_description_file(const std::string& program) {
  if (::access(KELVORA_GRID_FILE, R_OK) == 0) return KELVORA_GRID_FILE;
  const std::filesystem::path folder = std::filesystem::path(program).parent_path();
  for (const char* near : {"kelvora-grid.txt", "../share/kelvora/kelvora-grid.txt"}) {
    const std::filesystem::path candidate = folder / near;
    std::error_code error;
    if (::access(candidate.c_str(), R_OK) == 0) {
      const std::filesystem::path whole = std::filesystem::weakly_canonical(candidate, error);
      return error ? candidate.string() : whole.string();
    }
  }
  return KELVORA_GRID_FILE;
}

std::string grid_description_file() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return grid_description_file(error ? std::string() : program.string());
}

}  // namespace kelvora
