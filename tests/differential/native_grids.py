"""Native grids drawn over every PDEF kelvora writes, against PROJ and CDO through GrADS.

Each case is a field on a grid the generator draws: a rotated pole, a Lambert conformal conic
grid, a north or south polar stereographic one, or another CF mapping (Mercator, transverse
Mercator, Lambert azimuthal, oblique stereographic, Albers), of any size and spacing, its rows
stored from the south or the north, on GrADS's sphere or another figure; a curvilinear grid of
2-D latitudes and longitudes (from a rotated pole, across 180 degrees, perhaps with fills of -99,
NaN or 1e20 where a model leaves points out, or round the earth); a grid of one row or one column;
or a Gaussian grid read with strides. The fields are the native column and row of every point,
so that what GrADS shows at a point of its latitude-longitude grid is where it puts that point
on the native grid:

- for a mapping, PROJ (cs2cs, from the CF mapping alone) must put it there, within a thousandth
  of a step for ROTLL and BILIN and a tenth for LCC and NPS, GrADS's own formulas, and GrADS must
  show every point PROJ puts within the grid;
- for a curvilinear grid, CDO's bilinear remapping of the same fields onto that grid must give
  the same, where both give a value;
- for a Gaussian grid, GrADS must show at each point what its sdfopen shows of the input there;
- a grid of one row or one column, which GrADS shows nowhere, is refused with its line.

The data file must hold the field as stored, rows from the south.
"""

import math
import os
import subprocess

import check

TOOLS = ["grads", "cs2cs", "cdo"]
MODULES = ["netCDF4", "numpy"]
CASES = 48

GRADS_LCC_RADIUS = 6371229.0
GRADS_NPS_RADIUS = 6371200.0
UNDEF = -9.99e8


