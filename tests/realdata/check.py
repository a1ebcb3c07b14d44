#!/usr/bin/python3
"""Converts real climatologies with kelvora and checks every value against what netCDF4 decodes.

Usage: check.py KELVORA CACHE [RUN...]

For each run of RUNS (default: all), in a fresh temporary folder: kelvora's status, its standard
error, and its data file against the reference: the input as the netCDF4 module decodes it (default
masking and scaling), gaps and NaN as -1e10, on the file's own grid: rows from the south, columns
of a global grid from its first longitude at or east of 0 eastwards, whatever order the file keeps
them in. Runs marked so are read back by GrADS (a few boxes by longitude and latitude) and by CDO
(every value), and runs marked so through a descriptor over the input in place (--in-place) by
GrADS too. A run that kelvora must refuse is marked so.

Exits 0 when every run passes, 1 when one fails, 77 when a tool is missing (under CI=true: 1).
"""

import concurrent.futures
import functools
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing of this run lands in the source tree
import fixtures  # noqa: E402

UNDEF = -1.0e10  # the descriptor's UNDEF


class Field:
    """A whole field (time, rows, columns) as float32 and its grid, as kelvora places it."""

    def __init__(self, values, lats, lons):
        self.values, self.lats, self.lons = values, lats, lons


class Selection:
    """What a run writes, in grid indices counted from 1 as kelvora's options count them; an axis
    left out is the whole axis."""

    def __init__(self, t=(1, 3), i=None, j=None, turn=False, z=None):
        self.t, self.i, self.j, self.turn, self.z = t, i, j, turn, z

    def times(self):
        return slice(self.t[0] - 1, self.t[1], self.t[2] if len(self.t) > 2 else 1)

    def columns(self, field):
        i = self.i or (1, len(field.lons), 1)
        return slice(i[0] - 1, i[1], i[2])

    def rows(self, field):
        j = self.j or (1, len(field.lats), 1)
        return slice(j[0] - 1, j[1], j[2])

    def lons(self, field):
        lons = field.lons
        if self.turn:
            half = len(lons) // 2
            lons = list(lons[half:] - 360.0) + list(lons[:half])
        return list(lons)[self.columns(field)]

    def lats(self, field):
        return list(field.lats)[self.rows(field)]


class Run:
    """form: "binary", "text", "raw" (binary of the stored values) or "refused", whose one line
    holds `refusal`; `tdef` and `zdef`, where given, are the descriptor's lines."""

    def __init__(self, name, cases, options, selection=None, form="binary", read_back=False,
                 refusal="remapbil", tdef=None, zdef=None, boxes=True, sdfopen=True,
                 in_place=False):
        self.name, self.cases, self.options = name, cases, options
        self.in_place = in_place
        self.selection, self.form, self.read_back = selection or Selection(), form, read_back
        self.refusal, self.tdef, self.zdef = refusal, tdef, zdef
        # boxes: GrADS prints boxes of the data set (too fine a grid for boxes in degrees: CDO
        # alone reads it back); sdfopen: and of the input, where sdfopen dates it right; in_place:
        # and through a descriptor over the input itself.
        self.boxes, self.sdfopen = boxes, sdfopen


def names(case, months="1,3"):
    c = fixtures.CASES[case]
    return ["--var", c.var, "--time", c.time, "-m", months]


def dated(case, steps):
    c = fixtures.CASES[case]
    return ["--var", c.var, "--time", c.time, "-t", steps]


def variable_names(folder):
    """The variables of the descriptor kelvora wrote, in their order: one per input file."""
    with open(os.path.join(folder, "oskcoads.ctl")) as f:
        lines = f.read().splitlines()
    first = next(k for k, line in enumerate(lines) if line.startswith("VARS"))
    last = lines.index("ENDVARS")
    return [line.split()[0] for line in lines[first + 1 : last]]


