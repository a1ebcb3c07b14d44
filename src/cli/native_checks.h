// What a run takes of a native grid, checked before anything is written: the grid and the window
// of it must place points GrADS can show.
#pragma once

#include "model/grid.h"
#include "model/lat_lon_cover.h"

namespace kelvora {

// Where the points of `grid` that the windows `columns` and `rows` take lie on the earth
// (`window_given`: the windows come from -i or -j). GrADS interpolates within cells of four
// neighbouring points, so the grid needs two columns and two rows, and some four neighbouring
// points that have places and enclose a cell. Throws a Failure with status 3 where the inputs'
// grid has none, and with status 1 where the window has none.
GeographicPoints checked_native_points(const Grid& grid, const Window& columns, const Window& rows,
                                       bool window_given);

// Throws a Failure with status 1 where `window`, the points of -X and -Y of `shown`, the grid
// GrADS shows the native points `written` on, holds no point among them.
void check_shown_window(const Grid& written, const RectilinearGrid& window,
                        const RectilinearGrid& shown);

}  // namespace kelvora