class GridCase(check.Case):
    def __init__(self, number):
        super().__init__(number, "")
        self.kind = ""
        self.nx = self.ny = 0
        self.x = self.y = None  # native coordinates as stored
        self.units = "m"
        self.mapping = {}  # CF attributes of the grid mapping
        self.proj = ""  # the same as a PROJ string
        self.scale = 1.0  # metres of a unit of x and y
        self.lat2d = self.lon2d = None  # of a curvilinear grid, as stored
        self.missing = None  # points (row, column) left out, missing in the field too
        self.fill = None  # the fill value of the coordinates
        self.pdef = []  # the PDEF kinds the grid may get
        self.refusal = None
        self.options = []
        self.gaussian = None  # (latitudes as stored, longitudes)
        self.round_the_earth = False
        self.wobbling = False  # rows that wobble about parallels on evenly spaced meridians
        self.large = False

    # ---- the file ----

    def make(self, folder):
        import netCDF4
        import numpy

        with netCDF4.Dataset(os.path.join(folder, "in.nc"), "w", format="NETCDF4_CLASSIC") as f:
            if self.gaussian:
                return self.make_gaussian(f)
            f.createDimension("y", self.ny)
            f.createDimension("x", self.nx)
            i = f.createVariable("i", "f4", ("y", "x"), fill_value=1e20)
            j = f.createVariable("j", "f4", ("y", "x"), fill_value=1e20)
            columns, rows = numpy.meshgrid(numpy.arange(1, self.nx + 1, dtype="f4"),
                                           numpy.arange(1, self.ny + 1, dtype="f4"))
            if self.missing is not None:
                columns[self.missing] = 1e20
                rows[self.missing] = 1e20
            i[:], j[:] = columns, rows
            if self.kind == "curvilinear":
                lat = f.createVariable("lat", "f8", ("y", "x"), fill_value=self.fill)
                lat.units = "degrees_north"
                lon = f.createVariable("lon", "f8", ("y", "x"), fill_value=self.fill)
                lon.units = "degrees_east"
                lat.set_auto_mask(False)
                lon.set_auto_mask(False)
                lat[:], lon[:] = self.lat2d, self.lon2d
                i.coordinates = j.coordinates = "lon lat"
                return self.options + ["--var", "i,j", "in.nc"]
            crs = f.createVariable("crs", "i4", ())
            for name, value in self.mapping.items():
                setattr(crs, name, value)
            x = f.createVariable("x", "f8", ("x",))
            y = f.createVariable("y", "f8", ("y",))
            if self.kind == "rotated":
                x.standard_name, y.standard_name = "grid_longitude", "grid_latitude"
                x.units = y.units = "degrees"
            else:
                x.standard_name, y.standard_name = ("projection_x_coordinate",
                                                    "projection_y_coordinate")
                x.units = y.units = self.units
            x[:], y[:] = self.x, self.y
            i.grid_mapping = j.grid_mapping = "crs"
        return self.options + ["--var", "i,j", "in.nc"]

    def make_gaussian(self, f):
        import numpy

        lats, lons = self.gaussian
        f.createDimension("lat", len(lats))
        f.createDimension("lon", len(lons))
        lat = f.createVariable("lat", "f8", ("lat",))
        lat.units = "degrees_north"
        lon = f.createVariable("lon", "f8", ("lon",))
        lon.units = "degrees_east"
        lat[:], lon[:] = lats, lons
        var = f.createVariable("var", "f4", ("lat", "lon"))
        var[:] = numpy.arange(len(lats) * len(lons), dtype="f4").reshape(var.shape)
        return self.options + ["in.nc"]

    # ---- what kelvora wrote ----

    def check(self, folder, run):
        if self.refusal:
            return check.refusal_faults(run, 3, self.refusal)
        if run.status != 0:
            return ["status %d: %s" % (run.status, run.err.strip())]
        if self.gaussian:
            return self.check_gaussian(folder)
        import numpy

        faults = []
        pdef = check.descriptor_line(folder, "PDEF").split()
        kind = pdef[3] if len(pdef) > 3 else ""
        if kind not in self.pdef:
            faults.append("PDEF %s, not %s" % (kind or "none", " or ".join(self.pdef)))
        self.pdef_kind = kind
        data = numpy.fromfile(os.path.join(folder, "oskcoads.dat"), dtype="f4")
        columns, rows = numpy.meshgrid(numpy.arange(1, self.nx + 1, dtype="f4"),
                                       numpy.arange(1, self.ny + 1, dtype="f4"))
        if self.missing is not None:
            columns[self.missing] = -1e10
            rows[self.missing] = -1e10
        if self.south_last():
            columns, rows = columns[::-1], rows[::-1]
        if not numpy.array_equal(data, numpy.concatenate([columns.ravel(), rows.ravel()])):
            faults.append("the data file does not hold the field as stored, rows from the south")
        self.shown = shown_grid(folder)
        if self.kind == "rotated":
            # A rotation keeps distances: the points' spacing along the earth is their spacing
            # on the rotated sphere, the typical (median) distance to the nearer of the next
            # point along the row and along the column.
            want = shown_step(rotated_spacing(self.x, self.y))
            for axis in ("dlon", "dlat"):
                if abs(self.shown[axis] - want) > 1e-9:
                    faults.append("shown every %g (%s), not every %g" %
                                  (self.shown[axis], axis, want))
        return faults

    def south_last(self):
        return self.y is not None and len(self.y) > 1 and self.y[1] < self.y[0]

    def check_gaussian(self, folder):
        import numpy

        lats, lons = self.gaussian
        j1, j2, jdel = self.window_j
        i1, i2, idel = self.window_i
        south_first = lats[::-1] if lats[0] > lats[-1] else lats
        want_lats = south_first[j1 - 1:j2:jdel]
        faults = []
        ydef = descriptor_axis(folder, "YDEF")
        written = ["%.8g" % v for v in want_lats]
        if ydef != (["%d" % len(want_lats), "LEVELS"] + written if len(want_lats) > 1 else ydef):
            faults.append("YDEF %s, not the latitudes %s" % (" ".join(ydef), " ".join(written)))
        field = numpy.arange(len(lats) * len(lons), dtype="f4").reshape(len(lats), len(lons))
        if lats[0] > lats[-1]:
            field = field[::-1]
        want = field[j1 - 1:j2:jdel, i1 - 1:i2:idel].ravel()
        data = numpy.fromfile(os.path.join(folder, "oskcoads.dat"), dtype="f4")
        if not numpy.array_equal(data, want):
            faults.append("the data file does not hold rows %d to %d by %d, columns %d to %d "
                          "by %d" % (j1, j2, jdel, i1, i2, idel))
        self.written_lats = list(want_lats)
        self.written_lons = list(lons[i1 - 1:i2:idel])
        return faults

    # ---- through GrADS ----

    def probe(self, folder):
        if self.gaussian:
            return self.probe_gaussian(folder)
        s = self.shown
        script = "'open %s'\n'set x 1 %d'\n'set y 1 %d'\n'set undef %g'\n" % (
            os.path.join(folder, "oskcoads.ctl"), s["nx"], s["ny"], UNDEF)
        for n, var in enumerate(grads_variables(folder)):
            script += ("'set gxout fwrite'\n'set fwrite %s'\n'd %s'\n'disable fwrite'\n" %
                       (os.path.join(folder, "grads_%d.bin" % n), var))
        return script + "'reinit'\n"

    def probe_gaussian(self, folder):
        script = "'open %s'\n'sdfopen %s'\n" % (os.path.join(folder, "oskcoads.ctl"),
                                                 os.path.join(folder, "in.nc"))
        for k in self.gaussian_points:
            jy, ix = k
            lat, lon = self.written_lats[jy - 1], self.written_lons[ix - 1]
            script += ("'set dfile 1'\n'set t 1'\n'set x %d'\n'set y %d'\n'd in'\n"
                       "say '@ %d %d %d ours 'subwrd(result,4)\n"
                       "'set dfile 2'\n'set t 1'\n'set lon %.10g'\n'set lat %.10g'\n'd var'\n"
                       "say '@ %d %d %d theirs 'subwrd(result,4)\n" %
                       (ix, jy, self.number, jy, ix, lon, lat, self.number, jy, ix))
        return script + "'reinit'\n"

    def shown_faults(self, folder):
        import numpy

        s = self.shown
        size = s["nx"] * s["ny"]
        try:
            gi = numpy.fromfile(os.path.join(folder, "grads_0.bin"), dtype="f4")
            gj = numpy.fromfile(os.path.join(folder, "grads_1.bin"), dtype="f4")
        except OSError:
            return ["GrADS showed nothing"]
        if gi.size != size or gj.size != size:
            return ["GrADS showed %d and %d points, not %d" % (gi.size, gj.size, size)]
        gi = numpy.where(numpy.abs(gi) > 1e8, numpy.nan, gi).reshape(s["ny"], s["nx"])
        gj = numpy.where(numpy.abs(gj) > 1e8, numpy.nan, gj).reshape(s["ny"], s["nx"])
        if self.kind == "curvilinear":
            return self.curvilinear_faults(folder, gi, gj, s)
        ri, rj = proj_indices(self, s)
        tolerance = 0.1 if self.pdef_kind in ("LCC", "NPS") else 1e-3
        return compare(gi, gj, ri, rj, tolerance, "PROJ")


    def curvilinear_faults(self, folder, gi, gj, s):
        """The .pdef file gives a shown point a native place exactly where the point lies in a
        cell of the grid (one of four corners that have positions), and the place that cell's
        bilinear map gives it (in a cell between the last column and the first of a grid round
        the earth, the nearer of those two columns). GrADS shows there what it interpolates
        between the native points about that place, where all four have values, and nowhere
        else; on a grid with every position, that is, but on the few points where CDO finds
        another cell, what CDO's bilinear remapping of the same fields gives."""
        import numpy

        lons, lats = shown_points(s)
        if self.wobbling:
            inside, unsure, seam, pi, pj = wobbling_cells(self, lons, lats)
        else:
            inside, unsure, seam, pi, pj = cells_holding(self.lon2d, self.lat2d, self.fill, lons,
                                                         lats, self.round_the_earth)
        # Between the last column and the first, the nearer of the two.
        pi = numpy.where(seam & (pi - self.nx < 0.5), self.nx, numpy.where(seam, 1, pi))
        faults = self.points_file_faults(folder, s, inside, unsure, pi, pj, lons, lats)
        fi, fj = self.points_file
        # GrADS interpolates between columns floor(i) and floor(i) + 1, rows likewise.
        placed = fi != -999
        c = numpy.clip(numpy.floor(fi).astype(int) - 1, 0, self.nx - 1)
        r = numpy.clip(numpy.floor(fj).astype(int) - 1, 0, self.ny - 1)
        c1, r1 = numpy.minimum(c + 1, self.nx - 1), numpy.minimum(r + 1, self.ny - 1)
        missing = self.missing if self.missing is not None else numpy.zeros(
            (self.ny, self.nx), dtype=bool)
        valued = placed & ~(missing[r, c] | missing[r, c1] | missing[r1, c] | missing[r1, c1])
        shows = ~numpy.isnan(gi)
        wrong = shows != valued
        if wrong.any():
            at = tuple(numpy.argwhere(wrong)[0])
            faults.append("GrADS shows %d points where the .pdef file puts none or a neighbour "
                          "has no value, and not %d where they have; the first at %.4f E %.4f N" %
                          ((wrong & shows).sum(), (wrong & ~shows).sum(), lons[at], lats[at]))
        both = valued & shows
        for got, want, what in ((gi, fi, "column"), (gj, fj, "row")):
            off = both & (numpy.abs(got - want) > 1e-3)
            if off.any():
                at = tuple(numpy.argwhere(off)[0])
                faults.append("GrADS shows %.4f E %.4f N at native %s %.4f, not %.4f" %
                              (lons[at], lats[at], what, got[at], want[at]))
        if not shows.any():
            faults.append("GrADS shows no point")
        # CDO's remapping of the same fields gives the same at nearly every point both give, on
        # a grid whose every point has its position (CDO's cells about one without are none).
        if self.large or self.missing is not None:
            return faults  # too many for CDO within the suite's time, or no reference
        ri, rj = cdo_remapped(folder, s)
        cdo = both & ~seam & ~numpy.isnan(ri)
        agree = cdo & (numpy.abs(gi - ri) <= 1e-3) & (numpy.abs(gj - rj) <= 1e-3)
        if agree.sum() < 0.9 * cdo.sum():
            faults.append("GrADS and CDO's remapbil agree on %d of the %d points both give" %
                          (agree.sum(), cdo.sum()))
        return faults

    def points_file_faults(self, folder, s, inside, unsure, pi, pj, lons, lats):
        """The native i and j the .pdef file gives each shown point: NO_NATIVE_POINT (-999)
        where it lies in no cell, its place in the cell where it lies in one (a hair before the
        last column or row, which GrADS interpolates from the one before)."""
        import numpy

        pdef = numpy.fromfile(os.path.join(folder, "oskcoads.pdef"), dtype="f4")
        if pdef.size != 3 * s["nx"] * s["ny"]:
            self.points_file = (numpy.full(lons.shape, -999.0),) * 2
            return [".pdef file of %d values, not 3 grids of the %d points shown" %
                    (pdef.size, s["nx"] * s["ny"])]
        fi, fj = pdef[:s["nx"] * s["ny"]], pdef[s["nx"] * s["ny"]:2 * s["nx"] * s["ny"]]
        fi, fj = fi.reshape(s["ny"], s["nx"]), fj.reshape(s["ny"], s["nx"])
        self.points_file = fi.astype("f8"), fj.astype("f8")
        faults = []
        placed = fi != -999
        wrong = (placed != inside) & ~unsure
        if wrong.any():
            at = tuple(numpy.argwhere(wrong)[0])
            faults.append(".pdef places %d points that lie in no cell, and not %d that do; the "
                          "first at %.4f E %.4f N (i %g, j %g)" %
                          ((wrong & placed).sum(), (wrong & ~placed).sum(), lons[at], lats[at],
                           fi[at], fj[at]))
        both = inside & placed & ~unsure
        for got, want, what in ((fi, pi, "column"), (fj, pj, "row")):
            off = both & (numpy.abs(got - want) > 1e-3)
            if off.any():
                at = tuple(numpy.argwhere(off)[0])
                faults.append(".pdef puts %d points off their cells' places; the first at %.4f E "
                              "%.4f N at native %s %.5f, not %.5f" %
                              (off.sum(), lons[at], lats[at], what, got[at], want[at]))
        return faults