ONE = Selection(t=(1, 1))
RUNS = [
    Run("as CDO writes it", ["sst"], names("sst"), read_back=True, in_place=True),
    Run("as CDO writes it, -s", ["sst"], names("sst") + ["-s"], Selection(turn=True),
        read_back=True, in_place=True),
    Run("as CDO writes it, strided window", ["sst"],
        names("sst", "2,3") + ["-i", "5,700,7", "-j", "2,359,5"],
        Selection(t=(2, 3), i=(5, 700, 7), j=(2, 359, 5))),
    Run("as CDO writes it, across 180", ["sst"], names("sst") + ["-X", "170,190,1"],
        Selection(i=(341, 380, 2))),
    Run("north to south", ["sst_ns"], names("sst_ns"), read_back=True, in_place=True),
    Run("north to south, -Y window", ["sst_ns"], names("sst_ns", "3,3") + ["-Y", "30,60,1"],
        Selection(t=(3, 3), j=(241, 300, 2)), read_back=True),
    Run("north to south, text", ["sst_ns"], names("sst_ns", "2,2") + ["-a"],
        Selection(t=(2, 2)), form="text"),
    Run("-180..180", ["sst_180"], names("sst_180"), read_back=True, in_place=True),
    Run("-180..180, -s", ["sst_180"], names("sst_180") + ["-s"], Selection(turn=True)),
    Run("-180..180, window across 0", ["sst_180"],
        names("sst_180") + ["-X", "-10,10,1", "-Y", "-30,30,0.5"],
        Selection(i=(341, 380, 2), j=(121, 240, 1), turn=True), read_back=True),
    Run("three orders in one run", ["sst", "sst_ns", "sst_180"], names("sst", "1,2"),
        Selection(t=(1, 2)), read_back=True),
    Run("packed short", ["sst_packed"], names("sst_packed"), read_back=True, in_place=True),
    Run("packed short, text", ["sst_packed"], names("sst_packed", "3,3") + ["-a", "-s"],
        Selection(t=(3, 3), turn=True), form="text"),
    Run("packed short, --raw", ["sst_packed"], names("sst_packed") + ["--raw"], form="raw"),
    Run("double with NaN", ["airt_double"], names("airt_double"), read_back=True, in_place=True),
    # CDO dated the Levitus fields 15 January 1900: one step of a series, by its date.
    Run("fill 1e20", ["temp_fill"], dated("temp_fill", "1,1,1"), ONE, read_back=True,
        tdef="TDEF    1 LINEAR 00:00Z15jan1900 1dy"),
    Run("missing_value only", ["slp_missing"], names("slp_missing"), read_back=True, in_place=True),
    Run("COADS on its own 2-degree grid from 21 E", ["sst_2deg"], names("sst_2deg", "1,1"), ONE,
        read_back=True, in_place=True),
    Run("COADS 2-degree, -s and a window across 0", ["sst_2deg"],
        names("sst_2deg", "1,1") + ["-X", "-30,30,2", "-Y", "-40,40,2"],
        Selection(t=(1, 1), i=(76, 105, 1), j=(26, 65, 1), turn=True), read_back=True),
    Run("COADS 2-degree, strides", ["sst_2deg"],
        names("sst_2deg", "1,1") + ["-i", "3,170,4", "-j", "2,88,3"],
        Selection(t=(1, 1), i=(3, 170, 4), j=(2, 88, 3))),
    Run("longitudes from 0.0", ["sst_lon0"], names("sst_lon0", "1,1"), ONE, read_back=True,
        in_place=True),
    Run("361 latitudes", ["sst_poles"], names("sst_poles", "1,1"), ONE, read_back=True,
        in_place=True),
    Run("two grids in one run", ["sst", "sst_2deg"], names("sst", "1,1"), form="refused"),
    Run("Levitus with its 20 depths", ["temp_depths"], dated("temp_depths", "1,1,1"), ONE,
        read_back=True, zdef="ZDEF    20 LEVELS 5000 4000 3000 2000 1500 1200 1000 800",
        in_place=True),
    Run("Levitus, every second of the deepest five depths", ["temp_depths"],
        dated("temp_depths", "1,1,1") + ["-z", "1,5,2"], Selection(t=(1, 1), z=(1, 5, 2)),
        read_back=True, zdef="ZDEF    3 LEVELS 5000 3000 1500"),
    Run("a monthly time series by month", ["sst_series"], names("sst_series", "1,12"),
        form="refused", refusal="no climatology but 24 steps from 1958-01-16 00:00 to "
        "1959-12-16 00:00, every 1mo; read its dates with -t 1,12,1"),
    Run("a monthly time series by index", ["sst_series"], dated("sst_series", "1,24,1"),
        Selection(t=(1, 24)), read_back=True, tdef="TDEF    24 LINEAR 00:00Z16jan1958 1mo",
        in_place=True),
    Run("its yearly steps", ["sst_series"], dated("sst_series", "2,24,12"),
        Selection(t=(2, 24, 12)), tdef="TDEF    2 LINEAR 00:00Z16feb1958 1yr"),
    Run("the monthly navy winds by month", ["navy_winds"], names("navy_winds", "1,12"),
        form="refused", refusal="its time axis is no climatology but 132 steps from 1982-01-"),
    Run("the monthly navy winds by index, on their own grid", ["navy_winds"],
        dated("navy_winds", "1,132,1"), Selection(t=(1, 132)), read_back=True,
        tdef="TDEF    132 LINEAR 20:00Z16jan1982 1mo"),
    Run("the monthly navy winds, every January", ["navy_winds"], dated("navy_winds", "1,132,12"),
        Selection(t=(1, 132, 12)), read_back=True),
    Run("the ocean atlas subset at its 19 depths", ["ocean_atlas"], names("ocean_atlas", "1,12"),
        Selection(t=(1, 12)), read_back=True, zdef="ZDEF    19 LEVELS 1000 900 800 700 600 500 400 300",
        in_place=True),
    Run("hourly", ["sst_hourly"], dated("sst_hourly", "1,3,1"), read_back=True,
        tdef="TDEF    3 LINEAR 00:00Z01jan2017 1hr", in_place=True),
    Run("daily in a 365-day calendar", ["sst_noleap"], dated("sst_noleap", "1,3,1"),
        tdef="TDEF    3 LINEAR 00:00Z27feb2001 1dy"),
    Run("Levitus on its own 1-degree grid", ["temp_1deg"], dated("temp_1deg", "1,1,1"), ONE,
        read_back=True, in_place=True),
    Run("Gaussian T42", ["sst_gaussian"], names("sst_gaussian"), read_back=True, in_place=True),
    Run("Gaussian T42, -s", ["sst_gaussian"], names("sst_gaussian", "2,2") + ["-s"],
        Selection(t=(2, 2), turn=True), read_back=True),
    Run("regional 0.25 degrees", ["sst_regional"], names("sst_regional", "1,1"), ONE,
        read_back=True, in_place=True),
    # As stored, with no option: the grid, the levels and the dates the file has.
    Run("COADS on its own 2-degree grid, as stored", ["sst_2deg"], [], ONE, read_back=True,
        tdef="TDEF    1 LINEAR 15jan1900  1mo"),
    Run("the navy winds as stored: every step by its date", ["navy_uwnd"], [],
        Selection(t=(1, 132)), read_back=True, tdef="TDEF    132 LINEAR 20:00Z16jan1982 1mo"),
    Run("the ocean atlas as stored: 12 months at 19 depths", ["ocean_atlas"], [],
        Selection(t=(1, 12)), read_back=True,
        zdef="ZDEF    19 LEVELS 1000 900 800 700 600 500 400 300"),
    # sdfopen dates the February field of a month-end series in March.
    Run("month ends as stored, shown on the 28th", ["sst_monthends"], [], read_back=True,
        tdef="TDEF    3 LINEAR 00:00Z28jan2000 1mo", sdfopen=False, in_place=True),
    # CDO reads the longitudes back from the descriptor's LINEAR line, each within 1e-6.
    Run("a 1/120-degree band as stored", ["sst_band"], [], ONE, read_back=True, boxes=False),
    Run("regional 0.25 degrees, a window west of 0", ["sst_regional"],
        names("sst_regional", "1,1") + ["-X", "-20,-5,0.25", "-Y", "25,35,0.25"],
        Selection(t=(1, 1), i=(41, 101, 1), j=(21, 60, 1)), read_back=True),
]


