// Times the native i and j of every point GrADS shows, for a field on a curvilinear grid of
// 1000 x 1000 points round the earth and a shown grid of 1440 x 720 (0.25 degrees), the work a
// PDEF BILIN of such a grid costs; and the same for a Lambert grid of 1000 x 1000, through PROJ.
//
//   native_grid_bench [rounds]
//
// Prints the median time of each and whether it meets the goal of a second.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "output/pdef_file.h"

using namespace kelvora;

namespace {

constexpr int SIDE = 1000;
constexpr double GOAL_MS = 1000;

// A grid round the earth whose rows and columns wave, so that no cell is a rectangle.
CurvilinearGrid waving_grid() {
  CurvilinearGrid grid{SIDE, SIDE, {}, {}};
  const double two_pi = 2 * std::numbers::pi;
  for (int r = 0; r < SIDE; ++r) {
    for (int c = 0; c < SIDE; ++c) {
      grid.longitude.push_back(0.36 * c + 3 * std::sin(two_pi * r / SIDE));
      grid.latitude.push_back(-89.82 + 0.17964 * r + 0.05 * std::sin(two_pi * c / SIDE));
    }
  }
  return grid;
}

// A Lambert conformal grid of 3 km over the middle of North America.
ProjectedGrid lambert_grid() {
  GridMapping mapping{"lambert_conformal_conic", {}, ""};
  mapping.projection =
      "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=lcc +lat_1=30 "
      "+lat_2=60 +lon_0=-100 +lat_0=45 +ellps=WGS84";
  const double first = -1.5e6 + 1500;
  return {mapping, {SIDE, first, 3000, {}}, {SIDE, first, 3000, {}}};
}

struct Timing {
  double median_ms = 0;
  std::size_t defined = 0;
};

Timing time_indices(const Grid& native, const RectilinearGrid& shown, int rounds) {
  std::vector<double> times;
  Timing timing;
  for (int k = 0; k < rounds; ++k) {
    const auto start = std::chrono::steady_clock::now();
    const NativeIndices indices = native_indices(native, shown);
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    timing.defined = static_cast<std::size_t>(std::count_if(
        indices.i.begin(), indices.i.end(), [](float i) { return i != NO_NATIVE_POINT; }));
  }
  std::sort(times.begin(), times.end());
  timing.median_ms = times[times.size() / 2];
  return timing;
}

void report(const char* name, const Timing& t, std::size_t points) {
  std::printf("%-58s %8.0f ms  %7zu of %7zu points defined  %s\n", name, t.median_ms, t.defined,
              points, t.median_ms < GOAL_MS ? "met (< 1 s)" : "MISSED (< 1 s)");
}

}  // namespace

int main(int argc, char* argv[]) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const RectilinearGrid quarter{{1440, 0.125, 0.25, {}}, {720, -89.875, 0.25, {}}, true};
  report("curvilinear 1000 x 1000 round the earth, shown on 1440 x 720",
         time_indices(waving_grid(), quarter, rounds), 1440u * 720);
  const RectilinearGrid america{{1440, -140, 0.05, {}}, {720, 20, 0.05, {}}, false};
  report("Lambert 1000 x 1000 of 3 km, shown on 1440 x 720 (PROJ)",
         time_indices(lambert_grid(), america, rounds), 1440u * 720);
  return 0;
}