def wobbling_cells(case, lons, lats):
    """cells_holding for rows that wobble about parallels on evenly spaced meridians round the
    earth, worked out along each shown meridian: there a cell's column and its u are the
    meridian's, and its row and v where the latitude lies between the two rows' latitudes at
    that u."""
    import numpy

    ny, nx = case.lat2d.shape
    missing = case.missing if case.missing is not None else numpy.zeros((ny, nx), dtype=bool)
    step = 360.0 / nx
    shape = lons.shape
    inside = numpy.zeros(shape, dtype=bool)
    unsure = numpy.zeros(shape, dtype=bool)
    seam = numpy.zeros(shape, dtype=bool)
    pi = numpy.full(shape, numpy.nan)
    pj = numpy.full(shape, numpy.nan)
    for x in range(shape[1]):
        at = (lons[0, x] % 360.0) / step
        c0 = int(numpy.floor(at))
        u = at - c0
        c0 %= nx
        c1 = (c0 + 1) % nx
        # Each row's latitude at this meridian, and whether the cells above it have all corners.
        rows = (1 - u) * case.true_lat2d[:, c0] + u * case.true_lat2d[:, c1]
        whole = ~(missing[:-1, c0] | missing[:-1, c1] | missing[1:, c0] | missing[1:, c1])
        lat = lats[:, x]
        r = numpy.searchsorted(rows, lat, side="right") - 1
        within = (r >= 0) & (r < ny - 1)
        rc = numpy.clip(r, 0, ny - 2)
        ok = within & whole[rc]
        if u == 0:
            # On a meridian of the grid, a point lies in the cells on both sides of it.
            west = (c0 - 1) % nx
            ok |= within & ~(missing[:-1, west] | missing[1:, west] | missing[:-1, c0] |
                             missing[1:, c0])[rc]
        inside[:, x] = ok
        unsure[:, x] = (numpy.abs(lat - rows[0]) < 1e-7) | (numpy.abs(lat - rows[-1]) < 1e-7)
        seam[:, x] = ok & (c1 == 0)
        pi[:, x] = numpy.where(ok, c0 + 1 + u, numpy.nan)
        pj[:, x] = numpy.where(ok, rc + 1 + (lat - rows[rc]) / (rows[rc + 1] - rows[rc]),
                               numpy.nan)
    return inside, unsure, seam, pi, pj