def reference(path, var, stored=False):
    """The whole field on its own grid: rows from the south; the columns of a global grid from its
    first longitude at or east of 0, those of a regional grid as stored.

    stored: the values as stored, not unpacked and not masked (what --raw writes)."""
    import netCDF4
    import numpy as np

    with netCDF4.Dataset(path) as d:
        v = d.variables[var]
        if stored:
            v.set_auto_maskandscale(False)
        values = v[:]
        lat = np.asarray(d.variables[v.dimensions[-2]][:], dtype=np.float64)
        lon = np.asarray(d.variables[v.dimensions[-1]][:], dtype=np.float64)
        if v.ndim == 4:
            # Levels bottom up, as GrADS counts them: depth and pressure from the largest.
            z = d.variables[v.dimensions[1]]
            down = getattr(z, "positive", "").lower() == "down" or str(
                getattr(z, "units", "")).lower() in ("hpa", "pa", "mb", "millibar")
            levels = np.asarray(z[:], dtype=np.float64)
            order = np.argsort(-levels if down else levels, kind="stable")
            values = values[:, order]
    if not stored:
        values = np.ma.filled(values.astype(np.float64), np.nan)
        values = np.where(np.isnan(values), UNDEF, values)
    rows = np.argsort(lat)
    step = (lon[-1] - lon[0]) / (len(lon) - 1)
    points = int(round(360.0 / step))
    if points <= len(lon) and abs(points * step - 360.0) < 1e-3:  # global
        circle = np.mod(lon[:points] + 1e-6, 360.0) - 1e-6
        columns = np.argsort(circle, kind="stable")
        lon = circle[columns]
    else:
        columns = np.arange(len(lon))
    values = np.asarray(values, dtype=np.float64)[..., rows, :][..., columns].astype(np.float32)
    return Field(values, lat[rows], lon)


