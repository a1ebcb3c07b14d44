// Where points of the earth lie among the cells of a curvilinear grid: the fractional column and
// row that GrADS interpolates the native field at.
#pragma once

#include <memory>
#include <optional>

#include "model/grid.h"

namespace kelvora {

// A place among the native points: column i and row j, from 1, fractions between them.
struct NativePlace {
  double i = 0, j = 0;
};

// A cell is the quadrilateral of four neighbouring points; a point lies in it where the bilinear
// map of the cell's corners, in longitude and latitude (as CDO's bilinear remapping reads them),
// reaches it, longitudes taken across 180 degrees where the cell lies across it. A grid whose last
// column neighbours its first (one that goes round the earth) has a cell between the two, where a
// point is given the nearer of the two columns, since GrADS interpolates only between columns of
// the file.
class CellLocator {
 public:
  explicit CellLocator(const CurvilinearGrid& grid);
  ~CellLocator();
  CellLocator(const CellLocator&) = delete;
  CellLocator& operator=(const CellLocator&) = delete;

  // The place of (lon, lat), or none where it lies in no cell. Points asked one after the other
  // near each other are found fastest: the search starts from the cell of the last one.
  std::optional<NativePlace> locate(double lon, double lat);

 private:
  struct Index;
  struct Cell {
    int column = 0, row = 0;  // of its first corner, from 0
  };
  struct Solution {
    bool solved = false;
    double u = 0, v = 0;  // within the cell from its first corner: inside for both in [0, 1]
  };

  Solution solve(const Cell& cell, double lon, double lat) const;
  std::optional<NativePlace> walk(Cell from, int steps, double lon, double lat);
  NativePlace place_in(const Cell& cell, const Solution& s) const;
  int cell_columns() const { return cyclic_ ? grid_.columns : grid_.columns - 1; }

  const CurvilinearGrid& grid_;
  bool cyclic_ = false;
  int sample_stride_ = 1;
  double reach_ = 0;  // beyond this chord from every sampled point, no cell holds a point
  std::unique_ptr<Index> index_;
  std::optional<Cell> last_;
};

}  // namespace kelvora