def cells_holding(lon2d, lat2d, fill, lons, lats, wrap):
    """For each shown point: whether it lies in a cell of the curvilinear grid (in longitude and
    latitude, the longitudes of each cell taken about the point), whether that is too close to
    tell, and whether the cell is one between the last column and the first."""
    import numpy

    ny, nx = lon2d.shape
    valid = (numpy.abs(lat2d) <= 90) & (numpy.abs(lon2d) <= 720)
    if fill is not None:
        valid &= lat2d != fill
    inside = numpy.zeros(lons.shape, dtype=bool)
    edge = numpy.zeros(lons.shape, dtype=bool)
    seam = numpy.zeros(lons.shape, dtype=bool)
    place_i = numpy.full(lons.shape, numpy.nan)
    place_j = numpy.full(lons.shape, numpy.nan)
    pairs = [(c, c + 1) for c in range(nx - 1)] + ([(nx - 1, 0)] if wrap else [])
    for r in range(ny - 1):
        for c0, c1 in pairs:
            corners = [(r, c0), (r, c1), (r + 1, c1), (r + 1, c0)]
            if not all(valid[k] for k in corners):
                continue
            # Longitudes about the cell's first corner, the point's too.
            first = lon2d[corners[0]]
            at = ((lons - first + 180) % 360) - 180
            x = [((lon2d[k] - first + 180) % 360) - 180 - at for k in corners]
            y = [lat2d[k] - lats for k in corners]
            crosses = []
            for a in range(4):
                b = (a + 1) % 4
                length = numpy.hypot(x[b] - x[a], y[b] - y[a]) + 1e-300
                crosses.append((x[a] * y[b] - x[b] * y[a]) / length)
            crosses = numpy.array(crosses)
            # Either orientation, as the rows run.
            for sign in (1, -1):
                d = sign * crosses
                within = (d >= 0).all(axis=0)
                near = (numpy.abs(d) < 1e-4).any(axis=0) & (d > -1e-4).all(axis=0)
                inside |= within
                edge |= near
                if c1 == 0:
                    seam |= within
                if within.any():
                    u, v = bilinear_inverse([xk[within] for xk in x], [yk[within] for yk in y])
                    place_i[within] = c0 + 1 + u
                    place_j[within] = r + 1 + v
    return inside, edge & ~(inside & ~edge), seam, place_i, place_j


def bilinear_inverse(x, y):
    """(u, v) of the origin in the cell whose corners, about it, are (x, y): the bilinear map
    P(u, v) = P0 + (P1 - P0) u + (P3 - P0) v + (P0 - P1 + P2 - P3) u v, solved by Newton's method,
    as CDO's bilinear remapping reads a cell."""
    import numpy

    bx, cx, dx = x[1] - x[0], x[3] - x[0], x[0] - x[1] + x[2] - x[3]
    by, cy, dy = y[1] - y[0], y[3] - y[0], y[0] - y[1] + y[2] - y[3]
    u = numpy.full(x[0].shape, 0.5)
    v = numpy.full(x[0].shape, 0.5)
    for _ in range(50):
        fx = x[0] + bx * u + cx * v + dx * u * v
        fy = y[0] + by * u + cy * v + dy * u * v
        a, b, c, d = bx + dx * v, cx + dx * u, by + dy * v, cy + dy * u
        det = a * d - b * c
        u, v = u - (d * fx - b * fy) / det, v - (a * fy - c * fx) / det
    return numpy.clip(u, 0, 1), numpy.clip(v, 0, 1)