def expected(run, fields):
    """The data file's values in its order: time, file, row, column; one array per file too."""
    import numpy as np

    s = run.selection
    per_file = []
    for field in fields:
        f = field.values[s.times()]
        if f.ndim == 4 and s.z:
            f = f[:, s.z[0] - 1 : s.z[1] : s.z[2]]
        if s.turn:
            f = np.roll(f, -f.shape[-1] // 2, axis=-1)
        per_file.append(f[..., s.rows(field), s.columns(field)])
    # Time by time, each file's field (and every level of it) in turn.
    steps = per_file[0].shape[0]
    data = [f[t].ravel() for t in range(steps) for f in per_file]
    return np.concatenate(data), per_file


def same(got, want):
    """Bit for bit, so that -0.0, NaN and every rounding count."""
    import numpy as np

    got, want = np.asarray(got, np.float32), np.asarray(want, np.float32)
    return got.shape == want.shape and np.array_equal(got.view(np.uint32), want.view(np.uint32))


def first_difference(got, want):
    import numpy as np

    if got.size != want.size:
        return "%d values, expected %d" % (got.size, want.size)
    k = int(np.flatnonzero(got.view(np.uint32) != want.view(np.uint32))[0])
    return "value %d (of %d) is %r, expected %r; %d values differ" % (
        k, got.size, float(got[k]), float(want[k]),
        int(np.count_nonzero(got.view(np.uint32) != want.view(np.uint32))))


def grads_boxes(run, per_file):
    """A few boxes of 3 x 2 points (corners, the middle, a coast), the time to print each and, for
    a field with levels, the level (the bottom, the middle and the top one in turn)."""
    import numpy as np

    field = per_file[0]
    nt, ny, nx = field.shape[0], field.shape[-2], field.shape[-1]
    nz = field.shape[1] if field.ndim == 4 else 0
    w, h = min(3, nx), min(2, ny)
    boxes = [(0, 0, 0), (nt - 1, ny - h, nx - w), (nt // 2, ny // 2 - h // 2, nx // 2 - w // 2)]
    gap = (field[0, 0] if nz else field[0]) == np.float32(UNDEF)
    for y in range(ny // 3, ny - h + 1):
        row = [gap[y : y + h, x : x + w] for x in range(0, nx - w + 1, w)]
        mixed = [k for k, b in enumerate(row) if b.any() and not b.all()]
        if mixed:
            boxes.append((0, y, mixed[0] * w))
            break
    levels = [0, nz // 2, nz - 1] if nz else [None]
    return [(t, z, y, x, y + h - 1, x + w - 1) for t, y, x in boxes for z in levels]


def check_grads(run, folder, per_file, field, inputs, control="oskcoads.ctl"):
    """GrADS, started in another folder, prints a few boxes of the data set `control` describes
    and, where the window has no strides, the same boxes of its sdfopen of each of `inputs`: both
    must be the reference (a data set read in place, as GrADS unpacks in double, to a float's
    rounding)."""
    s = run.selection
    lons, lats = s.lons(field), s.lats(field)
    unstrided = ((s.i or (1, 1, 1))[2] == 1 and (s.j or (1, 1, 1))[2] == 1 and run.form != "raw"
                 and run.sdfopen and inputs)
    in_place = control != "oskcoads.ctl"
    script = ["function main(args)", "'open %s'" % os.path.join(folder, control),
              "'set gxout print'", "'set prnopts %.9g 1 1'"]
    if unstrided:
        script += ["'sdfopen %s'" % path for path in inputs]
    wanted = []
    for k, (case, name, field) in enumerate(zip(run.cases, variable_names(folder), per_file)):
        for t, z, y1, x1, y2, x2 in grads_boxes(run, per_file):
            box = ["'set lon %.4f %.4f'" % (lons[x1], lons[x2]),
                   "'set lat %.4f %.4f'" % (lats[y1], lats[y2])]
            level = field[t] if z is None else field[t, z]
            want = level[y1 : y2 + 1, x1 : x2 + 1].ravel()
            where = "%s%s t=%d lon %.2f lat %.2f" % (case, " in place" if in_place else "", t + 1,
                                                   lons[x1], lats[y1])
            ours, theirs = [], []
            if z is not None:
                z1, zdel = (s.z[0], s.z[2]) if s.z else (1, 1)
                where += " z=%d" % (z + 1)
                ours, theirs = ["'set z %d'" % (z + 1)], ["'set z %d'" % (z1 + z * zdel)]
            script += ["'set dfile 1'", "'set t %d'" % (t + 1)] + ours + box + ["'d %s'" % name,
                                                                                "say result"]
            wanted.append((where, want))
            if unstrided:
                step = s.t[2] if len(s.t) > 2 else 1
                script += ["'set dfile %d'" % (k + 2), "'set t %d'" % (s.t[0] + t * step)] + theirs + box + [
                    "'d %s'" % fixtures.CASES[case].var.lower(), "say result"]
                wanted.append((where + ", sdfopen of the input", want))
    script.append("'quit'")
    elsewhere = tempfile.mkdtemp(prefix="kelvora-grads-")
    try:
        with open(os.path.join(elsewhere, "probe.gs"), "w") as f:
            f.write("\n".join(script) + "\n")
        r = subprocess.run(["grads", "-blc", "run probe.gs"], cwd=elsewhere, capture_output=True,
                           text=True)
    finally:
        shutil.rmtree(elsewhere, ignore_errors=True)
    if r.returncode != 0:
        return ["grads failed: " + r.stderr.strip()]
    grids = re.findall(r"Printing Grid -- (\d+) Values -- Undef = (\S+)\n((?:\s*\S+\s*\n)*)",
                       r.stdout)
    if len(grids) != len(wanted):
        return ["GrADS printed %d grids, expected %d:\n%s" % (len(grids), len(wanted), r.stdout)]
    faults = []
    for (count, undef, text), (where, want) in zip(grids, wanted):
        got = [float(v) for v in text.split()[: int(count)]]
        got = [UNDEF if v == float(undef) or v != v else v for v in got]
        # Our data set is compared bit for bit; sdfopen works in double, printed to 9 digits.
        if not (same(got, want) or (("sdfopen" in where or in_place) and close(got, want))):
            faults.append("GrADS at %s: %s, expected %s" % (where, got, want.tolist()))
    return faults


def close(got, want):
    """Within a float's rounding, as a double printed to 9 digits is of the float it gives."""
    import numpy as np

    got, want = np.asarray(got, np.float64), np.asarray(want, np.float64)
    return got.shape == want.shape and bool(np.all(np.isclose(got, want, rtol=3e-7, atol=0)))


def check_cdo(run, folder, per_file, field):
    import netCDF4
    import numpy as np

    r = subprocess.run(["cdo", "-s", "-f", "nc", "import_binary", "oskcoads.ctl", "cdo.nc"],
                       cwd=folder, capture_output=True, text=True)
    if r.returncode != 0:
        return ["cdo import_binary failed: " + (r.stderr or r.stdout).strip()]
    faults = []
    s = run.selection
    with netCDF4.Dataset(os.path.join(folder, "cdo.nc")) as d:
        for axis, want in (("lon", s.lons(field)), ("lat", s.lats(field))):
            got = d.variables[axis][:]
            if len(got) != len(want) or not np.allclose(got, want, atol=1e-6):
                faults.append("CDO's %s: %s ... , expected %s ..." % (axis, got[:3], want[:3]))
        for case, name, want in zip(run.cases, variable_names(folder), per_file):
            # CDO names the variables as GrADS shows them, in lower case.
            v = next(d.variables[n] for n in d.variables if n.lower() == name.lower())
            v.set_auto_maskandscale(False)
            got = np.asarray(v[:], np.float32).reshape(want.shape)
            if not same(got, want):
                faults.append("CDO's %s: %s" % (case, first_difference(got.ravel(), want.ravel())))
    return faults


def check_in_place(kelvora, run, folder, operands, per_file, field):
    """The same run with --in-place writes a descriptor over the input itself and no data file,
    through which GrADS prints the same boxes."""
    r = subprocess.run([kelvora, "--in-place", "-c", "inplace.ctl"] + run.options + operands,
                       cwd=folder, capture_output=True, text=True)
    if r.returncode != 0 or r.stderr:
        return ["--in-place: status %d, standard error %r" % (r.returncode, r.stderr)]
    return check_grads(run, folder, per_file, field, [], control="inplace.ctl")


def check(kelvora, cache, run):
    """The command line of one run and the faults found in it; none when it passes."""
    try:
        return check_run(kelvora, cache, run)
    except Exception as e:  # a file kelvora should have written and did not, say
        return "kelvora " + " ".join(run.options), ["%s: %s" % (type(e).__name__, e)]


def check_run(kelvora, cache, run):
    import numpy as np

    paths = fixtures.ensure(cache, run.cases)
    folder = tempfile.mkdtemp(prefix="kelvora-realdata-")
    try:
        for case, path in zip(run.cases, paths):
            os.symlink(path, os.path.join(folder, case + ".nc"))
        before = sorted(os.listdir(folder))
        operands = [case + ".nc" for case in run.cases]
        r = subprocess.run([kelvora] + run.options + operands, cwd=folder, capture_output=True,
                           text=True)
        command = "kelvora " + " ".join(run.options + operands)
        if run.form == "refused":
            faults = []
            if r.returncode != 3:
                faults.append("status %d, expected 3" % r.returncode)
            lines = r.stderr.splitlines()
            if len(lines) != 1 or not r.stderr.endswith("\n"):
                faults.append("standard error is not one line: %r" % r.stderr)
            elif operands[0] not in lines[0] or run.refusal not in lines[0]:
                faults.append("the line names not the file or %r: %r" % (run.refusal, r.stderr))
            if sorted(os.listdir(folder)) != before:
                written = sorted(set(os.listdir(folder)) - set(before))
                faults.append("files were written: %s" % written)
            return command, faults
        if r.returncode != 0 or r.stderr:
            return command, ["status %d, standard error %r" % (r.returncode, r.stderr)]
        var = [fixtures.CASES[c].var for c in run.cases]
        fields = [reference(p, v, stored=run.form == "raw") for p, v in zip(paths, var)]
        want, per_file = expected(run, fields)
        data = os.path.join(folder, "oskcoads.dat")
        if run.form == "text":
            with open(data) as f:
                text = f.read()
            lines = "".join("%10.3e\n" % v for v in want.tolist())
            if text == lines:
                return command, []
            got, wanted = text.splitlines(), lines.splitlines()
            k = next((k for k, (a, b) in enumerate(zip(got, wanted)) if a != b), len(wanted))
            return command, ["text line %d is %r, expected %r (%d lines, expected %d)" % (
                k + 1, got[k] if k < len(got) else None, wanted[k] if k < len(wanted) else None,
                len(got), len(wanted))]
        got = np.fromfile(data, dtype=np.float32)
        if not same(got, want):
            return command, ["data file: " + first_difference(got, want)]
        faults = []
        with open(os.path.join(folder, "oskcoads.ctl")) as f:
            descriptor = f.read().splitlines()
        for key, line in (("TDEF", run.tdef), ("ZDEF", run.zdef)):
            found = [l for l in descriptor if l.startswith(key)]
            if line is not None and found != [line]:
                faults.append("the descriptor's %s is %r, expected %r" % (key, found, line))
        if run.read_back:
            if len(variable_names(folder)) != len(run.cases):
                return command, ["the descriptor declares %s" % variable_names(folder)]
            if run.boxes:
                faults += check_grads(run, folder, per_file, fields[0], paths)
            faults += check_cdo(run, folder, per_file, fields[0])
        if run.in_place:
            faults += check_in_place(kelvora, run, folder, operands, per_file, fields[0])
        return command, faults
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def missing_tools():
    missing = [t for t in ("cdo", "grads") if not shutil.which(t)]
    try:
        import netCDF4
        import numpy

        del netCDF4, numpy
    except ImportError:
        missing.append("python3-netcdf4 and python3-numpy")
    return missing


def unavailable(reason):
    if os.environ.get("CI") == "true":
        print("FAIL: " + reason, file=sys.stderr)
        return 1
    print("SKIP: " + reason)
    return 77


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 1
    kelvora, cache = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    runs = [r for r in RUNS if len(argv) == 3 or r.name in argv[3:]]
    missing = missing_tools()
    if missing:
        return unavailable("not installed: " + ", ".join(missing))
    try:
        fixtures.ensure(cache, sorted({c for r in runs for c in r.cases}))
    except fixtures.Unavailable as e:
        return unavailable(str(e))
    failed = 0
    workers = min(len(runs), os.cpu_count() or 1)
    # Processes, not threads: the netCDF library is not thread-safe.
    with concurrent.futures.ProcessPoolExecutor(workers) as pool:
        results = pool.map(functools.partial(check, kelvora, cache), runs)
        for run, (command, faults) in zip(runs, results):
            print("%-4s %s: %s" % ("ok" if not faults else "FAIL", run.name, command))
            for fault in faults:
                print("       " + fault)
            failed += bool(faults)
    print("%d of %d runs passed" % (len(runs) - failed, len(runs)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