def grads_variables(folder):
    """The names of the descriptor's variables, in order: the fields i and j."""
    with open(os.path.join(folder, "oskcoads.ctl")) as f:
        lines = f.read().split("\nVARS")[1].splitlines()[1:]
    return [line.split()[0] for line in lines[:lines.index("ENDVARS")]]


def descriptor_axis(folder, key):
    """The words of a descriptor's axis after its name, over its continuation lines."""
    with open(os.path.join(folder, "oskcoads.ctl")) as f:
        lines = f.read().splitlines()
    words = []
    for k, line in enumerate(lines):
        if line.startswith(key):
            words = line.split()[1:]
            for more in lines[k + 1:]:
                if not more.startswith(" "):
                    break
                words += more.split()
    return words


def rotated_spacing(x, y):
    import numpy

    lon, lat = numpy.meshgrid(numpy.radians(x), numpy.radians(y))

    def arc(lon1, lat1, lon2, lat2):
        a = numpy.sin((lat2 - lat1) / 2) ** 2 + \
            numpy.cos(lat1) * numpy.cos(lat2) * numpy.sin((lon2 - lon1) / 2) ** 2
        return numpy.degrees(2 * numpy.arcsin(numpy.sqrt(numpy.minimum(1, a))))

    along = numpy.full(lon.shape, numpy.inf)
    up = numpy.full(lon.shape, numpy.inf)
    along[:, :-1] = arc(lon[:, :-1], lat[:, :-1], lon[:, 1:], lat[:, 1:])
    up[:-1, :] = arc(lon[:-1, :], lat[:-1, :], lon[1:, :], lat[1:, :])
    shorter = numpy.minimum(along, up)
    shorter = shorter[numpy.isfinite(shorter)]
    return float(numpy.sort(shorter)[len(shorter) // 2])


def shown_step(spacing):
    """The largest of 1, 1.2, 1.25, 1.5, 2, 2.5, 3, 4, 5, 6 or 8 times a power of ten that is no
    coarser than `spacing` (up to a hundredth of it)."""
    best = 0.0
    for power in range(-6, 7):
        for m in (1, 1.2, 1.25, 1.5, 2, 2.5, 3, 4, 5, 6, 8):
            step = m * 10.0 ** power
            if step <= spacing * 1.01 and step > best:
                best = step
    return float("%.12g" % best)


def shown_grid(folder):
    x = descriptor_axis(folder, "XDEF")
    y = descriptor_axis(folder, "YDEF")
    return {"nx": int(x[0]), "lon0": float(x[2]), "dlon": float(x[3]), "ny": int(y[0]),
            "lat0": float(y[2]), "dlat": float(y[3])}


def shown_points(s):
    import numpy

    lons = s["lon0"] + s["dlon"] * numpy.arange(s["nx"])
    lats = s["lat0"] + s["dlat"] * numpy.arange(s["ny"])
    return numpy.meshgrid(lons, lats)


def proj_indices(case, s):
    """The native column and row (from 1, of the grid as stored) that PROJ puts each point of
    the shown grid at; NaN where it places it outside the grid."""
    import numpy

    lons, lats = shown_points(s)
    text = "".join("%.10f %.10f\n" % (lo, la) for lo, la in zip(lons.ravel(), lats.ravel()))
    figure = case.proj_figure
    r = subprocess.run(["cs2cs", "-f", "%.12f", "+proj=longlat " + figure, "+to", case.proj],
                       input=text, capture_output=True, text=True, check=True)
    xy = numpy.array([[float(v) if v != "*" else numpy.nan for v in line.split()[:2]]
                      for line in r.stdout.splitlines()])
    x = xy[:, 0].reshape(lons.shape) / case.scale
    y = xy[:, 1].reshape(lons.shape) / case.scale
    if case.kind == "rotated":
        # A rotated longitude is one a turn away too: the one among the grid's.
        middle = (case.x[0] + case.x[-1]) / 2
        x = x - 360 * numpy.round((x - middle) / 360)
    i = 1 + (x - case.x[0]) / (case.x[1] - case.x[0])
    j = 1 + (y - case.y[0]) / (case.y[1] - case.y[0])
    outside = ~((i >= 1) & (i <= case.nx) & (j >= 1) & (j <= case.ny))
    i[outside] = numpy.nan
    j[outside] = numpy.nan
    return i, j


def cdo_remapped(folder, s):
    """CDO's bilinear remapping of the fields onto the shown grid."""
    import netCDF4
    import numpy

    with open(os.path.join(folder, "shown.txt"), "w") as f:
        f.write("gridtype = lonlat\nxsize = %d\nysize = %d\nxfirst = %.10g\nxinc = %.10g\n"
                "yfirst = %.10g\nyinc = %.10g\n" %
                (s["nx"], s["ny"], s["lon0"], s["dlon"], s["lat0"], s["dlat"]))
    subprocess.run(["cdo", "-s", "-O", "remapbil,shown.txt", "in.nc", "cdo.nc"], cwd=folder,
                   check=True, capture_output=True)
    with netCDF4.Dataset(os.path.join(folder, "cdo.nc")) as f:
        i = numpy.ma.filled(f["i"][:].astype("f8"), numpy.nan).reshape(s["ny"], s["nx"])
        j = numpy.ma.filled(f["j"][:].astype("f8"), numpy.nan).reshape(s["ny"], s["nx"])
    return i, j


def compare(gi, gj, ri, rj, tolerance, reference):
    """Where GrADS and the reference both give the native place, within `tolerance` of a step;
    where only one does, on the rim of what either gives (the cells at a grid's edge, which one
    may take and the other not)."""
    import numpy

    faults = []
    both = ~numpy.isnan(gi) & ~numpy.isnan(ri)
    worst = 0.0
    if both.any():
        worst = max(numpy.max(numpy.abs(gi - ri)[both]), numpy.max(numpy.abs(gj - rj)[both]))
    if worst > tolerance:
        at = numpy.argwhere(both & ((numpy.abs(gi - ri) > tolerance) |
                                    (numpy.abs(gj - rj) > tolerance)))[0]
        faults.append("GrADS puts shown point (x %d, y %d) at native (%.4f, %.4f), %s at "
                      "(%.4f, %.4f)" % (at[1] + 1, at[0] + 1, gi[tuple(at)], gj[tuple(at)],
                                        reference, ri[tuple(at)], rj[tuple(at)]))
    alone = numpy.isnan(gi) != numpy.isnan(ri)
    neither = numpy.isnan(gi) & numpy.isnan(ri)
    rim = numpy.zeros_like(alone)
    rim[0, :] = rim[-1, :] = rim[:, 0] = rim[:, -1] = True
    near = numpy.zeros_like(alone)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            near |= numpy.roll(numpy.roll(neither, dy, 0), dx, 1)
    inside = alone & ~rim & ~near
    if inside.any():
        at = numpy.argwhere(inside)[0]
        faults.append("%d shown points placed by %s alone inside what both place; the first: "
                      "x %d, y %d (GrADS %s, %s %s)" %
                      (inside.sum(), "GrADS or " + reference, at[1] + 1, at[0] + 1,
                       gi[tuple(at)], reference, ri[tuple(at)]))
    if both.sum() < 0.5 * (~numpy.isnan(ri)).sum():
        faults.append("GrADS shows %d of the %d points %s places" %
                      (both.sum(), (~numpy.isnan(ri)).sum(), reference))
    return faults


def check_with_grads(cases, folders, faults, top):
    cases = [c for c in cases if not c.refusal]
    if not cases:
        return
    lines = check.run_grads("".join(c.probe(folders[c.number]) for c in cases), top)
    said = {}
    for line in lines:
        number, jy, ix, who, value = line.split(" ", 4)
        said[(int(number), int(jy), int(ix), who)] = value.strip()
    for c in cases:
        if c.gaussian:
            for jy, ix in c.gaussian_points:
                ours, theirs = said.get((c.number, jy, ix, "ours")), said.get(
                    (c.number, jy, ix, "theirs"))
                if ours is None or ours != theirs:
                    faults[c.number].append("GrADS shows %s at column %d, row %d; sdfopen of the "
                                            "input %s there" % (ours, ix, jy, theirs))
            continue
        faults[c.number] += c.shown_faults(folders[c.number])


# ---- the generator ----

def axis(first, step, n):
    return [first + k * step for k in range(n)]


def draw_size(rng):
    return rng.choice([2, 3, 7, 12, 20, 33]), rng.choice([2, 3, 6, 11, 20, 31])


def rotated(rng, case):
    plat = round(rng.uniform(5, 85), 2)
    plon = round(rng.uniform(-180, 180), 2)
    turn = 0 if rng.random() < 0.8 else round(rng.uniform(-30, 30), 1)
    step = rng.choice([0.11, 0.22, 0.44, 0.5, 1.0])
    case.nx, case.ny = draw_size(rng)
    # Rotated longitudes about 0, or about 180 as some models count them (PROJ gives them within
    # half a turn of 0).
    west = rng.choice([rng.uniform(-20, 10), rng.uniform(-20, 10), rng.uniform(165, 178),
                       rng.uniform(-195, -182)])
    case.x = axis(round(west, 2), step, case.nx)
    case.y = axis(round(rng.uniform(-20, 10), 2), step, case.ny)
    case.mapping = {"grid_mapping_name": "rotated_latitude_longitude",
                    "grid_north_pole_latitude": plat, "grid_north_pole_longitude": plon}
    if turn:
        case.mapping["north_pole_grid_longitude"] = turn
    case.proj = ("+proj=ob_tran +o_proj=longlat +o_lon_p=%.10g +o_lat_p=%.10g +lon_0=%.10g +R=1"
                 % (turn, plat, 180 + plon))
    case.proj_figure = "+R=1"
    # GrADS's ROTLL holds within a quarter turn of the rotated meridian 0.
    first = (case.x[0] + 180) % 360 - 180
    near = -90 < first and first + (case.nx - 1) * step < 90
    case.pdef = ["ROTLL"] if not turn and near else ["BILIN"]
    case.kind = "rotated"
    case.name = "rotated pole %s, %d x %d every %g" % (case.mapping, case.nx, case.ny, step)


def figure(rng, grads_radius):
    """The earth's figure as CF attributes and as PROJ's."""
    kind = rng.choice(["grads", "grads", "wgs84", "sphere"])
    if kind == "grads":
        return {"earth_radius": grads_radius}, "+R=%.10g" % grads_radius, True
    if kind == "sphere":
        return {"earth_radius": 6370000.0}, "+R=6370000", False
    return {}, "+ellps=WGS84", False


def projected(rng, case, name):
    case.nx, case.ny = draw_size(rng)
    km = rng.random() < 0.3
    case.units, case.scale = ("km", 1000.0) if km else ("m", 1.0)
    if name == "lambert":
        earth, proj_earth, grads = figure(rng, GRADS_LCC_RADIUS)
        lat0 = round(rng.choice([1, -1]) * rng.uniform(20, 70), 1)
        parallels = sorted([lat0 - rng.uniform(0, 15), lat0 + rng.uniform(0, 15)])
        if rng.random() < 0.3:
            parallels = [lat0]
        lon0 = round(rng.uniform(-180, 180), 1)
        step = rng.choice([5000, 12000, 30000, 50000])
        case.mapping = dict(grid_mapping_name="lambert_conformal_conic",
                            standard_parallel=[round(p, 2) for p in parallels],
                            longitude_of_central_meridian=lon0,
                            latitude_of_projection_origin=lat0, **earth)
        sp = case.mapping["standard_parallel"]
        case.proj = "+proj=lcc +lat_1=%g +lat_2=%g +lat_0=%g +lon_0=%g %s" % (
            sp[0], sp[-1], lat0, lon0, proj_earth)
        case.pdef = ["LCC"] if grads else ["LCC", "BILIN"]
    elif name == "polar":
        north = rng.random() < 0.7
        earth, proj_earth, grads = figure(rng, GRADS_NPS_RADIUS)
        true_at = 60 if rng.random() < 0.7 else round(rng.uniform(50, 80), 1)
        below = round(rng.uniform(-180, 180), 1)
        step = rng.choice([25000, 50000, 100000])
        sign = 1 if north else -1
        case.mapping = dict(grid_mapping_name="polar_stereographic",
                            straight_vertical_longitude_from_pole=below,
                            latitude_of_projection_origin=90.0 * sign,
                            standard_parallel=sign * true_at, **earth)
        case.proj = "+proj=stere +lat_0=%g +lat_ts=%g +lon_0=%g %s" % (90 * sign,
                                                                        sign * true_at, below,
                                                                        proj_earth)
        case.pdef = (["BILIN"] if not north or true_at != 60 else
                     ["NPS"] if grads else ["NPS", "BILIN"])
    else:
        step = rng.choice([10000, 25000, 50000])
        lon0, lat0 = round(rng.uniform(-180, 180), 1), round(rng.uniform(-60, 60), 1)
        name = rng.choice(["mercator", "transverse_mercator", "lambert_azimuthal_equal_area",
                           "stereographic", "albers_conical_equal_area"])
        earth, proj_earth, _ = figure(rng, 6371000.0)
        if name == "mercator":
            case.mapping = dict(longitude_of_projection_origin=lon0, standard_parallel=lat0 / 2)
            case.proj = "+proj=merc +lon_0=%g +lat_ts=%g" % (lon0, lat0 / 2)
        elif name == "transverse_mercator":
            case.mapping = dict(longitude_of_central_meridian=lon0,
                                latitude_of_projection_origin=lat0,
                                scale_factor_at_central_meridian=0.9996)
            case.proj = "+proj=tmerc +lon_0=%g +lat_0=%g +k_0=0.9996" % (lon0, lat0)
        elif name == "lambert_azimuthal_equal_area":
            case.mapping = dict(longitude_of_projection_origin=lon0,
                                latitude_of_projection_origin=lat0)
            case.proj = "+proj=laea +lon_0=%g +lat_0=%g" % (lon0, lat0)
        elif name == "stereographic":
            case.mapping = dict(longitude_of_projection_origin=lon0,
                                latitude_of_projection_origin=lat0,
                                scale_factor_at_projection_origin=1.0)
            case.proj = "+proj=stere +lon_0=%g +lat_0=%g +k_0=1" % (lon0, lat0)
        else:
            case.mapping = dict(longitude_of_central_meridian=lon0,
                                latitude_of_projection_origin=lat0,
                                standard_parallel=[lat0 - 10, lat0 + 10])
            case.proj = "+proj=aea +lon_0=%g +lat_0=%g +lat_1=%g +lat_2=%g" % (
                lon0, lat0, lat0 - 10, lat0 + 10)
        case.mapping["grid_mapping_name"] = name
        case.mapping.update(earth)
        case.proj += " " + proj_earth
        case.pdef = ["BILIN"]
    case.proj_figure = proj_earth
    # Somewhere about the projection's origin, off its centre.
    x0 = rng.uniform(-0.8, 0.2) * step * case.nx
    y0 = rng.uniform(-0.8, 0.2) * step * case.ny
    case.x = axis(round(x0 / case.scale, 3), step / case.scale, case.nx)
    case.y = axis(round(y0 / case.scale, 3), step / case.scale, case.ny)
    case.kind = name
    case.name = "%s %s, %d x %d every %g %s" % (name, case.mapping, case.nx, case.ny,
                                                step / case.scale, case.units)


def curvilinear(rng, case):
    """2-D positions of a rotated pole's points (across 180 where its pole puts them there), or
    of a global grid with wobbling rows, without a mapping; perhaps with points left out."""
    import numpy

    if case.large or rng.random() < 0.25:
        # Rows that wobble about parallels, on meridians every few degrees, or, large, on so many
        # that the k-d tree holds every few points and a point's cell is found by walking to it.
        case.nx, case.ny = (768, 60) if case.large else rng.choice([(36, 18), (48, 24),
                                                                      (72, 30)])
        lon = numpy.linspace(0, 360, case.nx, endpoint=False)
        lat = numpy.linspace(-40, 40, case.ny) if case.large else numpy.linspace(-80, 80, case.ny)
        lon2d, lat2d = numpy.meshgrid(lon, lat)
        lat2d = lat2d + 2 * numpy.sin(numpy.radians(lon2d) * 3)
        case.true_lat2d = lat2d
        case.name = "curvilinear round the earth, %d x %d" % (case.nx, case.ny)
        case.round_the_earth = case.wobbling = True
    else:
        # Away from the poles, where cells of longitude and latitude are no cells.
        lat2d = numpy.array([90.0])
        while numpy.abs(lat2d).max() > 80:
            rotated(rng, case)
            if rng.random() < 0.5:
                case.mapping["grid_north_pole_longitude"] = 0.0  # points across 180
                case.proj = case.proj.replace(case.proj.split("+lon_0=")[1].split()[0], "180")
            lon2d, lat2d = numpy.meshgrid(case.x, case.y)
            text = "".join("%.12f %.12f\n" % (a, b)
                           for a, b in zip(lon2d.ravel(), lat2d.ravel()))
            r = subprocess.run(["cs2cs", "-f", "%.12f", "-I", "+proj=longlat +R=1", "+to",
                                case.proj], input=text, capture_output=True, text=True,
                               check=True)
            ll = numpy.array([[float(v) for v in line.split()[:2]]
                              for line in r.stdout.splitlines()])
            lon2d = ll[:, 0].reshape(case.ny, case.nx)
            lat2d = ll[:, 1].reshape(case.ny, case.nx)
        if rng.random() < 0.5:
            lon2d = numpy.where(lon2d < 0, lon2d + 360, lon2d)  # 0 to 360, as many models give
        case.name = "curvilinear of a " + case.name
    case.mapping, case.x, case.y = {}, None, None
    if rng.random() < 0.7 and case.nx > 5 and case.ny > 5:
        # Points left out, as an ocean model leaves out land: their positions a fill value.
        case.fill = rng.choice([-99.0, -99.0, 1e20, float("nan")])
        missing = numpy.zeros((case.ny, case.nx), dtype=bool)
        # Not beside the last column or row, which GrADS interpolates from the one before.
        r0, c0 = rng.randint(1, case.ny - 5), rng.randint(1, case.nx - 5)
        missing[r0:r0 + 2, c0:c0 + 2] = True
        lat2d = numpy.where(missing, case.fill, lat2d)
        lon2d = numpy.where(missing, case.fill, lon2d)
        case.missing = missing
        case.name += ", points left out with positions of %g" % case.fill
    case.lat2d, case.lon2d = lat2d, lon2d
    case.kind = "curvilinear"
    case.pdef = ["BILIN"]


def one_row(rng, case):
    """A native grid of one row or one column, which GrADS shows nowhere."""
    rng.choice([rotated, lambda r, c: projected(r, c, "lambert")])(rng, case)
    if rng.random() < 0.5:
        case.ny, case.y = 1, case.y[:1]
    else:
        case.nx, case.x = 1, case.x[:1]
    case.refusal = True  # worded once the rows are in their order
    case.name = "one %s of a %s" % ("row" if case.ny == 1 else "column", case.name)


def native_axis(values, noun):
    if len(values) == 1:
        return "%s %g" % (noun, values[0])
    return "%s %g to %g step %g" % (noun, values[0], values[-1], values[1] - values[0])


def gaussian(rng, case):
    import numpy

    n = rng.choice([16, 32, 48, 64])
    nodes, _ = numpy.polynomial.legendre.leggauss(n)
    lats = numpy.degrees(numpy.arcsin(nodes))  # from the south
    if rng.random() < 0.5:
        lats = lats[::-1]
    nlon = 2 * n
    lons = 360.0 / nlon * numpy.arange(nlon)
    case.gaussian = (list(lats), list(lons))
    j1 = rng.randint(1, n)
    j2 = rng.randint(j1, n)
    jdel = rng.randint(1, max(1, min(7, j2 - j1)))
    i1 = rng.randint(1, nlon // 2)
    i2 = rng.randint(i1, nlon)
    idel = rng.randint(1, 5)
    case.window_j, case.window_i = (j1, j2, jdel), (i1, i2, idel)
    case.options = ["-j", "%d,%d,%d" % (j1, j2, jdel), "-i", "%d,%d,%d" % (i1, i2, idel)]
    rows = len(range(j1, j2 + 1, jdel))
    columns = len(range(i1, i2 + 1, idel))
    case.gaussian_points = sorted({(rng.randint(1, rows), rng.randint(1, columns))
                                   for _ in range(6)} | {(1, 1), (rows, columns)})
    case.kind = "gaussian"
    case.name = "Gaussian grid of %d latitudes %s, %s" % (
        n, "from the north" if lats[0] > 0 else "from the south", " ".join(case.options))


def make_case(rng, number):
    case = GridCase(number)
    kind = rng.choices(["rotated", "lambert", "polar", "other", "curvilinear", "one row",
                        "gaussian"], [8, 8, 5, 6, 10, 3, 5])[0]
    if number % 24 == 0:
        kind, case.large = "curvilinear", True
    if kind == "rotated":
        rotated(rng, case)
    elif kind in ("lambert", "polar", "other"):
        projected(rng, case, kind)
    elif kind == "curvilinear":
        curvilinear(rng, case)
    elif kind == "one row":
        one_row(rng, case)
    else:
        gaussian(rng, case)
    if case.y is not None and len(case.y) > 1 and rng.random() < 0.3:
        case.y = case.y[::-1]  # rows stored from the north
        case.name += ", rows from the north"
    if case.refusal:
        describe = {"rotated": "a rotated_latitude_longitude grid",
                    "lambert": "a lambert_conformal_conic grid"}[case.kind]
        case.refusal = ("kelvora: the inputs lie on %s of %d by %d points, %s, %s, but GrADS "
                        "shows a native grid between two columns and two rows at least" %
                        (describe, case.nx, case.ny,
                         native_axis([v * case.scale for v in case.x], "x"),
                         native_axis(sorted(v * case.scale for v in case.y), "y")))
    return case
